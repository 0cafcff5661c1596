// The SPU decoder against packets of the independent writer: decoded planes
// equal the written shapes through the palette, fragments, broken chains,
// forced images, palettes, scaling, and mutated packets.
#include "subtitle/ezv_spu.h"

#include <gtest/gtest.h>
#include <string.h>

#include <algorithm>
#include <random>

#include "bitmap_subtitle_support.h"

using namespace bitmap_subtitle;

namespace {

const unsigned kPts = 90000;                   // the packet arrives at 1 s
const unsigned kStop = kPts + 100 * 1024;      // the writer's stop date
// Y of the index palette 000000, 00ff00, 0000ff, ff0000.
const unsigned kIndexY[4] = {16, 148, 69, 48};
const char kPalette[] =
    "palette: 000000, 00ff00, 0000ff, ff0000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, 000000, "
    "000000, 000000, 000000, 000000\n";

class SpuTest : public WrittenSets {
protected:
    void TearDown() override {
        ezv_spu_free(spu_);
        WrittenSets::TearDown();
    }
    void make(const std::string& index, const uint32_t* palette = nullptr, unsigned w = 720, unsigned h = 576) {
        spu_ = ezv_spu_new_scaled(palette, w, h, index.data(), (unsigned)index.size());
        ASSERT_NE(spu_, nullptr);
    }
    void feed(const std::string& name, unsigned pts = kPts) {
        std::vector<uint8_t> p = bytes(name);
        ezv_spu_assemble(spu_, p.data(), (int)p.size(), pts);
    }
    Drawn draw(unsigned dxs = 720, unsigned dys = 576) {
        Drawn d;
        ezv_spu_draw_scaled(&d, spu_, dxs, dys, keep_drawn);
        return d;
    }
    // The written box (rows 1-4 of the shape, the others are transparent)
    // through the slots' colours: grey = min(Y, opacity).
    void expect_box(const Drawn& d, int x0, const unsigned y_of_value[4]) {
        std::vector<std::vector<int>> rows = shape("box.shape");
        ASSERT_EQ(d.calls, 1);
        EXPECT_EQ(d.x, x0);
        EXPECT_EQ(d.y, 51);  // the transparent first row is trimmed
        EXPECT_EQ(d.w, 16);
        EXPECT_EQ(d.stride, 16);
        ASSERT_EQ(d.h, 4);
        for (int y = 0; y < d.h; ++y)
            for (int x = 0; x < d.w; ++x) {
                int v = rows[y + 1][x];
                unsigned grey = y_of_value[v] < kOpacity[v] ? y_of_value[v] : kOpacity[v];
                ASSERT_EQ(d.grey_at(x, y), grey) << "pixel " << x << "," << y;
                ASSERT_EQ(d.alpha_at(x, y), alpha_byte(kOpacity[v])) << "pixel " << x << "," << y;
            }
    }
    ezv_spu* spu_ = nullptr;
};

TEST_F(SpuTest, DecodedPlanesEqualTheWrittenShapeAndShowFromStartToStop) {
    make(text("basic.idx"));
    feed("box.spu");
    ezv_spu_heartbeat(spu_, kPts - 1);
    EXPECT_FALSE(ezv_spu_visible(spu_));
    ezv_spu_heartbeat(spu_, kPts);
    EXPECT_TRUE(ezv_spu_changed(spu_));
    EXPECT_TRUE(ezv_spu_visible(spu_));
    expect_box(draw(), 100, kIndexY);
    EXPECT_FALSE(ezv_spu_changed(spu_));  // drawn

    ezv_spu_heartbeat(spu_, kStop - 1);
    EXPECT_TRUE(ezv_spu_visible(spu_));
    ezv_spu_heartbeat(spu_, kStop);
    EXPECT_FALSE(ezv_spu_visible(spu_));
    EXPECT_EQ(draw().calls, 0);
    ezv_spu_heartbeat(spu_, kStop + 1);
    EXPECT_TRUE(ezv_spu_changed(spu_));  // ended
}

TEST_F(SpuTest, RunsOfEveryCodeLengthDecodeToTheWrittenRows) {
    make(text("basic.idx"));
    feed("wide.spu");
    ezv_spu_heartbeat(spu_, kPts);
    Drawn d = draw();
    std::vector<std::vector<int>> rows = shape("wide.shape");
    ASSERT_EQ(d.calls, 1);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.w, 300);
    EXPECT_EQ(d.stride, 304);
    ASSERT_EQ(d.h, 5);  // the end row counts exclusive
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
            int v = rows[y][x];
            ASSERT_EQ(d.alpha_at(x, y), alpha_byte(kOpacity[v])) << x << "," << y;
            ASSERT_EQ(d.grey_at(x, y), std::min(kIndexY[v], kOpacity[v])) << x << "," << y;
        }
}

