#include "platform/zs_charset.h"

#include <cstring>

namespace {

// GBK positions: rows of 190 codes (trail 0x40-0xFE without 0x7F) or of 96
// (trail 0x40-0xA0 without 0x7F); the symbol area is a sorted code list.
constexpr int kGbkFullRow = 190;
constexpr int kGbkHalfRow = 96;
constexpr int kGbkAreaFirst = 6080;   // lead 0x81-0xA0 before it
constexpr int kGbkRowsAaFirst = kGbkAreaFirst + ZS_GBK_AREA_SIZE; // 6,948: lead 0xAA-0xAF
constexpr int kGbkRowsB0First = kGbkRowsAaFirst + 6 * kGbkHalfRow; // 7,524: lead 0xB0-0xF7
constexpr int kGbkRowsF8First = kGbkRowsB0First + 72 * kGbkFullRow; // 21,204: lead 0xF8-0xFE
constexpr uint16_t kGbkLastCode = 0xFE4F;

// Big5 positions: rows of 157 codes (trail 0x40-0x7E, then 0xA1-0xFE) for
// leads 0xA1-0xF9 without row 0xC8; row 0xA3 stops at 0xA3BF.
constexpr int kBig5Row = 157;
constexpr int kBig5LowTrails = 63;     // 0x40-0x7E
constexpr int kBig5A3Skipped = 63;     // 0xA3C0-0xA3FE

// Offset of a GBK trail byte within its row, or -1.
int gbk_trail_offset(int trail, int last_trail)
{
    if (trail < 0x40 || trail == 0x7F || trail > last_trail)
        return -1;
    return trail - 0x40 - (trail > 0x7F ? 1 : 0);
}

int gbk_offset_trail(int offset)
{
    int trail = offset + 0x40;
    return trail >= 0x7F ? trail + 1 : trail;
}

uint16_t pair_code(const char* bytes)
{
    return static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 | static_cast<unsigned char>(bytes[1]));
}

void put_pair(uint16_t code, char* out)
{
    out[0] = static_cast<char>(code >> 8);
    out[1] = static_cast<char>(code & 0xFF);
}

int unicode_to_big5_index(uint32_t code_point)
{
    int pos = zs_u16_table_search(zs_big5_reverse_points, code_point, 0, ZS_BIG5_REVERSE_SIZE - 1);
    return pos < 0 ? -1 : zs_big5_reverse_indexes[pos];
}

// True when text is a string of exactly length bytes.
bool string_of_length(const char* text, int length)
{
    return text != nullptr && length >= 0 && std::strlen(text) == static_cast<size_t>(length);
}

using pair_to_utf8_fn = int (*)(const char*, char*);
using utf8_to_pair_fn = int (*)(const char*, char*);

// GBK or Big5 text to UTF-8: a byte above lead_floor followed by a non-NUL
// byte is a pair; every other byte is copied. A pair needs 3 bytes of room,
// since a short UTF-8 form is written with its terminator.
int pairs_to_utf8(const char* text, int length, char* out, int* out_size, int lead_floor, pair_to_utf8_fn convert)
{
    if (!string_of_length(text, length) || out_size == nullptr || *out_size < 0)
        return -1;
    const int room = *out_size;
    if (out != nullptr)
        std::memset(out, 0, static_cast<size_t>(room));
    const auto* src = reinterpret_cast<const unsigned char*>(text);
    int written = 0;
    int pairs = 0;
    int i = 0;
    while (i < length) {
        if (src[i] > lead_floor && src[i + 1] != 0) {
            if (room - written < 3)
                return -1;
            char scratch[3];
            int n = convert(text + i, out != nullptr ? out + written : scratch);
            if (n < 0)
                return -1;
            written += n;
            pairs++;
            i += 2;
        } else {
            if (room - written < 1)
                return -1;
            if (out != nullptr)
                out[written] = text[i];
            written++;
            i++;
        }
    }
    if (room - written < 1)
        return -1;
    if (out != nullptr)
        out[written] = '\0';
    *out_size = written;
    return pairs;
}

