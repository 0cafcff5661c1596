// The application module on a virtual clock against the sample service: the
// launch conversation and its hand-over, the main frame's window, the
// configuration replies, the region answers, the title pictures, the first
// launch and the moves of older layouts.
#include "iVistelLogic/App/CApp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "iVistelLogic/app_launch_harness.h"
#include "manager/dxe_interface.h"

namespace {

namespace fs = std::filesystem;
using app_test::AppLaunch;
using app_test::Heard;
using fnd::Value;

// The tests hold, fail or release replies under these paths, so they must equal what the module
// asks for; otherwise the service would answer with its ordinary sample.
const char* const kMainFrame = "/json3_6/main_frame.json";
const char* const kAppConfig = "/json1_0/app_config.json";

// Reads a setting that is expected to exist. A missing key marks the test as failed and yields 0,
// and the test goes on; ASSERT could not be used in a function that returns a value.
int SettingInt(const char* key) {
    uint32_t value = 0;
    EXPECT_EQ(dxe_settings_get_int(key, &value), 0) << key;
    return static_cast<int>(value);
}

// Follows a whole launch. The loading picture starts at 5 s and the main frame is asked for then;
// its held reply is let go at 8 s, between the earliest hand-over at 7 s and the latest at 10 s,
// so the hand-over must come with the reply.
TEST_F(AppLaunch, SampleServiceLaunchHandsOverTheFetchedMainFrameAndAppliesTheConfiguration) {
    UseSampleService();
    // Held before the launch, so the reply cannot come before the test chooses its moment.
    Hold(kMainFrame);
    ASSERT_TRUE(Launch());
    std::string base = "http://127.0.0.1:" + std::to_string(service.port());
    // No stored configuration: the defaults are applied at once.
    EXPECT_EQ(app_test::Noted("poster"), std::vector<std::string>{"poster 5 " + base + "/image/loading_i.png"});

    // Stopping a millisecond before the limit and then on it pins the timer from both sides.
    At(4.999);
    EXPECT_EQ(observer->count("rspStartPosterLoading:"), 0u);
    At(5);
    ASSERT_EQ(observer->count("rspStartPosterLoading:"), 1u);
    EXPECT_DOUBLE_EQ(observer->of("rspStartPosterLoading:")[0].at, 5);

    DeliverAt(kMainFrame, 8);
    ASSERT_EQ(observer->count("rspEndPosterLoading:"), 1u);
    // A time set by a reply is compared within 2 ms, while one set by a timer on the virtual clock
    // is compared as an exact value.
    EXPECT_NEAR(observer->of("rspEndPosterLoading:")[0].at, 8, 0.002);
    std::vector<std::string> loads = app_test::Noted("load");
    // Drops what was loaded before the hand-over. If "load 2" is missing, the rest is empty and
    // the comparison fails; the order of the four loads is part of the check.
    std::vector<std::string> handOver(std::find(loads.begin(), loads.end(), "load 2"), loads.end());
    EXPECT_EQ(handOver, (std::vector<std::string>{"load 2", "load 13", "load 3", "load 12"}));
    EXPECT_EQ(app_test::Noted("rcmmd"), std::vector<std::string>{"rcmmd 首页"});
    EXPECT_EQ(app_test::Noted("channel"), (std::vector<std::string>{"channel 电影", "channel 电视剧"}));
    EXPECT_EQ(app_test::Noted("links"), std::vector<std::string>{"links 2:专题 5:应用"});
    EXPECT_EQ(App()->GetMainFrameTabs().size(), 8u);
    EXPECT_TRUE(App()->hasGotMainFrame());

    // The configuration reply: the engine's CDN mode, the region check, the user picture.
    WaitDone(kAppConfig);
    EXPECT_EQ(SettingInt("system.enable_cdn_speed"), 30);
    EXPECT_EQ(SettingInt("system.disable_cdn_speed"), 60);
    // Starts at 1 so that the 0 expected below must have been written by the call.
    int cdn = 1;
    EXPECT_EQ(dxe_settings_get_bool("system.enable_cdn_mode", &cdn), 0);
    EXPECT_EQ(cdn, 0);
    EXPECT_EQ(App()->GetPlayVideoAdsSpan(), 3);
    // The defaults were applied at launch and the reply later, yet the journal holds this load
    // once.
    EXPECT_EQ(std::count(app_test::Journal().begin(), app_test::Journal().end(), "load 1"), 1);
    // The stored file holds the service's real address in the picture's URL.
    std::string kept = test_support::read_file(configDir + "app_config.xml");
    EXPECT_NE(kept.find("\"" + base + "/user/background.jpg\""), std::string::npos) << kept;

    WaitHeard("rspUserBackgroundPoster:");
    EXPECT_EQ(observer->of("rspUserBackgroundPoster:")[0].value.text(), cacheDir + "user_poster.jpg");
    EXPECT_EQ(test_support::read_file(cacheDir + "user_poster.jpg"),
              test_support::read_file(test_support::SampleService::replies_dir() + "/user/background.jpg"));
    WaitHeard("rspCheckAbroadIP:");
    // The pair is whether the user is abroad and whether the check failed, so two false values
    // mean a good answer from home.
    EXPECT_EQ(observer->of("rspCheckAbroadIP:")[0].value, Value::array({Value(false), Value(false)}));
    EXPECT_FALSE(App()->isAbroad());
    EXPECT_EQ(service.request_count("/monitor.txt"), 1u);
}

// With the service out of reach the default main frame is used when the longest wait is over: 5 s
// for the start plus 5 s gives 10. The first title tells the sources apart, 推荐 for the default and
// 首页 for the fetched one.
TEST_F(AppLaunch, WithoutServiceTheDefaultMainFrameArrivesAtTenSeconds) {
    UseNoService();
    ASSERT_TRUE(Launch());
    At(4.999);
    EXPECT_EQ(observer->count("rspStartPosterLoading:"), 0u);
    At(5);
    EXPECT_EQ(observer->count("rspStartPosterLoading:"), 1u);
    At(9.999);
    EXPECT_EQ(observer->count("rspEndPosterLoading:"), 0u);
    At(10);
    ASSERT_EQ(observer->count("rspEndPosterLoading:"), 1u);
    EXPECT_DOUBLE_EQ(observer->of("rspEndPosterLoading:")[0].at, 10);
    EXPECT_EQ(app_test::Noted("rcmmd"), std::vector<std::string>{"rcmmd 推荐"});
    EXPECT_EQ(app_test::Noted("channel"), (std::vector<std::string>{"channel 电影", "channel 电视剧"}));
    EXPECT_TRUE(App()->hasGotMainFrame());
    // The failed configuration request still runs the region check, which fails too.
    WaitHeard("rspCheckAbroadIP:");
    EXPECT_EQ(observer->of("rspCheckAbroadIP:")[0].value, Value::array({Value(false), Value(true)}));
}

// The main frame's window: when the reply comes (seconds after the request,
// which starts at 5 s) and when, and with which tabs, the hand-over happens.
struct WindowCase {
    const char* name;
    const char* storedConfig;  // "app_config.xml" kept by the last run, or null
    double replyAfter;         // < 0: the request fails
    double handOverAt;
    const char* rcmmdTitle;    // "首页" fetched, "推荐" the default, "" none
    const char* body = nullptr;  // the reply in place of the sample's
};

// With the default waits of 2 and 5 s, the window runs from 5+2=7 s to 5+5=10 s. A reply before 7
// waits for 7, one inside is handed over as it comes, and without one the default follows at 10. A
// stored minimum of 5 above a maximum of 3 ends at the maximum, 5+3=8.
class MainFrameWindow : public AppLaunch, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MainFrameWindow, HandsOverOnceAtItsTime) {
    const WindowCase& c = GetParam();
    UseSampleService();
    if (c.storedConfig) {
        ASSERT_TRUE(test_support::write_file(configDir + "app_config.xml", c.storedConfig));
        // Without this failure the sample configuration could replace the stored waits that the
        // case is about.
        test_support::SampleReply failed;
        failed.status = 500;
        service.set_reply(kAppConfig, failed);  // the stored waits stay in force
    }
    test_support::SampleReply failed;
    failed.status = 500;
    if (c.replyAfter < 0)
        service.set_reply(kMainFrame, failed);
    else
        Hold(kMainFrame);
    ASSERT_TRUE(Launch());
    std::string bodyFile = service.state_dir() + "/main_frame";
    // The file is written before the held reply is released, so the service has a body to send by
    // then.
    if (c.body) {
        ASSERT_TRUE(test_support::write_file(bodyFile, c.body));
    }
    At(5);
    if (c.replyAfter >= 0) {
        // The reply is released a millisecond early, so a case placed on a limit falls just before
        // its timer: a reply after 2 s comes at 6.999 and must wait for 7, and one after 5 s comes
        // at 9.999, ahead of the default. The 2 ms tolerance below covers the difference.
        At(5 + c.replyAfter - 0.001);
        test_support::SampleReply reply;
        if (c.body) reply.body_file = bodyFile;
        service.set_reply(kMainFrame, reply);
        WaitDone(kMainFrame);
    }
    // 13 s lies past the last hand-over at 10 and the latest reply at 11, so exactly one end heard
    // by now means that the hand-over is never repeated.
    At(13);
    std::vector<Heard> ends = observer->of("rspEndPosterLoading:");
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NEAR(ends[0].at, c.handOverAt, 0.002);
    std::string title = c.rcmmdTitle;
    EXPECT_EQ(app_test::Noted("rcmmd"),
              title.empty() ? std::vector<std::string>{} : std::vector<std::string>{"rcmmd " + title});
    // Tabs read after the hand-over are not appended.
    EXPECT_EQ(App()->GetMainFrameTabs().size(), title == "首页" ? 8u : title.empty() ? 0u : 4u);
}

