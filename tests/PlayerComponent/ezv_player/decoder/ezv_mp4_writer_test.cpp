// The section writer against files written by an independent script from the
// box layout alone (fixtures/mp4_section_golden.py, same cases, same clock),
// and against ffprobe's reading of what it wrote: sample count, picture size,
// packet sizes and key flags. Also: the tables refuse samples beyond their
// capacity, an existing file or link at the path is replaced without being
// followed, a file that cannot be created is reported.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "decoder/ezv_mp4_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The files are compared whole, so the golden script has to use this same value; a change here
// must be made there too.
const int64_t kClock = 1700000000;
const int kWidth = 64, kHeight = 48;
// Its 36 bytes are passed by size in the fixture but as a literal 36 in several tests, so a change
// of length must reach those calls as well.
const Bytes kAvcc = {0x01, 0x42, 0xc0, 0x0a, 0xff, 0xe1, 0x00, 0x15, 0x67, 0x42, 0xc0, 0x0a, 0xda, 0x11,
                     0xec, 0x04, 0x40, 0x00, 0x00, 0x03, 0x00, 0x40, 0x00, 0x00, 0x0c, 0x83, 0xc4, 0x89,
                     0xa8, 0x01, 0x00, 0x04, 0x68, 0xce, 0x0f, 0xc8};
// The number in the name is the byte count. With a four-byte prefix this unit makes a 9-byte
// sample and the next one a 7-byte sample, sizes the ffprobe checks rely on.
const Bytes kNal5 = {0x65, 0x88, 0x84, 0x00, 0x21};  // an IDR slice
const Bytes kNal3 = {0x41, 0x9a, 0x02};              // a non-IDR slice

int64_t fixed_clock() { return kClock; }

// Joins the parts in the order given, so a sample reads as prefix, unit, prefix, unit.
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// A four-byte start code can be overwritten by a four-byte length without moving the unit behind
// it. The three-byte form has no room for that, and the tests expect such a sample to pass
// unchanged.
const Bytes kLen5 = {0, 0, 0, 5}, kLen3 = {0, 0, 0, 3}, kStart = {0, 0, 0, 1}, kShortStart = {0, 0, 1};

// The data already carries its prefixes. The cases fill the fields by position, so their order
// matters; pts may run ahead of dts, as in 120 against 40.
struct Sample {
    Bytes data;
    int key;
    int64_t dts, pts;
};

// The name is also the file name, both for the writer's output and for the golden file, so it must
// match the script's spelling.
struct Case {
    const char* name;
    std::vector<Sample> samples;
    bool abort;
};

// The same cases as the script's.
std::vector<Case> cases() {
    // The times 0, 40, 80, 100, 120, 200 give gaps of 40, 40, 20, 20 and 80, so runs of equal
    // durations sit next to a single odd one.
    std::vector<Sample> uneven = {{cat({kLen5, kNal5}), 1, 0, 0}};
    for (int64_t t : {40, 80, 100, 120, 200}) uneven.push_back({cat({kLen3, kNal3}), 0, t, t});
    return {
        {"one_sample", {{cat({kLen5, kNal5}), 1, 0, 0}}, false},
        {"three_samples",
         {{cat({kLen5, kNal5}), 1, 0, 40}, {cat({kLen3, kNal3}), 0, 40, 120}, {cat({kLen5, kNal5}), 1, 80, 80}},
         false},
        {"uneven_durations", uneven, false},
        {"start_codes", {{cat({kStart, kNal5, kStart, kNal3}), 1, 0, 0}}, false},
        {"no_start_code", {{cat({kLen5, kNal5}), 1, 0, 0}, {cat({kShortStart, kNal3}), 0, 40, 40}}, false},
        {"aborted", {{cat({kLen5, kNal5}), 1, 0, 0}, {cat({kLen3, kNal3}), 0, 40, 40}}, true},
    };
}

// A file that cannot be opened reads as empty, the same as an empty file. A caller that compares
// two results has to check that one of them holds something.
Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns what the command printed, line by line. The exit status is not looked at: a tool that is
// absent or fails shows up as lines absent from the comparison.
std::vector<std::string> run_lines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    // A line longer than 511 characters would come back as two entries; the short csv rows asked
    // for here fit.
    char line[512];
    while (fgets(line, sizeof(line), pipe) != nullptr) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        lines.push_back(s);
    }
    pclose(pipe);
    return lines;
}

