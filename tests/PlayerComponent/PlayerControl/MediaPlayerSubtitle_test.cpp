// Subtitles drawn by the media player on a real main loop: the player
// control posts through the glue to a host object whose timer registry runs
// the 200 ms subtitle tick; the engine plays the subtitled clip, the lines
// reach the headless view. The style comes from the settings file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "PlayerControl/PlayerAdapter.h"
#include "PlayerControl/UserPropertyList.h"
#include "host/device_info.h"
#include "host/foundation/run_loop.h"
#include "player_control_harness.h"

using harness::media;

namespace {

const int g_null_device = setenv("ALSOFT_DRIVERS", "null", 1);

// The player control's owner on the main loop: the adapter's timers, and
// what the tests wait for.
class SubtitleHost : public fnd::Subclass<SubtitleHost> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<SubtitleHost>("SubtitleHost", [](auto& ops) {
            ops.def("setTimer:", &SubtitleHost::setTimer);
            ops.def("killTimer:", &SubtitleHost::killTimer);
            ops.def("rspLoadResult:", &SubtitleHost::rspLoadResult);
            ops.def("rspCloseResult:", &SubtitleHost::rspCloseResult);
            ops.def("setPlayerSubtitleInfo:", &SubtitleHost::setPlayerSubtitleInfo);
        });
        return cls;
    }
    void setTimer(const fnd::Value& data) { adapter->setTimer(data); }
    void killTimer(const fnd::Value& data) { adapter->killTimer(data); }
    void rspLoadResult(const fnd::Value& data) {
        if (player_read_record(data, &load)) ++loads;
    }
    void rspCloseResult(const fnd::Value&) { ++closes; }
    void setPlayerSubtitleInfo(const fnd::Value& data) {
        PostedResult r;
        if (!player_read_record(data, &r)) return;
        FoundSubtitleList* list = reinterpret_cast<FoundSubtitleList*>(r.third);
        found = *list;
        delete list;
        ++founds;
    }

    std::shared_ptr<PlayerAdapter> adapter = std::make_shared<PlayerAdapter>();
    PostedResult load = {};
    FoundSubtitleList found = {};
    int loads = 0, closes = 0, founds = 0;
};

class SubtitleDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        fnd::RunLoop::set_main(&loop_);
        ASSERT_EQ(g_null_device, 0);
        harness::use_temp_player_env();
        ASSERT_FALSE(media("subtitled.mkv").empty());
        host::DeviceInfo info = host::read_host_device_info();
        info.frame_width = 320;  // held portrait: the long side is 480 all the same
        info.frame_height = 480;
        host::set_device_info(&info);
        for (const char* key : {UI_FONT_SIZE_KEY, UI_FONT_TYPE_KEY, UI_FONT_COLOR_KEY, UI_SUBTITLE_Y_POSITION_KEY})
            UserPropertyList::setStrValue(fnd::Value(), key, PLAYER_SETTING_FILE);
        control_ = std::make_unique<CPlayerControl>(&owner_);
        ASSERT_EQ(control_->Init(), 0);
        player_ = control_->GetMediaPlayer();
        player_->SetVideoRenderObject(&view_);
    }
    void TearDown() override {
        if (player_ != nullptr && player_->GetCurrentEzvHandle() != -1 && !player_->IsClosing()) {
            const int closes = host_->closes;
            player_->Close();
            EXPECT_TRUE(run_until([&] { return host_->closes > closes; }));
        }
        if (control_) control_->UnInit();
        host::set_device_info(nullptr);
        fnd::RunLoop::set_main(nullptr);
    }
    // Turns the main loop until done holds; false after 30 s without.
    bool run_until(const std::function<bool()>& done) {
        bool timed_out = false;
        const fnd::TimerId guard = loop_.call_after(30, [&] { timed_out = true; });
        loop_.run_until([&] { return timed_out || done(); });
        loop_.invalidate(guard);
        return !timed_out;
    }

    fnd::RunLoop loop_;
    std::shared_ptr<SubtitleHost> host_ = std::make_shared<SubtitleHost>();
    PlayerGlueOwner owner_{host_};
    HeadlessVideoView view_;
    std::unique_ptr<CPlayerControl> control_;
    CMediaPlayer* player_ = nullptr;
};

