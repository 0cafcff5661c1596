#include "iVistelLogic/Kits/QNUrlBuilder.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>

#include "QN/QNServiceHosts.h"
#include "host/device_info.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "manager/dxe_interface.h"
#include "platform/zs_network.h"
#include "platform/zs_random.h"
#include "platform/zs_url.h"

namespace {

std::mutex g_mutex;
std::string g_app_version;
bool g_have_session_number = false;
int g_session_number = 0;

constexpr char kNoPeerId[] = "000000000000000V";

// The device model and system version joined by "_", percent-encoded.
std::string os_text() {
    char os[ZS_DEVICE_TEXT_SIZE] = {};
    zs_get_os_version(os, sizeof(os));
    char encoded[ZS_DEVICE_TEXT_SIZE * 3 + 1] = {};
    zs_url_encode(os, encoded, sizeof(encoded));
    return encoded;
}

std::string random_text() { return std::to_string(zs_random_u32()); }

bool ends_with_slash(const std::string& text) { return !text.empty() && text.back() == '/'; }

// The prefix of BuildMovieResourceUrl's table; "" when it has none.
std::string resource_prefix(int content_type, unsigned kind) {
    QNServiceHosts hosts = QNGetServiceHosts();
    const std::string data = "http://" + hosts.data_host;
    const std::string picture = "http://" + hosts.picture_host;
    const std::string movie_picture = "http://" + hosts.movie_picture_host;
    bool video = content_type == 101 || content_type == 102;
    bool music = content_type == 103;
    bool movie = content_type >= 0 && content_type <= 7 && content_type != 6;
    switch (kind) {
    case QN_RESOURCE_SMALL_PICTURE:
        if (video) return picture + "/video/125x94";
        if (music) return picture + "/music/125x94";
        if (movie) return movie_picture + "/120x168";
        break;
    case QN_RESOURCE_LARGE_PICTURE:
        if (video) return picture + "/video/250x188";
        if (music) return picture + "/music/250x188";
        if (movie) return movie_picture + "/gallery";
        break;
    case QN_RESOURCE_DETAIL_DATA:
        if (video) return data + "/mobile/video_detail";
        if (music) return data + "/mobile/music_detail";
        if (movie) return data + "/mobile/detail";
        break;
    case QN_RESOURCE_SMALL_MOVIE_PICTURE:
        if (movie) return movie_picture + "/115x70";
        break;
    default:
        break;
    }
    return std::string();
}

// The FNV-1a hash of the bytes.
int fnv1a(std::string_view text) {
    uint32_t hash = 2166136261u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 16777619u;
    }
    return static_cast<int>(hash);
}

}  // namespace

std::string GetAppVersionText() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_app_version;
}

void SetAppVersionText(std::string_view version) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_app_version = version;
}

void GetIOSMachineTag(std::string& out) {
    std::string machine = host::device_info().machine;
    size_t comma = machine.find(',');
    if (comma != std::string::npos) machine[comma] = '_';
    out = "iOS_" + machine;
}

void AppendCommonQuery(std::string& out, const std::string& url) {
    out = url;
    if (url.empty()) return;
    if (url.find('?') == std::string::npos)
        out += "?";
    else if (url.back() != '&')
        out += "&";
    if (url.find("ios=") == std::string::npos) out += "ios=3.1&";
    if (url.find("ver=") == std::string::npos) out += "ver=" + GetAppVersionText() + "&";
    std::string tag;
    GetIOSMachineTag(tag);
    out += "os=" + tag;
    out += "&t=" + random_text();
}

void AppendOsVersionPath(std::string& out, const std::string& url) {
    out = url;
    if (url.empty()) return;
    out += "os,iphone/osver," + os_text() + "/productver," + GetAppVersionText() + "/";
}

void AppendOsVersionQuery(std::string& out, const std::string& url) {
    out = url;
    if (url.empty()) return;
    out += "&os=iphone&osver=" + os_text() + "&productver=" + GetAppVersionText() + "&t=" + random_text();
}

void GetMoviePicDir(std::string& out, uint64_t movie_id) {
    const char* cache = CQNLogicKits::getCacheDir();
    out = cache != nullptr ? cache : "";
    out += "movie/" + std::to_string(movie_id) + "/pic";
}

void GetDetailMoviePicDir(std::string& out, uint64_t movie_id) { GetMoviePicDir(out, movie_id); }

void FormatInt(std::string& out, const int& value) { out = std::to_string(value); }

void BuildMovieResourceUrl(std::string& out, int content_type, const std::string& path, unsigned kind) {
    out = resource_prefix(content_type, kind);
    if (out.empty()) {
        out = path;
        return;
    }
    if (!ends_with_slash(out) && (path.empty() || path.front() != '/')) out += "/";
    out += path;
}

void GetSubDetailUrl(std::string& out, int movie_id, bool sub_detail) {
    out = "http://" + QNGetServiceHosts().data_host;
    out += sub_detail ? "/mobile_3_0/sub_detail/" : "/mobile/mobile_3_0/";
    out += std::to_string(movie_id / 1000) + "/" + std::to_string(movie_id) + ".json";
}

bool WriteStringToFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(text.data(), static_cast<std::streamsize>(text.size()));
    return static_cast<bool>(file);
}

int GetClientSessionNumber() {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_have_session_number) {
        const char* peer_id = dxe_get_peerid();
        bool engine_has_one = peer_id != nullptr && std::strcmp(peer_id, kNoPeerId) != 0;
        g_session_number = engine_has_one ? fnv1a(peer_id) : static_cast<int>(zs_random_u32());
        g_have_session_number = true;
    }
    return g_session_number;
}

int GetStringHash(const std::string& text) { return fnv1a(text); }