// Gives each test a directory of its own and the fixed clock, and undoes both afterwards.
class Mp4Writer : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/mp4_writer_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        ezv_mp4_writer_set_clock(fixed_clock);
    }
    void TearDown() override {
        // The setter takes no writer, so the fixed clock would outlive this test if it were not
        // taken back here.
        ezv_mp4_writer_set_clock(nullptr);
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(system(command.c_str()), 0);
    }

    // Writes the samples through the writer; the result of finish.
    int write(const std::string& path, const std::vector<Sample>& samples, bool abort, int capacity = 0) {
        ezv_mp4_writer* w = nullptr;
        int rc = ezv_mp4_writer_create(&w, path.c_str(), capacity, kWidth, kHeight, kAvcc.data(),
                                       static_cast<int>(kAvcc.size()));
        // A failed create leaves no writer behind, so there is nothing to finish.
        if (rc != EZV_MP4_OK) return rc;
        for (const Sample& s : samples) {
            // The writer may rewrite start codes in the buffer it is given. The copy keeps the
            // case's own samples as they were, since the caller still reads them afterwards.
            Bytes copy = s.data;
            if (ezv_mp4_writer_add_sample(w, copy.data(), static_cast<int>(copy.size()), s.key, s.dts, s.pts) != 0)
                break;
        }
        // Reached after a refused sample too, so the writer is finished either way. The refusal
        // itself is not returned; it shows as a sample lacking in the file.
        return ezv_mp4_writer_finish(w, abort);
    }

    std::string dir_;
};

TEST_F(Mp4Writer, WritesTheSameBytesAsTheIndependentScriptAndFfprobeReadsThem) {
    // The script's files have the same names as the writer's, hence a directory of their own.
    std::string golden = dir_ + "/golden";
    ASSERT_EQ(mkdir(golden.c_str(), 0700), 0);
    std::string script = "python3 '" + std::string(VOD_TEST_DATA_DIR) + "/mp4_section_golden.py' '" + golden + "'";
    ASSERT_EQ(system(script.c_str()), 0);

    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::string path = dir_ + "/" + c.name + ".mp4";
        ASSERT_EQ(write(path, c.samples, c.abort), EZV_MP4_OK);
        Bytes ours = read_file(path), theirs = read_file(golden + "/" + c.name + ".mp4");
        // Without this, two unreadable files would compare equal and the case would pass.
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours, theirs);
        if (c.abort) {
            // Sample data starts at byte 48, and the size field looked at next lies at bytes 40 to
            // 43.
            ASSERT_GE(ours.size(), 48u);
            EXPECT_EQ(Bytes(ours.begin() + 40, ours.begin() + 44), Bytes({0, 0, 0, 0})) << "mdat size stays 0";
            // An aborted file ends without its sample tables, although the call that finished it
            // still answered OK.
            EXPECT_EQ(std::string(ours.begin(), ours.end()).find("moov"), std::string::npos);
            continue;
        }
        // ffprobe: the packets with their stored sizes and key flags, the
        // picture size, and the stream's frame count, which comes from stts:
        // its closing (0, 0) entry leaves the last sample uncounted.
        std::vector<std::string> lines =
            run_lines("ffprobe -v quiet -select_streams v:0 -show_entries stream=width,height,nb_frames:packet=size,flags "
                      "-of csv '" + path + "'");
        // ffprobe prints the packets before the stream. For three_samples the list is packet,9,K_
        // then packet,7,__ then packet,9,K_ and last stream,64,48,2.
        std::vector<std::string> expected;
        for (const Sample& s : c.samples)
            expected.push_back("packet," + std::to_string(s.data.size()) + "," + (s.key ? "K_" : "__"));
        // Needs at least one sample in the case, or the subtraction wraps. With exactly one the
        // count is 0, which ffprobe prints as N/A.
        size_t counted = c.samples.size() - 1;
        expected.push_back("stream," + std::to_string(kWidth) + "," + std::to_string(kHeight) + "," +
                           (counted > 0 ? std::to_string(counted) : "N/A"));
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(Mp4Writer, StartCodesBecomeLengthsInTheCallersBuffer) {
    std::string path = dir_ + "/s.mp4";
    ezv_mp4_writer* w = nullptr;
    ASSERT_EQ(ezv_mp4_writer_create(&w, path.c_str(), 0, kWidth, kHeight, kAvcc.data(), 36), 0);
    Bytes sample = cat({kStart, kNal5, kStart, kNal3});
    ASSERT_EQ(ezv_mp4_writer_add_sample(w, sample.data(), static_cast<int>(sample.size()), 1, 0, 0), 0);
    EXPECT_EQ(sample, cat({kLen5, kNal5, kLen3, kNal3}));
    // The sample opens with a three-byte start code, so it must come back byte for byte as it went
    // in.
    Bytes plain = cat({kShortStart, kNal3});
    Bytes before = plain;
    ASSERT_EQ(ezv_mp4_writer_add_sample(w, plain.data(), static_cast<int>(plain.size()), 0, 40, 40), 0);
    EXPECT_EQ(plain, before);
    EXPECT_EQ(ezv_mp4_writer_finish(w, 0), 0);
    Bytes file = read_file(path);
    // 48 bytes precede the samples, the first sample takes 4+5+4+3 = 16 and the second 3+3 = 6.
    ASSERT_GE(file.size(), 48u + 16 + 6);
    EXPECT_EQ(Bytes(file.begin() + 48, file.begin() + 64), cat({kLen5, kNal5, kLen3, kNal3}));
}

