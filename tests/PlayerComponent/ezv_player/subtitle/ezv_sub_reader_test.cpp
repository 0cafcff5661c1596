// Text subtitle files: format detection, the SRT layout, sorting and time
// adjustment, overlap merging and the embedded item.
#include "subtitle/ezv_sub_reader.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "sub_test_dir.h"

namespace {

// Writes small subtitle files into a test folder, reads them back through detection or the whole
// reader, and compares times and lines. The later tests skip the files and call the single steps
// directly: time adjustment, merging of overlaps, the embedded item and the shared text routines.
// Item times are hundredths of a second in time-based files, so 00:00:01,000 reads as 100, while
// the embedded item takes its ends as seconds in a double. Files and streams are held by closers
// that also work when an ASSERT leaves a test early; the merging tests and the shared-routine test
// free their memory by hand.
struct FileCloser {
    void operator()(ezv_sub_file* f) const { ezv_sub_free_file(f); }
};
using SubFile = std::unique_ptr<ezv_sub_file, FileCloser>;

// A null line becomes "(null)", which shows up as a readable mismatch; building a std::string from
// a null pointer is undefined.
std::vector<std::string> lines_of(const ezv_sub_item& item) {
    std::vector<std::string> lines;
    for (int i = 0; i < item.lines; ++i) lines.push_back(item.text[i] ? item.text[i] : "(null)");
    return lines;
}

// Closes the stream at the end of each loop round or when an ASSERT returns. unique_ptr does not
// call it for a null pointer.
struct StreamCloser {
    void operator()(ezv_stream* s) const { ezv_stream_close(s); }
};

// ---- detection ------------------------------------------------------------

TEST(EzvSubDetect, RulesInTheirOrder) {
    struct Case {
        const char* what;
        const char* text;
        int format;
        int uses_time;
    };
    // The time flag does not follow from how the numbers look: mpl2, pjs and the jacosub frame
    // form hold bare numbers and still expect 1. The two microdvd rows, aqt and mpsub with
    // FORMAT=25 expect 0. The psb sample has the same two pairs of braces as microdvd, with clock
    // times inside.
    const Case cases[] = {
        {"microdvd", "{10}{20}Hello|World\n", EZV_SUB_MICRODVD, 0},
        {"psb before microdvd", "{0:00:01}{0:00:03}Hello\n", EZV_SUB_PSB, 1},
        {"microdvd without end", "{10}{}Hello\n", EZV_SUB_MICRODVD, 0},
        {"mpl2", "[10][25]Hello\n", EZV_SUB_MPL2, 1},
        {"subrip", "00:00:01.00,00:00:02.00\nHello\n", EZV_SUB_SUBRIP, 1},
        {"srt", "1\n00:00:01,000 --> 00:00:02,000\nHello\n", EZV_SUB_SUBVIEWER, 1},
        {"srt with points", "1\n00:00:01.000 --> 00:00:02.000\nHello\n", EZV_SUB_SUBVIEWER, 1},
        {"subviewer 2.0", "[INFORMATION]\n{T 0:00:01:00\nHello\n}\n", EZV_SUB_SUBVIEWER2, 1},
        {"sami", "<SAMI>\n<BODY>\n", EZV_SUB_SAMI, 1},
        {"jacosub clock", "0:00:01.00 0:00:02.00 D Hello\n", EZV_SUB_JACOSUB, 1},
        {"jacosub frames", "@10 @20 Hello\n", EZV_SUB_JACOSUB, 1},
        {"vplayer colon", "0:00:01:Hello\n", EZV_SUB_VPLAYER, 1},
        {"vplayer space", "0:00:01 Hello\n", EZV_SUB_VPLAYER, 1},
        {"lyrics", "[ti:Song]\n[00:01.00]Hello\n", EZV_SUB_LYRICS, 1},
        {"rt", "<Window Width=\"320\">\n<Time begin=\"1.0\"/>\n", EZV_SUB_RT, 1},
        {"ssa marked", "[Events]\nDialogue: Marked=0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\n", EZV_SUB_SSA, 1},
        {"ssa", "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\n", EZV_SUB_SSA, 1},
        {"pjs", "10,20,\"Hello\"\n", EZV_SUB_PJS, 1},
        {"mpsub frames", "TITLE=x\nFORMAT=25\n", EZV_SUB_MPSUB, 0},
        {"mpsub time", "FORMAT=TIME\n", EZV_SUB_MPSUB, 1},
        {"aqt", "-->> 10\nHello\n", EZV_SUB_AQT, 0},
        {"subrip 0.9", "[00:00:01]\nHello\n", EZV_SUB_SUBRIP09, 1},
        {"google", "<?xml version=\"1.0\" encoding=\"utf-8\" ?><transcript><text start=\"1\" dur=\"2\">Hi</text>\n",
         EZV_SUB_GOOGLE, 1},
        {"nothing", "just\ntext\n", EZV_SUB_UNKNOWN, -7},
    };
    SubTestDir dir;
    for (const Case& c : cases) {
        std::unique_ptr<ezv_stream, StreamCloser> s(ezv_stream_open(dir.write("f", c.text).c_str(), nullptr, nullptr));
        ASSERT_TRUE(s);
        // Starts at a value that is neither 0 nor 1, so the "nothing" row also proves that failed
        // detection leaves the variable alone.
        int uses_time = -7;
        EXPECT_EQ(ezv_sub_detect(s.get(), EZV_LINE_LF, &uses_time), c.format) << c.what;
        EXPECT_EQ(uses_time, c.uses_time) << c.what;
    }
    // The reader table is indexed by the format constants; two names are checked to catch entries
    // that have slipped out of step. The std::string makes this a comparison of text, not of
    // pointers.
    EXPECT_EQ(ezv_sub_readers[EZV_SUB_SUBVIEWER].name, std::string("subviewer"));
    EXPECT_EQ(ezv_sub_readers[EZV_SUB_PSB].name, std::string("psb"));
}

// The first two characters are the entry number and its newline, so kEntry + 2 begins at the
// timing line.
const char* const kEntry = "1\n00:00:01,000 --> 00:00:02,000\nHello\n\n";

TEST(EzvSubDetect, LooksAtAHundredLinesInEachMode) {
    SubTestDir dir;
    std::string junk;
    for (int i = 0; i < 99; ++i) junk += "junk line\n";
    // The timing line is the 100th line: found.
    SubFile found(ezv_sub_read_file(dir.write("100.srt", junk + std::string(kEntry + 2)).c_str(), 0));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->count, 1);
    // One line later it is not, in any of the three modes.
    EXPECT_EQ(ezv_sub_read_file(dir.write("101.srt", junk + kEntry).c_str(), 0), nullptr);
    // From here on each source must give null, so there is no result to hold in a closer.
    EXPECT_EQ(ezv_sub_read_file(dir.write("empty.srt", "").c_str(), 0), nullptr);
    EXPECT_EQ(ezv_sub_read_file((dir.path() + "/missing.srt").c_str(), 0), nullptr);
    EXPECT_EQ(ezv_sub_read_file(nullptr, 0), nullptr);
    EXPECT_EQ(ezv_sub_read_file(dir.path().c_str(), 0), nullptr);  // a folder reads as nothing
    EXPECT_EQ(ezv_sub_read_file("null://", 0), nullptr);
}

