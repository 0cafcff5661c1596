// URLs from servers, hubs and callers: parse, normalise, decode, file names.
#include <cstring>

#include "platform/zs_url.h"

// Turns one input of at most 4096 bytes into a C string and hands that string to each URL helper
// in turn. The helpers' results are dropped, and only a successful parse goes on to the suffix
// step.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static char text[4097];
    std::memcpy(text, data, size);
    text[size] = '\0';
    // The string ends at the first zero byte in the input: "ab", 0, "c" gives length 2.
    const int length = static_cast<int>(std::strlen(text));
    zs_url_object url;
    std::memset(&url, 0, sizeof url);
    if (zs_parse_url(text, length, &url) == 0) zs_url_compute_suffix(&url);
    zs_get_url_type(text, length);
    static char out[8192];
    zs_url_normalize(text, out, sizeof out);
    zs_url_decode(text, out, sizeof out);
    zs_url_decode_unreserved(text, out, sizeof out);
    zs_url_encode(text, out, sizeof out);
    zs_url_has_user(text);
    zs_url_is_lan(text);
    char name[1024];
    zs_get_file_name_from_url(text, length, name);
    uint8_t gcid[20], cid[20];
    uint64_t file_size = 0;
    char cid_name[1024];
    zs_parse_cid_url(text, 0, gcid, cid, &file_size, cid_name);
    zs_parse_gcid_name(text, gcid, &file_size);
    return 0;
}
