// What the media player plays, as heard: OpenAL Soft's wave-file device
// writes the mix in real time into the test's temporary folder, and sox
// measures it once the output has closed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "player_control_harness.h"
#include "support/wave_file.h"

using harness::media;

namespace {

// The wave device's file; its configuration is read once per process.
const std::string& wave_path() {
    static const std::string path = [] {
        const std::string conf = harness::temp_dir() + "/alsoft.conf";
        const std::string wav = harness::temp_dir() + "/out.wav";
        std::ofstream(conf) << "drivers=wave\nsample-type=int16\nchannels=stereo\nfrequency=44100\n[wave]\nfile="
                            << wav << "\n";
        unsetenv("ALSOFT_DRIVERS");
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        return wav;
    }();
    return path;
}

struct Heard {
    double start = 0, length = 0;  // seconds of the sounding part
    double longest_gap = 0;         // seconds of the longest silence inside it
};

// The sounding part of one channel (0 left, 1 right) of the stereo frames.
Heard hear(const std::vector<int16_t>& samples, int channel) {
    const int threshold = 200;
    long first = -1, last = -1, longest = 0;
    const long frames = static_cast<long>(samples.size() / 2);
    for (long i = 0; i < frames; ++i) {
        if (std::abs(samples[2 * i + channel]) > threshold) {
            if (first < 0) first = i;
            else longest = std::max(longest, i - last - 1);
            last = i;
        }
    }
    Heard h;
    if (first < 0) return h;
    h.start = first / 44100.0;
    h.length = (last - first + 1) / 44100.0;
    h.longest_gap = longest / 44100.0;
    return h;
}

// One value of `sox FILE -n trim ... remix CHANNEL stat`.
double sox_stat(const std::string& path, const Heard& part, int channel, const std::string& key) {
    char command[2048];
    std::snprintf(command, sizeof(command), "sox '%s' -n trim %.3f %.3f remix %d stat 2>&1", path.c_str(),
                  part.start + 0.1, part.length - 0.2, channel + 1);
    FILE* pipe = ::popen(command, "r");
    if (pipe == nullptr) return -1;
    char line[256];
    double value = -1;
    while (std::fgets(line, sizeof(line), pipe) != nullptr) {
        if (std::strncmp(line, key.c_str(), key.size()) != 0) continue;
        const char* colon = std::strchr(line, ':');
        if (colon != nullptr) value = std::atof(colon + 1);
    }
    ::pclose(pipe);
    return value;
}

class MediaPlayerSoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(wave_path().empty());
        harness::use_temp_player_env();
        control_ = std::make_unique<CPlayerControl>(&owner_);
        ASSERT_EQ(control_->Init(), 0);
        player_ = control_->GetMediaPlayer();
        player_->SetVideoRenderObject(&view_);
    }
    void TearDown() override {
        player_->SetVolume(1.0f);
        control_->UnInit();
    }
    // Plays the file to its end and closes it; the frames the device wrote.
    std::vector<int16_t> play(const std::string& name) {
        EXPECT_FALSE(media(name).empty());
        const int loads = owner_.count("rspLoadResult:");
        EXPECT_EQ(player_->Load(media(name).c_str()), 0);
        EXPECT_EQ(owner_.wait("rspLoadResult:", loads + 1).value, 0);
        const int ends = owner_.count("rspEOFResult:");
        EXPECT_EQ(player_->Play(), 0);
        EXPECT_NE(owner_.wait("rspEOFResult:", ends + 1).engineId, -2);
        const int closes = owner_.count("rspCloseResult:");
        EXPECT_EQ(player_->Close(), 0);
        EXPECT_NE(owner_.wait("rspCloseResult:", closes + 1).engineId, -2);
        EXPECT_EQ(audio_output_device_open(), 0);  // the file is complete
        return test_support::read_wave_samples(wave_path());
    }

    harness::RecordingOwner owner_;
    HeadlessVideoView view_;
    std::unique_ptr<CPlayerControl> control_;
    CMediaPlayer* player_ = nullptr;
};

TEST_F(MediaPlayerSoundTest, TheTonePlaysToItsEndWithoutGaps) {
    const std::vector<int16_t> samples = play("tone.mkv");
    const Heard left = hear(samples, 0);
    EXPECT_NEAR(left.length, 5.0, 0.2);
    EXPECT_LT(left.longest_gap, 0.05);
    EXPECT_NEAR(sox_stat(wave_path(), left, 0, "Rough   frequency"), 1000, 30);
    EXPECT_GT(view_.frames(), 100);
}

TEST_F(MediaPlayerSoundTest, TheStereoClipKeepsItsChannels) {
    const std::vector<int16_t> samples = play("stereo.mkv");
    const Heard left = hear(samples, 0), right = hear(samples, 1);
    EXPECT_NEAR(left.length, 2.0, 0.2);
    EXPECT_NEAR(right.length, 2.0, 0.2);
    EXPECT_NEAR(sox_stat(wave_path(), left, 0, "Rough   frequency"), 440, 20);
    EXPECT_NEAR(sox_stat(wave_path(), right, 1, "Rough   frequency"), 1000, 30);
    // The sine source's amplitude is 1/8, each channel straight to its side.
    EXPECT_NEAR(sox_stat(wave_path(), left, 0, "Maximum amplitude"), 0.125, 0.01);
}

TEST_F(MediaPlayerSoundTest, HalfTheMediaVolumeHalvesTheAmplitude) {
    player_->SetVolume(0.5f);
    EXPECT_FLOAT_EQ(player_->GetVolume(), 0.5f);
    const std::vector<int16_t> samples = play("stereo.mkv");
    const Heard right = hear(samples, 1);
    EXPECT_NEAR(sox_stat(wave_path(), right, 1, "Maximum amplitude"), 0.0625, 0.006);
}

}  // namespace