// Lines that end in CR and NUL are one line to the first mode (cut at its
// NUL by the converter); the second mode finds them and reads the file.
TEST(EzvSubDetect, ASecondModeReadsWhatTheFirstCannot) {
    SubTestDir dir;
    std::string text;
    // The length of 2 is needed to keep the NUL; built from the bare literal, the string would
    // stop before it.
    for (const char* line : {"1", "00:00:01,000 --> 00:00:02,000", "Hello", ""}) text += line + std::string("\r\0", 2);
    SubFile f(ezv_sub_read_file(dir.write("cr.srt", text).c_str(), 0));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->count, 1);
    EXPECT_EQ(f->items[0].start, 100u);
    EXPECT_EQ(lines_of(f->items[0]), std::vector<std::string>{"Hello"});
}

// ---- the SRT layout -------------------------------------------------------

TEST(EzvSubSrt, EntriesLinesAndMarkup) {
    // Entry 1 has a blank line inside its text and keeps the part after it. Entry 2 writes a point
    // and a colon before the milliseconds, and its unclosed tag swallows the rest of the line,
    // which leaves the space before it in the result.
    const std::string body =
        "1\n"
        "00:00:01,000 --> 00:00:02,500\n"
        "first part\n"
        "\n"
        "second part\n"
        "\n"
        "2\n"
        "00:00:03.250 --> 00:00:04:000\n"
        "<i>markup</i> {\\an8}stripped <b\n"
        "\n"
        "\n"
        "3\n"
        "00:01:00,000 --> 01:00:00,009\n"
        "\n"
        "4\n"
        "00:02:00,000 --> 00:02:01,000\n"
        "  \t\n"
        "not text\n";
    // Both kinds of line end must give identical items, so no CR may be left at the end of a text
    // line.
    for (const char* line_end : {"\n", "\r\n"}) {
        std::string text;
        for (char c : body) {
            if (c == '\n')
                text += line_end;
            else
                text += c;
        }
        SubTestDir dir;
        SubFile f(ezv_sub_read_file(dir.write("a.srt", text).c_str(), 0));
        ASSERT_TRUE(f) << line_end;
        EXPECT_EQ(f->uses_time, 1);
        EXPECT_EQ(f->errors, 0);
        EXPECT_NE(strstr(f->name, "a.srt"), nullptr);
        // Entry 3 has no text; a blank line of spaces ends entry 4 at once.
        ASSERT_EQ(f->count, 2);
        // Milliseconds are reduced to hundredths: 1,000 gives 100, 2,500 gives 250, and 3.250 in
        // the next entry gives 325.
        EXPECT_EQ(f->items[0].start, 100u);
        EXPECT_EQ(f->items[0].end, 250u);
        EXPECT_EQ(lines_of(f->items[0]), (std::vector<std::string>{"first part", "second part"}));
        EXPECT_EQ(f->items[1].start, 325u);
        EXPECT_EQ(f->items[1].end, 400u);
        EXPECT_EQ(lines_of(f->items[1]), std::vector<std::string>{"markup stripped "});
    }
}

