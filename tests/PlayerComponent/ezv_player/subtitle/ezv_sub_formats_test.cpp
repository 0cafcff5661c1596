// The format readers: one small file per format read to its items, the
// readers' own rules, the state that runs from entry to entry, and the
// errors that fail a whole file.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "subtitle/ezv_sub_reader.h"
#include "sub_format_fixtures.h"
#include "sub_test_dir.h"

namespace {

// Lets a unique_ptr release a file through the library's own function. The pointer skips the call
// when it holds null, so a failed read needs no special care.
struct FileCloser {
    void operator()(ezv_sub_file* f) const { ezv_sub_free_file(f); }
};
using SubFile = std::unique_ptr<ezv_sub_file, FileCloser>;

// Copies the items into plain values that can be compared and outlive the file. A null file gives
// an empty vector, and a null line becomes "(null)" because a std::string must not be built from a
// null pointer.
std::vector<Item> items_of(const ezv_sub_file* file) {
    std::vector<Item> items;
    for (int i = 0; file && i < file->count; ++i) {
        const ezv_sub_item& item = file->items[i];
        Item got{item.start, item.end, {}, item.alignment};
        for (int l = 0; l < item.lines; ++l) got.lines.push_back(item.text[l] ? item.text[l] : "(null)");
        items.push_back(got);
    }
    return items;
}

// Writes the text, reads it back and frees the file before returning. Reusing a name within one
// test directory is fine, as each read is finished before the next write.
std::vector<Item> read_items(const SubTestDir& dir, const std::string& name, const std::string& text, float fps = 25) {
    SubFile file(ezv_sub_read_file(dir.write(name, text).c_str(), fps));
    return items_of(file.get());
}

// Runs detection alone on a fresh stream. The result -2 marks a file that could not be opened, so
// that this is not taken for a format's index.
int detect(const std::string& path) {
    ezv_stream* s = ezv_stream_open(path.c_str(), nullptr, nullptr);
    if (!s) return -2;
    int uses_time = 0;
    int format = ezv_sub_detect(s, EZV_LINE_LF, &uses_time);
    ezv_stream_close(s);
    return format;
}

TEST(EzvSubFormats, EveryRowReadsItsFixture) {
    SubTestDir dir;
    // Notes which formats had a fixture. The count at the end fails when a reader is added to the
    // table without one.
    std::vector<bool> seen(EZV_SUB_FORMATS, false);
    for (const Fixture& f : fixtures()) {
        const char* name = ezv_sub_readers[f.format].name;
        EXPECT_EQ(detect(dir.write(f.file, f.text)), f.format) << name;
        EXPECT_EQ(read_items(dir, f.file, f.text), f.items) << name;
        seen[f.format] = true;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), EZV_SUB_FORMATS);
}

// ---- the readers' own rules -----------------------------------------------

