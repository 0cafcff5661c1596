/*
 * Checks conversion between GBK, Big5, UCS-2 and UTF-8, from table positions and single characters
 * up to whole strings and the guessing of a charset. The table tests run through the two-byte
 * codes and compare them with reference grids that load_oracle reads once and shares. In the
 * string calls the size argument carries the room in and the byte count out, and -1 means failure.
 * The str functions return how many characters they converted, while the wrappers around them
 * return 0 on success.
 */
#include "platform/zs_charset.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Reference code points from Python's cp936 and cp950 codecs, written by
// scripts/gen_charset_oracle.py: one grid per codec over lead 0x81-0xFE and
// trail 0x40-0xFE, 0 where the two bytes are no character.
constexpr int kOracleLeads = 0xFE - 0x81 + 1;
// 126 leads by 191 trails make 24066 cells per grid.
constexpr int kOracleTrails = 0xFE - 0x40 + 1;
constexpr int kOracleCells = kOracleLeads * kOracleTrails;

// Both grids hold kOracleCells values, or both are empty when the data file could not be opened.
// The tests therefore assert the size before they index.
struct oracle {
    std::vector<uint16_t> cp936;
    std::vector<uint16_t> cp950;
};

// Each non-zero entry is the distance from the last non-zero value, modulo 65536; a zero marks an
// empty cell and leaves the running value alone. {5, 0, 3} becomes {5, 0, 8}, and a step down
// wraps: 0x5000 plus 0xF000 gives 0x4000. The same value twice in a row cannot be expressed, since
// its distance would be 0.
std::vector<uint16_t> undelta(const std::vector<uint16_t>& deltas)
{
    std::vector<uint16_t> values(deltas.size());
    uint16_t previous = 0;
    for (size_t i = 0; i < deltas.size(); i++) {
        if (deltas[i] == 0)
            continue;
        previous = static_cast<uint16_t>(previous + deltas[i]);
        values[i] = previous;
    }
    return values;
}

const oracle& load_oracle()
{
    // The lambda runs on the first call only, so a load failure is reported once, in whichever
    // test comes first. It uses EXPECT because ASSERT needs a function returning void.
    static oracle loaded = [] {
        oracle o;
        // Both grids stand back to back, cp936 first: 48132 values, or 96264 bytes.
        std::vector<uint16_t> raw(2 * kOracleCells);
        gzFile f = gzopen(VOD_TEST_DATA_DIR "/charset_oracle.bin.gz", "rb");
        EXPECT_NE(nullptr, f);
        if (f == nullptr)
            return o;
        std::vector<unsigned char> bytes(raw.size() * 2);
        int n = gzread(f, bytes.data(), static_cast<unsigned>(bytes.size()));
        gzclose(f);
        EXPECT_EQ(static_cast<int>(bytes.size()), n);
        // Low byte first whatever the host's byte order: 2D 4E becomes 0x4E2D.
        for (size_t i = 0; i < raw.size(); i++)
            raw[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        // Each half is decoded on its own because the running value starts again from 0 for the
        // second grid.
        o.cp936 = undelta({raw.begin(), raw.begin() + kOracleCells});
        o.cp950 = undelta({raw.begin() + kOracleCells, raw.end()});
        return o;
    }();
    return loaded;
}

// Row by lead, column by trail: 0xB0A1 is 47 * 191 + 97 = 9074. Nothing is range-checked, so the
// lead must be 0x81-0xFE, the trail 0x40-0xFE and the grid loaded.
uint16_t oracle_value(const std::vector<uint16_t>& grid, int code)
{
    return grid[((code >> 8) - 0x81) * kOracleTrails + (code & 0xFF) - 0x40];
}

// UTF-8 of a BMP code point, written here so the check does not lean on
// the encoder under test.
std::string utf8_of(uint16_t cp)
{
    // 0x4E2D takes the three-byte branch: 0xE0 | 4, 0x80 | 0x38 and 0x80 | 0x2D give E4 B8 AD.
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | cp >> 6);
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | cp >> 12);
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