TEST(EzvSubSrt, ALongLineIsCutAndTheNextKept) {
    SubTestDir dir;
    // Of the 1200 characters 999 are kept. The other 201 are thrown away and do not turn into a
    // second line.
    std::string text = "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(1200, 'x') + "\nnext line\n";
    SubFile f(ezv_sub_read_file(dir.write("long.srt", text).c_str(), 0));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->count, 1);
    EXPECT_EQ(lines_of(f->items[0]), (std::vector<std::string>{std::string(999, 'x'), "next line"}));
}

TEST(EzvSubSrt, TwentyLinesAtMost) {
    std::string text = "1\n00:00:01,000 --> 00:00:02,000\n";
    for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\n";
    text += "\n2\n00:00:03,000 --> 00:00:04,000\nafter\n";
    SubTestDir dir;
    SubFile f(ezv_sub_read_file(dir.write("many.srt", text).c_str(), 0));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->count, 2);
    EXPECT_EQ(f->items[0].lines, 20);
    EXPECT_STREQ(f->items[0].text[19], "line 19");
    EXPECT_EQ(lines_of(f->items[1]), std::vector<std::string>{"after"});
}

// Numbers the entries from 1 in the order given, whatever their times, and ends each with a blank
// line.
std::string srt(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    int n = 1;
    for (const auto& [times, line] : entries) text += std::to_string(n++) + "\n" + times + "\n" + line + "\n\n";
    return text;
}