// UTF-8 text to GBK or Big5: a byte of 0xC0 or more followed by a byte of
// 0x80 or more starts a character; every other byte is copied.
int utf8_to_pairs(const char* text, int length, char* out, int* out_size, utf8_to_pair_fn convert)
{
    if (!string_of_length(text, length) || out_size == nullptr || *out_size < 0)
        return -1;
    const int room = *out_size;
    if (out != nullptr)
        std::memset(out, 0, static_cast<size_t>(room));
    const auto* src = reinterpret_cast<const unsigned char*>(text);
    int written = 0;
    int chars = 0;
    int i = 0;
    while (i < length) {
        if (src[i] >= 0xC0 && src[i + 1] >= 0x80) {
            if (room - written < 2)
                return -1;
            char scratch[2];
            if (convert(text + i, out != nullptr ? out + written : scratch) != 0)
                return -1;
            written += 2;
            chars++;
            // A cut 3-byte form at the end steps past the terminator, which
            // only ends the loop: nothing beyond it is read.
            i += src[i] >= 0xE0 ? 3 : 2;
        } else {
            if (room - written < 1)
                return -1;
            if (out != nullptr)
                out[written] = text[i];
            written++;
            i++;
        }
    }
    if (room - written < 1)
        return -1;
    if (out != nullptr)
        out[written] = '\0';
    *out_size = written;
    return chars;
}

int result_or_cleared(int result, int* out_size)
{
    if (result >= 0)
        return 0;
    if (out_size != nullptr)
        *out_size = 0;
    return -1;
}

// Character-class counters of one side of the guess.
struct class_counts {
    int c03; // classes 0 and 3
    int c1;
    int c2;
};

void count_class(uint16_t gbk_code, class_counts* counts)
{
    switch (zs_gbk_char_class(gbk_code)) {
    case 0:
    case 3:
        counts->c03++;
        break;
    case 1:
        counts->c1++;
        break;
    case 2:
        counts->c2++;
        break;
    default:
        break;
    }
}

// The decision between a double-byte side (total, its classes; native is
// its charset) and UTF-8 once both sides found something.
int decide(int total, const class_counts& side, int utf8_total, int bad, const class_counts& utf8, int native)
{
    const int s = utf8.c03 + bad + utf8.c1;
    if (bad > 0 && utf8.c03 == 0 && utf8.c1 == 0 && utf8.c2 == 0 && side.c03 == 0)
        return ZS_CHARSET_UTF8;
    if (total == side.c03)
        return native;
    if (utf8_total == utf8.c03 + bad)
        return ZS_CHARSET_UTF8;
    if (utf8.c03 < side.c03)
        return native;
    if (utf8.c03 > side.c03)
        return ZS_CHARSET_UTF8;
    if (total == side.c03 + side.c1) {
        if (utf8.c1 < side.c1)
            return native;
        if (utf8_total != s)
            return native;
    } else {
        if (utf8_total == s)
            return ZS_CHARSET_UTF8;
        if (utf8.c1 < side.c1)
            return native;
    }
    if (utf8.c1 > side.c1)
        return ZS_CHARSET_UTF8;
    if (side.c2 > utf8.c1)
        return native;
    if (side.c2 < utf8.c2)
        return ZS_CHARSET_UTF8;
    return native;
}

bool is_lead_candidate(unsigned char c)
{
    return c >= 0x81 && c != 0xFF;
}

} // namespace

int zs_gbk_to_index(uint16_t code)
{
    const int lead = code >> 8;
    const int trail = code & 0xFF;
    if (lead >= 0x81 && lead <= 0xA0) {
        int offset = gbk_trail_offset(trail, 0xFE);
        return offset < 0 ? -1 : (lead - 0x81) * kGbkFullRow + offset;
    }
    if (lead >= 0xA1 && lead <= 0xA9) {
        int pos = zs_u16_table_search(zs_gbk_area_codes, code, 0, ZS_GBK_AREA_SIZE - 1);
        return pos < 0 ? -1 : kGbkAreaFirst + pos;
    }
    if (lead >= 0xAA && lead <= 0xAF) {
        int offset = gbk_trail_offset(trail, 0xA0);
        return offset < 0 ? -1 : kGbkRowsAaFirst + (lead - 0xAA) * kGbkHalfRow + offset;
    }
    if (lead >= 0xB0 && lead <= 0xF7) {
        int offset = gbk_trail_offset(trail, 0xFE);
        return offset < 0 ? -1 : kGbkRowsB0First + (lead - 0xB0) * kGbkFullRow + offset;
    }
    if (lead >= 0xF8 && lead <= 0xFE && code <= kGbkLastCode) {
        int offset = gbk_trail_offset(trail, 0xA0);
        return offset < 0 ? -1 : kGbkRowsF8First + (lead - 0xF8) * kGbkHalfRow + offset;
    }
    return -1;
}