INSTANTIATE_TEST_SUITE_P(
    AppLaunch, MainFrameWindow,
    ::testing::Values(WindowCase{"ReplyAt1sWaitsForTheMinimum", nullptr, 1, 7, "首页"},
                      WindowCase{"ReplyAtTheMinimumWaitsForItsTimer", nullptr, 2, 7, "首页"},
                      WindowCase{"ReplyAt3sAtOnce", nullptr, 3, 8, "首页"},
                      WindowCase{"ReplyAtTheMaximumAtOnce", nullptr, 5, 10, "首页"},
                      WindowCase{"NoReplyGivesTheDefault", nullptr, -1, 10, "推荐"},
                      WindowCase{"MinimumAboveMaximumEndsAtTheMaximum",
                                 "{\"loading_min_timeout\": 5, \"loading_max_timeout\": 3}", 1, 8, "首页"},
                      WindowCase{"LateReplyAfterTheDefault", nullptr, 6, 10, "推荐"},
                      WindowCase{"UnreadableReplyInsideTheWindowHandsOverNoTabs", nullptr, 3, 8, "", "{\"data\": 1}"},
                      WindowCase{"UnreadableReplyBeforeTheWindowGivesTheDefault", nullptr, 1, 10, "推荐", "[]"}),
    [](const ::testing::TestParamInfo<WindowCase>& info) { return std::string(info.param.name); });

