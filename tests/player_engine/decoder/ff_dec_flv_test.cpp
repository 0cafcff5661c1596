// The FLV keyframe index: the AMF0 scan over hand-built script tags (nested,
// flat, cut short, long names, oversized arrays, damaged bytes), the files it
// is read from, and the seek and time-of-offset lookups.
#include "decoder/ff_dec_flv.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// An AMF0 writer for the tests, big-endian throughout.
struct Amf {
    // The bytes written so far. Each writer appends here and returns the object itself, so calls
    // chain in the order the bytes will lie.
    std::vector<uint8_t> b;
    Amf& u8(uint8_t v) {
        b.push_back(v);
        return *this;
    }
    Amf& u16(uint16_t v) { return u8(v >> 8).u8(v & 0xff); }
    Amf& u32(uint32_t v) { return u16(v >> 16).u16(v & 0xffff); }
    // The double's bits are copied out as an integer and sent from the top byte down, so the
    // result does not depend on the host's byte order. 4.0 becomes 40 10 followed by six zero
    // bytes.
    Amf& raw_double(double v) {
        uint64_t bits;
        memcpy(&bits, &v, sizeof(bits));
        for (int i = 7; i >= 0; --i) u8(static_cast<uint8_t>(bits >> (i * 8)));
        return *this;
    }
    // A property name carries no type marker, only a 16-bit length and the bytes: "times" is 00 05
    // and five letters. A string value is the same with marker 2 in front, which is why string()
    // builds on this.
    Amf& name(const std::string& s) {
        u16(static_cast<uint16_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Amf& string(const std::string& s) { return u8(2).name(s); }
    Amf& number(double v) { return u8(0).raw_double(v); }
    Amf& boolean(bool v) { return u8(1).u8(v); }
    // Every element carries its own type marker, so a number takes 9 bytes and an array of three
    // takes 5 + 3 * 9 = 32. The cuts in the tests below count on these sizes.
    Amf& strict(const std::vector<double>& values) {
        u8(10).u32(static_cast<uint32_t>(values.size()));
        for (double v : values) number(v);
        return *this;
    }
    // Only the marker and the announced count are written. The caller adds the entries and closes
    // them with end().
    Amf& ecma(uint32_t count) { return u8(8).u32(count); }
    Amf& object() { return u8(3); }
    // An object closes with an empty name, two zero bytes, and then marker 9.
    Amf& end() { return u8(0).u8(0).u8(9); }
};

const std::vector<double> kTimes = {0, 2.0, 4.0};
const std::vector<double> kPositions = {1000, 50000, 90000};

// onMetaData with the usual keyframes object, among other entries.
Amf nested(const std::vector<double>& times = kTimes, const std::vector<double>& positions = kPositions) {
    Amf a;
    a.string("onMetaData").ecma(5);
    a.name("duration").number(4.0);
    a.name("encoder").string("writer");
    a.name("stereo").boolean(true);
    a.name("keyframes").object();
    a.name("junk").strict({7, 8});
    a.name("times").strict(times);
    a.name("filepositions").strict(positions);
    a.end();
    a.name("width").number(320);
    a.end();
    return a;
}

// Owns one index for the length of a test and frees its arrays at the end, also when an ASSERT
// leaves the test early.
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
    ASSERT_EQ(nested_index.scan(nested().b), 3);
    EXPECT_EQ(nested_index.index.times[2], 4.0);
    EXPECT_EQ(nested_index.index.positions[1], 50000);

    // Here the arrays sit directly in the metadata without a keyframes object, and the positions
    // come before the times, so neither the nesting nor the order may matter to the scan.
    Amf flat;
    flat.string("onMetaData").ecma(3).name("duration").number(4).name("filepositions").strict(kPositions);
    flat.name("times").strict(kTimes).end();
    Index flat_index;
    ASSERT_EQ(flat_index.scan(flat.b), 3);
    EXPECT_EQ(flat_index.index.times[1], 2.0);
    EXPECT_EQ(flat_index.index.positions[2], 90000);
}

// Each value has its own way of giving its length. One wrong step would leave the scan in the
// middle of a value, reading its bytes as the next name, and the keyframes at the end would be
// missed.
TEST(FlvScan, ValuesOfEveryTypeBeforeTheArraysAreSteppedOver) {
    Amf a;
    a.string("onMetaData").ecma(6);
    a.name("created").u8(11).raw_double(1.0).u16(0);                  // date
    a.name("comment").u8(12).u32(5).u8('h').u8('e').u8('l').u8('l').u8('o');  // long string
    a.name("nothing").u8(5);                                          // null
    a.name("tags").u8(10).u32(2).string("a").boolean(false);          // a strict array of other values
    // Objects inside objects: the two end() calls close deep and then inner, and the scan has to
    // come back to the outer level to find keyframes.
    a.name("inner").object().name("deep").object().name("x").number(1).end().end();
    a.name("keyframes").object().name("times").strict(kTimes).name("filepositions").strict(kPositions).end();
    a.end();
    Index index;
    EXPECT_EQ(index.scan(a.b), 3);
}

TEST(FlvScan, ShortOrOneSidedArraysKeepTheShorterCount) {
    Index different;
    // Three times against two positions: the third time has no partner, so two keyframes remain.
    EXPECT_EQ(different.scan(nested(kTimes, {1000, 50000}).b), 2);

    Amf only_times;
    only_times.string("onMetaData").ecma(1).name("times").strict(kTimes).end();
    Index one;
    EXPECT_EQ(one.scan(only_times.b), 0);
    EXPECT_EQ(one.index.times, nullptr);  // no index: both arrays released
    EXPECT_EQ(one.index.positions, nullptr);

    // Cut inside the second element of filepositions: what was stored stays.
    std::vector<uint8_t> body = nested().b;
    // The prefix is written again by hand up to the wanted cut, just to learn its length. It ends
    // with a number marker and 0x40, the first of the eight bytes of 50000.0, so one element is
    // whole and the second is not.
    Amf prefix;
    prefix.string("onMetaData").ecma(5).name("duration").number(4.0).name("encoder").string("writer");
    prefix.name("stereo").boolean(true).name("keyframes").object().name("junk").strict({7, 8});
    prefix.name("times").strict(kTimes).name("filepositions").u8(10).u32(3).number(1000).u8(0).u8(0x40);
    body.resize(prefix.b.size());
    // Proves that the cut falls where intended. If nested() changes and this prefix does not, the
    // test stops here instead of passing on some other cut.
    ASSERT_EQ(memcmp(body.data(), prefix.b.data(), body.size()), 0);
    Index cut;
    EXPECT_EQ(cut.scan(body), 1);
    EXPECT_EQ(cut.index.positions[0], 1000);
}

TEST(FlvScan, ANameOver253BytesEndsTheScan) {
    // The long name stands before keyframes. At 253 bytes it is stepped over and the three
    // keyframes are found; at 254 the scan ends there and never reaches them.
    for (size_t length : {253u, 254u}) {
        Amf a;
        a.string("onMetaData").ecma(2).name(std::string(length, 'n')).number(1);
        a.name("keyframes").object().name("times").strict(kTimes).name("filepositions").strict(kPositions).end();
        a.end();
        Index index;
        EXPECT_EQ(index.scan(a.b), length == 253 ? 3 : 0) << length;
    }
}

TEST(FlvScan, KeepsTheFirst32768Keyframes) {
    std::vector<double> times(40000), positions(40000);
    // Keyframe i lies at i seconds and at byte 1000 + 10 * i, so an expected value can be worked
    // out from its number alone.
    for (size_t i = 0; i < times.size(); ++i) {
        times[i] = static_cast<double>(i);
        positions[i] = 1000.0 + static_cast<double>(i) * 10;
    }
    Index index;
    ASSERT_EQ(index.scan(nested(times, positions).b), FF_FLV_MAX_KEYFRAMES);
    EXPECT_EQ(index.index.times[FF_FLV_MAX_KEYFRAMES - 1], FF_FLV_MAX_KEYFRAMES - 1);
    // The offset is 200995, between keyframe 19999 at 200990 and keyframe 20000 at 201000. The
    // later one answers, with 20000 s given in milliseconds.
    EXPECT_EQ(ff_flv_time_of_offset(&index.index, 1000 + 20000 * 10 - 5), 20000 * 1000);
}

TEST(FlvScan, DamagedBodiesStayInsideTheirBytes) {
    const std::vector<uint8_t> good = nested().b;
    // The fixed seed gives the same damaged bodies on every run, so a failing round can be
    // repeated.
    std::mt19937 random(41);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> body = good;
        int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; ++i) body[random() % body.size()] = static_cast<uint8_t>(random());
        // About half of the rounds also lose their tail, and the new length may be zero.
        if (random() % 2) body.resize(random() % body.size());
        // Every tenth round drops the damaged tag for up to 199 bytes of pure noise, which need
        // not even begin like a script tag.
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
        // Both arrays exist exactly when there is a keyframe; a lone array or an empty index with
        // arrays would break this.
        ASSERT_EQ(count > 0, index.index.times != nullptr && index.index.positions != nullptr);
        // The lookups run over whatever numbers the damage produced. Their answers are not
        // compared, only the memory they touch matters.
        ff_flv_seek_position(&index.index, 3000);
        ff_flv_time_of_offset(&index.index, 60000);
    }
}

