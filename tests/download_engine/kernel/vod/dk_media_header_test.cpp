#include "kernel/vod/dk_media_header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/zs_range.h"
#include "platform/zs_settings.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Spans = std::vector<std::pair<uint32_t, uint32_t>>;

// A small byte writer for hand-built headers, independent of the readers.
struct Builder {
    Bytes b;
    Builder& u8(uint32_t v) { b.push_back(static_cast<uint8_t>(v)); return *this; }
    Builder& be16(uint32_t v) { return u8(v >> 8).u8(v); }
    Builder& be24(uint32_t v) { return u8(v >> 16).u8(v >> 8).u8(v); }
    Builder& be32(uint32_t v) { return u8(v >> 24).u8(v >> 16).u8(v >> 8).u8(v); }
    Builder& le16(uint32_t v) { return u8(v).u8(v >> 8); }
    Builder& le32(uint32_t v) { return u8(v).u8(v >> 8).u8(v >> 16).u8(v >> 24); }
    Builder& le64(uint64_t v) { return le32(static_cast<uint32_t>(v)).le32(static_cast<uint32_t>(v >> 32)); }
    Builder& text(const std::string& s) { b.insert(b.end(), s.begin(), s.end()); return *this; }
    Builder& raw(const Bytes& more) { b.insert(b.end(), more.begin(), more.end()); return *this; }
    Builder& fill(size_t n, uint8_t v = 0) { b.insert(b.end(), n, v); return *this; }
    // AMF0 pieces.
    Builder& name(const std::string& s) { return be16(static_cast<uint32_t>(s.size())).text(s); }
    Builder& number(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        return be32(static_cast<uint32_t>(bits >> 32)).be32(static_cast<uint32_t>(bits));
    }
    Builder& end_marker() { return u8(0).u8(0).u8(9); }
};

class MediaHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(0, zs_settings_init());
        ASSERT_EQ(0, zs_range_init());
        zs_range_list_init(&ranges_);
    }
    void TearDown() override {
        zs_range_list_clear(&ranges_);
        zs_range_uninit();
        zs_settings_uninit();
    }
    int read(const Bytes& data, uint64_t file_size, int kind) {
        zs_range_list_clear(&ranges_);
        bit_rate_ = 0;
        return dk_vod_read_header(data.data(), data.size(), file_size, kind, &ranges_, &bit_rate_);
    }
    Spans spans() const {
        Spans out;
        for (const zs_range_node* n = ranges_.first; n != nullptr; n = n->next) out.emplace_back(n->index, n->num);
        return out;
    }
    // Every prefix shorter than the whole, in an exactly sized heap block so
    // that ASan catches any read past it, must fail with one of the codes.
    template <typename Reader>
    static void every_prefix_fails(const Bytes& whole, Reader reader, std::vector<int> allowed) {
        for (size_t n = 0; n < whole.size(); ++n) {
            Bytes exact(whole.begin(), whole.begin() + static_cast<long>(n));
            const int rc = reader(exact.empty() ? nullptr : exact.data(), n);
            EXPECT_NE(std::find(allowed.begin(), allowed.end(), rc), allowed.end()) << "length " << n << " gave " << rc;
        }
    }

    zs_range_list ranges_;
    uint32_t bit_rate_ = 0;
};

// ---------------------------------------------------------------- cursor

TEST_F(MediaHeaderTest, CursorNeverHandsOutTheLastByte) {
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    dk_media_cursor c;
    dk_media_cursor_init(&c, data, 8);
    uint64_t wide = 0;
    EXPECT_EQ(DK_MEDIA_SHORT, dk_media_read_le64(&c, &wide));
    EXPECT_EQ(0u, c.position);
    uint32_t v = 0;
    ASSERT_EQ(0, dk_media_read_be32(&c, &v));
    EXPECT_EQ(0x01020304u, v);
    uint16_t h = 0;
    ASSERT_EQ(0, dk_media_read_le16(&c, &h));
    EXPECT_EQ(0x0605u, h);
    EXPECT_EQ(DK_MEDIA_SHORT, dk_media_skip(&c, 2));
    EXPECT_EQ(DK_MEDIA_SHORT, dk_media_skip(&c, ~0ull));
    EXPECT_EQ(0, dk_media_skip(&c, 1));
    EXPECT_EQ(7u, c.position);
    uint8_t last = 0;
    EXPECT_EQ(DK_MEDIA_SHORT, dk_media_read_u8(&c, &last));

    uint8_t out[4];
    dk_put_be32(out, 0xA1B2C3D4);
    EXPECT_EQ(0xA1u, out[0]);
    EXPECT_EQ(0xA1B2C3D4u, dk_get_be32(out));
    dk_put_be16(out, 0x1234);
    EXPECT_EQ(0x1234u, dk_get_be16(out));
}

