// The kit's text, colour, array and file helpers: size texts, URL coding,
// the catalogue API's detail and episode addresses, the local poster path,
// number arrays and guarded array access, and paths in the app's directories.
//
// Size texts count 1 KB as 1024 bytes and switch units at 1000 of the
// smaller unit: 999 -> "999", 1000 -> "0.98KB", 1,024,000 -> "0.98MB".
// URL coding is UTF-8 throughout: decoding turns each "%" with two hex
// digits into its byte, keeps everything else as it stands, and gives none
// when the bytes are not UTF-8.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/value.h"
#include "QN/QNColor.h"

// Texts.
std::string qn_stringWithFileSize(uint64_t size);   // two decimals: "1.50MB"
std::string qn_stringWithFileSize2(uint64_t size);  // whole KB and MB, GB with one decimal
// True for none, the empty text and a text of only tab, line feed, carriage return and space.
bool qn_isEmptyString(std::optional<std::string_view> text);
// The first match of the pattern: its first capture group when it has one
// (the empty text when that group took no part), else the whole match;
// none when nothing matches or the pattern is invalid.
std::optional<std::string> qn_stringFromWithRegex(std::string_view text, std::string_view pattern);
std::optional<std::string> qn_urlDecodedString(std::string_view text);
// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX" (upper-case hex).
std::string qn_urlEncodedString(std::string_view text);
// "key=value" pairs, each side encoded, joined by "&", in the dictionary's key order.
std::string qn_urlEncodedWtihDictionary(const fnd::Value::Dictionary& entries);
std::string qn_stringFromArray(const std::vector<std::string>& texts, std::string_view delimiter);
// Hexadecimal text ("0x" prefix optional, any case) summed as a float, as the
// callers have always read it: exact up to 2^24; other characters count as 0.
int qn_intValueFromHexString(std::string_view text);

// The catalogue API's addresses: "http://" + API host + "/api.php?movieid=...".
std::string qn_constructDetailUrl(int movie_id, int type);
std::string qn_constructEpisodeUrl(int movie_id, int type);
// Library/Caches/tmp//movie/<id>/pic/h_poster.jpg; the empty text when the
// path would not fit in 255 bytes.
std::string qn_getMoviePosterPath(int movie_id);

// Red, green and blue taken modulo 256 (the remainder keeps the sign) and
// divided by 255; alpha as given.
QNColor qn_colorByRGBA(int red, int green, int blue, float alpha);

// Arrays of numbers. An index past the end reads 0 and replaces nothing.
#define QN_NOT_FOUND SIZE_MAX
int intAtIndex(const fnd::Value::Array& array, size_t index);
bool containsInt(const fnd::Value::Array& array, int value);
size_t indexOfInt(const fnd::Value::Array& array, int value);  // QN_NOT_FOUND when absent
void addInt(fnd::Value::Array& array, int value);
void removeInt(fnd::Value::Array& array, int value);         // every equal number
bool replaceIntAtIndex(fnd::Value::Array& array, int value, size_t index);
// Guarded access: nil at or beyond the end; a nil object is not added.
fnd::Value objectAtIndexIfNotBeyond(const fnd::Value::Array& array, size_t index);
void addObjectIfNotNil(fnd::Value::Array& array, const fnd::Value& object);

// The app's directories, with the name appended as a path component when given.
std::string pathInDocuments(std::optional<std::string_view> name = std::nullopt);
std::string pathInLibrary(std::optional<std::string_view> name = std::nullopt);
std::string pathInLibraryCaches(std::optional<std::string_view> name = std::nullopt);
// Writes the file (atomically, with the mode); with the flag set, first makes
// the directory before the path's last "/" and its parents. True when written.
bool createFileAtPath(const std::string& path, std::string_view contents, mode_t mode,
                      bool with_intermediate_directories);