TEST(EzvSubSrt, ItemsComeOutSortedWithEqualStartsInFileOrder) {
    SubTestDir dir;
    // The starts arrive as 500, 100, 300, 300, 300. The three equal ones are there because a sort
    // that is not stable could swap them.
    SubFile f(ezv_sub_read_file(dir.write("order.srt", srt({{"00:00:05,000 --> 00:00:06,000", "c"},
                                                              {"00:00:01,000 --> 00:00:02,000", "a"},
                                                              {"00:00:03,000 --> 00:00:03,500", "b1"},
                                                              {"00:00:03,000 --> 00:00:03,500", "b2"},
                                                              {"00:00:03,000 --> 00:00:03,500", "b3"}}))
                                    .c_str(),
                                0));
    ASSERT_TRUE(f);
    std::vector<std::string> order;
    for (int i = 0; i < f->count; ++i) order.push_back(f->items[i].text[0]);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b1", "b2", "b3", "c"}));
    for (int i = 1; i < f->count; ++i) EXPECT_LE(f->items[i - 1].start, f->items[i].start);
}

// An item whose end is zero or equal to its start gets 600 hundredths, 100 + 600 = 700, unless the
// next item starts earlier: with a start at 300 it ends at 299. An item that is too long is cut to
// the same 600.
TEST(EzvSubSrt, EndsAreFilledAndOverlapsTrimmed) {
    struct Case {
        const char* what;
        const char* first;
        const char* second;
        uint32_t first_start, first_end, second_start, second_end;
    };
    // Overlaps of 10 and 20 hundredths are split in the middle: with an end of 310 and a start of
    // 300, the first ends at 304 and the second starts at 305. At 50 hundredths the second keeps
    // its start and the first ends just before it, at 299. In the last row the overlap is trimmed
    // first and the remaining length, still over 600, is then capped at 700.
    const Case cases[] = {
        {"no end: six seconds", "00:00:01,000 --> 00:00:00,000", "00:01:00,000 --> 00:01:01,000", 100, 700, 6000,
         6100},
        {"no end: before the next", "00:00:01,000 --> 00:00:01,000", "00:00:03,000 --> 00:00:04,000", 100, 299, 300,
         400},
        {"short overlap: both give way", "00:00:01,000 --> 00:00:03,100", "00:00:03,000 --> 00:00:04,000", 100, 304,
         305, 400},
        {"overlap of 20 hundredths", "00:00:01,000 --> 00:00:03,200", "00:00:03,000 --> 00:00:04,000", 100, 309, 310,
         400},
        {"long overlap: ends before the next", "00:00:01,000 --> 00:00:03,500", "00:00:03,000 --> 00:00:04,000", 100,
         299, 300, 400},
        {"long item capped after the trim", "00:00:01,000 --> 00:00:30,000", "00:00:20,000 --> 00:00:21,000", 100,
         700, 2000, 2100},
    };
    SubTestDir dir;
    for (const Case& c : cases) {
        SubFile f(ezv_sub_read_file(dir.write("t.srt", srt({{c.first, "one"}, {c.second, "two"}})).c_str(), 0));
        ASSERT_TRUE(f) << c.what;
        ASSERT_EQ(f->count, 2) << c.what;
        EXPECT_EQ(f->items[0].start, c.first_start) << c.what;
        EXPECT_EQ(f->items[0].end, c.first_end) << c.what;
        EXPECT_EQ(f->items[1].start, c.second_start) << c.what;
        EXPECT_EQ(f->items[1].end, c.second_end) << c.what;
    }
}