// ---------------------------------------------------------------- FLV

Bytes metadata_body(double audio, double video, const std::string& extra_name = "") {
    Builder m;
    m.u8(2).name("onMetaData");
    m.u8(8).be32(9);
    m.name("duration").u8(0).number(61.5);
    m.name("hasVideo").u8(1).u8(1);
    m.name("encoder").u8(2).name("maker 1.0");
    if (!extra_name.empty()) m.name(extra_name).u8(0).number(1.0);
    m.name("keyframes").u8(3);
    m.name("filepositions").u8(10).be32(2).u8(0).number(100).u8(0).number(9000);
    m.name("times").u8(10).be32(2).u8(0).number(0).u8(0).number(4);
    m.end_marker();
    m.name("when").u8(11).number(0).be16(0);
    m.name("audiodatarate").u8(0).number(audio);
    m.name("videodatarate").u8(0).number(video);
    m.end_marker();
    return m.b;
}

Bytes flv_file(const Bytes& meta, uint32_t header_size = 9) {
    Builder f;
    f.text("FLV").u8(1).u8(5).be32(header_size).fill(header_size - 9);
    f.be32(0);                                        // first previous-tag size
    f.u8(18).be24(static_cast<uint32_t>(meta.size())).be24(0x010203).u8(0x04).be24(0);
    f.raw(meta);
    return f.b;
}

TEST_F(MediaHeaderTest, FlvMetadataGivesRatesAndRange) {
    const Bytes meta = metadata_body(128.0, 500.7);
    const Bytes file = flv_file(meta);
    DK_FLV_HEADER h;
    // The metadata tag ends exactly at the buffer's end.
    ASSERT_EQ(0, dk_flv_read_header(file.data(), file.size(), &h));
    EXPECT_EQ(0, std::memcmp(h.signature, "FLV", 3));
    EXPECT_EQ(9u, h.header_size);
    EXPECT_EQ(18u, h.tag_type);
    EXPECT_EQ(0x04010203u, h.tag_timestamp);
    EXPECT_EQ(24u, h.metadata_offset);
    EXPECT_EQ(meta.size(), h.metadata_length);
    EXPECT_EQ(128u * 1024, h.audio_rate);
    EXPECT_EQ(500u * 1024, h.video_rate);

    ASSERT_EQ(0, read(file, 1 << 20, DK_MEDIA_FLV));
    EXPECT_EQ(628u * 1024, bit_rate_);
    EXPECT_EQ((Spans{{0, 1}}), spans());

    // One byte less: more units are needed.
    EXPECT_EQ(DK_MEDIA_NEED_MORE, dk_flv_read_header(file.data(), file.size() - 1, &h));
    EXPECT_EQ(0u, h.audio_rate);
    EXPECT_EQ(DK_MEDIA_NEED_MORE, read(Bytes(file.begin(), file.end() - 1), 1 << 20, DK_MEDIA_FLV));
    every_prefix_fails(file, [](const uint8_t* p, size_t n) {
        DK_FLV_HEADER x;
        return dk_flv_read_header(p, n, &x);
    }, {DK_MEDIA_NEED_MORE});
}

TEST_F(MediaHeaderTest, FlvOddMetadataStaysBounded) {
    DK_FLV_HEADER h;
    // Rates beyond 32 bits saturate, a NaN gives 0, a name over 255 bytes matches nothing.
    Bytes file = flv_file(metadata_body(1e300, std::nan(""), std::string(300, 'n')));
    ASSERT_EQ(0, dk_flv_read_header(file.data(), file.size(), &h));
    EXPECT_EQ(0xFFFFFFFFu, h.audio_rate);
    EXPECT_EQ(0u, h.video_rate);
    ASSERT_EQ(0, read(file, 1 << 20, DK_MEDIA_FLV));
    EXPECT_EQ(0xFFFFFFFFu, bit_rate_);

    // A longer file header moves the metadata with it.
    file = flv_file(metadata_body(64, 256), 20);
    ASSERT_EQ(0, dk_flv_read_header(file.data(), file.size(), &h));
    EXPECT_EQ(35u, h.metadata_offset);
    EXPECT_EQ(320u * 1024, h.audio_rate + h.video_rate);

    // Counts and lengths from the file that point past the data end the walk.
    Builder m;
    m.u8(2).name("onMetaData").u8(8).be32(0xFFFFFFFF);
    m.name("audiodatarate").u8(0).number(32);
    m.name("x").u8(10).be32(0xFFFFFFFF).u8(0).number(1);
    m.name("videodatarate").u8(0).number(999);
    file = flv_file(m.b);
    ASSERT_EQ(0, dk_flv_read_header(file.data(), file.size(), &h));
    EXPECT_EQ(32u * 1024, h.audio_rate);
    EXPECT_EQ(0u, h.video_rate);

    Builder huge;
    huge.text("FLV").u8(1).u8(5).be32(0xFFFFFFF0).fill(64);
    EXPECT_EQ(DK_MEDIA_NEED_MORE, dk_flv_read_header(huge.b.data(), huge.b.size(), &h));

    // Deep nesting and unknown types stop the walk without harm.
    Builder deep;
    deep.u8(2).name("onMetaData").u8(8).be32(1);
    for (int i = 0; i < 200; ++i) deep.name("o").u8(3);
    file = flv_file(deep.b);
    DK_FLV_METADATA meta;
    EXPECT_EQ(0, dk_flv_read_metadata(file.data() + 24, deep.b.size(), &meta));
    EXPECT_EQ(0u, meta.audiodatarate);
}