std::string hex(int code)
{
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04X", code);
    return buf;
}

// The two directions of one charset; both members must belong to the same one or the round trip
// fails. to_utf8 returns the number of bytes written or -1, and from_utf8 returns 0 and writes the
// two code bytes.
struct codec_under_test {
    int (*to_utf8)(const char*, char*);
    int (*from_utf8)(const char*, char*);
};

// Every code of the grid: the engine decodes exactly what the oracle
// decodes (apart from expected_missing, which it must reject) and encodes
// the character back to the same code. Returns the codes checked.
int check_against_oracle(const codec_under_test& c, const std::vector<uint16_t>& grid,
                         const std::set<int>& expected_missing)
{
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFE; lead++) {
        for (int trail = 0x40; trail <= 0xFE; trail++) {
            const int code = lead << 8 | trail;
            // The closing zero is needed because to_utf8 receives no length.
            const char bytes[3] = {static_cast<char>(lead), static_cast<char>(trail), 0};
            const uint16_t expected = oracle_value(grid, code);
            char out[4] = {};
            const int n = c.to_utf8(bytes, out);
            // A code without a character and one deliberately left out are treated alike: both
            // must be refused, and neither is counted.
            if (expected == 0 || expected_missing.count(code)) {
                EXPECT_EQ(-1, n) << hex(code);
                continue;
            }
            const std::string utf8 = utf8_of(expected);
            EXPECT_EQ(static_cast<int>(utf8.size()), n) << hex(code);
            // A failed conversion returns -1, which as a size_t would be a huge length. Taking 0
            // instead turns it into a plain mismatch.
            EXPECT_EQ(utf8, std::string(out, n > 0 ? static_cast<size_t>(n) : 0)) << hex(code);
            char back[2] = {};
            EXPECT_EQ(0, c.from_utf8(utf8.c_str(), back)) << hex(code);
            // char may be signed, so a byte such as 0xB0 would widen to a negative number and
            // spoil the code without the casts.
            EXPECT_EQ(code, (static_cast<unsigned char>(back[0]) << 8) | static_cast<unsigned char>(back[1]))
                << hex(code);
            checked++;
        }
    }
    return checked;
}

} // namespace

TEST(CharsetTables, EveryGbkCodeMatchesCp936)
{
    const auto& o = load_oracle();
    ASSERT_EQ(static_cast<size_t>(kOracleCells), o.cp936.size());
    const codec_under_test gbk = {zs_gbk_char_to_utf8, zs_utf8_char_to_gbk};
    // The count of codes that made the round trip must equal the size of the reverse table, so a
    // surplus or lacking entry there fails too, even if each single code matches.
    EXPECT_EQ(ZS_GBK_REVERSE_SIZE, check_against_oracle(gbk, o.cp936, {}));
}

TEST(CharsetTables, EveryBig5CodeMatchesCp950)
{
    const auto& o = load_oracle();
    ASSERT_EQ(static_cast<size_t>(kOracleCells), o.cp950.size());
    // Left out of the table although cp950 has them: seven codes that
    // duplicate or shadow other characters, the euro sign in the skipped part
    // of row 0xA3, and the unassigned tail 0xF9D6-0xF9FE.
    std::set<int> missing = {0xA15A, 0xA1C3, 0xA1C5, 0xA1FE, 0xA240, 0xA2CC, 0xA2CE, 0xA3E1};
    for (int code = 0xF9D6; code <= 0xF9FE; code++)
        missing.insert(code);
    // The missing set only has to cover the codes that are refused; listing one for which the grid
    // holds 0 as well changes nothing, as either condition leads to the same check.
    const codec_under_test big5 = {zs_big5_char_to_utf8, zs_utf8_char_to_big5};
    EXPECT_EQ(ZS_BIG5_REVERSE_SIZE, check_against_oracle(big5, o.cp950, missing));
}