TEST_F(AppLaunch, UnusableStoredConfigurationIsReplacedByTheDefaultsAndDeleted) {
    UseNoService();
    // This is readable JSON, but it names no maximum. The whole file is refused, not just the
    // missing part: the minimum goes back to 2 and does not stay 1.
    ASSERT_TRUE(test_support::write_file(configDir + "app_config.xml", "{\"loading_min_timeout\": 1}"));
    ASSERT_TRUE(Launch());
    EXPECT_FALSE(fs::exists(configDir + "app_config.xml"));
    // No service can answer here, so these values can only be the built-in defaults.
    _APP_CONFIG_DATA config;
    App()->GetAppConfig(config);
    EXPECT_EQ(config.loading_min_timeout, 2);
    EXPECT_EQ(config.loading_max_timeout, 5);
    EXPECT_EQ(std::count(app_test::Journal().begin(), app_test::Journal().end(), "load 1"), 1);
}

// A later reply is still read, but no longer written to the engine's settings.
TEST_F(AppLaunch, OnlyTheFirstGoodConfigurationReplyAppliesIt) {
    UseSampleService();
    ASSERT_TRUE(Launch());
    App()->requestAppSetting();
    WaitDone(kAppConfig);
    EXPECT_EQ(SettingInt("system.enable_cdn_speed"), 30);
    // 77 serves as a marker: the sample reply carries 30, so a second application would bring 30
    // back.
    ASSERT_EQ(dxe_settings_set_int("system.enable_cdn_speed", 77), 0);
    App()->requestAppSetting();
    WaitHeard("rspCheckAbroadIP:", 2);  // the second reply was read: its region check answered
    EXPECT_EQ(SettingInt("system.enable_cdn_speed"), 77);
    EXPECT_EQ(service.request_count(kAppConfig), 2u);
}