TEST_F(SpuTest, AFadeWithinThePacketKeepsEachSlotsHighestAlpha) {
    // The fade asks for alphas 4, 15 and 15 of values 1, 2 and 3 after 15,
    // 15 and 8: value 1 keeps 15, value 3 rises to 15.
    make(text("basic.idx"));
    feed("box_fade.spu");
    ezv_spu_heartbeat(spu_, kPts);
    Drawn d = draw();
    std::vector<std::vector<int>> rows = shape("box.shape");
    ASSERT_EQ(d.calls, 1);
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
            int v = rows[y + 1][x];
            ASSERT_EQ(d.alpha_at(x, y), alpha_byte(v ? 255 : 0)) << x << "," << y;
        }
    ezv_spu_heartbeat(spu_, kStop - 1);
    EXPECT_TRUE(ezv_spu_visible(spu_));  // one image from start to stop
}

TEST_F(SpuTest, AnImageWithoutStopShowsUntilTheNextOne) {
    make(text("basic.idx"));
    feed("box_no_stop.spu");
    ezv_spu_heartbeat(spu_, kPts + 1000 * 90000u);
    EXPECT_TRUE(ezv_spu_visible(spu_));
}

TEST_F(SpuTest, AFragmentedPacketDecodesOnceAfterItsLastFragment) {
    make(text("basic.idx"));
    std::vector<uint8_t> p = bytes("checker.spu");
    const size_t cut[] = {0, 700, 1900, p.size()};
    for (int i = 0; i < 3; ++i) {
        ezv_spu_assemble(spu_, p.data() + cut[i], (int)(cut[i + 1] - cut[i]), kPts);
        ezv_spu_heartbeat(spu_, kPts);
        EXPECT_EQ(ezv_spu_visible(spu_), i == 2) << "after fragment " << i + 1;
    }
    Drawn d = draw();
    std::vector<std::vector<int>> rows = shape("checker.shape");
    ASSERT_EQ(d.calls, 1);
    EXPECT_EQ(d.x, 10);
    EXPECT_EQ(d.y, 400);
    EXPECT_EQ(d.w, 200);
    EXPECT_EQ(d.h, 27);  // the end row counts exclusive
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x)
            ASSERT_EQ(d.grey_at(x, y), kIndexY[rows[y][x]]) << x << "," << y;

    // The same packet again: only a whole one decodes, a fragment too many is dropped.
    ezv_spu_assemble(spu_, p.data(), (int)p.size() - 10, kPts);
    std::vector<uint8_t> rest(p.end() - 10, p.end());
    rest.insert(rest.end(), 20, 0);
    ezv_spu_assemble(spu_, rest.data(), (int)rest.size(), kPts);
    feed("box.spu", 2 * kPts);
    ezv_spu_heartbeat(spu_, 2 * kPts);
    expect_box(draw(), 100, kIndexY);
}

TEST_F(SpuTest, AControlChainThatNeverClosesIsDropped) {
    make(text("basic.idx"));
    feed("box_open_chain.spu");
    ezv_spu_heartbeat(spu_, kPts);
    EXPECT_FALSE(ezv_spu_visible(spu_));
    feed("box.spu", 2 * kPts);
    ezv_spu_heartbeat(spu_, 2 * kPts);
    EXPECT_TRUE(ezv_spu_visible(spu_));
}

TEST_F(SpuTest, WithForcedSubsOnOnlyForcedImagesAreDrawn) {
    make(std::string("forced subs: ON\n") + kPalette);
    feed("box.spu");
    ezv_spu_heartbeat(spu_, kPts);
    EXPECT_TRUE(ezv_spu_visible(spu_));
    EXPECT_EQ(draw().calls, 0);
    feed("box_forced.spu", 3 * kPts);
    ezv_spu_heartbeat(spu_, 3 * kPts);
    expect_box(draw(), 100, kIndexY);

    ezv_spu_free(spu_);
    make(kPalette);
    feed("box.spu");
    ezv_spu_heartbeat(spu_, kPts);
    EXPECT_EQ(draw().calls, 1);
}

