#include "manager/links/dxe_link.h"

#include <cstring>

#include "manager/links/em_file_name.h"
#include "platform/zs_charset.h"
#include "platform/zs_encoding.h"
#include "platform/zs_id.h"
#include "platform/zs_result.h"
#include "platform/zs_string.h"
#include "platform/zs_url.h"

namespace {

constexpr char kMagnetPrefix[] = "magnet:?";
constexpr char kEd2kPrefix[] = "ed2k://";
constexpr char kEd2kEscapedPrefix[] = "ed2k://%7";
constexpr char kTrovendPrefix[] = "trovend://";
constexpr uint32_t kMinLinkLength = 9;
constexpr uint32_t kMagnetHexLength = 40;
constexpr uint32_t kMagnetBase32Length = 32;
constexpr uint32_t kNameRoom = DXE_LINK_NAME_SIZE - 1;
constexpr uint32_t kTrovendFiller = 2;  // characters on each side of the wrapped URL

bool starts_with(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A link field made a file name in place (field holds DXE_LINK_TEXT_SIZE
// bytes): %XX escapes decoded, the last path component kept when it has 3 or
// more characters, cut at ";", characters not allowed in file names
// replaced, "UNKNOWN_FILE_NAME" for an empty result.
void field_to_file_name(char* field) {
    zs_get_file_name_from_path(field, nullptr);
    zs_make_valid_file_name(field, nullptr);
}

// A name that a conversion or a cut has left unfit for a file made fit
// (such as ".." from "..\xFF\xFF": conversions drop bytes); empty stays empty.
void make_fit(char name[DXE_LINK_NAME_SIZE]) {
    if (name[0] != '\0' && !em_is_safe_file_name(name)) zs_make_valid_file_name(name, nullptr);
}

// Copies text (NUL-terminated) into name as UTF-8, cut on a character
// boundary to kNameRoom bytes, and made fit. false when the conversion fails.
bool to_utf8_name(const char* text, char name[DXE_LINK_NAME_SIZE]) {
    char converted[2 * DXE_LINK_TEXT_SIZE];  // a GBK or Big5 text grows by half at most
    int size = static_cast<int>(sizeof converted - 1);
    if (zs_any_to_utf8(text, static_cast<int>(std::strlen(text)), converted, &size) != 0) return false;
    converted[size] = '\0';
    int keep = zs_utf8_prefix_len(converted, kNameRoom);
    std::memcpy(name, converted, static_cast<size_t>(keep));
    name[keep] = '\0';
    make_fit(name);
    return true;
}

// The name of an ed2k link: the "|file|" field, with every %7C first turned
// into "|" when the link is written that way.
bool ed2k_name(char* link, char name[DXE_LINK_TEXT_SIZE]) {
    if (starts_with(link, kEd2kEscapedPrefix) &&
        (zs_replace_str(link, "%7C", "|", DXE_LINK_TEXT_SIZE) != 0 ||
         zs_replace_str(link, "%7c", "|", DXE_LINK_TEXT_SIZE) != 0))
        return false;
    const char* field = std::strstr(link, "|file|");
    if (field == nullptr) return false;
    field += 6;
    const char* end = std::strchr(field, '|');
    if (end == nullptr || end == field) return false;
    size_t length = static_cast<size_t>(end - field);
    std::memcpy(name, field, length);  // shorter than the link it comes from
    name[length] = '\0';
    field_to_file_name(name);
    return true;
}

// The file name of an ordinary URL (at most ZS_URL_FILE_NAME_SIZE - 1 bytes).
bool url_name(const char* url, uint32_t length, char name[DXE_LINK_TEXT_SIZE]) {
    return zs_get_file_name_from_url(url, static_cast<int>(length), name) == 0;
}

// The wrapped URL of a trovend:// link, then its file name.
bool trovend_name(const char* link, uint32_t length, char name[DXE_LINK_TEXT_SIZE]) {
    const char* payload = link + std::strlen(kTrovendPrefix);
    uint32_t payload_length = length - static_cast<uint32_t>(std::strlen(kTrovendPrefix));
    if (payload_length > 0 && payload[payload_length - 1] == '/') --payload_length;  // the link's own end
    uint8_t decoded[DXE_LINK_TEXT_SIZE];
    uint32_t decoded_length = 0;
    if (dxe_base64_decode(payload, payload_length, decoded, sizeof decoded - 1, &decoded_length) != 0) return false;
    if (decoded_length < 2 * kTrovendFiller) return false;
    uint32_t url_length = decoded_length - 2 * kTrovendFiller;
    char url[DXE_LINK_TEXT_SIZE];
    std::memcpy(url, decoded + kTrovendFiller, url_length);
    url[url_length] = '\0';
    if (std::strlen(url) != url_length) return false;  // a NUL inside
    return url_name(url, url_length, name);
}

}  // namespace

int dxe_base64_decode(const char* text, uint32_t length, uint8_t* out, uint32_t out_size, uint32_t* out_length) {
    if (out_length != nullptr) *out_length = 0;
    if (text == nullptr || out == nullptr) return -1;
    uint32_t padded = (length + 3) / 4 * 4;
    if (padded >= DXE_LINK_TEXT_SIZE || std::strlen(text) < length) return -1;
    char buffer[DXE_LINK_TEXT_SIZE];
    std::memcpy(buffer, text, length);
    std::memset(buffer + length, '=', padded - length);
    buffer[padded] = '\0';
    return zs_base64_decode(buffer, out, out_size, out_length) == 0 ? 0 : -1;
}

int dxe_parse_magnet(const char* link, uint8_t hash[DXE_MAGNET_HASH_SIZE], char name[DXE_LINK_NAME_SIZE]) {
    if (link == nullptr || hash == nullptr || name == nullptr) return ZS_ERR_BAD_ARGUMENT;
    std::memset(name, 0, DXE_LINK_NAME_SIZE);
    const char* btih = std::strstr(link, "btih:");
    if (btih == nullptr) return DXE_ERR_BAD_URL;
    const char* text = btih + 5;
    size_t text_length = strnlen(text, kMagnetHexLength);
    if (text_length < kMagnetBase32Length) return DXE_ERR_BAD_URL;
    uint32_t hash_length = kMagnetHexLength;
    if (text_length < kMagnetHexLength || zs_hex2cid(text, hash) != 0) {
        if (zs_base32_decode(text, kMagnetBase32Length, hash, DXE_MAGNET_HASH_SIZE) != 0) return -1;
        hash_length = kMagnetBase32Length;
    }
    const char* dn = std::strstr(link, "dn=");
    if (dn == nullptr) {
        std::memcpy(name, text, hash_length);
        return ZS_OK;
    }
    const char* value = dn + 3;
    size_t value_length = std::strlen(value);
    if (value_length > 0) {
        const char* amp = std::strchr(value + 1, '&');
        if (amp != nullptr) value_length = static_cast<size_t>(amp - value);
    }
    if (value_length > kNameRoom) value_length = kNameRoom;
    char field[DXE_LINK_TEXT_SIZE];
    std::memcpy(field, value, value_length);
    field[value_length] = '\0';
    field_to_file_name(field);
    return to_utf8_name(field, name) ? ZS_OK : -1;
}

const char* dxe_get_link_file_name(const char* link, uint32_t length) {
    // One result per thread: the public call runs on its callers' threads.
    thread_local char result[DXE_LINK_NAME_SIZE];
    if (link == nullptr || length < kMinLinkLength) return nullptr;
    const uint32_t full = static_cast<uint32_t>(strnlen(link, length));
    uint32_t n = full;
    char text[DXE_LINK_TEXT_SIZE];
    const bool magnet = full >= 8 && starts_with(link, kMagnetPrefix);
    if (n >= DXE_LINK_TEXT_SIZE) {
        if (!magnet) return nullptr;
        n = DXE_LINK_TEXT_SIZE - 1;
    }
    std::memcpy(text, link, n);
    text[n] = '\0';
    std::memset(result, 0, sizeof result);
    if (magnet) {
        if (full >= DXE_LINK_TEXT_SIZE) {
            char* amp = std::strrchr(text, '&');
            if (amp != nullptr) *amp = '\0';
        }
        uint8_t hash[DXE_MAGNET_HASH_SIZE];
        if (dxe_parse_magnet(text, hash, result) != ZS_OK) return nullptr;
        return result[0] != '\0' ? result : nullptr;
    }
    char name[DXE_LINK_TEXT_SIZE] = {};
    bool found;
    if (starts_with(text, kEd2kPrefix))
        found = ed2k_name(text, name);
    else if (starts_with(text, kTrovendPrefix))
        found = trovend_name(text, n, name);
    else
        found = url_name(text, n, name);
    if (!found) return nullptr;
    if (!to_utf8_name(name, result)) {
        // Not convertible: kept as it is (a text that is not UTF-8 has no character boundaries to keep).
        size_t keep = strnlen(name, kNameRoom);
        std::memcpy(result, name, keep);
        result[keep] = '\0';
        make_fit(result);
    }
    return result[0] != '\0' ? result : nullptr;
}

int em_get_file_name_and_size_from_url(const char* url, uint32_t url_len, char* name, uint32_t* name_len,
                                       uint64_t* size) {
    if (url == nullptr) return ZS_ERR_BAD_ARGUMENT;
    if (name_len != nullptr) {
        const char* found = dxe_get_link_file_name(url, url_len);
        if (found == nullptr) return DXE_ERR_BAD_NAME;
        uint32_t length = static_cast<uint32_t>(std::strlen(found));
        if (name == nullptr || length >= *name_len) {
            *name_len = length;
            return DXE_ERR_BUFFER_TOO_SMALL;
        }
        std::memcpy(name, found, length + 1);
        *name_len = length;
    }
    if (size != nullptr) {
        *size = 0;
        uint32_t n = static_cast<uint32_t>(strnlen(url, url_len));
        if (n >= DXE_LINK_TEXT_SIZE) return DXE_ERR_UNKNOWN_SIZE;
        char text[DXE_LINK_TEXT_SIZE];
        std::memcpy(text, url, n);
        text[n] = '\0';
        uint8_t gcid[ZS_CID_SIZE];
        uint8_t cid[ZS_CID_SIZE];
        char cid_name[ZS_URL_FILE_NAME_SIZE];
        uint64_t found = 0;
        if (zs_parse_cid_url(text, static_cast<int>(n), gcid, cid, &found, cid_name) != 0 || found == 0)
            return DXE_ERR_UNKNOWN_SIZE;
        *size = found;
    }
    return ZS_OK;
}