// Region answers in one process: the answer file's first line, and what the
// observers get. An abroad verdict on an even count of answers is reported
// as a failure (-2); answers without a value are not counted.
TEST_F(AppLaunch, RegionAnswersAlternateAndCountOnlyAnswersWithAValue) {
    UseSampleService();
    ASSERT_TRUE(Launch());
    // The count that decides is the one before the answer is added. Rows one to four see 0, 1, 2
    // and 3; "country=" has no value and is not counted, "=2" sees 4, "country" is not counted and
    // "+2" sees 5. So of the abroad answers the first is reported as a failure, and those at 1, 3
    // and 5 as abroad.
    struct Case {
        const char* line;  // null: the region service fails
        bool abroad;
        Value heard;
    } cases[] = {
        {"country=2\n", true, Value::array({Value(false), Value(true)})},
        {"country=2\n", true, Value::array({Value(true), Value(false)})},
        {"country=1\n", false, Value::array({Value(false), Value(false)})},
        {"country=2\n", true, Value::array({Value(true), Value(false)})},
        {"country=\n", true, Value::array({Value(false), Value(true)})},
        {"=2\n", false, Value::array({Value(false), Value(false)})},
        {"country\n", false, Value::array({Value(false), Value(false)})},
        {"country= +2\r\nsecond=1\n", true, Value::array({Value(true), Value(false)})},
        {nullptr, false, Value::array({Value(false), Value(true)})},
    };
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "failure");
        test_support::SampleReply reply;
        if (c.line) {
            // Each case has a file of its own, numbered by the answers heard so far, so no case
            // rewrites the body of another.
            reply.body_file = service.state_dir() + "/ip" + std::to_string(n);
            ASSERT_TRUE(test_support::write_file(reply.body_file, c.line));
        } else {
            reply.status = 500;
        }
        service.set_reply("/country/ip.js", reply);
        qn_protoCallReq("requestCheckAbroadIP:", Value());
        // n is raised before the wait, so the wait is for this case's own answer, and back() below
        // is that answer.
        WaitHeard("rspCheckAbroadIP:", ++n);
        EXPECT_EQ(observer->heard.back().value, c.heard);
        // The verdict kept by the module can differ from what observers heard: in the first row
        // they get a failure, while isAbroad and the getter both say true. An empty value also
        // leaves the verdict true, whereas a failed request sets it to false.
        EXPECT_EQ(App()->isAbroad(), c.abroad);
        EXPECT_EQ(qn_protoCallGet("getIsAboardIp:", Value()), Value(c.abroad));
    }
}

TEST_F(AppLaunch, TitlePicturesAreAnsweredOnceEachAndRefusalsAtOnce) {
    UseSampleService();
    ASSERT_TRUE(Launch());
    // The request carries the URL, the file name, the tab and whether it is selected. The answer
    // repeats the tab and the selected flag, so a caller can match it, and then gives 0 or -1 and
    // the picture's path.
    auto ask = [&](const std::string& path, const std::string& file, int tab, bool selected) {
        qn_protoCallReq("requestChannelTitlePoster:",
                        Value::array({Value(service.url(path)), Value(file), Value(tab), Value(selected)}));
    };
    ask("/channel/movie.png", "movie.png", 1, true);
    WaitHeard("rspChannelTitlePoster:", 1);
    EXPECT_EQ(observer->heard.back().value,
              Value::array({Value(1), Value(true), Value(0), Value(cacheDir + "channel/movie.png")}));
    EXPECT_EQ(test_support::read_file(cacheDir + "channel/movie.png"),
              test_support::read_file(test_support::SampleService::replies_dir() + "/channel/movie.png"));

    // The same url twice: the second is refused and answered at once, the first when its picture comes.
    Hold("/channel/tv.png");
    // The first request is still held when the second asks for the same URL. The second is refused
    // with -1 and its own file's path, so its answer overtakes the first.
    ask("/channel/tv.png", "tv.png", 2, false);
    ask("/channel/tv.png", "tv_again.png", 3, true);
    WaitHeard("rspChannelTitlePoster:", 2);
    EXPECT_EQ(observer->heard.back().value,
              Value::array({Value(3), Value(true), Value(-1), Value(cacheDir + "channel/tv_again.png")}));
    // An empty reply setting ends the hold, and the sample picture is sent to the first asker.
    service.set_reply("/channel/tv.png", {});
    WaitHeard("rspChannelTitlePoster:", 3);
    EXPECT_EQ(observer->heard.back().value,
              Value::array({Value(2), Value(false), Value(0), Value(cacheDir + "channel/tv.png")}));
    // One request served the URL, which shows that the refused question never went out.
    EXPECT_EQ(service.request_count("/channel/tv.png"), 1u);

    // A name that is not one file of the folder, and a picture the service lacks.
    ask("/channel/movie.png", "../escape.png", 4, false);
    WaitHeard("rspChannelTitlePoster:", 4);
    // A bad file name gets an empty path, unlike the refused second question, which still names
    // its file.
    EXPECT_EQ(observer->heard.back().value, Value::array({Value(4), Value(false), Value(-1), Value("")}));
    // From the channel folder, ../escape.png would land here, one level up.
    EXPECT_FALSE(fs::exists(cacheDir + "escape.png"));
    ask("/channel/none.png", "none.png", 5, false);
    WaitHeard("rspChannelTitlePoster:", 5);
    EXPECT_EQ(observer->heard.back().value.at(2), Value(-1));
}

