// The VobSub reader against sets of the independent writer, which ffprobe
// reads with the same packet times: index grammar, delay, packet order,
// seeks, split packets, IFO and index palettes, and mutated sets.
#include "subtitle/ezv_vobsub.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "bitmap_subtitle_support.h"

using namespace bitmap_subtitle;

namespace {

const unsigned kSecond = 90000;

struct Packet {
    unsigned pts;
    std::vector<uint8_t> data;
};

class VobsubTest : public WrittenSets {
protected:
    void SetUp() override {
        WrittenSets::SetUp();
        ezv_vobsub_select(-1);
    }
    void TearDown() override {
        ezv_vobsub_free(vob_);
        ezv_spu_free(spu_);
        ezv_vobsub_select(-1);
        WrittenSets::TearDown();
    }
    void open(const std::string& set, int force = 0, const char* ifo = nullptr) {
        vob_ = ezv_vobsub_open(path(set).c_str(), ifo, force, &spu_);
        ASSERT_NE(vob_, nullptr);
    }
    // Every packet due at seconds.
    std::vector<Packet> due(float seconds) {
        std::vector<Packet> got;
        uint8_t* data;
        unsigned pts;
        int n;
        while ((n = ezv_vobsub_get_packet(vob_, seconds, &data, &pts)) >= 0) {
            got.push_back({pts, std::vector<uint8_t>(data, data + n)});
            if (got.size() > 100) break;
        }
        return got;
    }
    // The column at which a packet's image shows.
    static int column(const Packet& p) {
        ezv_spu* spu = ezv_spu_new();
        ezv_spu_assemble(spu, p.data.data(), (int)p.data.size(), p.pts);
        ezv_spu_heartbeat(spu, p.pts);
        Drawn d;
        ezv_spu_draw(&d, spu, keep_drawn);
        ezv_spu_free(spu);
        return d.calls ? d.x : -1;
    }
    // What the decoder made from the index draws for packets fed to it.
    Drawn decode(const std::vector<Packet>& packets, unsigned now, unsigned dxs = 720, unsigned dys = 576) {
        for (const Packet& p : packets) ezv_spu_assemble(spu_, p.data.data(), (int)p.data.size(), p.pts);
        ezv_spu_heartbeat(spu_, now);
        Drawn d;
        ezv_spu_draw_scaled(&d, spu_, dxs, dys, keep_drawn);
        return d;
    }
    std::string output(const std::string& command) {
        std::string out;
        FILE* f = popen(command.c_str(), "r");
        if (!f) return out;
        char buffer[256];
        while (fgets(buffer, sizeof buffer, f)) out += buffer;
        pclose(f);
        return out;
    }
    ezv_vobsub* vob_ = nullptr;
    ezv_spu* spu_ = nullptr;
};

TEST_F(VobsubTest, PacketsComeWhenDueAndSameTimesComeBothInFileOrder) {
    open("basic");
    ASSERT_NE(spu_, nullptr);
    EXPECT_EQ(ezv_vobsub_selected(), 0);  // from "langidx: 0"
    EXPECT_TRUE(due(0.5f).empty());
    std::vector<Packet> first = due(1.0f);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].pts, kSecond);
    EXPECT_EQ(column(first[0]), 100);
    EXPECT_TRUE(due(1.0f).empty());  // nothing new for the same time
    EXPECT_TRUE(due(2.4f).empty());
    std::vector<Packet> pair = due(2.5f);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0].pts, 5 * kSecond / 2);
    EXPECT_EQ(pair[1].pts, 5 * kSecond / 2);
    EXPECT_EQ(column(pair[0]), 200);
    EXPECT_EQ(column(pair[1]), 300);
    std::vector<Packet> last = due(7.0f);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(column(last[0]), 400);
    EXPECT_TRUE(due(100.0f).empty());

    // The index's palette through the decoder made from it: pixel value 1
    // is index 1, 00ff00.
    Drawn d = decode(first, kSecond);
    ASSERT_EQ(d.calls, 1);
    EXPECT_EQ(d.grey_at(1, 0), 148);
}