// ---------------------------------------------------------------- RealMedia

Builder rm_chunk(const char* id, uint32_t size) {
    Builder c;
    c.text(id).be32(size).be16(0);
    return c;
}

Bytes rm_file(uint32_t index_offset, bool with_prop = true, bool with_data = true) {
    Builder f;
    f.text(".RMF").be32(18).be16(0).be32(0).be32(4);
    Builder cont = rm_chunk("CONT", 0);
    cont.name("Title").name("").name("(c)").name("note");
    f.raw(cont.b);
    if (with_prop) {
        f.raw(rm_chunk("PROP", 50).b);
        f.be32(450000).be32(380000).be32(1000).be32(600).be32(5000).be32(60000).be32(2000);
        f.be32(index_offset).be32(4096).be16(2).be16(9);
    }
    Builder mdpr = rm_chunk("MDPR", 0);
    mdpr.be16(0).fill(28).u8(5).text("audio").u8(9).text("audio/x-r").be32(3).fill(3);
    f.raw(mdpr.b);
    if (with_data) f.raw(rm_chunk("DATA", 18).b).be32(777);
    return f.b;
}

TEST_F(MediaHeaderTest, RealMediaProperties) {
    Bytes file = rm_file(900000);
    file.push_back(0);  // the cursor never takes the buffer's last byte
    DK_RM_HEADER h;
    ASSERT_EQ(0, dk_rm_read_header(file.data(), file.size(), &h));
    EXPECT_EQ(1u, h.parsed);
    EXPECT_EQ(1u, h.prop_seen);
    EXPECT_EQ(1u, h.cont_seen);
    EXPECT_EQ(380000u, h.avg_bit_rate);
    EXPECT_EQ(900000u, h.index_offset);
    EXPECT_EQ(2u, h.stream_count);
    EXPECT_EQ(9u, h.flags);
    EXPECT_EQ(777u, h.data_packet_count);

    // The index runs to the end of the file.
    ASSERT_EQ(0, read(file, 1000000, DK_MEDIA_RM));
    EXPECT_EQ(380000u, bit_rate_);
    EXPECT_EQ((Spans{{109, 14}}), spans());

    // Index offset 0: the whole file; an index past the file's end: no range.
    Bytes whole = rm_file(0);
    whole.push_back(0);
    ASSERT_EQ(0, read(whole, 3 * 8192 + 5, DK_MEDIA_RM));
    EXPECT_EQ((Spans{{0, 4}}), spans());
    ASSERT_EQ(0, read(file, 800000, DK_MEDIA_RM));
    EXPECT_TRUE(spans().empty());
    EXPECT_EQ(380000u, bit_rate_);
}

TEST_F(MediaHeaderTest, RealMediaFailures) {
    DK_RM_HEADER h;
    // Exactly the header's bytes: the data chunk's last byte is out of reach.
    Bytes exact = rm_file(0);
    EXPECT_EQ(DK_MEDIA_SHORT, dk_rm_read_header(exact.data(), exact.size(), &h));
    Bytes no_prop = rm_file(0, false);
    no_prop.push_back(0);
    EXPECT_EQ(DK_MEDIA_BAD_CHUNK, dk_rm_read_header(no_prop.data(), no_prop.size(), &h));
    Bytes odd = rm_file(0, true, false);
    odd.insert(odd.end(), {'W', 'H', 'A', 'T', 0, 0, 0, 10, 0, 0, 0});
    EXPECT_EQ(DK_MEDIA_BAD_CHUNK, dk_rm_read_header(odd.data(), odd.size(), &h));
    EXPECT_EQ(DK_MEDIA_BAD_CHUNK, read(odd, 1 << 20, DK_MEDIA_RM));
    EXPECT_TRUE(spans().empty());
    every_prefix_fails(rm_file(5), [](const uint8_t* p, size_t n) {
        DK_RM_HEADER x;
        return dk_rm_read_header(p, n, &x);
    }, {DK_MEDIA_SHORT});
}