TEST_F(AppLaunch, FirstLaunchComparesDottedNumbersAndTheLegacyFlagReadsTheFirstDigit) {
    UseNoService();
    // The parts are compared as numbers: 3.10 comes after 3.9 because 10 is greater than 9, where
    // a comparison of texts would say the opposite. An app older than the stored version, such as
    // 3.6 after 3.6.1, is no first launch. The legacy flag is set for stored versions 2.5 and 1.0,
    // but not for 3.0 or for none.
    struct Case {
        const char* app;
        const char* stored;
        bool first;
        bool legacy;
    } cases[] = {
        {"3.10", "3.9", true, false}, {"3.9", "3.10", false, false}, {"3.6.1", "3.6.1", false, false},
        {"3.6.1", "", true, false},   {"3.6.1", "2.5", true, true},  {"3.6.1", "1.0", true, true},
        {"3.6.1", "3.0", true, false}, {"3.6", "3.6.1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.app) + " after " + c.stored);
        // The app's version is taken from the bundle's property list, so the file is written anew
        // before each launch.
        ASSERT_TRUE(test_support::write_file(
            root + "/app/Info.plist", std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                                  "<dict><key>CFBundleVersion</key><string>") +
                                          c.app + "</string></dict></plist>\n"));
        UseNoService();
        if (*c.stored) {
            // Opened for appending, so the settings already in the file survive. The stream closes
            // at the end of this block, before the launch reads the file.
            std::ofstream cfg(configDir + "dxe.cfg", std::ios::app);
            cfg << "system.ui_version=" << c.stored << "\n";
        }
        ASSERT_TRUE(Launch());
        EXPECT_EQ(App()->isFirstLaunch(), c.first);
        EXPECT_EQ(App()->IsLegacyUiVersion(), c.legacy);
        EXPECT_EQ(App()->GetStoredUiVersion(), c.stored);
        // The version is looked at during launch, so each case needs the modules gone before it
        // starts its own.
        CModuleCenter::DestroyInstance();
    }
}

// There is no older config folder here, so the loose files and folders of Documents move into the
// configuration directory, and the files of its tmp folder go to the cache directory. The moves
// are over when Launch returns; only the removal of the emptied folder is waited for.
TEST_F(AppLaunch, FilesOfOlderLayoutsMoveIntoTheCurrentFolders) {
    UseNoService();
    std::string documents = root + "/Documents/";
    fs::create_directories(documents + "RWDownload");
    ASSERT_TRUE(test_support::write_file(documents + "RWDownload/movie.rw", "data"));
    ASSERT_TRUE(test_support::write_file(documents + "notes.txt", "notes"));
    fs::create_directories(configDir + "tmp");
    ASSERT_TRUE(test_support::write_file(configDir + "tmp/reply.json", "{}"));
    ASSERT_TRUE(Launch());
    EXPECT_EQ(test_support::read_file(configDir + "RWDownload/movie.rw"), "data");
    EXPECT_EQ(test_support::read_file(configDir + "notes.txt"), "notes");
    EXPECT_EQ(test_support::read_file(cacheDir + "reply.json"), "{}");
    while (fs::exists(configDir + "tmp")) usleep(1000);  // the emptied folder goes on a thread of its own
    EXPECT_TRUE(fs::is_directory(configDir));  // its move into itself failed and changed nothing
    // All three folders must exist although the older layout had only the first, so the launch
    // creates the ones that are missing.
    for (const char* folder : {"RWDownload", "RWVodCache", "RWWifi"}) EXPECT_TRUE(fs::is_directory(configDir + folder));
    // The default main frame is kept in the cache directory for the screens.
    EXPECT_TRUE(fs::exists(cacheDir + "main_frame.xml"));
}