TEST_F(SpuTest, PaletteSources) {
    const uint32_t given[16] = {0x108080, 0xa08080, 0x608080, 0x515af0};
    const uint32_t black[16] = {0};
    std::string fifteen = kPalette;
    fifteen.erase(fifteen.rfind(", "));  // 15 numbers
    struct Case {
        const char* name;
        std::string index;
        const uint32_t* palette;
        unsigned y[4];
    } cases[] = {
        {"15 numbers keep the given palette", fifteen + "\n", given, {0x10, 0xa0, 0x60, 0x51}},
        {"16 numbers replace it", kPalette, given, {16, 148, 69, 48}},
        {"no palette at all is black", "size: 720x576\n", black, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ezv_spu_free(spu_);
        make(c.index, c.palette);
        feed("box.spu");
        ezv_spu_heartbeat(spu_, kPts);
        expect_box(draw(), 100, c.y);
    }
    // Exactly 64 bytes are 16 big-endian palette words.
    uint8_t words[64] = {0};
    for (int i = 0; i < 4; ++i) words[4 * i + 1] = (uint8_t)(given[i] >> 16);
    ezv_spu_free(spu_);
    make(std::string((const char*)words, sizeof words));
    feed("box.spu");
    ezv_spu_heartbeat(spu_, kPts);
    expect_box(draw(), 100, cases[0].y);
}

TEST_F(SpuTest, CustomColoursReplaceThePaletteAndMarkTransparentSlots) {
    // Slot 0 (pixel value 3) transparent; slots 1 and 2 (values 2 and 1)
    // 00ff00 and 0000ff in studio range: Y 145 and 41.
    make("custom colors: ON, tridx: 1000, colors: ff0000, 00ff00, 0000ff, 000000\n");
    feed("box.spu");
    ezv_spu_heartbeat(spu_, kPts);
    Drawn d = draw();
    std::vector<std::vector<int>> rows = shape("box.shape");
    ASSERT_EQ(d.calls, 1);
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
            int v = rows[y + 1][x];
            const unsigned grey[4] = {0, 41, 145, 0};
            const unsigned opacity[4] = {0, 255, 255, 0};
            ASSERT_EQ(d.grey_at(x, y), grey[v]);
            ASSERT_EQ(d.alpha_at(x, y), alpha_byte(opacity[v]));
        }
}

TEST_F(SpuTest, WithoutPaletteEveryImageGetsDistinctGreyLevelsAboveTheOverlayCut) {
    spu_ = ezv_spu_new();
    feed("box.spu");
    ezv_spu_heartbeat(spu_, kPts);
    Drawn d;
    ezv_spu_draw(&d, spu_, keep_drawn);
    // Three indices are seen, in slot order 3, 2, 1: darkest to brightest.
    const unsigned levels[4] = {0, 240, 128, 16};
    expect_box(d, 100, levels);
}

TEST_F(SpuTest, FrameSizeRuleAndScaledDrawing) {
    // A frame of at most 720 x 576 becomes 720 wide, 480 or 576 high.
    struct {
        unsigned w, h;
        unsigned dxs, dys;  // the display on which it draws unscaled
    } frames[] = {{352, 240, 720, 480}, {704, 480, 720, 480}, {0, 0, 720, 576}, {720, 576, 720, 576}};
    for (auto f : frames) {
        ezv_spu_free(spu_);
        make(kPalette, nullptr, f.w, f.h);
        feed("box.spu");
        ezv_spu_heartbeat(spu_, kPts);
        Drawn d = draw(f.dxs, f.dys);
        EXPECT_EQ(d.x, 100) << f.w << "x" << f.h;
        EXPECT_EQ(d.w, 16) << f.w << "x" << f.h;
    }

    // 720 x 576 on a 1280-wide display: 1280/720 across, and down by the
    // display width too: 23 x 1280 / (32 x 576).
    ezv_spu_free(spu_);
    make(std::string("size: 720x576\n") + kPalette);
    feed("box.spu");
    ezv_spu_heartbeat(spu_, kPts);
    Drawn d = draw(1280, 720);
    unsigned sx = 256 * 1280 / 720, sy = (unsigned)(23.0 * 256 * 1280 / (32.0 * 576));
    ASSERT_EQ(d.calls, 1);
    EXPECT_EQ(d.x, (int)(100 * sx / 256));
    EXPECT_EQ(d.y, (int)(51 * sy / 256));
    EXPECT_EQ(d.w, (int)(16 * sx / 256));
    EXPECT_EQ(d.h, (int)(4 * sy / 256));
    EXPECT_EQ(d.stride % 8, 0);
    EXPECT_GE(d.stride, d.w);
    // Inside the pattern fill the scaled pixel keeps its colour, opaque
    // (the 16-bit weights lose a step).
    EXPECT_NEAR(d.grey_at(d.w / 2, d.h - 1), 148, 2);
    EXPECT_NEAR(d.alpha_at(d.w / 2, d.h - 1), 1, 1);
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
            unsigned a = d.alpha_at(x, y);
            if (a) {
                ASSERT_LE(d.grey_at(x, y), (256 - a) & 0xFF);  // grey never above opacity
            }
        }

    // The box on that display: 720 -> 1280 across, 576 -> 720 down.
    unsigned box[4];
    ezv_spu_calc_bbox(spu_, 1280, 720, box);
    EXPECT_EQ(box[0], 100 * sx / 256);
    EXPECT_EQ(box[1], box[0] + 16 * sx / 256);
    EXPECT_EQ(box[2], 51u * 320 / 256);
    EXPECT_EQ(box[3], box[2] + 4u * 320 / 256);
    ezv_spu_calc_bbox(spu_, 720, 576, box);
    EXPECT_EQ(box[0], 100u);
    EXPECT_EQ(box[3], 55u);
}