TEST_F(SubtitleDrawing, TheFilesLineReachesTheViewAtItsTimeAndIsCleared) {
    // The line runs 0.3 s to 2.5 s; positions are whole seconds.
    const std::string line = "我们明天早上八点在火车站见面。\n这部电影讲的是一个普通家庭的故事。";
    ASSERT_EQ(player_->Load(media("subtitled.mkv").c_str()), 0);
    ASSERT_TRUE(run_until([&] { return host_->loads == 1 && host_->founds == 1; }));
    ASSERT_EQ(host_->load.value, 0);
    const FoundSubtitleList& list = host_->found;
    ASSERT_EQ(list.count, list.embedded_count + 1);
    ASSERT_EQ(std::string(list.entries[list.count - 1]), media("subtitled.srt"));
    ASSERT_EQ(player_->SelectSubtitle(list.count), 0);
    ASSERT_EQ(player_->Play(), 0);  // the engine loads the selection while playing

    // The first tick after the load sets the text layer up with its style.
    ASSERT_TRUE(run_until([&] { return view_.subtitle_creates() == 1; }));
    const HeadlessVideoView::SubtitleAttributes a = view_.subtitle_attributes();
    const int want_rect[4] = {0, 120, 480, 320};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.rect[i], want_rect[i]) << i;
    EXPECT_EQ(a.font_effect, 0);
    EXPECT_EQ(a.font_size, 32);
    EXPECT_EQ(a.font_color, -1);  // white, 0xFFFFFFFF

    ASSERT_TRUE(run_until([&] { return view_.subtitle_texts() >= 1; }));
    int64_t at = -1;
    player_->GetCurrentPos(&at);
    EXPECT_EQ(view_.last_subtitle_text(), line);  // in UTF-8
    EXPECT_GE(at, 0);
    EXPECT_LE(at, 1);
    const int clears = view_.subtitle_clears();  // the switch to the file clears first

    ASSERT_TRUE(run_until([&] { return view_.subtitle_clears() > clears; }));
    player_->GetCurrentPos(&at);
    EXPECT_GE(at, 2);
    EXPECT_EQ(view_.last_subtitle_text(), "");
    EXPECT_EQ(view_.subtitle_texts(), 1);  // the same line is not drawn again

    ASSERT_EQ(player_->Close(), 0);
    ASSERT_TRUE(run_until([&] { return host_->closes == 1; }));
    EXPECT_FALSE(host_->adapter->cTimer().hasTimer(CMediaPlayer::kSubtitleTimerId));
}

TEST_F(SubtitleDrawing, StyleFromTheSettingsFileAndItsDefaults) {
    struct Case {
        const char* what;
        int size, type, color, y;  // -1: the key is absent
        int want_size;
        const char* want_font;
        int want_effect;
        uint32_t want_color;
        int want_top;
    } cases[] = {
        {"defaults", -1, -1, -1, -1, 32, "Helvetica", 0, 0xFFFFFFFFu, 120},
        {"written", 40, 1, 3, 50, 40, "Helvetica-Bold", 1, 0xFF0000FFu, 50},
        {"oblique, black", 20, 2, 0, 0, 20, "Helvetica-Oblique", 2, 0x010101FFu, 0},
        {"colour outside the table", -1, -1, 9, -1, 32, "Helvetica", 0, 0xFFFFFFFFu, 120},
    };
    const std::pair<const char*, int Case::*> keys[] = {{UI_FONT_SIZE_KEY, &Case::size},
                                                        {UI_FONT_TYPE_KEY, &Case::type},
                                                        {UI_FONT_COLOR_KEY, &Case::color},
                                                        {UI_SUBTITLE_Y_POSITION_KEY, &Case::y}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [key, field] : keys) {
            if (c.*field == -1) UserPropertyList::setStrValue(fnd::Value(), key, PLAYER_SETTING_FILE);
            else ASSERT_TRUE(UserPropertyList::setIntValue(c.*field, key, PLAYER_SETTING_FILE));
        }
        player_->UpdateSubtitleStyle();
        const CMediaPlayer::SubtitleStyle s = player_->GetSubtitleStyle();
        EXPECT_EQ(s.fontSize, c.want_size);
        EXPECT_STREQ(s.fontName, c.want_font);
        EXPECT_EQ(s.fontEffect, c.want_effect);
        EXPECT_EQ(static_cast<uint32_t>(s.color), c.want_color);
        EXPECT_EQ(s.screenLong, 480);
        EXPECT_EQ(s.screenShort, 320);
        const int want_rect[4] = {0, c.want_top, 480, c.want_top + 200};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(s.rect[i], want_rect[i]) << i;
    }
}

}  // namespace