TEST(FlvLookup, SeekAndTimeOfOffsetVectors) {
    Index index;
    ASSERT_EQ(index.scan(nested().b), 3);
    const ff_flv_index* x = &index.index;
    struct Seek {
        int64_t target_ms, position;
    };
    // A seek goes to the last keyframe at or before the target: 1999 ms still belongs to the one
    // at 0 s, 2000 ms to the one at 2 s. Targets past the last time stay on the last keyframe, and
    // a negative target gives -1.
    for (Seek s : {Seek{0, 1000}, Seek{1999, 1000}, Seek{2000, 50000}, Seek{3999, 50000}, Seek{4000, 90000},
                   Seek{10000, 90000}, Seek{-1, -1}})
        EXPECT_EQ(ff_flv_seek_position(x, s.target_ms), s.position) << s.target_ms;
    struct Offset {
        uint64_t offset;
        int64_t ms;
    };
    // This lookup goes the other way and takes the first keyframe at or after the offset: 50000
    // gives 2000 ms, 50001 already 4000. From the last keyframe's own position onwards the answer
    // is -2, which differs from the -1 of an empty index below.
    for (Offset o : {Offset{20000, 2000}, Offset{95000, -2}, Offset{500, 0}, Offset{1000, 0}, Offset{49999, 2000},
                     Offset{50000, 2000}, Offset{50001, 4000}, Offset{90000, -2}})
        EXPECT_EQ(ff_flv_time_of_offset(x, o.offset), o.ms) << o.offset;

    ff_flv_index none{};
    EXPECT_EQ(ff_flv_seek_position(&none, 1000), -1);
    EXPECT_EQ(ff_flv_time_of_offset(&none, 1000), -1);
}

