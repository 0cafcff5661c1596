// Charset guess and conversion between GBK, Big5 and UTF-8 for names that
// reach the engine without a label (URL paths, server file names, torrents).
// Two-byte codes are held big-endian in a uint16_t: lead byte << 8 | trail.
// Every function returns -1 on failure unless it says otherwise.
#pragma once

#include <cstdint>

// Results of zs_get_string_charset.
enum zs_charset {
    ZS_CHARSET_PLAIN = 0, // ASCII only, or nothing fits
    ZS_CHARSET_GBK = 1,
    ZS_CHARSET_UTF8 = 2,
    ZS_CHARSET_BIG5 = 3,
};

#define ZS_CHARSET_UNASSIGNED 0xFFFF // table entry of a code without character

// Code tables in constant data (zs_charset_tables.cpp, generated).
#define ZS_GBK_TABLE_SIZE 21796   // GBK code positions
#define ZS_GBK_AREA_SIZE 868      // assigned codes of 0xA1A1-0xA9EF, positions 6,080-6,947
#define ZS_GBK_REVERSE_SIZE 21791 // assigned GBK positions
#define ZS_BIG5_TABLE_SIZE 13753  // Big5 code positions; the last 41 (0xF9D6-0xF9FE) unassigned
#define ZS_BIG5_REVERSE_SIZE 13703 // assigned Big5 positions
extern const uint16_t zs_gbk_table[ZS_GBK_TABLE_SIZE];          // position -> UCS-2
extern const uint16_t zs_gbk_area_codes[ZS_GBK_AREA_SIZE];      // sorted GBK codes of the symbol area
extern const uint16_t zs_gbk_reverse_points[ZS_GBK_REVERSE_SIZE];  // sorted UCS-2 values of zs_gbk_table
extern const uint16_t zs_gbk_reverse_indexes[ZS_GBK_REVERSE_SIZE]; // their positions
extern const uint16_t zs_big5_table[ZS_BIG5_TABLE_SIZE];        // position -> UCS-2
extern const uint16_t zs_big5_reverse_points[ZS_BIG5_REVERSE_SIZE];
extern const uint16_t zs_big5_reverse_indexes[ZS_BIG5_REVERSE_SIZE];

// Code <-> table position; the index functions give 0xFFFF outside the table.
int zs_gbk_to_index(uint16_t code);
uint16_t zs_index_to_gbk(int index);
int zs_big5_to_index(uint16_t code);
uint16_t zs_index_to_big5(int index);
// 1 when the code has a position that maps back to it (assigned or not), else 0.
int zs_is_gbk_char(uint16_t code);
int zs_is_big5_char(uint16_t code);
// 0 common ideograph, 1 and 2 extension rows, 3 symbols, 4 extra symbols, 255 other.
int zs_gbk_char_class(uint16_t code);

// Single characters. The UTF-8 outputs need 3 bytes of room (a 1- or 2-byte
// form is followed by a terminator); GBK and Big5 outputs are 2 bytes.
int zs_gbk_char_to_utf8(const char* bytes, char* out);  // -> UTF-8 bytes written
int zs_big5_char_to_utf8(const char* bytes, char* out); // -> UTF-8 bytes written
int zs_utf8_char_to_gbk(const char* text, char* out);   // -> 0
int zs_utf8_char_to_big5(const char* text, char* out);  // -> 0
int zs_unicode_to_gbk_index(uint32_t code_point);       // first position holding it
// Binary search of table[first..last], sorted by value apart from 0xFFFF entries.
int zs_u16_table_search(const uint16_t* table, uint32_t code_point, int first, int last);
int zs_ucs2_to_utf8(uint32_t code_point, char* out);    // -> 1 to 3; fails above 0xFFE5
// Code point of the character at text; 0xFFFF for NUL, a 4-byte lead or a cut form.
uint16_t zs_utf8_to_ucs2(const char* text);

// Strings. length must equal strlen(text); out may be null (bytes are only
// counted against *out_size); a given out is zeroed for its whole *out_size.
// On success *out_size becomes the bytes written, without the terminator.
int zs_gbk_str_to_utf8(const char* text, int length, char* out, int* out_size);  // -> pairs converted
int zs_big5_str_to_utf8(const char* text, int length, char* out, int* out_size); // -> pairs converted
int zs_utf8_str_to_gbk(const char* text, int length, char* out, int* out_size);  // -> characters converted
int zs_utf8_str_to_big5(const char* text, int length, char* out, int* out_size); // -> characters converted
// The same conversions -> 0, or -1 with *out_size set to 0.
int zs_gbk_to_utf8(const char* text, int length, char* out, int* out_size);
int zs_big5_to_utf8(const char* text, int length, char* out, int* out_size);
int zs_utf8_to_gbk(const char* text, int length, char* out, int* out_size);
int zs_utf8_to_big5(const char* text, int length, char* out, int* out_size);

// Guess of a NUL-terminated text -> zs_charset.
int zs_get_string_charset(const char* text);
// GBK and Big5 text converted to UTF-8; plain and UTF-8 text copied
// (min(length, *out_size) bytes, no terminator added) -> 0, or -1 with *out_size 0.
int zs_any_to_utf8(const char* text, int length, char* out, int* out_size);
