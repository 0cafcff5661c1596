// Links from users and pages: the first byte picks a scheme to put in front
// of the rest (none, magnet, ed2k, trovend://, http); the link is handed
// over with its length only, in a buffer of exactly that size.
#include <cstring>
#include <string>
#include <vector>

#include "manager/links/dxe_link.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kPrefixes[] = {"", "magnet:?xt=urn:btih:", "ed2k://|file|", "trovend://",
                                            "http://127.0.0.1/"};
    if (size < 1 || size > 8192) return 0;
    std::string text = kPrefixes[data[0] % 5];
    text.append(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<char> link(text.begin(), text.end());  // no terminator
    const uint32_t length = static_cast<uint32_t>(link.size());
    const char* name = dxe_get_link_file_name(link.data(), length);
    if (name != nullptr && (std::strlen(name) >= DXE_LINK_NAME_SIZE || std::strchr(name, '/') != nullptr ||
                            std::strcmp(name, "..") == 0))
        __builtin_trap();
    char out[DXE_LINK_NAME_SIZE];
    uint32_t out_len = data[0];
    uint64_t file_size = 0;
    em_get_file_name_and_size_from_url(link.data(), length, out, &out_len, &file_size);
    uint8_t hash[DXE_MAGNET_HASH_SIZE];
    dxe_parse_magnet(text.c_str(), hash, out);
    uint8_t decoded[64];
    uint32_t decoded_len = 0;
    dxe_base64_decode(text.c_str(), static_cast<uint32_t>(text.size()), decoded, sizeof decoded, &decoded_len);
    return 0;
}