// ---------------------------------------------------------------- ASF

const Bytes kHeaderGuid = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                           0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
const Bytes kPropsGuid = {0xA1, 0xDC, 0xAB, 0x8C, 0x47, 0xA9, 0xCF, 0x11,
                          0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65};
const Bytes kDataGuid = {0x36, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                         0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};

Bytes asf_file(uint64_t other_size = 40, uint64_t file_size = 200000, uint64_t data_size = 100000) {
    Builder f;
    f.raw(kHeaderGuid).le64(0).le32(3).u8(1).u8(2);
    f.raw(Bytes(16, 0x77)).le64(other_size).fill(other_size >= 24 && other_size < 65536 ? other_size - 24 : 0, 0x55);  // some other object
    f.raw(kPropsGuid).le64(104).fill(16, 0xEE).le64(file_size).le64(1).le64(2).le64(3).le64(4).le64(5);
    f.le32(2).le32(3200).le32(3200).le32(765432);
    f.raw(kDataGuid).le64(data_size).fill(16, 0xEE).le64(31).le16(0x0101);
    return f.b;
}

TEST_F(MediaHeaderTest, AsfPropertiesAndIndexRange) {
    Bytes file = asf_file();
    file.push_back(0);
    DK_ASF_HEADER h;
    ASSERT_EQ(0, dk_asf_read_header(file.data(), file.size(), &h));
    EXPECT_EQ(3u, h.object_count);
    EXPECT_EQ(70u, h.props_position);
    EXPECT_EQ(200000u, h.file_size);
    EXPECT_EQ(765432u, h.max_bit_rate);
    EXPECT_EQ(5u, h.preroll);
    EXPECT_EQ(174u, h.data_position);
    EXPECT_EQ(100000u, h.data_size);
    EXPECT_EQ(31u, h.total_data_packets);

    // Index objects: from the data object's end (byte 100174) to the declared size.
    ASSERT_EQ(0, read(file, 200000, DK_MEDIA_ASF));
    EXPECT_EQ(765432u, bit_rate_);
    EXPECT_EQ((Spans{{12, 13}}), spans());
}

TEST_F(MediaHeaderTest, AsfFailures) {
    DK_ASF_HEADER h;
    Bytes not_asf = asf_file();
    not_asf[0] ^= 1;
    not_asf.push_back(0);
    EXPECT_EQ(DK_MEDIA_NOT_ASF, dk_asf_read_header(not_asf.data(), not_asf.size(), &h));
    EXPECT_EQ(DK_MEDIA_NOT_ASF, read(not_asf, 1 << 20, DK_MEDIA_ASF));

    Bytes huge = asf_file(1ull << 63);
    huge.push_back(0);
    EXPECT_EQ(DK_MEDIA_NOT_ASF, dk_asf_read_header(huge.data(), huge.size(), &h));
    Bytes tiny = asf_file(8);  // an object smaller than its own head
    tiny.push_back(0);
    EXPECT_EQ(DK_MEDIA_SHORT, dk_asf_read_header(tiny.data(), tiny.size(), &h));
    Bytes past = asf_file(5000);  // the skip passes the buffer
    past.resize(2000);
    EXPECT_EQ(DK_MEDIA_SHORT, dk_asf_read_header(past.data(), past.size(), &h));

    // A data object reaching past the declared size leaves no range.
    Bytes full = asf_file(40, 1000, 5000);
    full.push_back(0);
    ASSERT_EQ(0, read(full, 1 << 20, DK_MEDIA_ASF));
    EXPECT_TRUE(spans().empty());

    every_prefix_fails(asf_file(), [](const uint8_t* p, size_t n) {
        DK_ASF_HEADER x;
        return dk_asf_read_header(p, n, &x);
    }, {DK_MEDIA_SHORT});
}

// ---------------------------------------------------------------- default

TEST_F(MediaHeaderTest, DefaultReaderTakesTheFirstUnit) {
    const Bytes any(16, 0xAB);
    for (int kind : {0, 3, 5, 99}) {
        ASSERT_EQ(0, read(any, 1 << 20, kind));
        EXPECT_EQ(DK_MEDIA_DEFAULT_BIT_RATE, bit_rate_);
        EXPECT_EQ((Spans{{0, 1}}), spans());
    }
}

}  // namespace
