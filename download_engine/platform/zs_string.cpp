#include "platform/zs_string.h"

#include <cstring>
#include <string>

#include "platform/zs_result.h"

namespace {

constexpr uint32_t kReplaceGrowLimit = 1024;  // texts that may grow in zs_replace_str stay below this

int lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

bool is_lws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

int zs_strncpy(char* destination, const char* source, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        destination[i] = source[i];
        if (source[i] == '\0') break;
    }
    return ZS_OK;
}

int zs_strlen(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

int zs_strncmp(const char* a, const char* b, uint32_t n) { return std::strncmp(a, b, n); }

int zs_strcmp(const char* a, const char* b) { return std::strcmp(a, b); }

int zs_strnicmp(const char* a, const char* b, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        int difference = lower(static_cast<unsigned char>(a[i])) - lower(static_cast<unsigned char>(b[i]));
        if (difference != 0 || a[i] == '\0') return difference;
    }
    return 0;
}

int zs_stricmp(const char* a, const char* b) { return zs_strnicmp(a, b, UINT32_MAX); }

int zs_strncat(char* destination, const char* source, uint32_t n) {
    std::strncat(destination, source, n);
    return ZS_OK;
}

char* zs_strchr(const char* text, int character, uint32_t start) {
    if (!text || start > std::strlen(text)) return nullptr;
    return const_cast<char*>(std::strchr(text + start, character));
}

char* zs_strstr(const char* text, const char* pattern, uint32_t start) {
    if (!text || !pattern || start > std::strlen(text)) return nullptr;
    return const_cast<char*>(std::strstr(text + start, pattern));
}

char* zs_strrchr(const char* text, int character) {
    if (!text) return nullptr;
    return const_cast<char*>(std::strrchr(text, character));
}

int zs_memset(void* destination, int value, uint32_t n) {
    uint8_t* at = static_cast<uint8_t*>(destination);
    uint8_t byte = static_cast<uint8_t>(value);
    // Long aligned runs are filled a word at a time.
    if (n >= 16 && reinterpret_cast<uintptr_t>(at) % sizeof(uint64_t) == 0) {
        uint64_t word = 0x0101010101010101ull * byte;
        for (; n >= sizeof word; n -= sizeof word, at += sizeof word) std::memcpy(at, &word, sizeof word);
    }
    while (n-- > 0) *at++ = byte;
    return ZS_OK;
}

int zs_memcpy(void* destination, const void* source, uint32_t n) {
    if (n == 0) return ZS_OK;
    if (!destination || !source) return ZS_ERR_BAD_ARGUMENT;
    std::memcpy(destination, source, n);
    return ZS_OK;
}

int zs_memmove(void* destination, const void* source, uint32_t n) {
    if (n == 0) return ZS_OK;
    std::memmove(destination, source, n);
    return ZS_OK;
}

int zs_memcmp(const void* a, const void* b, uint32_t n) {
    const int8_t* left = static_cast<const int8_t*>(a);
    const int8_t* right = static_cast<const int8_t*>(b);
    for (uint32_t i = 0; i < n; ++i) {
        if (left[i] != right[i]) return left[i] - right[i];
    }
    return 0;
}

int zs_trim_prefix_lws(char* text) {
    if (!text) return ZS_OK;
    size_t skip = 0;
    while (is_lws(text[skip])) ++skip;
    if (skip > 0) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return ZS_OK;
}

int zs_trim_postfix_lws(char* text) {
    if (!text) return ZS_OK;
    size_t length = std::strlen(text);
    while (length > 0 && is_lws(text[length - 1])) text[--length] = '\0';
    return ZS_OK;
}

int zs_replace_str(char* text, const char* pattern, const char* replacement, uint32_t capacity) {
    if (!text || !pattern || !replacement || pattern[0] == '\0') return ZS_ERR_BAD_ARGUMENT;
    size_t length = std::strlen(text);
    size_t pattern_length = std::strlen(pattern);
    size_t replacement_length = std::strlen(replacement);
    if (replacement_length > pattern_length && length >= kReplaceGrowLimit) return ZS_ERR_CALLEE;
    std::string result;
    const char* from = text;
    for (const char* hit; (hit = std::strstr(from, pattern)) != nullptr; from = hit + pattern_length) {
        result.append(from, hit);
        result.append(replacement, replacement_length);
    }
    result.append(from);
    if (result.size() + 1 > capacity) return ZS_ERR_OUT_OF_RANGE;
    std::memcpy(text, result.c_str(), result.size() + 1);
    return ZS_OK;
}

int zs_utf8_prefix_len(const char* text, uint32_t limit) {
    if (!text) return 0;
    uint32_t length = 0;
    while (length < limit && text[length] != '\0') {
        unsigned char lead = static_cast<unsigned char>(text[length]);
        uint32_t width = 1;
        if (lead & 0x80) {
            // As many bytes as leading 1 bits; a lone continuation byte has one.
            width = 0;
            while (width < 8 && (lead & (0x80u >> width))) ++width;
        }
        uint32_t end = length;
        while (end < length + width && text[end] != '\0') ++end;
        if (end < length + width || end > limit) break;
        length = end;
    }
    return static_cast<int>(length);
}