uint16_t zs_index_to_gbk(int index)
{
    if (index < 0 || index >= ZS_GBK_TABLE_SIZE)
        return ZS_CHARSET_UNASSIGNED;
    int lead;
    int offset;
    if (index < kGbkAreaFirst) {
        lead = 0x81 + index / kGbkFullRow;
        offset = index % kGbkFullRow;
    } else if (index < kGbkRowsAaFirst) {
        return zs_gbk_area_codes[index - kGbkAreaFirst];
    } else if (index < kGbkRowsB0First) {
        lead = 0xAA + (index - kGbkRowsAaFirst) / kGbkHalfRow;
        offset = (index - kGbkRowsAaFirst) % kGbkHalfRow;
    } else if (index < kGbkRowsF8First) {
        lead = 0xB0 + (index - kGbkRowsB0First) / kGbkFullRow;
        offset = (index - kGbkRowsB0First) % kGbkFullRow;
    } else {
        lead = 0xF8 + (index - kGbkRowsF8First) / kGbkHalfRow;
        offset = (index - kGbkRowsF8First) % kGbkHalfRow;
    }
    return static_cast<uint16_t>(lead << 8 | gbk_offset_trail(offset));
}

int zs_big5_to_index(uint16_t code)
{
    const int lead = code >> 8;
    const int trail = code & 0xFF;
    if (lead < 0xA1 || lead > 0xF9 || lead == 0xC8 || (code >= 0xA3C0 && code <= 0xA3FE))
        return -1;
    int offset;
    if (trail >= 0x40 && trail <= 0x7E)
        offset = trail - 0x40;
    else if (trail >= 0xA1 && trail <= 0xFE)
        offset = kBig5LowTrails + trail - 0xA1;
    else
        return -1;
    int row = lead - 0xA1 - (lead > 0xC8 ? 1 : 0);
    return row * kBig5Row - (lead > 0xA3 ? kBig5A3Skipped : 0) + offset;
}

uint16_t zs_index_to_big5(int index)
{
    if (index < 0 || index >= ZS_BIG5_TABLE_SIZE)
        return ZS_CHARSET_UNASSIGNED;
    const int a3_end = 3 * kBig5Row - kBig5A3Skipped; // first position after row 0xA3
    int row;
    int offset;
    if (index < a3_end) {
        row = index / kBig5Row;
        offset = index % kBig5Row;
    } else {
        row = 3 + (index - a3_end) / kBig5Row;
        offset = (index - a3_end) % kBig5Row;
    }
    int lead = 0xA1 + row + (0xA1 + row >= 0xC8 ? 1 : 0);
    int trail = offset < kBig5LowTrails ? 0x40 + offset : 0xA1 + offset - kBig5LowTrails;
    return static_cast<uint16_t>(lead << 8 | trail);
}

int zs_is_gbk_char(uint16_t code)
{
    int index = zs_gbk_to_index(code);
    return index >= 0 && zs_index_to_gbk(index) == code ? 1 : 0;
}

int zs_is_big5_char(uint16_t code)
{
    int index = zs_big5_to_index(code);
    return index >= 0 && zs_index_to_big5(index) == code ? 1 : 0;
}

int zs_gbk_char_class(uint16_t code)
{
    const int lead = code >> 8;
    const int trail = code & 0xFF;
    if (lead >= 0xB0 && lead <= 0xF7 && trail >= 0xA0 && trail <= 0xFE)
        return 0;
    if (lead >= 0x81 && lead <= 0xA0 && trail >= 0x40 && trail <= 0xFE)
        return 1;
    if (lead >= 0xAA && lead <= 0xFE && trail >= 0x40 && trail <= 0xA0)
        return 2;
    if (lead >= 0xA1 && lead <= 0xA9 && trail >= 0xA0 && trail <= 0xEF)
        return 3;
    if (lead >= 0xA8 && lead <= 0xA9 && trail >= 0x40 && trail <= 0x95)
        return 4;
    return 255;
}

