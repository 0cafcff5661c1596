// Bounded random input through the subtitle readers, the merging and the
// embedded item (run under the sanitizers, which report any stray access).
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>

#include "subtitle/ezv_sub_reader.h"
#include "sub_test_dir.h"

namespace {

// Feeds damaged subtitle samples, plain noise and overlong lines to the file reader, arbitrary
// item arrays to the time adjustment and merging, and noisy text to the embedded item. Texts are
// not compared; check_item tests the limits that must hold whatever the input was. Each test seeds
// its generator with a constant, so a failure comes back on the next run, but adding or removing
// one random() call changes the input that follows it.
const char* const kSrt =
    "1\n00:00:01,000 --> 00:00:02,500\n<i>first</i> {\\an8}part\n\nsecond part\n\n"
    "2\n00:00:02.400 --> 00:00:04:000\nline|with bar\nand more\n\n"
    "3\n00:00:03,000 --> 00:00:00,000\n\n\n4\n01:02:03,456 --> 01:02:04,000\n  \t\nlast\n";
// The two lines overlap between 2.00 and 3.00 s, and the second has a comma inside its text, the
// last field.
const char* const kSsa =
    "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,{\\pos(1,2)}Hello\\Nworld\n"
    "Dialogue: 0,0:00:02.00,0:00:04.00,Default,,0,0,0,,Again, with commas\n";

// Applies one to eight edits to a copy of the text. The generator is taken by reference, so each
// call continues its sequence.
std::string mutate(std::string text, std::mt19937& random) {
    // Mostly characters with a meaning in some format; the last two bytes are not valid UTF-8 on
    // their own.
    const char noise[] = {'\n', '\r', '\0', '<', '>', '{', '}', '|', ':', ',', '.', '-', '>', '\\', ' ', '\xff', '\xc3'};
    int edits = 1 + random() % 8;
    for (int e = 0; e < edits; ++e) {
        // An earlier edit may have emptied the text. Position 0 is still valid for insert, erase
        // and resize; only the indexing in case 0 needs its own check.
        size_t at = text.empty() ? 0 : random() % text.size();
        switch (random() % 6) {
        case 0:
            if (!text.empty()) text[at] = noise[random() % sizeof(noise)];
            break;
        case 1:
            text.insert(at, 1, static_cast<char>(random()));
            break;
        case 2:
            text.erase(at, random() % 40);
            break;
        case 3:
            text.insert(at, text.substr(at, random() % 200));
            break;
        case 4:
            // Runs of 500 to 3499 equal characters give overlong lines, many empty lines or many
            // opened tags.
            text.insert(at, std::string(500 + random() % 3000, "x\n<"[random() % 3]));
            break;
        default:
            text.resize(at);
            break;
        }
    }
    return text;
}

// The line count is tested first, since the loop would otherwise index beyond the text array.
void check_item(const ezv_sub_item& item) {
    ASSERT_GE(item.lines, 0);
    ASSERT_LE(item.lines, EZV_SUB_MAX_LINES);
    for (int l = 0; l < item.lines; ++l) {
        ASSERT_NE(item.text[l], nullptr);
        ASSERT_LT(strlen(item.text[l]), static_cast<size_t>(EZV_SUB_WORK_SIZE));
    }
}

TEST(EzvSubRandom, FilesOfNoiseAndMutatedFixtures) {
    std::mt19937 random(20261227);
    SubTestDir dir;
    int read = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        switch (round % 4) {
        case 0:
            text = mutate(kSrt, random);
            break;
        case 1:
            text = mutate(kSsa, random);
            break;
        case 2:
            text.resize(random() % 6000);
            for (char& c : text) c = static_cast<char>(random());
            break;
        default:  // lines without ends
            // The timing line is glued to as many as 8999 copies of one character, with no newline
            // before it.
            text = std::string(random() % 9000, "0:1,> \r"[random() % 7]) + "00:00:01,000 --> 00:00:02,000";
            break;
        }
        std::string path = dir.write("random.srt", text);
        ezv_sub_file* file = ezv_sub_read_file(path.c_str(), static_cast<float>(random() % 30));
        // Null is a proper answer to unreadable input; a file that is returned must hold at least
        // one item.
        if (!file) continue;
        ++read;
        ASSERT_GT(file->count, 0);
        ASSERT_GE(file->errors, 0);
        ASSERT_LE(file->errors, EZV_SUB_MAX_FAILURES);
        for (int i = 0; i < file->count; ++i) check_item(file->items[i]);
        ezv_sub_free_file(file);
    }
    // Keeps the test from passing emptily if the reader were to refuse nearly everything.
    EXPECT_GT(read, 100);  // the mutated SRT files are mostly still read
}

TEST(EzvSubRandom, MergingArbitraryItems) {
    std::mt19937 random(7);
    // Values at both ends of the unsigned range; a duration added to one can wrap, as 0xFFFFFFFE +
    // 5 gives 3.
    const uint32_t edges[] = {0, 1, 2, 0xFFFFFFFEu, 0xFFFFFFFFu};
    for (int round = 0; round < 3000; ++round) {
        int count = 1 + random() % 12;
        ezv_sub_item* items = static_cast<ezv_sub_item*>(calloc(count, sizeof(ezv_sub_item)));
        uint32_t start = random() % 50;
        for (int i = 0; i < count; ++i) {
            start += random() % 40;
            // About one start in ten is an edge value, which breaks the otherwise rising order.
            items[i].start = random() % 10 ? start : edges[random() % 5];
            items[i].end = random() % 10 ? items[i].start + random() % 200 : edges[random() % 5];
            items[i].lines = random() % 21;
            for (int l = 0; l < items[i].lines; ++l) items[i].text[l] = strdup(std::to_string(l).c_str());
        }
        if (random() % 2) ezv_sub_adjust_times(items, 0, count, 1, 0);
        // The returned array replaces the one passed in, and count changes with it; the old
        // pointer must not be used again.
        items = ezv_sub_merge_overlaps(items, &count);
        ASSERT_NE(items, nullptr);
        for (int i = 0; i < count; ++i) check_item(items[i]);
        ezv_sub_free_items(items, count);
    }
}

TEST(EzvSubRandom, EmbeddedTextOfNoise) {
    std::mt19937 random(11);
    // The literal holds a NUL before its last x. The sizeof - 1 below keeps that one and leaves
    // out the terminator.
    const char alphabet[] = "ab \\nN{}<>\n\r\0x";
    for (int round = 0; round < 500; ++round) {
        ezv_sub_item item = {};
        for (int add = 0; add < 30; ++add) {
            std::string text(random() % 1500, 0);
            for (char& c : text) c = random() % 4 ? alphabet[random() % (sizeof(alphabet) - 1)] : static_cast<char>(random());
            ezv_sub_add_text(&item, text.data(), static_cast<int>(text.size()), random() % 20);
            check_item(item);
            for (int l = 0; l < item.lines; ++l) ASSERT_LT(strlen(item.text[l]), static_cast<size_t>(EZV_SUB_EMBEDDED_SIZE));
            // Clearing at random moments between the adds makes later text land in a partly
            // emptied item.
            if (random() % 4 == 0) ezv_sub_clear_text(&item, random() % 20);
        }
        ezv_sub_clear_text(&item, EZV_SUB_NO_PTS);
        ASSERT_EQ(item.lines, 0);
    }
}

}  // namespace
