// The FLV keyframe index: the AMF0 scan over written script tags (nested,
// flat, cut short, long names, oversized arrays, damaged bytes), the files it
// is read from, and the seek and time-of-offset lookups.
#include "decoder/ff_dec_flv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// The tag bodies and files, written by an independent AMF0 writer (a Python
// script beside this test) into a directory of this process.
const std::string& written_dir() {
    // The script runs once, on the first call, and later calls reuse the directory. The process id
    // in the name keeps test processes running side by side apart.
    static const std::string dir = [] {
        std::string d = (std::filesystem::temp_directory_path() / ("ff_dec_flv_" + std::to_string(getpid()))).string();
        std::string command = "python3 '" + std::string(VOD_TEST_DATA_DIR) + "/flv_script_tags.py' '" + d + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
        return d;
    }();
    return dir;
}

std::string written(const std::string& name) { return written_dir() + "/" + name; }

std::vector<uint8_t> body(const std::string& name) {
    std::ifstream in(written(name), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

// Removes the written files once, after the last test, since the tests share them.
class FlvEnvironment : public ::testing::Environment {
public:
    void TearDown() override { std::filesystem::remove_all(written_dir()); }
};
// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// object, so it is not deleted here.
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FlvEnvironment);

// Owns one index and frees its arrays at scope exit, also when an assertion ends the test early or
// the scan found nothing.
struct Index {
    ff_flv_index index{};
    ~Index() { ff_flv_index_free(&index); }
    int scan(const std::vector<uint8_t>& body) {
        ff_flv_scan_script(body.data(), body.size(), &index);
        return index.count;
    }
};

TEST(FlvScan, FindsTheArraysNestedAndFlat) {
    Index nested_index;
    ASSERT_EQ(nested_index.scan(body("nested.amf")), 3);
    // Times are in seconds and positions in bytes. The three keyframes of this body are 0, 2 and 4
    // s at 1000, 50000 and 90000.
    EXPECT_EQ(nested_index.index.times[2], 4.0);
    EXPECT_EQ(nested_index.index.positions[1], 50000);

    Index flat_index;
    ASSERT_EQ(flat_index.scan(body("flat.amf")), 3);
    EXPECT_EQ(flat_index.index.times[1], 2.0);
    EXPECT_EQ(flat_index.index.positions[2], 90000);
}

TEST(FlvScan, ValuesOfEveryTypeBeforeTheArraysAreSteppedOver) {
    Index index;
    // Each value has to be skipped by its exact size, or the scan would lose its place before it
    // reaches the arrays.
    EXPECT_EQ(index.scan(body("every_type.amf")), 3);
}

TEST(FlvScan, ShortOrOneSidedArraysKeepTheShorterCount) {
    Index different;
    // A keyframe needs both a time and a position, so the surplus of the longer array is dropped.
    EXPECT_EQ(different.scan(body("different_lengths.amf")), 2);

    Index one;
    EXPECT_EQ(one.scan(body("only_times.amf")), 0);
    EXPECT_EQ(one.index.times, nullptr);  // no index: both arrays released
    EXPECT_EQ(one.index.positions, nullptr);

    // Cut inside the second element of filepositions: what was stored stays.
    Index cut;
    EXPECT_EQ(cut.scan(body("cut_short.amf")), 1);
    EXPECT_EQ(cut.index.positions[0], 1000);
}

// The two bodies differ in name length by one byte, which pins the limit from both sides.
TEST(FlvScan, ANameOver253BytesEndsTheScan) {
    Index fits, too_long;
    EXPECT_EQ(fits.scan(body("name_253.amf")), 3);
    EXPECT_EQ(too_long.scan(body("name_254.amf")), 0);
}

TEST(FlvScan, KeepsTheFirst32768Keyframes) {
    Index index;
    ASSERT_EQ(index.scan(body("many.amf")), FF_FLV_MAX_KEYFRAMES);
    EXPECT_EQ(index.index.times[FF_FLV_MAX_KEYFRAMES - 1], FF_FLV_MAX_KEYFRAMES - 1);
    // The offset is 200995, five bytes before entry 20000 at 201000. The lookup goes forward to
    // that entry, whose time is 20000 s, so the answer is in milliseconds.
    EXPECT_EQ(ff_flv_time_of_offset(&index.index, 1000 + 20000 * 10 - 5), 20000 * 1000);
}

TEST(FlvScan, DamagedBodiesStayInsideTheirBytes) {
    const std::vector<uint8_t> good = body("nested.amf");
    // A fixed seed makes each run produce the same bodies, so a failing round can be repeated.
    std::mt19937 random(41);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> body = good;
        // One to eight bytes are overwritten, and about half of the bodies are then cut, possibly
        // to nothing.
        int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) body[random() % body.size()] = static_cast<uint8_t>(random());
        if (random() % 2) body.resize(random() % body.size());
        // Every tenth round throws the real body away for up to 199 bytes of noise.
        if (round % 10 == 0) {
            body.resize(random() % 200);
            for (uint8_t& byte : body) byte = static_cast<uint8_t>(random());
        }
        // A private copy of exactly the body's length, so a read past it trips ASan.
        std::vector<uint8_t> exact(body.begin(), body.end());
        Index index;
        int count = index.scan(exact);
        ASSERT_GE(count, 0);
        ASSERT_LE(count, FF_FLV_MAX_KEYFRAMES);
        // A count above zero and the presence of both arrays must go together; callers may test
        // either.
        ASSERT_EQ(count > 0, index.index.times != nullptr && index.index.positions != nullptr);
        // The results are not checked. The lookups run so that a bad index would show as a bad
        // memory access.
        ff_flv_seek_position(&index.index, 3000);
        ff_flv_time_of_offset(&index.index, 60000);
    }
}