TEST(EzvSubFormats, ReadersRules) {
    // Each row holds one rule and the items it must yield, as start, end, lines and alignment.
    // Times are in hundredths for formats that count time, and plain frame numbers for those that
    // count frames.
    struct Case {
        const char* what;
        const char* text;
        std::vector<Item> items;
    };
    // Some rows by their numbers: a slack time of 5000 ms after 0x3E8 (1000 ms) ends the item at
    // 600. In the pair without text, 1 + 1 s still pass, so "Second" starts at 1 + 1 + 1 = 3 s. An
    // entry starting at 10 ends at 49 when the next starts at 50. The shift of -1.5 s moves 3.0 s
    // to 150, and @10 without a stated resolution counts thirtieths of a second, giving 33.
    const Case cases[] = {
        {"pjs stops at its first blank line", "10,20,\"One\"\n  \n30,40,\"Two\"\n", {{100, 200, {"One"}, 0}}},
        {"sami slack time for the last item",
         "<SAMI><BODY>\n<!-- Slacktime: 5000 -->\n<SYNC Start=0x3E8><P>Hex start\n</BODY></SAMI>\n",
         {{100, 600, {"Hex start"}, 2}}},
        {"sami codes matched whole", "<SAMI>\n<SYNC Start=1000><P>{\\a11}Code{unclosed\n",
         {{100, 20100, {"Code"}, 6}}},
        {"rt hours and fractions",
         "<window>\n<time begin=\"0:00:01.50\" end=\"0:00:02.00\" /><clear/>A\n"
         "<Time begin=\"2.0\" end=\"0:03.5\"/><clear/>B\n",
         {{105, 199, {"A"}, 0}, {200, 300, {"B"}, 0}}},
        {"rt zero end gets 2 s", "<window>\n<Time begin=\"1:00\" end=\"0:00\"/><clear/>Zero end\n",
         {{6000, 6200, {"Zero end"}, 0}}},
        {"ssa cut at \\n before \\N",
         "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,a\\Nb\\nc\n",
         {{100, 200, {"a\\Nb", "c"}, 0}}},
        {"ssa block whose opening was lost", "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,*,,0,0,0,,xxx)}Text {\\b1\n",
         {{100, 200, {"Text \\b1"}, 0}}},
        {"mpsub frames", "FORMAT=25\n\n25 50\nFrames\n",
         {{25, 75, {"Frames"}, 0}}},
        {"mpsub pair without text", "FORMAT=TIME\n\n1 1\n\n1 1\nSecond\n", {{300, 400, {"Second"}, 0}}},
        {"aqt one-line entry before the next start", "-->> 10\nFirst\n-->> 50\nSecond\n",
         {{10, 49, {"First"}, 0}, {50, 200, {"Second"}, 0}}},
        {"lyrics bar text yields no item", "[00:01.00]|\n[00:02.00]Kept\n", {{200, 800, {"Kept"}, 0}}},
        {"jacosub shift in clock form and short names",
         "#T10\n#S -0:00:01.5\n0:00:03.0 0:00:04.0 D Plain\n", {{150, 250, {"Plain"}, 2}}},
        {"jacosub comments nest, escapes",
         "@10 @20 D {a {b} c} x\\\\y\\~\\{z \\Cqa\\Fqb\\Uc\\q\n", {{33, 66, {"x\\y~{z abc\\q"}, 2}}},
    };
    SubTestDir dir;
    // The file name has no extension, so nothing but the content can tell which reader applies.
    for (const Case& c : cases) EXPECT_EQ(read_items(dir, "case", c.text), c.items) << c.what;
}

// Text of 25 lines keeps its first 20, in every format that cuts lines.
TEST(EzvSubFormats, LinesStopAtTwenty) {
    // Joins the numbers 0 to 24 with the format's own line separator, so the text of a line is
    // also its index.
    auto joined = [](const char* separator) {
        std::string text;
        for (int i = 0; i < 25; ++i) text += (i ? separator : "") + std::to_string(i);
        return text;
    };
    const std::string texts[] = {
        "{10}{20}" + joined("|") + "\n",
        "00:00:01.00,00:00:02.00\n" + joined("[br]") + "\n",
        "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,," + joined("\\N") + "\n",
        "<SAMI>\n<SYNC Start=1000><P>" + joined("<br>") + "\n",
        "@10 @20 D " + joined("\\n") + "\n",
        "[10][20]" + joined("|") + "\n",
    };
    SubTestDir dir;
    for (const std::string& text : texts) {
        std::vector<Item> items = read_items(dir, "many", text);
        // One item means that the surplus lines are dropped and do not spill into a second entry.
        ASSERT_EQ(items.size(), 1u) << text;
        ASSERT_EQ(items[0].lines.size(), 20u) << text;
        // The last kept line must be "19", which shows that the cut takes the end of the text and
        // not its beginning.
        EXPECT_EQ(items[0].lines[19], "19") << text;
    }
}

