#include "iVistelLogic/Setting/CSetting.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "support/test_servers.h"

namespace {

const char* const kStartupKeys[] = {"ui.player.enable_gesture", "ui.player.enable_subtitle", "ui.player.skip.ad",
                                    "ui.player.skip.movie.header", "ui.wifi.quit.no_prompt"};

class Setting : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test_support::make_temp_dir("setting");
        ASSERT_FALSE(dir_.empty());
    }
    void TearDown() override {
        if (em_engine_is_init()) dxe_uninit();
        std::filesystem::remove_all(dir_);
    }
    void StartEngine() { ASSERT_EQ(dxe_init(dir_.c_str(), static_cast<uint32_t>(dir_.size())), 0); }
    std::string ReadConfig() const {
        std::ifstream in(dir_ + "/dxe.cfg");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The five switches as a fresh module reads them: "1" or "0" each, "-" when unknown.
    static std::string Switches(CSetting& setting) {
        std::string result;
        for (const char* key : kStartupKeys) {
            bool value = false;
            result += setting.GetBool(key, value) ? (value ? "1" : "0") : "-";
        }
        return result;
    }
    std::string dir_;
};

}  // namespace

// A fresh install skips ads: the module's own default for "ui.player.skip.ad" is on.
TEST_F(Setting, AnEmptyStoreGivesTheDefaultsAndKeepsThemInTheStore) {
    StartEngine();
    CSetting setting;
    ASSERT_EQ(setting.initModule(), 0);
    EXPECT_EQ(Switches(setting), "11110");
    const std::string config = ReadConfig();
    EXPECT_NE(config.find("ui.player.skip.ad=1\n"), std::string::npos) << config;
    EXPECT_NE(config.find("ui.wifi.quit.no_prompt=0\n"), std::string::npos) << config;
}

TEST_F(Setting, WithTheEngineDownTheDefaultsStay) {
    CSetting setting;
    ASSERT_EQ(setting.initModule(), 0);
    EXPECT_EQ(Switches(setting), "11110");
    EXPECT_EQ(setting.ClearAppBuffers(), DXE_ERR_NOT_INIT);
}

TEST_F(Setting, ChangesSurviveARestartOfTheEngine) {
    StartEngine();
    {
        CSetting setting;
        ASSERT_EQ(setting.initModule(), 0);
        EXPECT_EQ(setting.SetBool("ui.player.skip.ad", 0), 1);
        EXPECT_EQ(setting.SetBool("ui.wifi.quit.no_prompt", 1), 1);
        EXPECT_EQ(setting.SetBool("enable_log", 1), 1);
        bool log = false;
        EXPECT_TRUE(setting.GetBool("enable_log", log));  // known in this run
        EXPECT_TRUE(log);
        setting.uninitModule();
    }
    ASSERT_EQ(dxe_uninit(), 0);
    StartEngine();

    CSetting setting;
    ASSERT_EQ(setting.initModule(), 0);
    EXPECT_EQ(Switches(setting), "11011");
    // Written to the store, but not loaded at start: unknown until set again.
    bool log = true;
    EXPECT_FALSE(setting.GetBool("enable_log", log));
    EXPECT_TRUE(log);
    EXPECT_NE(ReadConfig().find("enable_log=1\n"), std::string::npos);
}

TEST_F(Setting, StoredZeroReadsAsKnownAndOff) {
    StartEngine();
    ASSERT_EQ(dxe_settings_set_str("ui.player.enable_gesture", "0"), 0);
    ASSERT_EQ(dxe_settings_set_str("ui.player.enable_subtitle", "7"), 0);
    CSetting setting;
    ASSERT_EQ(setting.initModule(), 0);
    bool gesture = true, subtitle = false;
    EXPECT_TRUE(setting.GetBool("ui.player.enable_gesture", gesture));
    EXPECT_FALSE(gesture);
    EXPECT_TRUE(setting.GetBool("ui.player.enable_subtitle", subtitle));
    EXPECT_TRUE(subtitle);
}

TEST_F(Setting, UnknownAndEmptyKeysChangeNothing) {
    StartEngine();
    CSetting setting;
    ASSERT_EQ(setting.initModule(), 0);
    const std::string before = ReadConfig();

    bool value = true;
    EXPECT_FALSE(setting.GetBool("cloud_20111219_save", value));
    EXPECT_FALSE(setting.GetBool("", value));
    EXPECT_TRUE(value);
    EXPECT_EQ(setting.SetBool("", 1), 0);
    EXPECT_FALSE(setting.GetBool("", value));
    EXPECT_EQ(ReadConfig(), before);

    // A key asked for before it was set is not remembered as empty either.
    EXPECT_EQ(setting.SetBool("cloud_20111219_save", 1), 1);
    EXPECT_TRUE(setting.GetBool("cloud_20111219_save", value));
    EXPECT_TRUE(value);
}

// Asking for a key that is not there yet never drops a value set meanwhile
// from another thread.
TEST_F(Setting, ReadsOfAMissingKeyLoseNoConcurrentSet) {
    CSetting setting;
    ASSERT_EQ(setting.initModule(), 0);
    std::atomic<bool> set{false};
    std::thread reader([&] {
        bool value = false;
        while (!set.load()) setting.GetBool("enable_log", value);
        for (int i = 0; i < 1000; ++i) setting.GetBool("enable_log", value);
    });
    EXPECT_EQ(setting.SetBool("enable_log", 1), 1);
    set.store(true);
    reader.join();
    bool value = false;
    EXPECT_TRUE(setting.GetBool("enable_log", value));
    EXPECT_TRUE(value);
}
