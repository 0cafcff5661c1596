// The local library's audio page on the driver, landscape: a tone that
// ffmpeg writes plays to its end through the host's audio player and
// OpenAL Soft's wave-file device (sox measures what was heard), the page
// closing itself and telling the library; the 1-s position timer on the
// virtual clock; the mute button against the system volume; a cancelled
// drag of the position slider; a file that cannot be played; the time text.
#include "iVistelUI/Local/LocalMusicPlayerViewController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "PlayerComponent/PlayerControl/audio_service.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/foundation/app_life.h"
#include "host/player_env.h"
#include "host/ui/device.h"
#include "iVistelUI/support/landscape_screen.h"
#include "iVistelUI/support/screen_harness.h"
#include "support/wave_file.h"

namespace {

using Page = LocalMusicPlayerViewController;

// The wave device's file in the test's own folder (removed at exit); OpenAL
// Soft reads its configuration once, when the first output opens.
const std::string& WavePath() {
    static const std::string path = [] {
        static char folder[] = "/tmp/music_page_XXXXXX";
        if (!mkdtemp(folder)) return std::string("/tmp/music_page_out.wav");
        const std::string dir = folder;
        std::atexit([] { std::filesystem::remove_all(folder); });
        const std::string conf = dir + "/alsoft.conf", wav = dir + "/out.wav";
        std::ofstream(conf) << "drivers=wave\nsample-type=int16\nchannels=stereo\nfrequency=44100\n[wave]\nfile=" << wav
                            << "\n";
        unsetenv("ALSOFT_DRIVERS");
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        return wav;
    }();
    return path;
}

// Seconds of the left channel above the noise floor in the 16-bit stereo WAV.
double SoundingSeconds(const std::string& path) {
    const std::vector<int16_t> samples = test_support::read_wave_samples(path);
    long first = -1, last = -1;
    for (long i = 0; i < long(samples.size() / 2); ++i)
        if (std::abs(samples[size_t(2 * i)]) > 200) {
            if (first < 0) first = i;
            last = i;
        }
    return first < 0 ? 0 : double(last - first + 1) / 44100;
}

// One value of `sox FILE -n remix 1 stat`.
double SoxStat(const std::string& path, const std::string& key) {
    FILE* pipe = ::popen(("sox '" + path + "' -n remix 1 stat 2>&1").c_str(), "r");
    if (!pipe) return -1;
    char line[256];
    double value = -1;
    while (std::fgets(line, sizeof line, pipe))
        if (std::strncmp(line, key.c_str(), key.size()) == 0)
            if (const char* colon = std::strchr(line, ':')) value = std::atof(colon + 1);
    ::pclose(pipe);
    return value;
}

bool SameBundleImage(const std::shared_ptr<const ui::Image>& image, const std::string& name) {
    std::shared_ptr<ui::Image> expected = vistel_bundleImage(name);
    return image && expected && image->bitmap().pixels == expected->bitmap().pixels;
}

class MusicPageTest : public screen_test::ScreenTest {
protected:
    void SetUp() override {
        ASSERT_FALSE(WavePath().empty());
        ScreenTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        host_root = std::make_shared<ui::ViewController>();
        ui::setRootViewController(window(), host_root);
        driver->settle();
        host::set_system_volume(0.8f);
        host::audio_session_clear_calls();
        fnd::NotificationCenter::default_center().add_observer(
            Page::kReturnNotification, nullptr, [this](const fnd::Notification&) { ++returns; }, this);
    }
    void TearDown() override {
        fnd::NotificationCenter::default_center().remove_observer(this);
        if (host_root->presentedViewController()) host_root->dismissViewControllerAnimated(false);
        page.reset();
        ui::setRootViewController(window(), nullptr);
        host::set_system_volume(1);
        ScreenTest::TearDown();
    }
    // A tone of the seconds at 1 kHz, encoded by ffmpeg into the file.
    std::string Tone(const std::string& name, double seconds) {
        const std::string path = root + "/" + name;
        char command[1024];
        std::snprintf(command, sizeof command,
                      "ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=frequency=1000:sample_rate=44100:duration=%.1f "
                      "-c:a libmp3lame -b:a 128k -f mp3 '%s'",
                      seconds, path.c_str());
        EXPECT_EQ(std::system(command), 0);
        return path;
    }
    // The page presented as the library presents it, playing the file.
    Page& Open(const std::string& path) {
        page = std::make_shared<Page>();
        host_root->presentViewController(page, false);
        driver->settle();
        page->startPlayMusicAtPath(path);
        return *page;
    }
    // Turns the main loop until the page has gone (30 s of waiting at most).
    bool WaitClosed() {
        for (int i = 0; i < 30000 && host_root->presentedViewController(); ++i) {
            driver->runPosted();
            driver->advance(0.001);
            usleep(1000);
        }
        return host_root->presentedViewController() == nullptr;
    }
    void Tap(ui::View& view) {
        const ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
        driver->tap(ui::Point{r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        driver->settle();
    }
    bool MuteShows(int level) {
        const std::string base = "volume_wnd_btn_" + std::to_string(level);
        return SameBundleImage(page->muteButton()->imageForState(ui::ControlStateNormal), base + "_normal") &&
               SameBundleImage(page->muteButton()->imageForState(ui::ControlStateHighlighted), base + "_hover");
    }

    screen_test::LandscapeScreen landscape{480, 320};
    std::shared_ptr<ui::ViewController> host_root;
    std::shared_ptr<Page> page;
    int returns = 0;
};

TEST_F(MusicPageTest, AToneWrittenByFfmpegPlaysToItsEndAndThePageCloses) {
    const std::string song = Tone("Song.MP3", 2);
    Page& p = Open(song);
    ASSERT_NE(p.musicPlayer(), nullptr);
    EXPECT_EQ(p.titleLabel()->text().utf8(), "Song.MP3");
    EXPECT_EQ(p.duration(), 2);
    EXPECT_EQ(p.progressSlider()->maximumValue(), 2);
    EXPECT_TRUE(p.playButton()->isHidden());
    EXPECT_FALSE(p.pauseButton()->isHidden());
    EXPECT_TRUE(uiLayer->bIsLocalMusicPlaying()) << "the download badge waits meanwhile";
    EXPECT_TRUE(fnd::Application::shared().idle_timer_disabled());
    int calls[8] = {};
    ASSERT_EQ(host::audio_session_calls(calls, 8), 3) << "the playback session";
    EXPECT_EQ(std::vector<int>(calls, calls + 3), (std::vector<int>{host::kAudioSessionCallInit, host::kAudioSessionCallMediaPlayback,
                                                                   host::kAudioSessionCallActivate}));
    // The position follows on the virtual clock, a second a tick.
    driver->advance(Page::kScrubberInterval);
    EXPECT_EQ(p.totalTimeLabel()->text().utf8(), "00:00:02");
    EXPECT_FALSE(Snapshot("music-player").empty());

    // The end of the file closes the page; the library hears it go.
    ASSERT_TRUE(WaitClosed());
    EXPECT_FALSE(uiLayer->bIsLocalMusicPlaying());
    EXPECT_FALSE(p.scrubberRunning());
    page.reset();
    EXPECT_EQ(returns, 1);
    EXPECT_FALSE(fnd::Application::shared().idle_timer_disabled());
    // The output has closed, so the wave file is complete.
    ASSERT_EQ(audio_output_device_open(), 0);
    EXPECT_NEAR(SoundingSeconds(WavePath()), 2.0, 0.2);
    EXPECT_NEAR(SoxStat(WavePath(), "Rough   frequency"), 1000, 30);
}

TEST_F(MusicPageTest, MuteFollowsTheSystemVolumeAndKeepsTheVolumeBeforeIt) {
    Page& p = Open(Tone("quiet.mp3", 2));
    p.pauseBtnClicked();  // before the start reaches the engine: nothing sounds
    EXPECT_FALSE(p.playButton()->isHidden());
    EXPECT_FALSE(fnd::Application::shared().idle_timer_disabled());
    EXPECT_TRUE(MuteShows(2));
    EXPECT_EQ(p.volumeSlider()->value(), 80);

    Tap(*p.muteButton());
    EXPECT_TRUE(p.isMuted());
    EXPECT_FLOAT_EQ(host::system_volume(), 0);
    EXPECT_TRUE(MuteShows(0));
    EXPECT_EQ(p.volumeSlider()->value(), 0);
    // The hardware buttons raise the volume meanwhile: the page follows and stays muted.
    host::set_system_volume(0.5f);
    EXPECT_TRUE(MuteShows(1));
    EXPECT_EQ(p.volumeSlider()->value(), 50);
    EXPECT_TRUE(p.isMuted());
    // Unmuting brings back the volume saved when muting.
    Tap(*p.muteButton());
    EXPECT_FALSE(p.isMuted());
    EXPECT_FLOAT_EQ(host::system_volume(), 0.8f);
    EXPECT_TRUE(MuteShows(2));
    EXPECT_EQ(p.volumeSlider()->value(), 80);
}

TEST_F(MusicPageTest, ACancelledDragLetsThePositionMoveAgain) {
    Page& p = Open(Tone("drag.mp3", 2));
    p.pauseBtnClicked();
    ASSERT_TRUE(p.scrubberRunning());
    VistelProgressSlider& slider = *p.progressSlider();
    const ui::Rect thumb = slider.convertRectToView(slider.thumbRect(), nullptr);
    const ui::Point at{thumb.origin.x + thumb.size.width / 2, thumb.origin.y + thumb.size.height / 2};
    const ui::TouchSet touches = driver->touchDown({at});
    driver->touchMove(touches, {ui::Point{at.x + 40, at.y}});
    EXPECT_FALSE(p.scrubberRunning()) << "the labels stand still while dragging";
    EXPECT_EQ(slider.scrubTimeView()->alpha(), 1);
    driver->touchCancel(touches);
    driver->advance(1);
    EXPECT_EQ(slider.scrubTimeView()->alpha(), 0);
    EXPECT_TRUE(p.scrubberRunning()) << "a cancelled drag restarts the 1-s timer";
}

TEST_F(MusicPageTest, AFileThatCannotBePlayedShowsItsNameAndWaitsForBack) {
    const std::string notes = root + "/notes.mp3";
    std::ofstream(notes) << "not a sound";
    Page& p = Open(notes);
    EXPECT_EQ(p.musicPlayer(), nullptr);
    EXPECT_EQ(p.titleLabel()->text().utf8(), "notes.mp3");
    EXPECT_EQ(p.progressSlider()->maximumValue(), 0);
    driver->advance(Page::kScrubberInterval);
    EXPECT_EQ(p.currentTimeLabel()->text().utf8(), "00:00:00");
    EXPECT_EQ(p.totalTimeLabel()->text().utf8(), "00:00:00");
    p.pauseBtnClicked();
    p.playBtnClicked();
    EXPECT_TRUE(p.playButton()->isHidden());
    driver->advance(5);
    EXPECT_NE(host_root->presentedViewController(), nullptr) << "it never closes by itself";
    Tap(*p.backButton());
    ASSERT_TRUE(WaitClosed());
}

TEST(MusicPageTime, WholeSecondsAsHoursMinutesSeconds) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00:00"}, {59.99, "00:00:59"}, {3725.9, "01:02:05"}, {360000, "100:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(Page::_formatTime(c.seconds), c.text) << c.seconds;
}

}  // namespace