TEST(FlvLookup, PositionsBeyond4GiBStayWhole) {
    // Above 4294967296, so a position squeezed through 32 bits would come out as 705032704. A
    // double holds whole numbers of this size exactly.
    const double big = 5000000000.0;
    Index index;
    ASSERT_EQ(index.scan(nested(kTimes, {1000, big, big + 1000}).b), 3);
    EXPECT_EQ(ff_flv_seek_position(&index.index, 2500), 5000000000LL);
    EXPECT_EQ(ff_flv_time_of_offset(&index.index, 4999999999ULL), 2000);
}

TEST(FlvHeader, RecognisesTheFileHeader) {
    const uint8_t good[9] = {'F', 'L', 'V', 1, 5, 0, 0, 0, 9};
    EXPECT_EQ(ff_flv_is_header(good, 9), 1);
    // Each round starts from a fresh copy of the good header and spoils one byte, so a refusal can
    // only come from that byte.
    uint8_t bad[9];
    memcpy(bad, good, 9);
    bad[2] = 'X';
    EXPECT_EQ(ff_flv_is_header(bad, 9), 0);
    memcpy(bad, good, 9);
    bad[8] = 0;  // data offset 0
    EXPECT_EQ(ff_flv_is_header(bad, 9), 0);
    memcpy(bad, good, 9);
    bad[3] = 5;  // version above 4
    EXPECT_EQ(ff_flv_is_header(bad, 9), 0);
    // The bytes are good here but one short of the nine a header needs.
    EXPECT_EQ(ff_flv_is_header(good, 8), 0);
}

class FlvFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time from writing to
        // one file.
        path_ = (std::filesystem::temp_directory_path() /
                 ("ff_dec_flv_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".flv"))
                    .string();
    }
    void TearDown() override { std::remove(path_.c_str()); }
    // A file header, then one tag per (type, timestamp, body); size_cut trims the file.
    void write(const std::vector<std::tuple<int, uint32_t, std::vector<uint8_t>>>& tags, size_t size_cut = 0) {
        Amf f;
        // The 9 is the offset of the first tag data, counted from the file's start; the zero after
        // it is the size of the tag before the first one, as there is none.
        f.u8('F').u8('L').u8('V').u8(1).u8(5).u32(9).u32(0);
        for (const auto& [type, ts, body] : tags) {
            uint32_t n = static_cast<uint32_t>(body.size());
            f.u8(static_cast<uint8_t>(type)).u8(n >> 16).u8(n >> 8).u8(n);
            // The time stamp's low 24 bits come first and its top byte follows them, then three
            // zero bytes of stream id. A stamp of 5 is written 00 00 05 00.
            f.u8(ts >> 16).u8(ts >> 8).u8(ts).u8(ts >> 24).u8(0).u8(0).u8(0);
            f.b.insert(f.b.end(), body.begin(), body.end());
            // Each tag is followed by its whole size, the 11 header bytes included: a body of 20
            // bytes gives 31. These four bytes are also the first to go when size_cut trims the
            // file.
            f.u32(n + 11);
        }
        if (size_cut > 0) f.b.resize(f.b.size() - size_cut);
        // The stream is a temporary, so the file is flushed and closed when this statement ends,
        // before a test reads it.
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(f.b.data()), f.b.size());
    }
    std::string path_;
};

TEST_F(FlvFile, ReadsTheFirstScriptTagWithTimestampZero) {
    std::vector<uint8_t> audio(20, 0xaf);
    // The reader has to pass the audio tag and then a script tag that holds a usable index but a
    // non-zero stamp. Taking that one would give 1 as the first position.
    write({{8, 0, audio}, {18, 5, nested(kTimes, {1, 2, 3}).b}, {18, 0, nested().b}});
    ff_flv_index index{};
    ASSERT_EQ(ff_flv_read_index(path_.c_str(), &index), 1);
    EXPECT_EQ(index.count, 3);
    EXPECT_EQ(index.positions[0], 1000);  // not the tag stamped 5
    ff_flv_index_free(&index);
}

TEST_F(FlvFile, TagsThatCannotHoldAnIndexGiveNone) {
    ff_flv_index index{};
    write({{18, 5, nested().b}});
    EXPECT_EQ(ff_flv_read_index(path_.c_str(), &index), 0);
    write({{18, 0, std::vector<uint8_t>(18, 0)}});  // shorter than a script body
    EXPECT_EQ(ff_flv_read_index(path_.c_str(), &index), 0);
    std::vector<uint8_t> body = nested().b;
    // Counted from the end: 4 bytes of tag size, 22 for the two end marks and the width entry, and
    // 18 for the last two positions of 9 bytes each. One position is left.
    write({{18, 0, body}}, 4 + 22 + 18);  // the file ends inside filepositions: what is there is scanned
    EXPECT_EQ(ff_flv_read_index(path_.c_str(), &index), 1);
    EXPECT_EQ(index.count, 1);
    // The 32 bytes are the whole filepositions array and the 5 are the last letters of its name,
    // so the times stand alone.
    write({{18, 0, body}}, 4 + 22 + 32 + 5);  // inside its name: no index
    EXPECT_EQ(ff_flv_read_index(path_.c_str(), &index), 0);
    EXPECT_EQ(index.times, nullptr);
    EXPECT_EQ(ff_flv_read_index((path_ + ".missing").c_str(), &index), 0);
    EXPECT_EQ(index.count, 0);
}

}  // namespace