// Once an older config folder exists, only its contents are moved: history.dat goes over, while
// loose.txt beside it stays where it was.
TEST_F(AppLaunch, AnOlderConfigFolderIsEmptiedIntoTheConfigurationDirectory) {
    UseNoService();
    std::string documents = root + "/Documents/";
    fs::create_directories(documents + "config");
    ASSERT_TRUE(test_support::write_file(documents + "config/history.dat", "h"));
    ASSERT_TRUE(test_support::write_file(documents + "loose.txt", "stays"));
    ASSERT_TRUE(Launch());
    EXPECT_EQ(test_support::read_file(configDir + "history.dat"), "h");
    EXPECT_EQ(test_support::read_file(documents + "loose.txt"), "stays");
    while (fs::exists(documents + "config")) usleep(1000);  // the emptied folder goes on a thread of its own
}

// Configuration replies read into a record holding the defaults.
struct ConfigCase {
    // A result of 1 means that the reply was taken and check looks at the record; with 0 the
    // record must be unchanged and check is null.
    const char* name;
    std::string reply;
    int result;
    void (*check)(const _APP_CONFIG_DATA& c);
};

// The record is zeroed first, so bytes that the defaults do not set have a known value. The four
// bases are distinct, so a URL built from the wrong one shows up.
_APP_CONFIG_DATA Defaults() {
    _APP_CONFIG_DATA c{};
    SetDefaultAppConfig(c, {"http://c", "http://v", "http://p", "http://r"});
    return c;
}

