// The logic modules' shared URL and path builders: the common query of every
// catalogue request, the system-version path and query, the prefixes of
// detail and picture URLs by content type, the sub-detail JSON URL, the
// picture cache of a movie, and small number, identifier and file helpers.
//
// The hosts are the service hosts in force (QNServiceHosts), each put after
// "http://". The app version is the text the configuration module publishes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Resource kinds of BuildMovieResourceUrl.
#define QN_RESOURCE_SMALL_PICTURE 0u
#define QN_RESOURCE_LARGE_PICTURE 1u  // the gallery
#define QN_RESOURCE_DETAIL_DATA 2u
#define QN_RESOURCE_SMALL_MOVIE_PICTURE 3u

// The app version text; "" until the configuration module sets it.
std::string GetAppVersionText();
void SetAppVersionText(std::string_view version);

// url + "?" or "&" as needed, "ios=3.1&" and "ver=<version>&" unless the url
// already holds "ios=" or "ver=", "os=iOS_<machine>" and "&t=<random>".
void AppendCommonQuery(std::string& out, const std::string& url);
// url + "os,iphone/osver,<os text>/productver,<version>/".
void AppendOsVersionPath(std::string& out, const std::string& url);
// url + "&os=iphone&osver=<os text>&productver=<version>&t=<random>".
void AppendOsVersionQuery(std::string& out, const std::string& url);
// "iOS_" + the machine identifier with its first "," as "_".
void GetIOSMachineTag(std::string& out);
// <cache directory>movie/<id>/pic.
void GetMoviePicDir(std::string& out, uint64_t movie_id);
void GetDetailMoviePicDir(std::string& out, uint64_t movie_id);
void FormatInt(std::string& out, const int& value);
// The prefix of the content type and kind, "/" when neither side has one,
// then the path; the path alone for an unknown type or kind.
void BuildMovieResourceUrl(std::string& out, int content_type, const std::string& path, unsigned kind);
// .../<id / 1000>/<id>.json under the sub-detail or the mobile_3_0 folder.
void GetSubDetailUrl(std::string& out, int movie_id, bool sub_detail);
// Creates or truncates the file and writes the text's bytes; false when it cannot.
bool WriteStringToFile(const std::string& path, const std::string& text);
// The hash of the engine's peer id (a random number without one), the same for the whole run.
int GetClientSessionNumber();
// A fixed 32-bit hash of the text.
int GetStringHash(const std::string& text);