TEST_F(VobsubTest, ABackwardSeekRestartsTheQueue) {
    open("basic");
    ASSERT_EQ(due(7.0f).size(), 1u);  // jumping ahead gives the current one only
    ezv_vobsub_seek(vob_, 2.6f);
    std::vector<Packet> again = due(2.6f);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(column(again[0]), 200);
    EXPECT_EQ(column(again[1]), 300);
    // Without a seek the getter finds its way back as well.
    ASSERT_EQ(due(7.0f).size(), 1u);
    std::vector<Packet> back = due(1.5f);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(column(back[0]), 100);
}

TEST_F(VobsubTest, LanguageSelection) {
    open("basic");
    EXPECT_EQ(ezv_vobsub_set_from_lang(vob_, "fr, de"), 0);
    EXPECT_EQ(ezv_vobsub_selected(), 1);
    std::vector<Packet> de = due(3.0f);
    ASSERT_EQ(de.size(), 1u);
    EXPECT_EQ(column(de[0]), 500);
    EXPECT_EQ(ezv_vobsub_set_from_lang(vob_, "fr,it"), -1);
    EXPECT_EQ(ezv_vobsub_set_from_lang(vob_, nullptr), -1);
    EXPECT_EQ(ezv_vobsub_selected(), 1);

    // A language index set before the set is opened stays.
    ezv_vobsub_free(vob_);
    ezv_spu_free(spu_);
    vob_ = nullptr;
    ezv_vobsub_select(1);
    open("basic");
    EXPECT_EQ(ezv_vobsub_selected(), 1);
}

TEST_F(VobsubTest, ANegativeDelayMovesEveryTimeEarlierAndDropsNegativeOnes) {
    open("delay");
    std::vector<Packet> got = due(0.5f);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pts, kSecond / 2);  // written at 1.5 s
    EXPECT_EQ(column(got[0]), 101);      // the one at 0.5 s never comes
    got = due(3.0f);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].pts, 3 * kSecond);
    EXPECT_TRUE(due(1000.0f).empty());
}

TEST_F(VobsubTest, APacketSplitOverTwoPacksKeepsTheFirstPartsTime) {
    open("split");
    std::vector<Packet> got = due(1.0f);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].pts, kSecond);
    EXPECT_EQ(got[1].pts, kSecond);  // the pack's PTS says 11 s
    std::vector<uint8_t> whole = bytes("checker.spu");
    std::vector<uint8_t> joined = got[0].data;
    joined.insert(joined.end(), got[1].data.begin(), got[1].data.end());
    EXPECT_EQ(joined, whole);
    Drawn d = decode(got, kSecond);
    ASSERT_EQ(d.calls, 1);
    EXPECT_EQ(d.w, 200);
    std::vector<Packet> next = due(3.0f);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].pts, 3 * kSecond);
}

TEST_F(VobsubTest, PaletteFromTheIfoOrTheIndexOrNone) {
    struct Case {
        const char* set;
        unsigned grey_value1, grey_value2;  // of pixel values 1 and 2
        unsigned frame_h;                   // the display that shows it unscaled
    } cases[] = {
        {"ifo", 0xa0, 0x60, 480},  // the index line has 15 numbers: the IFO's palette stays
        {"basic", 148, 69, 576},   // no IFO: the index's palette
        {"nopal", 0, 0, 576},      // neither: black
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        ezv_vobsub_free(vob_);
        ezv_spu_free(spu_);
        vob_ = nullptr;
        ezv_vobsub_select(-1);
        open(c.set);
        Drawn d = decode(due(1.0f), kSecond, 720, c.frame_h);
        ASSERT_EQ(d.calls, 1);
        EXPECT_EQ(d.w, 16);
        EXPECT_EQ(d.grey_at(1, 0), c.grey_value1);  // inner row 1: pattern
        EXPECT_EQ(d.grey_at(0, 0), c.grey_value2);  // outline
        EXPECT_NE(d.alpha_at(1, 0), 0);             // drawn, not transparent
    }
}

