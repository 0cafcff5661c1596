// One small clean file per row of the subtitle format table, with the items
// ezv_sub_read_file gives for it (at 25 frames a second).
#pragma once

#include <stdint.h>

#include <ostream>
#include <string>
#include <vector>

#include "subtitle/ezv_sub_reader.h"

// Holds the expected outcome of parsing one sample subtitle text per format, in a form tests can
// compare and print. A test picks a row from the table, or looks one up by format, writes the
// row's text under its file name, reads it back and compares the result with the row's items.
// Equality covers both times, the alignment and the text lines in order, so a difference in line
// splitting fails as surely as a wrong time.
struct Item {
    // Hundredths of a second in the timed formats, but plain frame numbers in the MicroDVD and AQT
    // rows: 00:00:01,000 gives 100, while {10}{50} gives 10 and 50.
    uint32_t start;
    // An end that the text leaves out is filled in. VPlayer's item at 100 ends at 399, one short
    // of the next start at 400, and its last item runs 600 on, to 1000. The run depends on the
    // format: the open item at 400 in the RT row ends at 600, and SAMI's at 300 ends at 20300.
    uint32_t end;
    std::vector<std::string> lines;
    // 0 in the rows without placement codes. In the SAMI row {\a10} gives 5 and {\a1} gives 1; in
    // the JacoSub row D, JL and JR give 2, 1 and 3.
    int alignment;
    bool operator==(const Item& o) const {
        return start == o.start && end == o.end && lines == o.lines && alignment == o.alignment;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Item& item) {
    out << "{" << item.start << ", " << item.end << ", [";
    // Each line is quoted and followed by a space, so stray blanks inside a text show up: {100,
    // 250, ["Hello" "World" ], 0}.
    for (const std::string& line : item.lines) out << "\"" << line << "\" ";
    return out << "], " << item.alignment << "}";
}

struct Fixture {
    int format;
    const char* file;
    const char* text;
    std::vector<Item> items;  // as ezv_sub_read_file gives them (25 frames a second)
};

// One clean file per row of the format table.
inline const std::vector<Fixture>& fixtures() {
    // Built on the first call and kept until the program ends, so references into it stay valid.
    // Three rows share the name a.sub, so the extension alone does not tell the format. Some times
    // depend on other lines: in the MPSub row the numbers are a gap and a duration, so after an
    // end at 300, "0.5 1.5" gives 350 to 500. JacoSub's shift of 1.00 turns 100 into 200, and the
    // lyrics offset of 500 milliseconds turns 100 into 150.
    static const std::vector<Fixture> all = {
        {EZV_SUB_MICRODVD, "a.sub", "{10}{50}Hello|World\n{60}{}{y:i}Styled\n",
         {{10, 50, {"Hello", "World"}, 0}, {60, 210, {"{y:i}Styled"}, 0}}},
        {EZV_SUB_SUBRIP, "a.txt", "00:00:01.00,00:00:02.50\nFirst|second[br]third\n\n00:00:03.00,00:00:04.00\nLast\n",
         {{100, 250, {"First", "second", "third"}, 0}, {300, 400, {"Last"}, 0}}},
        {EZV_SUB_SUBVIEWER, "a.srt",
         "1\n00:00:01,000 --> 00:00:02,500\nHello\nWorld\n\n2\n00:00:03,000 --> 00:00:04,000\nLast\n",
         {{100, 250, {"Hello", "World"}, 0}, {300, 400, {"Last"}, 0}}},
        {EZV_SUB_SAMI, "a.smi",
         "<SAMI>\n<HEAD><TITLE>t</TITLE></HEAD>\n<BODY>\n"
         "<SYNC Start=1000><P Class=ENCC>{\\a10}First&nbsp;line<br>second   line\n"
         "<SYNC Start=2500><P Class=ENCC>&nbsp;\n"
         "<SYNC Start=3000><P Class=ENCC>{\\a1}Last\n"
         "</BODY></SAMI>\n",
         {{100, 249, {"First line", "second line"}, 5}, {300, 20300, {"Last"}, 1}}},
        {EZV_SUB_VPLAYER, "a.vpl", "0:00:00:Header\n0:00:01:Hello|World\n0:00:04:Second\n",
         {{100, 399, {"Hello", "World"}, 0}, {400, 1000, {"Second"}, 0}}},
        {EZV_SUB_RT, "a.rt",
         "<window height=\"100\" width=\"300\">\n"
         "<Time begin=\"1.50\" end=\"3.00\"/><clear/>First\n"
         "<time Begin=\"0:04.0\"/><clear/>No end\n"
         "</window>\n",
         {{105, 300, {"First"}, 0}, {400, 600, {"No end"}, 0}}},
        {EZV_SUB_SSA, "a.ass",
         "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\pos(10,20)}Hello, world\\Nsecond\n"
         "Dialogue: Marked=0,0:00:03.00,0:00:04.50,Default,,0,0,0,,{note, with commas}Kept\n",
         {{100, 200, {"Hello, world", "second"}, 0}, {300, 450, {"{note, with commas}Kept"}, 0}}},
        {EZV_SUB_PJS, "a.pjs", "10,20,\"Hello\"\n30,45,\"World\"\n",
         {{100, 200, {"Hello"}, 0}, {300, 450, {"World"}, 0}}},
        {EZV_SUB_MPSUB, "a.mpsub", "TITLE=Test\nFORMAT=TIME\n\n1 2\nFirst\nline two\n\n0.5 1.5\nSecond\n",
         {{100, 300, {"First", "line two"}, 0}, {350, 500, {"Second"}, 0}}},
        {EZV_SUB_AQT, "a.aqt", "-->> 10\nFirst\n\n-->> 50\nSecond\nline two\n-->> 90\nThird\n",
         {{10, 49, {"First"}, 0}, {50, 89, {"Second", "line two"}, 0}, {90, 240, {"Third"}, 0}}},
        {EZV_SUB_SUBVIEWER2, "a.sub",
         "[INFORMATION]\n[TITLE]x\n[END INFORMATION]\n[SUBTITLE]\n"
         "{T 00:00:01:50\nFirst line\nsecond line\n}\n{T 00:00:04:00\nSecond\n}\n",
         {{105, 399, {"First line", "second line"}, 0}, {400, 1000, {"Second"}, 0}}},
        {EZV_SUB_SUBRIP09, "a.sub", "[00:00:01]\nFirst|line\n[00:00:03]\n\n[00:00:05]\nSecond\n",
         {{100, 299, {"First", "line"}, 0}, {500, 1100, {"Second"}, 0}}},
        {EZV_SUB_JACOSUB, "a.jss",
         "# a comment\n#TIMERES 100\n#SHIFT 1.00\n"
         "0:00:01.00 0:00:02.00 D {note}Hello~there \\nsecond\n"
         "0:00:03.00 0:00:04.00 JL Left \\Bbold\\b \\\n  joined  \n"
         "@500 @600 JR Right\n"
         "0:00:08.00 0:00:09.00 RDB discarded\n",
         {{200, 300, {"Hello there", "second"}, 2}, {400, 500, {"Left bold joined"}, 1}, {600, 700, {"Right"}, 3}}},
        {EZV_SUB_MPL2, "a.mpl", "[10][25]Hello|World\n[30][40]Second\n",
         {{100, 250, {"Hello", "World"}, 0}, {300, 400, {"Second"}, 0}}},
        {EZV_SUB_GOOGLE, "a.xml",
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?><transcript><text start=\"1.5\" dur=\"2.25\">Hello there</text>\n"
         "<text start=\"5\" dur=\"1\">Second</text></transcript>\n",
         {{150, 375, {"Hello there"}, 0}, {500, 600, {"Second"}, 0}}},
        {EZV_SUB_LYRICS, "a.lrc",
         "[ti:Title]\n[offset:500]\n[00:01.00][00:05.00][00:09.50]Chorus\n[00:03.00]Verse|two\n",
         {{150, 349, {"Chorus"}, 0},
          {350, 549, {"Verse", "two"}, 0},
          {550, 999, {"Chorus"}, 0},
          {1000, 1600, {"Chorus"}, 0}}},
        {EZV_SUB_PSB, "a.psb", "{0:00:01}{0:00:03}Hello|World\n{0:00:04}{0:00:05}Second\n",
         {{100, 300, {"Hello", "World"}, 0}, {400, 500, {"Second"}, 0}}},
    };
    return all;
}

// The fixture of a format (every format has one).
inline const Fixture& fixture_of(int format) {
    // The first matching row wins, so a second row for the same format would be seen only by tests
    // that walk the whole table.
    for (const Fixture& f : fixtures())
        if (f.format == format) return f;
    return fixtures().front();
}
