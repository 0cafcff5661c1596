// The host's file audio player over the real engine and FFmpeg (sound on
// OpenAL Soft's null device, which plays in real time): what opens, the
// start deferred to the next turn of the main loop, loops, pause and the
// position, and the finish told on the main loop; the system volume's notice.
#include "PlayerComponent/PlayerControl/audio_player.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "PlayerComponent/PlayerControl/audio_service.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"

namespace {

const int g_null_device = setenv("ALSOFT_DRIVERS", "null", 1);

// What a player's delegate hears.
struct Recorder : host::AudioPlayerDelegate {
    explicit Recorder(const fnd::RunLoop& loop) : loop(loop) {}
    void audioPlayerDidFinishPlaying(host::AudioPlayer&, bool successfully) override {
        finishes.push_back(successfully);
        onLoop = loop.on_loop_thread();
    }
    const fnd::RunLoop& loop;
    std::vector<bool> finishes;
    bool onLoop = false;
};

class AudioPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(g_null_device, 0);
        fnd::RunLoop::set_main(&loop);
        char folder[] = "/tmp/audio_player_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override {
        fnd::RunLoop::set_main(nullptr);
        std::filesystem::remove_all(dir);
    }
    // A 1 kHz tone of the seconds, written by ffmpeg.
    std::string Tone(const std::string& name, double seconds) {
        const std::string path = dir + "/" + name;
        char command[1024];
        std::snprintf(command, sizeof command,
                      "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=1000:duration=%.2f '%s'", seconds,
                      path.c_str());
        EXPECT_EQ(std::system(command), 0);
        return path;
    }
    // Turns the loop until done holds (20 s at most).
    bool TurnUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 20000 && !done(); ++i) {
            loop.run_once();
            usleep(1000);
        }
        return done();
    }
    fnd::RunLoop loop;
    std::string dir;
};

TEST_F(AudioPlayerTest, OnlyFilesWithDecodableSoundOpen) {
    std::ofstream(dir + "/notes.txt") << "plain text";
    // A standard MIDI file: the header chunk and one empty track.
    std::ofstream(dir + "/tune.midi", std::ios::binary)
        << std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0\4\0\xff\x2f\0", 26);
    for (const char* name : {"notes.txt", "tune.midi", "missing.mp3"})
        EXPECT_EQ(host::AudioPlayer::open(dir + "/" + name), nullptr) << name;
    auto tone = host::AudioPlayer::open(Tone("tone.wav", 2));
    ASSERT_NE(tone, nullptr);
    EXPECT_NEAR(tone->duration(), 2.0, 0.05);
    EXPECT_FALSE(tone->isPlaying());
}

TEST_F(AudioPlayerTest, APlayPausedInTheSameTurnNeverReachesTheEngine) {
    auto player = host::AudioPlayer::open(Tone("tone.wav", 1));
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    player->pause();
    loop.run_once();
    EXPECT_FALSE(player->hasEngine());
    EXPECT_FALSE(player->isPlaying());
    // Played, then paused while it sounds: the position stays for the next play.
    player->setCurrentTime(0.5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0.5);
    player->setCurrentTime(9);
    EXPECT_DOUBLE_EQ(player->currentTime(), player->duration()) << "clamped to the file";
}

TEST_F(AudioPlayerTest, LoopsPlayAgainAndTheEndIsToldOnTheMainLoop) {
    auto player = host::AudioPlayer::open(Tone("short.wav", 0.5));
    ASSERT_NE(player, nullptr);
    auto recorder = std::make_shared<Recorder>(loop);
    player->setDelegate(recorder);
    player->setNumberOfLoops(1);
    player->setVolume(0.25f);
    ASSERT_TRUE(player->play());
    EXPECT_FALSE(player->hasEngine()) << "the start waits for the next turn";
    ASSERT_TRUE(TurnUntil([&] { return player->hasEngine(); }));
    ASSERT_TRUE(TurnUntil([&] { return !recorder->finishes.empty(); }));
    EXPECT_EQ(recorder->finishes, std::vector<bool>{true});
    EXPECT_TRUE(recorder->onLoop);
    EXPECT_EQ(player->numberOfLoops(), 0) << "the one loop was played";
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);
    EXPECT_FLOAT_EQ(player->volume(), 0.25f);
}

TEST(SystemVolume, ASetVolumeIsHeardAndPosted) {
    std::vector<float> heard;
    fnd::NotificationCenter::default_center().add_observer(
        host::kSystemVolumeNotification, nullptr,
        [&heard](const fnd::Notification& n) { heard.push_back(float(n.user_info()[host::kSystemVolumeKey].double_value())); },
        &heard);
    host::set_system_volume(0.3f);
    host::set_system_volume(1.7f);
    fnd::NotificationCenter::default_center().remove_observer(&heard);
    EXPECT_EQ(heard, (std::vector<float>{0.3f, 1.0f}));
    EXPECT_FLOAT_EQ(host::system_volume(), audio_output_media_volume());
    host::set_system_volume(1);
}

}  // namespace