TEST(EzvSubSrt, FrameBasedItemsTakeTheirDurationFromTheFrameRate) {
    ezv_sub_item items[2] = {};
    items[0].start = 10;
    items[1].start = 1000;
    // Six seconds at 25 frames are 150 frames: 10 + 150 = 160 and 1000 + 150 = 1150. The second
    // start is far enough away not to shorten the first item.
    ezv_sub_adjust_times(items, 1, 2, 0, 25.0f);
    EXPECT_EQ(items[0].end, 160u);
    EXPECT_EQ(items[1].end, 1150u);
    // The ends are emptied again so that the second call has something to fill. At a frame rate of
    // 0 the duration is 0 too, and each end equals its start.
    items[0].end = items[1].end = 0;
    ezv_sub_adjust_times(items, 1, 2, 0, 0.0f);  // the subtitle manager's frame rate
    EXPECT_EQ(items[0].end, 10u);
    EXPECT_EQ(items[1].end, 1000u);
}

TEST(EzvSubSrt, LinesThatFailConversionAreCounted) {
    SubTestDir dir;
    // The byte 0xff is never valid in UTF-8. Entry 1 loses its only line and with it its place in
    // the result, so "good" is the single item left.
    std::string one_bad = "1\n00:00:01,000 --> 00:00:02,000\nbad \xff line\n\n" +
                          std::string("2\n00:00:03,000 --> 00:00:04,000\ngood\n\n");
    SubFile f(ezv_sub_read_file(dir.write("one.srt", one_bad).c_str(), 0));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->errors, 1);
    ASSERT_EQ(f->count, 1);
    EXPECT_EQ(lines_of(f->items[0]), std::vector<std::string>{"good"});

    std::string text = "1\n00:00:01,000 --> 00:00:02,000\nfirst\n\n";
    // Each of these lines is a UTF-8 lead byte without its second byte. Five failures are
    // tolerated and counted; the sixth makes the reader give up the whole file, although "first"
    // was readable.
    for (int bad = 0; bad < 5; ++bad) text += "\xc3\n";
    SubFile five(ezv_sub_read_file(dir.write("five.srt", text).c_str(), 0));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->errors, 5);
    EXPECT_EQ(ezv_sub_read_file(dir.write("six.srt", text + "\xc3\n").c_str(), 0), nullptr);
}

// ---- merging ----------------------------------------------------------------

ezv_sub_item* make_items(const std::vector<std::tuple<uint32_t, uint32_t, int, std::string>>& specs) {
    // Allocated with calloc and strdup because the merge takes the array over and
    // ezv_sub_free_items releases the result.
    ezv_sub_item* items = static_cast<ezv_sub_item*>(calloc(specs.size(), sizeof(ezv_sub_item)));
    for (size_t i = 0; i < specs.size(); ++i) {
        const auto& [start, end, lines, name] = specs[i];
        items[i].start = start;
        items[i].end = end;
        // Serves as a mark: the value is the position in the specs counted from 1, so a merged
        // item shows which source it came from.
        items[i].alignment = static_cast<uint8_t>(i + 1);
        items[i].lines = lines;
        for (int l = 0; l < lines; ++l) items[i].text[l] = strdup((name + std::to_string(l)).c_str());
    }
    return items;
}