// An entry of more than 20 lines keeps 20, and the next entry is still read.
TEST(EzvSubFormats, MpsubLongEntryEndsTheItemNotTheFile) {
    std::string text = "FORMAT=TIME\n\n1 1\n";
    for (int i = 0; i < 25; ++i) text += "line " + std::to_string(i) + "\n";
    text += "\n1 1\nnext\n";
    SubTestDir dir;
    std::vector<Item> items = read_items(dir, "long.mpsub", text);
    // What becomes of the surplus lines is left open: further items may stand between the first
    // and the last, and only those two are checked.
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].lines.size(), 20u);
    EXPECT_EQ(items.back().lines, std::vector<std::string>{"next"});
}

TEST(EzvSubFormats, ErrorsFailTheWholeFile) {
    // Each text opens with a valid entry and breaks in the second one. A null result therefore
    // shows that a late error also discards the items already read.
    const char* const bad[] = {
        "10,20,\"One\"\n30,\"no second time\"\n",
        "10,20,\"One\"\n30,40,no quote\n",
        "0:00:01.00 0:00:02.00 D Hello\n0:00:03.00 0:00:04.00 D\n",
        "0:00:01.00 0:00:02.00 D Hello\n@30 @40 VL   \n",
    };
    SubTestDir dir;
    for (const char* text : bad) {
        EXPECT_EQ(ezv_sub_read_file(dir.write("bad", text).c_str(), 25), nullptr) << text;
    }
}

// The state that runs from entry to entry starts afresh with every file: a
// file read after another gives what it gives alone.
TEST(EzvSubFormats, EveryFileStartsAfresh) {
    // Each case reads its text alone, then another file that leaves state behind, then the same
    // text again. Both results must be equal.
    struct Case {
        const char* what;
        std::string before;
        std::string text;
    };
    const Case cases[] = {
        {"mpsub position", fixture_of(EZV_SUB_MPSUB).text, fixture_of(EZV_SUB_MPSUB).text},
        {"jacosub resolution and shift", fixture_of(EZV_SUB_JACOSUB).text, "@30 @60 D Text\n"},
        {"sami slack time", "<SAMI><BODY>\n<!-- Slacktime: 5000 -->\n<SYNC Start=1000><P>x\n",
         fixture_of(EZV_SUB_SAMI).text},
        {"sami cut off inside an item", "<SAMI>\n<SYNC Start=1000><P>unfinished {\\a7 <b",
         fixture_of(EZV_SUB_SAMI).text},
    };
    SubTestDir dir;
    for (const Case& c : cases) {
        std::vector<Item> alone = read_items(dir, "alone", c.text);
        // Without this check, two failed reads would compare equal and the case would pass without
        // testing anything.
        ASSERT_FALSE(alone.empty()) << c.what;
        // Read only for the state it may leave behind. Its items do not matter.
        read_items(dir, "before", c.before);
        EXPECT_EQ(read_items(dir, "after", c.text), alone) << c.what;
    }
}