TEST_F(VobsubTest, TheIfoGivesTheFrameSize) {
    // The IFO says 480 lines; with no "size:" line the decoder scales from
    // 720 x 480, so that a 720 x 480 display shows the image unscaled.
    std::string index = text("ifo.idx");
    size_t at = index.find("size:");
    index.erase(at, index.find('\n', at) + 1 - at);
    write("ifo.idx", std::vector<uint8_t>(index.begin(), index.end()));
    rename(path("ifo.ifo").c_str(), path("other.ifo").c_str());
    struct Case {
        const char* ifo;
        unsigned grey;       // of pixel value 1
        unsigned height_on;  // drawn height on 720 x 480
    } cases[] = {
        {nullptr, 0, 4 * 230 / 256},  // no IFO next to the set: 720 x 576, scaled, black
        {"other.ifo", 0xa0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ifo ? c.ifo : "none");
        ezv_vobsub_free(vob_);
        ezv_spu_free(spu_);
        vob_ = nullptr;
        ezv_vobsub_select(-1);
        open("ifo", 0, c.ifo ? path(c.ifo).c_str() : nullptr);
        Drawn d = decode(due(1.0f), kSecond, 720, 480);
        ASSERT_EQ(d.calls, 1);
        ASSERT_EQ((unsigned)d.h, c.height_on);
        EXPECT_EQ(d.grey_at(1, 0), c.grey);
    }
}

TEST_F(VobsubTest, MissingFilesAndForce) {
    ezv_spu* spu = nullptr;
    EXPECT_EQ(ezv_vobsub_open(path("none").c_str(), nullptr, 0, &spu), nullptr);
    EXPECT_EQ(spu, nullptr);

    // Without an index the ".sub" alone gives the packets, timed by their PTS.
    rename(path("split.idx").c_str(), path("split.off").c_str());
    EXPECT_EQ(ezv_vobsub_open(path("split").c_str(), nullptr, 0, &spu), nullptr);
    open("split", 1);
    ezv_vobsub_select(0);
    std::vector<Packet> got = due(11.0f);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].pts, 11 * kSecond);
    EXPECT_EQ(got[1].pts, 11 * kSecond);
    ASSERT_EQ(due(13.0f).size(), 1u);

    // Without a ".sub" the decoder made from the index stays with the caller.
    ezv_vobsub_free(vob_);
    ezv_spu_free(spu_);
    vob_ = nullptr;
    spu_ = nullptr;
    remove(path("basic.sub").c_str());
    EXPECT_EQ(ezv_vobsub_open(path("basic").c_str(), nullptr, 0, &spu), nullptr);
    EXPECT_NE(spu, nullptr);
    ezv_spu_free(spu);
    open("basic", 1);
    std::vector<Packet> listed = due(10.0f);  // the index's entries, without data
    ASSERT_FALSE(listed.empty());
    for (const Packet& p : listed) EXPECT_TRUE(p.data.empty());
}

void* remember_open(const char* base, const char* ifo, int force, ezv_spu** spu) {
    static std::string seen;
    seen = std::string(base) + "|" + (ifo ? ifo : "-") + "|" + std::to_string(force);
    *spu = nullptr;
    return &seen;
}

TEST(VobsubLoad, TheOpenerGetsThePathWithoutItsExtension) {
    ezv_spu* spu;
    EXPECT_EQ(ezv_vobsub_load_for_movie(nullptr, nullptr, &spu, remember_open), nullptr);
    std::string* seen = (std::string*)ezv_vobsub_load_for_movie("/m/dir.v1/film.idx", "x.ifo", &spu, remember_open);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(*seen, "/m/dir.v1/film|x.ifo|0");
    seen = (std::string*)ezv_vobsub_load_for_movie("/m/dir.v1/film", nullptr, &spu, remember_open);
    EXPECT_EQ(*seen, "/m/dir.v1/film|-|0");
}

