// Subtitle files in other character sets: the charset of a file is detected
// (at most EZV_SUB_DETECT_LIMIT bytes) and the file is converted to a UTF-8
// copy that the text readers then read. UTF-8 and ASCII files are read from
// their own place.
#pragma once

#include <stddef.h>

enum {
    EZV_SUB_DETECT_LIMIT = 5242880,   // the largest file that is detected
    EZV_SUB_DETECT_CHUNK = 65536,
    EZV_SUB_ICONV_STEP = 32767,
};

// Converter index of a detected charset name (names matched without regard
// to case): 1 UTF-8, 2 Big5, 3 GB18030/HZ, 4 ISO-2022-*, 5 UTF-16, 6 EUC-JP,
// 7 EUC-KR, 8 EUC-TW, 9 windows-1255, 10 ISO-8859-8, 11 windows-1252,
// 12 Shift_JIS, 0 anything else.
int ezv_charset_index(const char* name);

// Converts `in` from `from` to `to` into `out`; *out_len holds the capacity
// on entry and the bytes written on return (what exceeds the capacity is
// dropped). Invalid sequences are skipped byte by byte. 0 or -1; errno is 0
// on success.
int ezv_sub_iconv_convert(const char* from, const char* to, const char* in, size_t in_len,
                          char* out, size_t* out_len);

// Detects the charset of `path`; out (1024 bytes) becomes `path` itself for
// UTF-8, ASCII or an undetected charset, else a UTF-8 copy in a fresh private
// directory under "<home>tmp/". 1 when out names a readable file, 0 not (out
// is then empty).
int ezv_sub_convert_to_utf8(const char* path, char* out);
// The same with the folder the private directories go under.
int ezv_sub_convert_to_utf8_in(const char* path, const char* tmp_root, char* out);