// Overlapping "ssa" and "jacosub" items become stacked screens.
TEST(EzvSubFormats, OverlapsOfSsaAndJacosubAreMerged) {
    SubTestDir dir;
    const std::vector<Item> ssa = read_items(dir, "o.ass",
                                             "[Events]\n"
                                             "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Top\n"
                                             "Dialogue: 0,0:00:02.00,0:00:04.00,Default,,0,0,0,,Bottom\n");
    // The resolution of 100 makes one unit a hundredth of a second, so @100 and @300 are the same
    // times as in the other file and one set of checks serves both.
    const std::vector<Item> jacosub = read_items(dir, "o.jss",
                                                 "#TIMERES 100\n"
                                                 "@100 @300 D Top\n"
                                                 "@200 @400 D Bottom\n");
    // Two items at 1-3 s and 2-4 s become three screens: "Top" alone up to 199, one unit before
    // the overlap, then both texts from 200, then "Bottom" alone up to 400. The order of lines
    // within a screen is not fixed here, so each is searched for.
    for (const std::vector<Item>& items : {ssa, jacosub}) {
        ASSERT_EQ(items.size(), 3u);
        EXPECT_EQ(items[0].start, 100u);
        EXPECT_EQ(items[0].end, 199u);
        EXPECT_NE(std::find(items[0].lines.begin(), items[0].lines.end(), "Top"), items[0].lines.end());
        EXPECT_EQ(items[1].start, 200u);
        EXPECT_EQ(items[1].lines.size(), 2u);
        EXPECT_NE(std::find(items[1].lines.begin(), items[1].lines.end(), "Top"), items[1].lines.end());
        EXPECT_NE(std::find(items[1].lines.begin(), items[1].lines.end(), "Bottom"), items[1].lines.end());
        EXPECT_EQ(items[2].end, 400u);
        EXPECT_NE(std::find(items[2].lines.begin(), items[2].lines.end(), "Bottom"), items[2].lines.end());
    }
    // The same items in a format that is not merged stay two.
    EXPECT_EQ(read_items(dir, "o.mpl", "[10][30]Top\n[20][40]Bottom\n").size(), 2u);
}

// The transcript reader reads 16-bit text and turns it into UTF-8.
TEST(EzvSubFormats, GoogleReadsSixteenBitText) {
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\" ?><transcript><text start=\"1\" dur=\"2\">Gr\xC3\xBC\xC3\x9F</text>"
        "</transcript>\n";
    // UTF-8 to 16-bit units by hand (all characters here are below U+0800).
    std::string little, big;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned c = static_cast<unsigned char>(text[i]);
        // Joins a two-byte sequence into one code point and steps over its second byte: C3 BC
        // gives (3 << 6) | 0x3C = 0xFC. A three-byte sequence would come out wrong, so the text
        // must stay below U+0800.
        if (c >= 0xC0) c = ((c & 0x1F) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F);
        // Both byte orders are built side by side: low byte first for the little-endian text, high
        // byte first for the other. No byte order mark is written, as the mode is passed to the
        // reader directly.
        little += static_cast<char>(c & 0xFF);
        little += static_cast<char>(c >> 8);
        big += static_cast<char>(c >> 8);
        big += static_cast<char>(c & 0xFF);
    }
    SubTestDir dir;
    for (int mode : {EZV_LINE_UTF16_LE, EZV_LINE_UTF16_BE}) {
        ezv_stream* s = ezv_stream_open(dir.write("w.xml", mode == EZV_LINE_UTF16_LE ? little : big).c_str(), nullptr,
                                        nullptr);
        ASSERT_NE(s, nullptr);
        // The reader is called straight from the table here and not through ezv_sub_read_file, so
        // the test itself must clear the state that runs between entries.
        ezv_sub_state_reset();
        ezv_sub_item item = {};
        // Success is reported by returning the item that was passed in. A start of 1 s with a
        // duration of 2 s gives 100 and 300.
        ASSERT_EQ(ezv_sub_readers[EZV_SUB_GOOGLE].read(s, &item, mode), &item) << mode;
        EXPECT_EQ(item.start, 100u);
        EXPECT_EQ(item.end, 300u);
        ASSERT_EQ(item.lines, 1);
        EXPECT_STREQ(item.text[0], "Gr\xC3\xBC\xC3\x9F");
        ezv_sub_item next = {};
        // The transcript holds a single entry, so a second read on the same stream must report the
        // end with null.
        EXPECT_EQ(ezv_sub_readers[EZV_SUB_GOOGLE].read(s, &next, mode), nullptr);
        // No ezv_sub_file owns this line, so it is freed by hand.
        free(item.text[0]);
        ezv_stream_close(s);
    }
}