TEST_F(Mp4Writer, TablesRefuseSamplesBeyondTheirCapacity) {
    std::string path = dir_ + "/full.mp4";
    ezv_mp4_writer* w = nullptr;
    ASSERT_EQ(ezv_mp4_writer_create(&w, path.c_str(), 2, kWidth, kHeight, kAvcc.data(), 36), 0);
    for (int i = 0; i < 2; ++i) {
        Bytes s = cat({kLen5, kNal5});
        // 9 is the four-byte length plus the five-byte unit. The first sample is the key one, and
        // the times are 0 and 40.
        ASSERT_EQ(ezv_mp4_writer_add_sample(w, s.data(), 9, i == 0, i * 40, i * 40), 0);
    }
    off_t size_before = 0;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    size_before = st.st_size;
    Bytes s = cat({kLen5, kNal5});
    // This sample is like the accepted ones in form and its time moves on, so the capacity of 2 is
    // what refuses it.
    EXPECT_EQ(ezv_mp4_writer_add_sample(w, s.data(), 9, 1, 80, 80), EZV_MP4_ERR_FULL);
    EXPECT_EQ(ezv_mp4_writer_sample_count(w), 2);
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size_before) << "a refused sample is not written";
    // A refusal does not spoil the writer: the file still finishes and reads back with the two
    // samples it took.
    ASSERT_EQ(ezv_mp4_writer_finish(w, 0), 0);
    std::vector<std::string> lines =
        run_lines("ffprobe -v quiet -show_entries packet=size -of csv '" + path + "'");
    EXPECT_EQ(lines, std::vector<std::string>({"packet,9", "packet,9"}));
}

TEST_F(Mp4Writer, ReplacesWhatIsAtThePathWithoutFollowingALink) {
    std::string target = dir_ + "/precious";
    { std::ofstream(target) << "keep"; }
    std::string path = dir_ + "/link.mp4";
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    ASSERT_EQ(write(path, {{cat({kLen5, kNal5}), 1, 0, 0}}, false), EZV_MP4_OK);
    // The four bytes are still there, so the writer replaced the link itself and did not open the
    // file behind it.
    EXPECT_EQ(read_file(target), Bytes({'k', 'e', 'e', 'p'}));
    struct stat st;
    // lstat describes the path itself; stat would follow a remaining link and report the target as
    // a regular file.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Mp4Writer, ReportsAFileThatCannotBeCreatedAndBadArguments) {
    // Starts as a junk value that is not null, so the null check below proves that a failed create
    // clears the handle.
    ezv_mp4_writer* w = reinterpret_cast<ezv_mp4_writer*>(1);
    EXPECT_EQ(ezv_mp4_writer_create(&w, (dir_ + "/missing/t.mp4").c_str(), 0, kWidth, kHeight, kAvcc.data(), 36),
              EZV_MP4_ERR_CREATE);
    EXPECT_EQ(w, nullptr);
    // Each of these two calls has one bad argument, a width of 0 and then a null configuration,
    // while the path could be created.
    EXPECT_EQ(ezv_mp4_writer_create(&w, (dir_ + "/t.mp4").c_str(), 0, 0, kHeight, kAvcc.data(), 36),
              EZV_MP4_ERR_BAD_ARGUMENT);
    EXPECT_EQ(ezv_mp4_writer_create(&w, (dir_ + "/t.mp4").c_str(), 0, kWidth, kHeight, nullptr, 36),
              EZV_MP4_ERR_BAD_ARGUMENT);
}

}  // namespace