TEST(EzvSubMerge, OverlappingItemsBecomeStackedScreens) {
    int count = 4;
    ezv_sub_item* items = make_items({{0, 500, 1, "A"}, {100, 300, 1, "B"}, {200, 250, 1, "C"}, {600, 700, 2, "D"}});
    // The count goes in as 4 and comes back as 6, because one block of overlapping items is cut
    // into several screens.
    items = ezv_sub_merge_overlaps(items, &count);
    ASSERT_NE(items, nullptr);
    struct Screen {
        uint32_t start, end;
        std::vector<std::string> lines;
    };
    // A, B and C form one block, cut wherever one of them starts or ends. Each of its screens has
    // three lines, one per line of the block, and a line whose item is not showing is a single
    // space, so the visible text keeps its row. D overlaps nothing and keeps its two lines without
    // padding.
    const std::vector<Screen> expected = {
        {0, 99, {"A0", " ", " "}},    {100, 199, {"A0", "B0", " "}}, {200, 250, {"A0", "B0", "C0"}},
        {251, 300, {"A0", "B0", " "}}, {301, 500, {"A0", " ", " "}}, {600, 700, {"D0", "D1"}},
    };
    ASSERT_EQ(count, static_cast<int>(expected.size()));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(items[i].start, expected[i].start) << i;
        EXPECT_EQ(items[i].end, expected[i].end) << i;
        EXPECT_EQ(lines_of(items[i]), expected[i].lines) << i;
    }
    // The first five screens come from the block that A opens; the sixth is D.
    EXPECT_EQ(items[4].alignment, 1);  // the block's first item's
    EXPECT_EQ(items[5].alignment, 4);
    ezv_sub_free_items(items, count);
}

TEST(EzvSubMerge, ABlockWithoutRoomIsCopiedUnchanged) {
    int count = 3;
    // Stacked, A and B would need 15 + 10 = 25 lines, more than the 20 an item holds. The two
    // therefore stay as they are, still overlapping.
    ezv_sub_item* items = make_items({{0, 500, 15, "A"}, {100, 300, 10, "B"}, {600, 700, 1, "C"}});
    items = ezv_sub_merge_overlaps(items, &count);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(count, 3);
    EXPECT_EQ(items[0].start, 0u);
    EXPECT_EQ(items[0].end, 500u);
    EXPECT_EQ(items[0].lines, 15);
    EXPECT_STREQ(items[0].text[14], "A14");
    EXPECT_EQ(items[1].start, 100u);
    EXPECT_EQ(items[1].lines, 10);
    EXPECT_EQ(items[1].alignment, 2);
    EXPECT_EQ(lines_of(items[2]), std::vector<std::string>{"C0"});
    ezv_sub_free_items(items, count);
}

// ---- the embedded item ---------------------------------------------------------

struct Embedded : ::testing::Test {
    // Zeroed, which is the empty item; TearDown clears whatever lines a test leaves in it.
    ezv_sub_item item = {};
    // Passes the length along with the bytes, so a NUL inside the text reaches the function.
    void add(const std::string& text, double end) { ezv_sub_add_text(&item, text.data(), text.size(), end); }
    void TearDown() override { ezv_sub_clear_text(&item, EZV_SUB_NO_PTS); }
};

TEST_F(Embedded, BreaksMarkupAndEscapes) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // The two-character escapes \N and \n break a line just like a real newline, CR or NUL, and
    // empty lines are not stored. Before another character a backslash is dropped and the
    // character kept; a last lone backslash stays. The 1100 characters split into 511 + 511 + 78,
    // and the two equal pieces are both kept, while "same" repeated after a break is stored once.
    const Case cases[] = {
        {"one\\Ntwo\\nthree\nfour\rfive", {"one", "two", "three", "four", "five"}},
        {"\n\\N{\\pos(1,2)}<font color=red>red</font>\n\n\nnext\n", {"red", "next"}},
        {"a\\{b\\\\c\\xd", {"a{b\\cxd"}},
        {"ends in \\", {"ends in \\"}},
        {"same\\Nsame", {"same"}},
        {std::string(1100, 'x'), {std::string(511, 'x'), std::string(511, 'x'), std::string(78, 'x')}},
        {std::string("cut\0after", 9), {"cut", "after"}},
    };
    for (const Case& c : cases) {
        add(c.text, 4.0);
        EXPECT_EQ(lines_of(item), c.lines) << c.text;
        // Empties the item for the next row; otherwise the lines would pile up over the table.
        ezv_sub_clear_text(&item, EZV_SUB_NO_PTS);
    }
}