// ---- an independent reader's start times ----------------------------------

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Clean files (no entries that one of the two readers drops by its own
// rules) of the formats FFmpeg's demuxers also read: both give the same
// start times. Its RealText demuxer reads fractions as hundredths and ours
// as thousandths, so those fractions are 0; it also shows the window's own
// text at 0, which is left out.
TEST(EzvSubFormats, StartTimesAgreeWithFfprobe) {
    // The shell's "command -v" prints a path only for a program it can find, so empty output means
    // that there is nothing to compare with.
    if (run("command -v ffprobe").empty()) GTEST_SKIP() << "ffprobe is not installed";
    struct Probe {
        const char* demuxer;
        std::string text;
        bool window_at_zero;
    };
    const Probe probes[] = {
        {"srt", fixture_of(EZV_SUB_SUBVIEWER).text, false},
        {"ass", fixture_of(EZV_SUB_SSA).text, false},
        {"mpl2", fixture_of(EZV_SUB_MPL2).text, false},
        {"pjs", fixture_of(EZV_SUB_PJS).text, false},
        {"sami",
         "<SAMI>\n<BODY>\n<SYNC Start=1000><P Class=ENCC>First<br>line\n<SYNC Start=2500><P Class=ENCC>Second\n"
         "<SYNC Start=61250><P Class=ENCC>Third\n</BODY></SAMI>\n",
         false},
        {"lrc", "[ti:Title]\n[00:01.00][00:05.25]Chorus\n[00:03.50]Verse\n[01:10.00]Last\n", false},
        {"vplayer", "0:00:01:Hello|World\n0:00:04:Second\n1:02:03:Third\n", false},
        {"jacosub", "#TIMERES 100\n#SHIFT 1.00\n0:00:01.00 0:00:02.00 D Hello\n@500 @600 JR Right\n", false},
        {"realtext",
         "<window height=\"100\" width=\"300\">\n<Time begin=\"1.0\" end=\"3.0\"/><clear/>First\n"
         "<time begin=\"0:04.0\"/><clear/>Second\n</window>\n",
         true},
    };
    SubTestDir dir;
    for (const Probe& probe : probes) {
        std::string path = dir.write(std::string("probe.") + probe.demuxer, probe.text);
        // The demuxer is forced with -f, so ffprobe does not guess from the content. It prints one
        // start time in seconds per line, and its error messages are dropped: a failure shows up
        // as an empty list, which cannot equal ours.
        std::string out = run("ffprobe -v error -f " + std::string(probe.demuxer) +
                              " -show_entries packet=pts_time -of csv=p=0 '" + path + "' 2>/dev/null");
        std::vector<long> theirs;
        for (size_t at = 0; at < out.size();) {
            size_t end = out.find('\n', at);
            // The last line may lack its line feed. It then ends at the end of the text, and the
            // next position lies past it, which stops the loop.
            if (end == std::string::npos) end = out.size();
            std::string value = out.substr(at, end - at);
            // Seconds become hundredths, so 5.25 gives 525. Rounding matters because a decimal
            // fraction times 100 can land just below the whole number, and truncation would lose
            // one.
            if (!value.empty()) theirs.push_back(std::lround(std::stod(value) * 100));
            at = end + 1;
        }
        // Only the other reader's times are sorted. Ours must already come in ascending order,
        // even for lyrics whose line carries two times, such as 1.00 and 5.25 around a verse at
        // 3.50.
        std::sort(theirs.begin(), theirs.end());
        // Drops a single leading 0, and only for the probe whose window text appears there, so a
        // wrong 0 in another format still fails.
        if (probe.window_at_zero && !theirs.empty() && theirs[0] == 0) theirs.erase(theirs.begin());
        std::vector<long> ours;
        for (const Item& item : read_items(dir, "ours", probe.text)) ours.push_back(item.start);
        // Guards against two empty lists passing as agreement.
        EXPECT_FALSE(ours.empty()) << probe.demuxer;
        EXPECT_EQ(ours, theirs) << probe.demuxer << "\n" << out;
    }
}

}  // namespace