TEST(CharsetTables, IndexesCoverTheLayoutOnce)
{
    // One charset's mapping between codes and table positions, so that GBK and Big5 go through the
    // same checks.
    struct side {
        int (*to_index)(uint16_t);
        uint16_t (*to_code)(int);
        int (*is_char)(uint16_t);
        int size;
    };
    for (const side& s : {side{zs_gbk_to_index, zs_index_to_gbk, zs_is_gbk_char, ZS_GBK_TABLE_SIZE},
                          side{zs_big5_to_index, zs_index_to_big5, zs_is_big5_char, ZS_BIG5_TABLE_SIZE}}) {
        // Counts the hits per position. With all 65536 codes tried, a count of exactly 1
        // everywhere means that no position is unreachable and no two codes share one.
        std::vector<int> seen(static_cast<size_t>(s.size), 0);
        for (int code = 0; code <= 0xFFFF; code++) {
            const int index = s.to_index(static_cast<uint16_t>(code));
            EXPECT_EQ(index >= 0 ? 1 : 0, s.is_char(static_cast<uint16_t>(code))) << hex(code);
            if (index < 0)
                continue;
            // Has to be an ASSERT, since the index is used on seen right below.
            ASSERT_LT(index, s.size) << hex(code);
            seen[static_cast<size_t>(index)]++;
            EXPECT_EQ(code, s.to_code(index)) << hex(code);
        }
        for (int i = 0; i < s.size; i++)
            EXPECT_EQ(1, seen[static_cast<size_t>(i)]) << "position " << i;
        // The positions just outside both ends must give 0xFFFF and not a code.
        EXPECT_EQ(0xFFFF, s.to_code(s.size));
        EXPECT_EQ(0xFFFF, s.to_code(-1));
    }
}

