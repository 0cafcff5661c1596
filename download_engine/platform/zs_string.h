// The engine's string and memory helpers. All return 0 unless a result is
// named; lengths and counts are in bytes.
#pragma once

#include <cstdint>

// Copies at most n bytes, stopping after the terminator; a source of n bytes
// or more leaves the destination unterminated.
int zs_strncpy(char* destination, const char* source, uint32_t n);
// Length; 0 for a null string.
int zs_strlen(const char* text);
int zs_strncmp(const char* a, const char* b, uint32_t n);
int zs_strcmp(const char* a, const char* b);
int zs_stricmp(const char* a, const char* b);                  // ASCII case-insensitive
int zs_strnicmp(const char* a, const char* b, uint32_t n);     // ASCII case-insensitive, n bytes
// Appends at most n bytes of source and terminates.
int zs_strncat(char* destination, const char* source, uint32_t n);
// Searches from text + start; null when not found or start lies past the end.
char* zs_strchr(const char* text, int character, uint32_t start);
char* zs_strstr(const char* text, const char* pattern, uint32_t start);
char* zs_strrchr(const char* text, int character);

int zs_memset(void* destination, int value, uint32_t n);
// ZS_ERR_BAD_ARGUMENT when n is non-zero and either pointer is null.
int zs_memcpy(void* destination, const void* source, uint32_t n);
int zs_memmove(void* destination, const void* source, uint32_t n);  // overlap-safe
// First differing bytes as signed bytes, a minus b; 0 when equal.
int zs_memcmp(const void* a, const void* b, uint32_t n);

// Remove leading or trailing spaces, tabs, CR and LF in place.
int zs_trim_prefix_lws(char* text);
int zs_trim_postfix_lws(char* text);

// Replaces every occurrence of pattern in text (a buffer of capacity bytes),
// left to right, the search continuing after each inserted replacement.
// -1 when the replacement is longer than the pattern and the text is 1,024
// bytes or longer; ZS_ERR_OUT_OF_RANGE when the result would not fit the capacity; ZS_ERR_BAD_ARGUMENT for
// a null argument or an empty pattern. On any error the text is unchanged.
int zs_replace_str(char* text, const char* pattern, const char* replacement, uint32_t capacity);

// Largest length not above limit (nor the text's length) that does not cut a
// UTF-8 character; 0 for a null or empty text or a zero limit.
int zs_utf8_prefix_len(const char* text, uint32_t limit);