// A reply is refused as a whole when it is not an object, when a field has the wrong kind, or when
// an integer does not fit: 3000000000 is above 2147483647.
class AppConfigReply : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(AppConfigReply, ReadsOrKeepsTheRecord) {
    _APP_CONFIG_DATA config = Defaults();
    // Gives one keyed field a value that the defaults do not have. A refused reply must keep
    // "old", while a good reply without the key must clear it.
    std::strcpy(config.user_bg, "old");
    _APP_CONFIG_DATA before = config;
    ASSERT_EQ(ParseAppConfigText(GetParam().reply, config), GetParam().result);
    if (GetParam().result == 0) {
        // Compares the whole record byte by byte, so a reply that fails halfway may not leave the
        // fields it had already read.
        EXPECT_EQ(std::memcmp(&before, &config, sizeof config), 0);
        return;
    }
    // A key missing from a good reply sets its field to zero or empty text, but fields that have
    // no key at all keep their defaults.
    EXPECT_EQ(config.default_volume, 100);  // fields without a key stay
    EXPECT_STREQ(config.ip_check_0, "http://r/country/ip.js");
    GetParam().check(config);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, AppConfigReply,
    ::testing::Values(
        ConfigCase{"GifTextAloneZeroesEveryKeyedField", "{\"loading_gif\": \"http://g/a.gif\"}", 1,
                   [](const _APP_CONFIG_DATA& c) {
                       EXPECT_STREQ(c.loading_gif_url, "http://g/a.gif");
                       // When loading_gif is a plain text it gives only the URL; the default
                       // position of 93 and 429 is lost and reads 0.
                       EXPECT_EQ(c.loading_gif_visible + c.loading_gif_left + c.loading_gif_top, 0);
                       EXPECT_EQ(c.loading_max_timeout, 0);
                       EXPECT_EQ(c.download_enable_cdn, 0);
                       EXPECT_EQ(c.ads_show_counts, 0);
                       EXPECT_STREQ(c.loading_bg, "");
                       EXPECT_STREQ(c.loading_retina_bg, "");
                       EXPECT_STREQ(c.user_bg, "");
                   }},
        ConfigCase{"GifObjectWithCommentsAndConversions",
                   "/* kept */ {\"loading_gif\": {\"url\": \"u\", \"visible\": \"false\", \"left\": 7.9, \"top\": true},\n"
                   " // the rest\n \"loading_max_timeout\": 9, \"loading_bg\": 12.5, \"ip_check_url\": false}",
                   1,
                   [](const _APP_CONFIG_DATA& c) {
                       EXPECT_EQ(c.loading_gif_visible, 1);  // a non-empty text reads true
                       // Fractions are cut, not rounded, so 7.9 reads 7; true reads 1 where an
                       // integer belongs.
                       EXPECT_EQ(c.loading_gif_left, 7);
                       EXPECT_EQ(c.loading_gif_top, 1);
                       EXPECT_EQ(c.loading_max_timeout, 9);
                       // Numbers and booleans are accepted where a text belongs and are written
                       // out as text.
                       EXPECT_STREQ(c.loading_bg, "12.5");
                       EXPECT_STREQ(c.loading_retina_bg, "12.5");  // copied from loading_bg
                       EXPECT_STREQ(c.ip_check_url, "false");
                   }},
        ConfigCase{"LongTextsAreCut",
                   "{\"loading_bg\": \"" + std::string(300, 'a') + "\", \"loading_retina_bg\": \"r\"}", 1,
                   [](const _APP_CONFIG_DATA& c) {
                       // Of 300 characters 255 are kept, which leaves room for the closing zero.
                       EXPECT_EQ(std::string(c.loading_bg), std::string(255, 'a'));
                       // The separate retina picture has its own key here, so loading_bg is not
                       // copied over it.
                       EXPECT_STREQ(c.loading_retina_bg, "r");
                   }},
        ConfigCase{"NotJson", "{\"loading_max_timeout\": ", 0, nullptr},
        ConfigCase{"TextWhereAnIntegerBelongs", "{\"loading_max_timeout\": \"5\"}", 0, nullptr},
        ConfigCase{"IntegerOutOfRange", "{\"download_speed\": 3000000000}", 0, nullptr},
        ConfigCase{"ArrayAsAText", "{\"user_bg\": []}", 0, nullptr},
        ConfigCase{"GifOfTheWrongKind", "{\"loading_gif\": 3}", 0, nullptr},
        ConfigCase{"NotAnObject", "[1, 2]", 0, nullptr}),
    [](const ::testing::TestParamInfo<ConfigCase>& info) { return std::string(info.param.name); });

// Writes 200 characters and then 5 into the same record. Positions 5 to the end must all be zero,
// not only the one after the text, so that records holding equal texts also compare equal as
// bytes.
TEST(AppConfig, AShorterTextLeavesNoTraceOfTheLongerOne) {
    _APP_CONFIG_DATA c = Defaults();
    ASSERT_EQ(ParseAppConfigText("{\"loading_bg\": \"" + std::string(200, 'x') + "\"}", c), 1);
    ASSERT_EQ(ParseAppConfigText("{\"loading_bg\": \"short\"}", c), 1);
    EXPECT_STREQ(c.loading_bg, "short");
    for (size_t i = 5; i < sizeof c.loading_bg; ++i) ASSERT_EQ(c.loading_bg[i], '\0') << i;
}

// The pictures come from the third base and the region check from the fourth.
TEST(AppConfig, DefaultsNameTheBasesAndNothingWithoutThem) {
    _APP_CONFIG_DATA c = Defaults();
    EXPECT_STREQ(c.loading_bg, "http://p/image/loading_i.png");
    EXPECT_STREQ(c.loading_retina_bg, "http://p/image/loading_i2.png");
    EXPECT_STREQ(c.loading_gif_url, "http://p/image/loading.gif");
    EXPECT_STREQ(c.ip_check_url, "http://r/tbl/get_status_xml.php");
    EXPECT_EQ(c.loading_gif_left, 93);
    EXPECT_EQ(c.loading_gif_top, 429);
    // Without bases the URLs stay empty; a path such as /image/loading_i.png with no host in front
    // could not be fetched.
    _APP_CONFIG_DATA none{};
    SetDefaultAppConfig(none, {});
    EXPECT_STREQ(none.ip_check_0, "");
    EXPECT_STREQ(none.loading_bg, "");
}

}  // namespace