TEST(CharsetTables, LayoutAnchors)
{
    // The codes sit on the edges of the layout's blocks. GBK leads 0x81-0xA0 have 190 trails each
    // (0x7F is skipped), so 32 * 190 = 6080 and 0xA0FE is 6079. A Big5 row has 63 + 94 = 157
    // trails, which puts 0xA3BF at 2 * 157 + 63 + 30 = 407. Lead 0xC9 starts 49 rows before the
    // end, at 13753 - 7693 = 6060.
    const struct {
        int (*to_index)(uint16_t);
        uint16_t code;
        int index;
    } cases[] = {
        {zs_gbk_to_index, 0x8140, 0},     {zs_gbk_to_index, 0xA0FE, 6079},  {zs_gbk_to_index, 0xA1A1, 6080},
        {zs_gbk_to_index, 0xA9EF, 6947},  {zs_gbk_to_index, 0xAA40, 6948},  {zs_gbk_to_index, 0xAFA0, 7523},
        {zs_gbk_to_index, 0xB040, 7524},  {zs_gbk_to_index, 0xF7FE, 21203}, {zs_gbk_to_index, 0xF840, 21204},
        {zs_gbk_to_index, 0xFE4F, 21795}, {zs_gbk_to_index, 0xFE50, -1},    {zs_gbk_to_index, 0xA2A0, -1},
        {zs_gbk_to_index, 0xAAA1, -1},    {zs_gbk_to_index, 0x817F, -1},    {zs_gbk_to_index, 0x8040, -1},
        {zs_big5_to_index, 0xA140, 0},    {zs_big5_to_index, 0xA3BF, 407},  {zs_big5_to_index, 0xA440, 408},
        {zs_big5_to_index, 0xA3C0, -1},   {zs_big5_to_index, 0xC840, -1},   {zs_big5_to_index, 0xC940, 13753 - 49 * 157},
        {zs_big5_to_index, 0xF9D5, 13711}, {zs_big5_to_index, 0xF9FE, 13752}, {zs_big5_to_index, 0xA180, -1},
        {zs_big5_to_index, 0xFA40, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.index, c.to_index(c.code)) << hex(c.code);
    // D7FA-D7FE have positions but no characters.
    char out[4];
    // Having a position is enough for zs_is_gbk_char; only the conversion tells whether a
    // character stands there.
    EXPECT_EQ(1, zs_is_gbk_char(0xD7FA));
    EXPECT_EQ(-1, zs_gbk_char_to_utf8("\xD7\xFA", out));
}

TEST(CharsetChars, GbkCharClass)
{
    // The class depends on both bytes: trail 0xA0 is class 0 under lead 0xF7 but class 2 under
    // 0xFE. 0xA995 still belongs to class 4, while the next code, 0xA996, gets 255, the value for
    // codes in none of the classes.
    const struct {
        uint16_t code;
        int cls;
    } cases[] = {
        {0xB0A1, 0}, {0xF7A0, 0}, {0x8140, 1}, {0xA0FE, 1}, {0xAA40, 2}, {0xFEA0, 2}, {0xB040, 2},
        {0xA1A1, 3}, {0xA9EF, 3}, {0xA840, 4}, {0xA995, 4}, {0xA996, 255}, {0xA1F0, 255}, {0x4141, 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cls, zs_gbk_char_class(c.code)) << hex(c.code);
}

TEST(CharsetChars, Ucs2ToUtf8)
{
    char out[4];
    // The filler makes a terminator visible: one- and two-byte results are followed by a zero,
    // whereas after three bytes the fourth must still be 'x'.
    std::memset(out, 'x', sizeof out);
    ASSERT_EQ(3, zs_ucs2_to_utf8(0x4E2D, out));
    EXPECT_EQ(std::string("\xE4\xB8\xAD" "x"), std::string(out, 4)); // no terminator after 3 bytes
    ASSERT_EQ(2, zs_ucs2_to_utf8(0xB7, out));
    EXPECT_EQ(std::string("\xC2\xB7\0", 3), std::string(out, 3));
    ASSERT_EQ(1, zs_ucs2_to_utf8('A', out));
    EXPECT_EQ(std::string("A\0", 2), std::string(out, 2));
    // The accepted range ends at 0xFFE5; the very next code point is refused.
    EXPECT_EQ(3, zs_ucs2_to_utf8(0xFFE5, out));
    EXPECT_EQ(-1, zs_ucs2_to_utf8(0xFFE6, out));
    EXPECT_EQ(-1, zs_ucs2_to_utf8(0xFFFF, out));
}

TEST(CharsetChars, Utf8ToUcs2)
{
    // 0xFFFF stands for failure and is also the answer for empty text and for four-byte forms. The
    // cut form E4 B8 yields (0xE4 & 0x1F) << 6 | 0x38 = 0x138, so a result other than 0xFFFF does
    // not prove the input was well formed.
    const struct {
        const char* text;
        uint16_t cp;
    } cases[] = {
        {"A", 0x41},
        {"", 0xFFFF},
        {"\x80", 0x80},              // a stray continuation byte comes back unchanged
        {"\xC3\xA9", 0xE9},
        {"\xC3", 0xFFFF},            // lead without its byte
        {"\xE4\xB8\xAD", 0x4E2D},
        {"\xE4\xB8", 0x138},         // cut 3-byte form read as a 2-byte one
        {"\xF0\x9F\x98\x80", 0xFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.cp, zs_utf8_to_ucs2(c.text)) << c.text;
}

TEST(CharsetChars, TableSearchSkipsUnassigned)
{
    // The assigned values ascend, but 0xFFFF gaps stand among them. A plain binary search that
    // lands on a gap would be sent the wrong way, so the gaps are placed between, beside and after
    // the values.
    const uint16_t table[] = {1, 0xFFFF, 0xFFFF, 5, 9, 0xFFFF, 12, 0xFFFF};
    const int last = 7;
    EXPECT_EQ(0, zs_u16_table_search(table, 1, 0, last));
    EXPECT_EQ(3, zs_u16_table_search(table, 5, 0, last));
    EXPECT_EQ(4, zs_u16_table_search(table, 9, 0, last));
    EXPECT_EQ(6, zs_u16_table_search(table, 12, 0, last));
    EXPECT_EQ(-1, zs_u16_table_search(table, 4, 0, last));
    EXPECT_EQ(-1, zs_u16_table_search(table, 13, 0, last));
    // The gap marker itself must not be found, although the table contains it.
    EXPECT_EQ(-1, zs_u16_table_search(table, 0xFFFF, 0, last));
    // A range made up of gaps alone has to end without a match.
    EXPECT_EQ(-1, zs_u16_table_search(table, 1, 1, 2));
    EXPECT_EQ(-1, zs_u16_table_search(table, 9, 0, 3)); // outside the given range
}

TEST(CharsetChars, Utf8CharWithoutCode)
{
    // Exactly two bytes: the code is written without a terminator.
    char out[2];
    EXPECT_EQ(-1, zs_utf8_char_to_big5("\xE8\xBD\xBD", out)); // simplified ideograph, not in Big5
    EXPECT_EQ(-1, zs_utf8_char_to_gbk("A", out));
    EXPECT_EQ(-1, zs_utf8_char_to_gbk("\xE2\x82\xAC", out)); // euro sign: single byte 0x80 in cp936
    EXPECT_EQ(0, zs_utf8_char_to_gbk("\xE8\xBD\xBD", out));
    EXPECT_EQ(std::string("\xD4\xD8"), std::string(out, 2));
}

namespace {

using str_fn = int (*)(const char*, int, char*, int*);

// One call of a string converter. out_size is the room offered, terminator included, and result is
// the number of characters converted: 0 when the bytes were merely copied, -1 on failure.
struct convert_case {
    const char* name;
    str_fn fn;
    std::string in;
    int out_size;
    int result;         // of the function
    std::string out;    // expected text when result >= 0
};

} // namespace

TEST(CharsetStrings, Conversions)
{
    // Some literals are split, as in "\xA4" "a", because a hex escape would otherwise take the
    // following 'a' as another digit. The room must hold the terminator as well: a three-byte
    // character fits in 4 but not in 3. The cut form EE 91 reads as (0xEE & 0x1F) << 6 | 0x11 =
    // 0x391, which has the GBK code A6 A1.
    const convert_case cases[] = {
        {"gbk mixed", zs_gbk_str_to_utf8, "ab\xD6\xD0\xCE\xC4.rmvb", 64, 2, "ab中文.rmvb"},
        {"gbk exact fit", zs_gbk_str_to_utf8, "\xB0\xA1", 4, 1, "啊"},
        {"gbk no room for terminator", zs_gbk_str_to_utf8, "\xB0\xA1", 3, -1, ""},
        {"gbk pair needs 3 bytes", zs_gbk_str_to_utf8, "\xA1\xA4", 2, -1, ""},
        {"gbk 2-byte result", zs_gbk_str_to_utf8, "\xA1\xA4" "a", 4, 1, "\xC2\xB7" "a"},
        {"gbk invalid pair", zs_gbk_str_to_utf8, "a\xFF\x41", 64, -1, ""},
        {"gbk unassigned pair", zs_gbk_str_to_utf8, "\xD7\xFA", 64, -1, ""},
        {"gbk high byte before end", zs_gbk_str_to_utf8, "a\xB0", 64, 0, "a\xB0"},
        {"gbk 0x80 copied", zs_gbk_str_to_utf8, "\x80" "a", 64, 0, "\x80" "a"},
        {"gbk empty", zs_gbk_str_to_utf8, "", 1, 0, ""},
        {"gbk empty no room", zs_gbk_str_to_utf8, "", 0, -1, ""},
        {"big5 text", zs_big5_str_to_utf8, "\xB9\x71\xBC\x76 1", 64, 2, "電影 1"},
        {"big5 low bytes copied", zs_big5_str_to_utf8, "\x81\x41", 64, 0, "\x81\x41"},
        {"big5 unassigned tail", zs_big5_str_to_utf8, "\xF9\xFE", 64, -1, ""},
        {"utf8 to gbk", zs_utf8_str_to_gbk, "中文.rmvb", 64, 2, "\xD6\xD0\xCE\xC4.rmvb"},
        {"utf8 to gbk 2-byte form", zs_utf8_str_to_gbk, "\xC2\xB7", 3, 1, "\xA1\xA4"},
        {"utf8 to gbk no terminator room", zs_utf8_str_to_gbk, "中", 2, -1, ""},
        {"utf8 to gbk lacking char", zs_utf8_str_to_gbk, "\xE2\x82\xAC", 64, -1, ""},
        {"utf8 cut form at end", zs_utf8_str_to_gbk, "\xEE\x91", 64, 1, "\xA6\xA1"},
        {"utf8 lone lead copied", zs_utf8_str_to_gbk, "\xE4" "a", 64, 0, "\xE4" "a"},
        {"utf8 to big5", zs_utf8_str_to_big5, "電影", 64, 2, "\xB9\x71\xBC\x76"},
        {"utf8 to big5 lacking char", zs_utf8_str_to_big5, "下载", 64, -1, ""},
    };
    for (const auto& c : cases) {
        // One byte more than the converter is told about; it must still hold 'x' afterwards.
        std::vector<char> out(static_cast<size_t>(c.out_size) + 1, 'x');
        int size = c.out_size;
        const int length = static_cast<int>(c.in.size());
        ASSERT_EQ(c.result, c.fn(c.in.c_str(), length, out.data(), &size)) << c.name;
        if (c.result < 0)
            continue;
        EXPECT_EQ(c.out, std::string(out.data(), static_cast<size_t>(size))) << c.name;
        // The whole given buffer was cleared: only the result precedes zeros.
        for (int i = size; i < c.out_size; i++)
            EXPECT_EQ(0, out[static_cast<size_t>(i)]) << c.name << " byte " << i;
        EXPECT_EQ('x', out[static_cast<size_t>(c.out_size)]) << c.name << " wrote past its room";
        // Without a buffer the same bytes are counted.
        int counted = c.out_size;
        // The counting call must agree with the writing call in result and size, so a caller can
        // measure first and then allocate, adding one byte for the terminator.
        EXPECT_EQ(c.result, c.fn(c.in.c_str(), length, nullptr, &counted)) << c.name;
        EXPECT_EQ(size, counted) << c.name;
    }
}

// After a failure the wrappers set the size to 0, so a caller that looks at the size alone sees no
// output.
TEST(CharsetStrings, WrappersClearSizeOnFailure)
{
    char out[3];
    int size = sizeof out;
    // B0 A1 needs 3 bytes and a terminator: one byte too few.
    EXPECT_EQ(-1, zs_gbk_to_utf8("\xB0\xA1", 2, out, &size));
    EXPECT_EQ(0, size);
    size = sizeof out;
    EXPECT_EQ(-1, zs_big5_to_utf8("\xA4\xA4", 3, out, &size)); // length is not the string's
    EXPECT_EQ(0, size);
    size = sizeof out;
    EXPECT_EQ(-1, zs_utf8_to_gbk("\xE2\x82\xAC", 3, out, &size));
    EXPECT_EQ(0, size);
    size = 2;
    EXPECT_EQ(-1, zs_utf8_to_big5("下", 3, out, &size)); // room for the code, not the terminator
    EXPECT_EQ(0, size);
    size = sizeof out;
    // Null text is refused even with a length of 0.
    EXPECT_EQ(-1, zs_gbk_to_utf8(nullptr, 0, out, &size));
    EXPECT_EQ(0, size);

    char big[8];
    size = sizeof big;
    // Success is 0 here, not the number of characters, and the size of 2 leaves out the
    // terminator.
    ASSERT_EQ(0, zs_utf8_to_big5("下", 3, big, &size));
    EXPECT_EQ(std::string("\xA4\x55"), std::string(big, static_cast<size_t>(size)));
}

TEST(CharsetGuess, SampleTexts)
{
    // A high byte with nothing after it is no evidence for any charset. "下载" is E4 B8 8B E8 BD BD
    // and pairs up as E4B8, 8BE8, BDBD; the middle pair comes from the block of leads 0x81-0xA0,
    // not from the common ideographs, so the text counts as UTF-8.
    const struct {
        const char* name;
        const char* text;
        int charset;
    } cases[] = {
        {"ascii", "movie_2008.rmvb", ZS_CHARSET_PLAIN},
        {"empty", "", ZS_CHARSET_PLAIN},
        {"one gbk ideograph", "\xB0\xA1", ZS_CHARSET_GBK},
        {"same ideograph in utf-8", "\xE5\x95\x8A", ZS_CHARSET_UTF8},
        {"high byte before the end", "abc\xB0", ZS_CHARSET_PLAIN},
        {"gbk name", "\xD6\xD0\xCE\xC4\xCF\xC2\xD4\xD8.rmvb", ZS_CHARSET_GBK},
        {"utf-8 name", "中文下载.rmvb", ZS_CHARSET_UTF8},
        {"utf-8 that also reads as gbk pairs", "下载", ZS_CHARSET_UTF8},
        {"big5 name", "\xB9\x71\xBC\x76\xA4\x55\xB8\xFC\xA7\xB9\xA6\xA8", ZS_CHARSET_BIG5},
        {"big5 with symbols", "\xC1\x63\xC5\xE9\xA4\xA4\xA4\xE5\xBC\x76\xA4\xF9", ZS_CHARSET_BIG5},
        // Valid as both GBK and Big5 and not UTF-8: the tie goes to GBK.
        {"gbk and big5 alike", "\xA4\xA4\xA4\xE5", ZS_CHARSET_GBK},
        // C3 A9 is both "\u00E9" in UTF-8 and a common GBK ideograph; a text
        // of common ideographs only reads as GBK.
        {"utf-8 that is all common gbk ideographs", "\xC3\xA9\xC3\xA9", ZS_CHARSET_GBK},
        {"utf-8 after a stray byte 0xFF", "\xFF中文", ZS_CHARSET_UTF8},
        {"no charset fits", "\x81\x30\x81\x30", ZS_CHARSET_PLAIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.charset, zs_get_string_charset(c.text)) << c.name;
    // Null is answered like empty text.
    EXPECT_EQ(ZS_CHARSET_PLAIN, zs_get_string_charset(nullptr));
}

TEST(CharsetGuess, AnyToUtf8)
{
    // Text that needs no conversion is cut to the room and still succeeds: 5 bytes of room turn
    // "movie.rmvb" into "movie" with size 5, leaving no space for a terminator.
    const struct {
        const char* name;
        std::string in;
        int out_size;
        std::string out;
    } cases[] = {
        {"gbk converted", "\xD6\xD0\xCE\xC4.rmvb", 64, "中文.rmvb"},
        {"big5 converted", "\xB9\x71\xBC\x76\xA4\x55\xB8\xFC", 64, "電影下載"},
        {"utf-8 copied", "中文", 64, "中文"},
        {"plain copied and cut", "movie.rmvb", 5, "movie"},
    };
    for (const auto& c : cases) {
        std::vector<char> out(static_cast<size_t>(c.out_size), 'x');
        int size = c.out_size;
        ASSERT_EQ(0, zs_any_to_utf8(c.in.c_str(), static_cast<int>(c.in.size()), out.data(), &size)) << c.name;
        EXPECT_EQ(c.out, std::string(out.data(), static_cast<size_t>(size))) << c.name;
    }
    int size = 2;
    // Without a buffer the incoming size of 2 does not limit anything; the full length of 5 comes
    // back.
    ASSERT_EQ(0, zs_any_to_utf8("movie", 5, nullptr, &size));
    EXPECT_EQ(5, size);
    char out[8];
    size = sizeof out;
    // A length that disagrees with the text is an error, unlike a buffer that is too small for
    // plain text.
    EXPECT_EQ(-1, zs_any_to_utf8("movie", 4, out, &size));
    EXPECT_EQ(0, size);
}