TEST_F(VobsubTest, FfprobeReadsTheWrittenSetsWithTheSameTimes) {
    // The times our reader hands out for every packet of stream 0.
    open("basic");
    std::vector<std::string> ours;
    for (const Packet& p : due(1.0f)) ours.push_back(std::to_string(p.pts / 90) + " " + std::to_string(p.data.size()));
    for (float t : {2.5f, 5.0f})
        for (const Packet& p : due(t)) ours.push_back(std::to_string(p.pts / 90) + " " + std::to_string(p.data.size()));

    auto probe = [&](const std::string& file) {
        std::string out = output("ffprobe -v error -select_streams s:0 -show_entries packet=pts_time,size -of "
                                 "csv=p=0 '" + file + "' 2>&1");
        std::vector<std::string> times;
        double seconds;
        unsigned size;
        for (const char* line = out.c_str(); *line; line = strchr(line, '\n') ? strchr(line, '\n') + 1 : "")
            if (sscanf(line, "%lf,%u", &seconds, &size) == 2)
                times.push_back(std::to_string((long)(seconds * 1000 + 0.5)) + " " + std::to_string(size));
        return times;
    };
    std::vector<std::string> theirs = probe(path("basic.idx"));
    EXPECT_EQ(theirs, ours);
    ASSERT_EQ(ours.size(), 4u);

    // The MKV that the player's subtitle manager plays.
    ASSERT_EQ(run("ffmpeg -v error -y -i '" + path("basic.idx") + "' -c:s copy '" + path("basic.mkv") + "'"), 0);
    EXPECT_EQ(probe(path("basic.mkv")), ours);
    EXPECT_NE(output("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 '" + path("basic.mkv") + "'")
                  .find("dvd_subtitle"),
              std::string::npos);

    // The split packet is one packet of its whole size for ffprobe.
    std::vector<std::string> split = probe(path("split.idx"));
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0], "1000 " + std::to_string(bytes("checker.spu").size()));
}

TEST_F(VobsubTest, MutatedSetsOpenSafely) {
    const std::vector<uint8_t> idx = bytes("basic.idx"), sub = bytes("basic.sub"), split = bytes("split.sub"),
                               ifo = bytes("ifo.ifo");
    std::mt19937 rng(4646);
    auto mutate = [&](std::vector<uint8_t> b, int edits, bool text) {
        for (int e = 0; e < edits && !b.empty(); ++e) {
            size_t at = rng() % b.size();
            switch (rng() % 5) {
            case 0: b[at] = text ? (uint8_t)" :,-0123456789abcdefx\n#"[rng() % 23] : (uint8_t)rng(); break;
            case 1: b[at] ^= (uint8_t)(1u << (rng() % 8)); break;
            case 2: b.resize(at); break;
            case 3: b.insert(b.begin() + (long)at, (uint8_t)rng()); break;
            case 4: {  // copy a stretch over another place
                size_t from = rng() % b.size(), n = std::min<size_t>(rng() % 64, b.size() - std::max(from, at));
                std::copy_n(b.begin() + (long)from, n, b.begin() + (long)at);
                break;
            }
            }
        }
        return b;
    };
    for (int round = 0; round < 400; ++round) {
        write("m.idx", round % 4 == 0 ? idx : mutate(idx, 1 + rng() % 6, true));
        write("m.sub", mutate(round % 2 ? sub : split, round % 4 == 0 ? 1 + rng() % 20 : rng() % 3, false));
        std::vector<uint8_t> i = ifo;
        if (round % 3 == 0) {  // the chain table sector and chain offset
            for (size_t at : {0xCCu, 0xCDu, 0xCEu, 0xCFu, 0x80Cu, 0x80Du, 0x80Eu, 0x80Fu})
                if (rng() % 2) i[at] = (uint8_t)rng();
        }
        write("m.ifo", mutate(i, rng() % 3, false));
        ezv_spu* spu = nullptr;
        ezv_vobsub_select(-1);
        ezv_vobsub* vob = ezv_vobsub_open(path("m").c_str(), nullptr, round % 2, &spu);
        if (vob) {
            ezv_vobsub_set_from_lang(vob, "en de");
            for (float t = 0; t < 8; t += 0.7f) {
                uint8_t* data;
                unsigned pts;
                int n;
                while ((n = ezv_vobsub_get_packet(vob, t, &data, &pts)) >= 0)
                    if (spu) ezv_spu_assemble(spu, data, n, pts);
                if (spu) {
                    ezv_spu_heartbeat(spu, (unsigned)(t * kSecond));
                    Drawn d;
                    ezv_spu_draw_scaled(&d, spu, 1280, 720, keep_drawn);
                }
                if (rng() % 8 == 0) ezv_vobsub_seek(vob, (float)(rng() % 6));
            }
        }
        ezv_vobsub_free(vob);
        ezv_spu_free(spu);
    }
}

}  // namespace