int zs_gbk_char_to_utf8(const char* bytes, char* out)
{
    int index = zs_gbk_to_index(pair_code(bytes));
    if (index < 0 || zs_gbk_table[index] == ZS_CHARSET_UNASSIGNED)
        return -1;
    return zs_ucs2_to_utf8(zs_gbk_table[index], out);
}

int zs_big5_char_to_utf8(const char* bytes, char* out)
{
    int index = zs_big5_to_index(pair_code(bytes));
    if (index < 0 || zs_big5_table[index] == ZS_CHARSET_UNASSIGNED)
        return -1;
    return zs_ucs2_to_utf8(zs_big5_table[index], out);
}

int zs_utf8_char_to_gbk(const char* text, char* out)
{
    int index = zs_unicode_to_gbk_index(zs_utf8_to_ucs2(text));
    if (index < 0)
        return -1;
    put_pair(zs_index_to_gbk(index), out);
    return 0;
}

int zs_utf8_char_to_big5(const char* text, char* out)
{
    int index = unicode_to_big5_index(zs_utf8_to_ucs2(text));
    if (index < 0)
        return -1;
    put_pair(zs_index_to_big5(index), out);
    return 0;
}

int zs_unicode_to_gbk_index(uint32_t code_point)
{
    int pos = zs_u16_table_search(zs_gbk_reverse_points, code_point, 0, ZS_GBK_REVERSE_SIZE - 1);
    return pos < 0 ? -1 : zs_gbk_reverse_indexes[pos];
}