TEST_F(Embedded, TwentyLinesAtMost) {
    std::string text;
    for (int i = 0; i < 30; ++i) text += "l" + std::to_string(i) + "\\N";
    add(text, 1.0);
    EXPECT_EQ(item.lines, 20);
    EXPECT_STREQ(item.text[19], "l19");
    // A full item refuses the new line.
    add("more", 1.0);
    EXPECT_EQ(item.lines, 20);
}

TEST_F(Embedded, ARepeatedLastLineKeepsTheLaterEnd) {
    add("same", 5.0);
    // Adding the text of the last line again stores no second line but raises its end from 5 to 9.
    // The later add with an end of 2 does not lower it.
    add("same", 9.0);
    ASSERT_EQ(item.lines, 1);
    EXPECT_EQ(item.end_pts[0], 9.0);
    add("same", 2.0);
    ASSERT_EQ(item.lines, 1);
    EXPECT_EQ(item.end_pts[0], 9.0);
}

TEST_F(Embedded, ClearingRemovesDueLines) {
    add("early", 2.0);
    add("late", 8.0);
    add("always", EZV_SUB_NO_PTS);
    // A line is due once the time reaches its end, so "early" stays at 1.0 and goes at 2.0.
    // "always" has no end, survives 100.0 and goes only when clearing with EZV_SUB_NO_PTS. No call
    // here removes more than one line, so these checks do not tell whether the result is a flag or
    // a count.
    EXPECT_EQ(ezv_sub_clear_text(&item, 1.0), 0);
    EXPECT_EQ(ezv_sub_clear_text(&item, 2.0), 1);
    EXPECT_EQ(lines_of(item), (std::vector<std::string>{"late", "always"}));
    EXPECT_EQ(ezv_sub_clear_text(&item, 100.0), 1);
    EXPECT_EQ(lines_of(item), std::vector<std::string>{"always"});
    EXPECT_EQ(ezv_sub_clear_text(&item, EZV_SUB_NO_PTS), 1);
    EXPECT_EQ(item.lines, 0);
    // The emptied slot must be null, so that no pointer to freed text stays behind.
    EXPECT_EQ(item.text[0], nullptr);
    EXPECT_EQ(ezv_sub_clear_text(&item, EZV_SUB_NO_PTS), 0);
}

// ---- shared routines --------------------------------------------------------

TEST(EzvSubShared, SegmentsTrimAndSearch) {
    ezv_sub_item item = {};
    // Both the bar and the line end separate segments. The empty ones between "b" and "c" are
    // skipped and the CR does not stay on "b".
    ASSERT_EQ(ezv_sub_split_text(&item, "a|b\r\n||c\n", 0), 0);
    EXPECT_EQ(lines_of(item), (std::vector<std::string>{"a", "b", "c"}));
    std::string many;
    for (int i = 0; i < 25; ++i) many += "x|";
    ASSERT_EQ(ezv_sub_split_text(&item, many.c_str(), 1), 0);
    EXPECT_EQ(item.lines, 20);
    // The item itself is on the stack; only its strings need freeing.
    for (int i = 0; i < 20; ++i) {
        free(item.text[i]);
        item.text[i] = nullptr;
    }

    char* out = nullptr;
    // Null means that no separator followed and this was the last segment. The segment is still
    // delivered through out, as a copy the caller frees.
    EXPECT_EQ(ezv_sub_take_segment("last", &out), nullptr);
    EXPECT_STREQ(out, "last");
    free(out);

    // An array, not a pointer to a literal, because the trimming writes into the text.
    char text[] = " \t padded \r\n";
    ezv_sub_trim(text);
    EXPECT_STREQ(text, "padded");
    const char* hay = "<p Class=X><BR>";
    // "<p Class=X>" is 11 characters long, so the match starts at offset 11. The result points
    // into the searched text and ignores case.
    EXPECT_EQ(ezv_sub_find_ci(hay, "<br>"), hay + 11);
    EXPECT_EQ(ezv_sub_find_ci(hay, "<i>"), nullptr);
}

}  // namespace
