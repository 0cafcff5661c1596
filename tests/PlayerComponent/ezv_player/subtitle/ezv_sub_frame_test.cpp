// The subtitle frame's text lookup, joining, picture placement and RGBA.
#include "subtitle/ezv_sub_frame.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

namespace {

// A file of items in hundredths: {start, end, lines...}.
struct File {
    // The two vectors run in parallel: lines[i] belongs to times[i], so they must have the same
    // length. Items and texts come from calloc and strdup because the destructor hands them to
    // ezv_sub_free_items.
    explicit File(std::vector<std::vector<const char*>> lines, std::vector<std::pair<int, int>> times) {
        file.count = (int)times.size();
        file.uses_time = 1;
        file.items = static_cast<ezv_sub_item*>(calloc(times.size(), sizeof(ezv_sub_item)));
        for (size_t i = 0; i < times.size(); ++i) {
            file.items[i].start = times[i].first;
            file.items[i].end = times[i].second;
            for (const char* text : lines[i]) {
                int n = file.items[i].lines++;
                file.items[i].text[n] = strdup(text);
                // Every line carries its own end in seconds, while the item's end is in
                // hundredths: 200 here becomes 2.0.
                file.items[i].end_pts[n] = times[i].second / 100.0;
            }
        }
    }
    ~File() { ezv_sub_free_items(file.items, file.count); }
    ezv_sub_file file{};
};

// Three items with gaps of one second between them, so a key can fall before, inside, between or
// after them.
class Lookup : public ::testing::Test {
protected:
    void SetUp() override { ezv_sub_lookup_init(&l_); }
    File f_{{{"one"}, {"two", "lines"}, {"three"}}, {{100, 200}, {300, 400}, {500, 600}}};
    ezv_sub_lookup l_;
};

// One lookup is kept through all the steps, so their order matters: forward into items and gaps, a
// jump back from 700 to 120, then keys out of order.
TEST_F(Lookup, ForwardStepsWindowsAndBinarySearch) {
    const struct {
        int key;
        int item;  // -1 none
    } steps[] = {{150, 0}, {250, -1}, {260, -1}, {350, 1}, {550, 2}, {700, -1}, {120, 0}, {0, -1}, {450, -1}, {380, 1}};
    for (const auto& s : steps) {
        ezv_sub_find_current(&l_, &f_.file, s.key);
        EXPECT_EQ(l_.current, s.item < 0 ? nullptr : &f_.file.items[s.item]) << s.key;
    }
    // In a gap the window runs from the end of the item before to the start of the next, here 200
    // to 300. After the last item it is open upwards to the largest int.
    ezv_sub_find_current(&l_, &f_.file, 250);
    EXPECT_EQ(l_.lo, 200);
    EXPECT_EQ(l_.hi, 300);
    ezv_sub_find_current(&l_, &f_.file, 900);
    EXPECT_EQ(l_.lo, 600);
    EXPECT_EQ(l_.hi, 2147483647);
    // The flag is cleared by hand, so that a call which does any work would show by setting it
    // again.
    l_.text_changed = 0;
    ezv_sub_find_current(&l_, &f_.file, 1000);  // inside the window: nothing happens
    EXPECT_EQ(l_.text_changed, 0);
}

TEST_F(Lookup, NewThenSameAndTheOneSecondRule) {
    const char* text = nullptr;
    // 3.5 s is key 350, which lies in the second item.
    EXPECT_EQ(ezv_sub_file_frame(&l_, &f_.file, 3.5, 3.5, 0, &text), EZV_SUB_NEW);
    EXPECT_STREQ(text, "two\nlines");
    // Its two lines were joined in place into one, so later calls return the same text without
    // joining again.
    EXPECT_EQ(f_.file.items[1].lines, 1);
    EXPECT_EQ(ezv_sub_file_frame(&l_, &f_.file, 3.5, 3.5, 0, &text), EZV_SUB_SAME);
    EXPECT_STREQ(text, "two\nlines");
    // 0.5 s back: no new lookup, the item stays although it is not due.
    EXPECT_EQ(ezv_sub_file_frame(&l_, &f_.file, 3.0, 2.5, 0, &text), EZV_SUB_SAME);
    // 1.5 s back: looked up, nothing due there.
    EXPECT_EQ(ezv_sub_file_frame(&l_, &f_.file, 2.0, 2.5, 0, &text), EZV_SUB_CLEAR);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(ezv_sub_file_frame(&l_, &f_.file, 2.6, 2.6, 0, &text), EZV_SUB_NOTHING);
}

// The three times would each hit an item if the file counted time, so only the uses_time field can
// be what holds them back.
TEST_F(Lookup, FrameNumberedFilesNeverComeDue) {
    f_.file.uses_time = 0;
    const char* text = nullptr;
    for (double t : {1.5, 3.5, 5.5}) EXPECT_EQ(ezv_sub_file_frame(&l_, &f_.file, t, t, 0, &text), EZV_SUB_NOTHING);
}

// The latest end stands in the middle, so taking either the first or the last end would fail.
TEST(Join, LatestEndAndLineFeeds) {
    ezv_sub_item item{};
    const char* lines[] = {"a", "bb", "ccc"};
    double ends[] = {4.0, 9.0, 6.0};
    for (int i = 0; i < 3; ++i) {
        item.text[i] = strdup(lines[i]);
        item.end_pts[i] = ends[i];
    }
    item.lines = 3;
    ASSERT_EQ(ezv_sub_join(&item), 0);
    EXPECT_EQ(item.lines, 1);
    EXPECT_STREQ(item.text[0], "a\nbb\nccc");
    EXPECT_EQ(item.end_pts[0], 9.0);
    // The slots of joined lines must be null afterwards, or clearing the item would free them a
    // second time.
    EXPECT_EQ(item.text[1], nullptr);
    ezv_sub_clear_lines(&item);
}

// For 1280x720 on 480x320 the picture is 480x270, from row 25 to 295, and a height of 60 scales to
// 22.5, giving 23 rows. For 640x480 the scale is 2/3: the picture is about 427 wide with its left
// edge at 27, and 60 becomes 40. In both cases the bottom lies 16 rows above the picture's lower
// edge.
TEST(Placement, WideAndNarrowVideos) {
    const struct {
        int vw, vh;
        int left, top, right, bottom;
    } cases[] = {{1280, 720, 0, 256, 480, 279}, {640, 480, 27, 264, 453, 304}};
    for (const auto& c : cases) {
        int rect[4];
        ezv_sub_place(480, 320, c.vw, c.vh, 60, rect);
        EXPECT_EQ(rect[0], c.left) << c.vw;
        EXPECT_EQ(rect[1], c.top) << c.vw;
        EXPECT_EQ(rect[2], c.right) << c.vw;
        EXPECT_EQ(rect[3], c.bottom) << c.vw;
    }
}

// The source is one pixel wider than what is drawn: 721 is cut to 720, and below 10 is cut to 8,
// both multiples of 8. Source rows still advance by the full width of 721.
TEST(Rgba, WidthCutGreyThresholdAndOpacity) {
    const int w = 721, h = 2;
    std::vector<uint8_t> grey(w * h, 200), alpha(w * h, 1);
    // Grey 15 and 16 lie on either side of the threshold. An alpha of 1 comes out as fully opaque,
    // 0 as clear and 0x80 as 128.
    grey[0] = 15;                 // clear
    grey[1] = 16;                 // drawn
    alpha[2] = 0;                 // stored clear
    alpha[3] = 0x80, grey[3] = 100;  // half opacity
    std::vector<uint8_t> buffer(720 * 576);
    int drawn = 0;
    ASSERT_EQ(ezv_sub_to_rgba(buffer.data(), (long)buffer.size(), w, h, grey.data(), alpha.data(), w, &drawn), 1);
    EXPECT_EQ(drawn, 720);
    // Output rows are packed at the drawn width, so a pixel lies at (y * 720 + x) * 4.
    auto px = [&](int x, int y) { return std::vector<uint8_t>(&buffer[(y * 720 + x) * 4], &buffer[(y * 720 + x) * 4 + 4]); };
    EXPECT_EQ(px(0, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(px(1, 0), (std::vector<uint8_t>{16, 16, 16, 255}));
    EXPECT_EQ(px(2, 0), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(px(3, 0), (std::vector<uint8_t>{100, 100, 100, 128}));
    EXPECT_EQ(px(0, 1), (std::vector<uint8_t>{200, 200, 200, 255}));  // second row from its own stride
    // A picture above a quarter of the buffer is not drawn.
    EXPECT_EQ(ezv_sub_to_rgba(buffer.data(), 80, 10, 2, grey.data(), alpha.data(), w, &drawn), 1);
    EXPECT_EQ(drawn, 8);
    EXPECT_EQ(ezv_sub_to_rgba(buffer.data(), 79, 10, 2, grey.data(), alpha.data(), w, &drawn), 0);
}

}  // namespace

namespace {

// The two helpers treat fractions differently. Stream times are rounded, so 12.6 s gives 13 and
// 12.4 s gives 12. Dialogue times drop the fraction, so 1:02:03.99 gives 3600 + 120 + 3 = 3723.
TEST(EmbeddedText, TimesInWholeSeconds) {
    EXPECT_EQ(ezv_sub_whole_seconds(12600, 1, 1000), 13);
    EXPECT_EQ(ezv_sub_whole_seconds(12400, 1, 1000), 12);
    EXPECT_EQ(ezv_sub_whole_seconds(90000 * 3, 1, 90000), 3);
    int64_t start = -1, end = -1;
    ASSERT_EQ(ezv_sub_dialogue_times("Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hello", &start, &end), 1);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 4);
    ASSERT_EQ(ezv_sub_dialogue_times("Dialogue: ,1:02:03.99,1:02:05.00,Default,,0,0,0,,Hi", &start, &end), 1);
    EXPECT_EQ(start, 3723);
    EXPECT_EQ(end, 3725);
    // With a single time where two are needed, the result is 0.
    EXPECT_EQ(ezv_sub_dialogue_times("Dialogue: 0,0:00:01.50,Default", &start, &end), 0);
}

// One item receives packets of three kinds in turn. The last three arguments are the start,
// whether an end is known, and that end, all in seconds.
TEST(EmbeddedText, PacketKindsAndTheFourSecondDefault) {
    ezv_sub_item item{};
    const std::string first = "first line";
    ASSERT_EQ(ezv_sub_add_packet_text(&item, 't', (const uint8_t*)first.data(), (int)first.size(), 13, 1, 15), 1);
    ASSERT_EQ(item.lines, 1);
    EXPECT_EQ(item.end_pts[0], 15.0);
    // Without an end: the lines before go, the new one lasts 4 s.
    const std::string m = std::string("\x00\x05", 2) + "helloEXTRA";
    ASSERT_EQ(ezv_sub_add_packet_text(&item, 'm', (const uint8_t*)m.data(), (int)m.size(), 20, 0, 0), 1);
    ASSERT_EQ(item.lines, 1);
    EXPECT_STREQ(item.text[0], "hello");
    EXPECT_EQ(item.end_pts[0], 24.0);
    const std::string one = "x";
    // A single byte cannot hold the two-byte length, so nothing is added.
    EXPECT_EQ(ezv_sub_add_packet_text(&item, 'm', (const uint8_t*)one.data(), 1, 20, 1, 22), 0);

    ezv_sub_clear_lines(&item);
    // The next text is stored at the index in lines, so counting must begin again at 0.
    item.lines = 0;
    // The two literals join without a line break, so the packet has to be split where the second
    // "Dialogue:" begins.
    const std::string ssa = "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hello"
                            "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,World";
    ASSERT_EQ(ezv_sub_add_packet_text(&item, 'a', (const uint8_t*)ssa.data(), (int)ssa.size(), 1, 1, 4), 1);
    ASSERT_EQ(item.lines, 2);
    EXPECT_STREQ(item.text[0], "Hello");
    EXPECT_STREQ(item.text[1], "World");
    const std::string bare = "1,0,Default,,0,0,0,,Plain";  // as a demuxer hands it: 8 fields first
    ASSERT_EQ(ezv_sub_add_packet_text(&item, 'a', (const uint8_t*)bare.data(), (int)bare.size(), 1, 1, 4), 1);
    // With a known end, lines from further packets are added to those already there, so this
    // becomes the third.
    EXPECT_STREQ(item.text[2], "Plain");
    const std::string empty = "1,0,Default,,0,0,0,,";
    // All eight fields are present but no text follows them, which counts as nothing to add.
    EXPECT_EQ(ezv_sub_add_packet_text(&item, 'a', (const uint8_t*)empty.data(), (int)empty.size(), 1, 1, 4), 0);
    ezv_sub_clear_lines(&item);
}

}  // namespace