TEST(FlvLookup, SeekAndTimeOfOffsetVectors) {
    Index index;
    ASSERT_EQ(index.scan(body("nested.amf")), 3);
    const ff_flv_index* x = &index.index;
    struct Seek {
        int64_t target_ms, position;
    };
    // A seek takes the last keyframe at or before the target: 3999 ms still gives the one at 2 s,
    // position 50000. A target before the first keyframe gives -1.
    for (Seek s : {Seek{0, 1000}, Seek{1999, 1000}, Seek{2000, 50000}, Seek{3999, 50000}, Seek{4000, 90000},
                   Seek{10000, 90000}, Seek{-1, -1}})
        EXPECT_EQ(ff_flv_seek_position(x, s.target_ms), s.position) << s.target_ms;
    struct Offset {
        uint64_t offset;
        int64_t ms;
    };
    // This lookup goes the other way, to the first keyframe at or after the offset: 20000 gives
    // 2000 ms and 50001 gives 4000. From the last position on, 90000 included, the answer is -2.
    for (Offset o : {Offset{20000, 2000}, Offset{95000, -2}, Offset{500, 0}, Offset{1000, 0}, Offset{49999, 2000},
                     Offset{50000, 2000}, Offset{50001, 4000}, Offset{90000, -2}})
        EXPECT_EQ(ff_flv_time_of_offset(x, o.offset), o.ms) << o.offset;

    // An empty index answers -1 to both, which keeps it apart from the -2 for an offset at or past
    // the last keyframe.
    ff_flv_index none{};
    EXPECT_EQ(ff_flv_seek_position(&none, 1000), -1);
    EXPECT_EQ(ff_flv_time_of_offset(&none, 1000), -1);
}

TEST(FlvLookup, PositionsBeyond4GiBStayWhole) {
    Index index;
    ASSERT_EQ(index.scan(body("beyond_4gib.amf")), 3);
    // 5000000000 does not fit in 32 bits, so a position narrowed on the way would come back
    // changed. The offset below is one byte short of it and finds the same keyframe.
    EXPECT_EQ(ff_flv_seek_position(&index.index, 2500), 5000000000LL);
    EXPECT_EQ(ff_flv_time_of_offset(&index.index, 4999999999ULL), 2000);
}

TEST(FlvHeader, RecognisesTheFileHeader) {
    const uint8_t good[9] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9};
    EXPECT_EQ(ff_flv_is_header(good, 9), 1);
    uint8_t bad[9];
    // Each bad header is a fresh copy of the good one with one byte changed, so that byte alone
    // decides the answer.
    memcpy(bad, good, 9);
    bad[2] = 'X';
    EXPECT_EQ(ff_flv_is_header(bad, 9), 0);
    memcpy(bad, good, 9);
    bad[8] = 0;  // data offset 0
    EXPECT_EQ(ff_flv_is_header(bad, 9), 0);
    memcpy(bad, good, 9);
    bad[3] = 5;  // version above 4
    EXPECT_EQ(ff_flv_is_header(bad, 9), 0);
    // The bytes are right but one too few are given.
    EXPECT_EQ(ff_flv_is_header(good, 8), 0);
}

TEST(FlvFile, ReadsTheFirstScriptTagWithTimestampZero) {
    ff_flv_index index{};
    ASSERT_EQ(ff_flv_read_index(written("stamped_5_then_0.flv").c_str(), &index), 1);
    EXPECT_EQ(index.count, 3);
    // The file has a tag stamped 5 ahead of the one stamped 0; the position shows which of them
    // was read.
    EXPECT_EQ(index.positions[0], 1000);  // not the tag stamped 5
    ff_flv_index_free(&index);
}

TEST(FlvFile, TagsThatCannotHoldAnIndexGiveNone) {
    ff_flv_index index{};
    EXPECT_EQ(ff_flv_read_index(written("stamped_5.flv").c_str(), &index), 0);
    EXPECT_EQ(ff_flv_read_index(written("short_script.flv").c_str(), &index), 0);
    // The file ends inside filepositions: what is there is scanned.
    EXPECT_EQ(ff_flv_read_index(written("cut_in_positions.flv").c_str(), &index), 1);
    EXPECT_EQ(index.count, 1);
    // The index still holds one entry from the call before. A read that finds nothing must leave
    // it empty, not with the old arrays.
    EXPECT_EQ(ff_flv_read_index(written("cut_in_name.flv").c_str(), &index), 0);
    EXPECT_EQ(index.times, nullptr);
    EXPECT_EQ(ff_flv_read_index(written("missing.flv").c_str(), &index), 0);
    EXPECT_EQ(index.count, 0);
}

}  // namespace
