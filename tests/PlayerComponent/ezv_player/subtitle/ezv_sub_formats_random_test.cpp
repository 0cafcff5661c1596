// Bounded random input through every format reader: mutated fixtures,
// unclosed tags, braces and comments, overlong lines and random bytes after
// each format's own first line (run under the sanitizers, which report any
// stray access).
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>

#include "sub_format_fixtures.h"
#include "sub_test_dir.h"

namespace {

// Pieces that open what a reader scans to a close.
const char* const kOpeners[] = {"<", "{", "{\\a1", "{\\", "<SYNC Start=", "<P", "&nbsp", "\\", "\\C", "[",
                                "[00:01.00]", "\"", ",", "<text start=\"1\" dur=\"2\">", "<Time begin=\"1.0\"", "#T",
                                "#S -", "-->> ", "{T ", "\\n", "\\N", ")}", "~", "|", "[br]", "<br>"};

// Applies one to eight random edits, each to the result of the one before, so damage piles up. The
// text can become empty on the way, and then position 0 is used and the overwriting case is
// skipped.
std::string mutate(std::string text, std::mt19937& random) {
    // An array of characters, not a string literal, so that the zero byte counts as noise and
    // sizeof includes no extra terminator.
    const char noise[] = {'\n', '\r', '\0', '<', '>', '{', '}', '|', ':',
                          ',',  '.',  '-',  '"', '\\', ' ', '\xff', '@', '#'};
    int edits = 1 + random() % 8;
    for (int e = 0; e < edits; ++e) {
        size_t at = text.empty() ? 0 : random() % text.size();
        switch (random() % 8) {
        case 0:
            if (!text.empty()) text[at] = noise[random() % sizeof(noise)];
            break;
        case 1:
            text.insert(at, kOpeners[random() % (sizeof(kOpeners) / sizeof(kOpeners[0]))]);
            break;
        case 2:
            text.erase(at, random() % 40);
            break;
        case 3:
            // Repeats up to 199 characters in place, which yields doubled tags and time stamps.
            text.insert(at, text.substr(at, random() % 200));
            break;
        case 4:
            text.insert(at, std::string(500 + random() % 5000, "x \\{<~"[random() % 6]));
            break;
        case 5:
            // The cast makes about half of these numbers negative, and many are far larger than a
            // sensible time.
            text.insert(at, std::to_string(static_cast<int32_t>(random())));
            break;
        case 6: {  // many long lines: text collected over lines outgrows a line
            // Adds 10 to 29 lines of 900 characters, some ending in a backslash that may join them
            // to the next line.
            std::string lines;
            for (int n = 10 + random() % 20; n > 0; --n)
                lines += std::string(900, 'y') + (random() % 2 ? " \\\n" : "\n");
            text.insert(at, lines);
            break;
        }
        default:
            text.resize(at);
            break;
        }
    }
    return text;
}

TEST(EzvSubFormatsRandom, EveryReaderSurvivesBrokenFiles) {
    // The fixed seed makes a failure repeatable.
    std::mt19937 random(20261227);
    SubTestDir dir;
    for (const Fixture& fixture : fixtures()) {
        const std::string text = fixture.text;
        // If the fixture has no line feed, npos + 1 wraps to 0 and the first line is empty.
        const std::string first_line = text.substr(0, text.find('\n') + 1);
        int read = 0;
        for (int round = 0; round < 800; ++round) {
            std::string input;
            // One round in five keeps the intact first line, so that the format can still be
            // recognised, and follows it with up to 2999 random bytes.
            if (round % 5 == 4) {
                input = first_line;
                input.resize(first_line.size() + random() % 3000);
                for (size_t i = first_line.size(); i < input.size(); ++i) input[i] = static_cast<char>(random());
            } else {
                input = mutate(text, random);
            }
            ezv_sub_file* file = ezv_sub_read_file(dir.write(fixture.file, input).c_str(), 25);
            // Rejecting a broken file is a valid outcome. A file that is returned must hold at
            // least one item and keep the limits checked below.
            if (!file) continue;
            ++read;
            ASSERT_GT(file->count, 0);
            for (int i = 0; i < file->count; ++i) {
                const ezv_sub_item& item = file->items[i];
                ASSERT_GE(item.lines, 0);
                ASSERT_LE(item.lines, EZV_SUB_MAX_LINES);
                ASSERT_LE(item.alignment, 9);
                for (int l = 0; l < item.lines; ++l) {
                    ASSERT_NE(item.text[l], nullptr);
                    ASSERT_LT(strlen(item.text[l]), static_cast<size_t>(EZV_SUB_WORK_SIZE));
                }
            }
            ezv_sub_free_file(file);
        }
        // At least one of the 800 inputs must have been read, or the checks on the items would
        // have proved nothing for this format.
        EXPECT_GT(read, 0) << ezv_sub_readers[fixture.format].name;
    }
}

}  // namespace