TEST_F(SpuTest, AScaledImageOfMoreThan4096By4096PixelsIsNotMade) {
    // 5 lines scaled by the display width of 4,000: 1,109 x 15,525 pixels.
    make(std::string("size: 721x5\n") + kPalette);
    feed("checker.spu");
    ezv_spu_heartbeat(spu_, kPts);
    EXPECT_TRUE(ezv_spu_visible(spu_));
    EXPECT_EQ(draw(4000, 2000).calls, 0);
    EXPECT_EQ(draw(721, 5).calls, 1);  // unscaled it still shows
}

TEST_F(SpuTest, ResetDropsQueuedImagesAndAHalfPacket) {
    make(kPalette);
    feed("box.spu", 5 * kPts);
    std::vector<uint8_t> p = bytes("checker.spu");
    ezv_spu_assemble(spu_, p.data(), 500, kPts);
    ezv_spu_reset(spu_);
    ezv_spu_heartbeat(spu_, 10 * kPts);
    EXPECT_FALSE(ezv_spu_visible(spu_));
    feed("box.spu", 11 * kPts);  // a new packet, not the rest of the old one
    ezv_spu_heartbeat(spu_, 11 * kPts);
    EXPECT_TRUE(ezv_spu_visible(spu_));
}

TEST_F(SpuTest, MutatedPacketsAreDecodedOrDroppedSafely) {
    std::vector<uint8_t> seeds[] = {bytes("box.spu"), bytes("checker.spu"), bytes("box_forced.spu"),
                                    bytes("wide.spu")};
    std::mt19937 rng(46);
    for (int round = 0; round < 3000; ++round) {
        ezv_spu_free(spu_);
        spu_ = nullptr;
        if (round % 3 == 0)
            spu_ = ezv_spu_new();
        else
            make(round % 3 == 1 ? std::string("size: 720x576\n") + kPalette : std::string("size: 1920x1080\n"));
        std::vector<uint8_t> p = seeds[rng() % 4];
        int edits = 1 + (int)(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            size_t at = rng() % p.size();
            switch (rng() % 4) {
            case 0: p[at] = (uint8_t)rng(); break;
            case 1: p[at] ^= (uint8_t)(1u << (rng() % 8)); break;
            case 2: p.resize(at + 1); break;
            case 3: p.insert(p.begin() + (long)at, (uint8_t)rng()); break;
            }
        }
        unsigned pts = rng() % 3 ? kPts : 0xFFFFFFF0u;
        size_t pos = 0;
        while (pos < p.size()) {
            size_t n = 1 + rng() % (p.size() - pos);
            ezv_spu_assemble(spu_, p.data() + pos, (int)n, pts);
            pos += n;
        }
        ezv_spu_heartbeat(spu_, pts + (unsigned)(rng() % 200000));
        Drawn d;
        ezv_spu_draw_scaled(&d, spu_, 200 + rng() % 1800, 100 + rng() % 1000, keep_drawn);
        ezv_spu_draw(&d, spu_, keep_drawn);
        unsigned box[4];
        ezv_spu_calc_bbox(spu_, 1280, 720, box);
    }
}

}  // namespace