int zs_u16_table_search(const uint16_t* table, uint32_t code_point, int first, int last)
{
    if (table == nullptr || code_point >= ZS_CHARSET_UNASSIGNED)
        return -1;
    int lo = first;
    int hi = last;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        int probe = mid;
        while (probe <= hi && table[probe] == ZS_CHARSET_UNASSIGNED)
            probe++;
        if (probe > hi) {
            hi = mid - 1; // only unassigned entries from mid on
            continue;
        }
        if (table[probe] == code_point)
            return probe;
        if (table[probe] < code_point)
            lo = probe + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

int zs_ucs2_to_utf8(uint32_t code_point, char* out)
{
    if (code_point > 0xFFE5)
        return -1;
    if (code_point < 0x80) {
        out[0] = static_cast<char>(code_point);
        out[1] = '\0';
        return 1;
    }
    if (code_point < 0x800) {
        out[0] = static_cast<char>(0xC0 | code_point >> 6);
        out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
        out[2] = '\0';
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | code_point >> 12);
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
}

uint16_t zs_utf8_to_ucs2(const char* text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    if (s[0] == 0 || s[0] >= 0xF0)
        return ZS_CHARSET_UNASSIGNED;
    if (s[0] < 0xC0)
        return s[0];
    if (s[1] == 0)
        return ZS_CHARSET_UNASSIGNED;
    if (s[0] < 0xE0 || s[2] == 0)
        return static_cast<uint16_t>((s[0] & 0x1F) << 6 | (s[1] & 0x3F));
    return static_cast<uint16_t>((s[0] & 0x0F) << 12 | (s[1] & 0x3F) << 6 | (s[2] & 0x3F));
}

int zs_gbk_str_to_utf8(const char* text, int length, char* out, int* out_size)
{
    return pairs_to_utf8(text, length, out, out_size, 0x80, zs_gbk_char_to_utf8);
}

int zs_big5_str_to_utf8(const char* text, int length, char* out, int* out_size)
{
    return pairs_to_utf8(text, length, out, out_size, 0xA0, zs_big5_char_to_utf8);
}

int zs_utf8_str_to_gbk(const char* text, int length, char* out, int* out_size)
{
    return utf8_to_pairs(text, length, out, out_size, zs_utf8_char_to_gbk);
}

int zs_utf8_str_to_big5(const char* text, int length, char* out, int* out_size)
{
    return utf8_to_pairs(text, length, out, out_size, zs_utf8_char_to_big5);
}

int zs_gbk_to_utf8(const char* text, int length, char* out, int* out_size)
{
    return result_or_cleared(zs_gbk_str_to_utf8(text, length, out, out_size), out_size);
}

int zs_big5_to_utf8(const char* text, int length, char* out, int* out_size)
{
    return result_or_cleared(zs_big5_str_to_utf8(text, length, out, out_size), out_size);
}

int zs_utf8_to_gbk(const char* text, int length, char* out, int* out_size)
{
    return result_or_cleared(zs_utf8_str_to_gbk(text, length, out, out_size), out_size);
}

int zs_utf8_to_big5(const char* text, int length, char* out, int* out_size)
{
    return result_or_cleared(zs_utf8_str_to_big5(text, length, out, out_size), out_size);
}

int zs_get_string_charset(const char* text)
{
    if (text == nullptr)
        return ZS_CHARSET_PLAIN;
    const auto* s = reinterpret_cast<const unsigned char*>(text);

    // Pass 1: how far the text reads as GBK and as Big5 pairs.
    int gbk_total = 0;
    int big5_total = 0;
    class_counts gbk = {};
    class_counts big5 = {};
    bool gbk_plausible = true;
    bool big5_plausible = true;
    for (size_t i = 0; s[i] != 0;) {
        if (!is_lead_candidate(s[i])) {
            i++;
            continue;
        }
        if (s[i + 1] == 0) {
            gbk_total = 0;
            big5_total = 0;
            break;
        }
        const uint16_t code = static_cast<uint16_t>(s[i] << 8 | s[i + 1]);
        if (gbk_plausible) {
            if (zs_is_gbk_char(code)) {
                gbk_total++;
                count_class(code, &gbk);
            } else {
                gbk_plausible = false;
                gbk_total = 0;
            }
        }
        if (big5_plausible) {
            if (zs_is_big5_char(code)) {
                big5_total++;
                char utf8[3];
                char pair[2];
                if (zs_big5_char_to_utf8(text + i, utf8) > 0 && zs_utf8_char_to_gbk(utf8, pair) == 0)
                    count_class(pair_code(pair), &big5);
            } else {
                big5_plausible = false;
                big5_total = 0;
            }
        }
        if (!gbk_plausible && !big5_plausible)
            break;
        i += 2;
    }

    // Pass 2: how far it reads as UTF-8 of at most 3 bytes.
    int utf8_total = 0;
    int bad = 0;
    class_counts utf8 = {};
    for (size_t i = 0; s[i] != 0;) {
        if (!is_lead_candidate(s[i])) {
            i++;
            continue;
        }
        if (s[i] < 0xC0 || s[i] > 0xEF || s[i + 1] < 0x80 || s[i + 1] > 0xBF) {
            utf8_total = 0;
            break;
        }
        utf8_total++;
        char pair[2];
        if (zs_utf8_char_to_gbk(text + i, pair) == 0)
            count_class(pair_code(pair), &utf8);
        else
            bad++;
        i += s[i] >= 0xE0 && s[i + 2] >= 0x80 && s[i + 2] <= 0xBF ? 3 : 2;
    }

    if (gbk_total == 0 && big5_total == 0 && utf8_total == 0)
        return ZS_CHARSET_PLAIN;
    if (gbk_total >= big5_total) {
        if (gbk_total == 0)
            return ZS_CHARSET_UTF8;
        if (utf8_total == 0)
            return ZS_CHARSET_GBK;
        return decide(gbk_total, gbk, utf8_total, bad, utf8, ZS_CHARSET_GBK);
    }
    if (utf8_total == 0)
        return ZS_CHARSET_BIG5;
    return decide(big5_total, big5, utf8_total, bad, utf8, ZS_CHARSET_BIG5);
}

int zs_any_to_utf8(const char* text, int length, char* out, int* out_size)
{
    if (!string_of_length(text, length) || out_size == nullptr || *out_size < 0)
        return result_or_cleared(-1, out_size);
    switch (zs_get_string_charset(text)) {
    case ZS_CHARSET_GBK:
        return zs_gbk_to_utf8(text, length, out, out_size);
    case ZS_CHARSET_BIG5:
        return zs_big5_to_utf8(text, length, out, out_size);
    default:
        break;
    }
    if (out == nullptr) {
        *out_size = length;
        return 0;
    }
    std::memset(out, 0, static_cast<size_t>(*out_size));
    const int n = length < *out_size ? length : *out_size;
    std::memcpy(out, text, static_cast<size_t>(n));
    *out_size = n;
    return 0;
}
