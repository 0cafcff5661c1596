// The poster module and the protocol centre's Poster group, launched with the
// application module against the sample service: the loading pictures and
// their local paths by screen, picture names that are no picture file, the
// launch-ad list with two ad_info, the cached read, the picture kept or
// replaced, a failed list with and without network, and the group without
// its modules.
#include "iVistelLogic/Poster/CPoster.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "host/foundation/reachability.h"
#include "iVistelLogic/App/AppConfig.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/app_launch_harness.h"

namespace {

namespace fs = std::filesystem;
using fnd::Value;

const char kAdList[] = "/adlistrequest";
const char kAnswer[] = "rspGotLaunchPosterAds:";

class Answers : public fnd::Subclass<Answers> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<Answers>("PosterAnswers", [](auto& ops) {
            ops.def(kAnswer, [](Answers& self, const Value& v) { self.heard.push_back(v); });
        });
        return cls;
    }
    std::vector<Value> heard;
};

const ModuleCenterEntry kModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_POSTER, MakeModuleFactory<CPoster>, HandOverPoster<CPoster>},
};
const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], ReadMainFrame<CApp>};

class PosterLaunch : public app_test::AppLaunch {
protected:
    void SetUp() override {
        AppLaunch::SetUp();
        qn_protoRegHandlerOf(*answers, kAnswer);
        SetNetwork(true);
        ZVPosterUseInterfaceSource(interfaces);
    }
    void TearDown() override {
        ZVPosterUseInterfaceSource(nullptr);
        qn_protoUnregHandlerOf(*answers, kAnswer);
        AppLaunch::TearDown();
    }
    void SetNetwork(bool up) {
        if (up)
            interfaces->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        else
            interfaces->set({{"lo", "127.0.0.1", true, true}});
    }
    // Launches modules 0 and 1 on the sample service, the ad host included.
    void LaunchPoster() {
        UseSampleService();
        std::ofstream(configDir + "dxe.cfg", std::ios::app)
            << POSTER_AD_HOST_KEY << "=127.0.0.1:" << service.port() << "\n";
        CModuleCenter::CreateInstance(kTable);
        ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_APP), 0);
        ASSERT_NE(Poster(), nullptr);
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(service.port()); }
    CPoster* Poster() const { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CPoster>(MODULE_POSTER); }
    // Asks for the ad list (the nth request of the test) and returns the answer its reply gives.
    Value RequestAds(size_t nth) {
        size_t before = answers->heard.size();
        qn_protoCallReq("reqLaunchPosterAds", Value());
        WaitDone(kAdList, nth);
        loop.run_until([&] { return answers->heard.size() > before; });
        return answers->heard.back();
    }
    // The answers heard once the loop has delivered count of them.
    void WaitAnswers(size_t count) {
        loop.run_until([&] { return answers->heard.size() >= count; });
    }
    // The launch-ad array of the sample reply: the second ad_info's values,
    // the first's endLink, which the second lacks.
    Value SampleAd() const {
        return Value::array({Value(2), Value("http://ads.example/launch"), Value("开机广告"), Value(0),
                             Value(Base() + "/ad/imp.txt?c=2"), Value("http://monitor.example/oc2"),
                             Value("http://monitor.example/o2"), Value(cacheDir + "ads/launch_2.jpg"),
                             Value("http://monitor.example/pv2"), Value("http://monitor.example/link1"), Value(""),
                             Value(5), Value(false), Value(60), Value("2027-01-31")});
    }

    std::shared_ptr<fnd::ScriptedInterfaces> interfaces = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

TEST(PosterPictureName, OnlyOneSafeComponentWithAPictureExtension) {
    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"http://h/image/loading.png", "loading.png"}, {"http://h/A.JPG", "A.JPG"},
        {"http://h/x.jpeg", "x.jpeg"},                 {"loading.gif", "loading.gif"},
        {"http://h/conf/dxe.cfg", ""},                 {"http://h/app_config.xml", ""},
        {"http://h/dir/", ""},                         {"http://h/.png", ""},
        {"http://h/a.png?v=2", ""},                    {"", ""},
        {"http://h/a\tb.png", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(PosterPictureName(c.url), c.name) << c.url;
}

TEST_F(PosterLaunch, LoadingPicturesLandInTheConfigurationDirectoryByScreen) {
    LaunchPoster();
    // The launch handed over the built-in settings; the service's show the GIF.
    _APP_CONFIG_DATA config = *App()->GetAppConfigData();
    config.loading_gif_visible = 1;
    Poster()->SetAppInfo(config);
    const std::string bg = configDir + "loading_i2.png", gif = configDir + "loading.gif";
    // Not on disk yet: both paths empty, the settings as they are.
    EXPECT_EQ(qn_protoCallGet("getPosterInfo:", Value()),
              Value::array({Value(""), Value(""), Value(93), Value(429), Value(true), Value(5)}));
    qn_protoCallReq("requestLoadingPics", Value());
    WaitDone("/image/loading_i2.png");
    WaitDone("/image/loading.gif");
    EXPECT_TRUE(fs::exists(bg));
    EXPECT_TRUE(fs::exists(gif));
    EXPECT_EQ(qn_protoCallGet("getPosterInfo:", Value()),
              Value::array({Value(bg), Value(gif), Value(93), Value(429), Value(true), Value(5)}));
    EXPECT_EQ(qn_protoCallGet("getAppInfo", Value()), Value::array({Value(3), Value(15)}));

    // A retina phone of 320 by 480: the retina picture is fetched while the
    // local path names the other one, which is not on disk.
    device.frame_height = 480;
    host::set_device_info(&device);
    Poster()->SetAppInfo(config);
    EXPECT_EQ(Poster()->GetPosterInfo().loadingPicturePath, configDir + "loading_i.png");
    EXPECT_EQ(qn_protoCallGet("getPosterInfo:", Value()).at(0), Value(""));

    // A background named like the engine's store is neither fetched nor given a path.
    SetAppConfigText(config.loading_bg, Base() + "/image/dxe.cfg");
    SetAppConfigText(config.loading_retina_bg, Base() + "/image/dxe.cfg");
    Poster()->SetAppInfo(config);
    EXPECT_EQ(Poster()->GetPosterInfo().loadingPicturePath, "");
    std::ifstream store(configDir + "dxe.cfg");
    std::string before((std::istreambuf_iterator<char>(store)), std::istreambuf_iterator<char>());
    qn_protoCallReq("requestLoadingPics", Value());
    WaitDone("/image/loading.gif", 2);
    EXPECT_EQ(service.request_count("/image/dxe.cfg"), 0u);
    std::ifstream after(configDir + "dxe.cfg");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), before);
}

TEST_F(PosterLaunch, LaunchAdListKeepsTheLastValuesAndFetchesThePicture) {
    LaunchPoster();
    EXPECT_EQ(RequestAds(1), SampleAd());
    std::string target;
    for (const test_support::SampleRequest& r : service.requests())
        if (r.target.rfind(kAdList, 0) == 0) target = r.target;
    EXPECT_EQ(target.find("/adlistrequest?positionid=1889&pid=" + qn_get_peer_id() + "&ios=3.1&"), 0u) << target;
    ASSERT_NE(Poster()->GetLaunchAd(), nullptr);
    EXPECT_EQ(Poster()->GetLaunchAd()->adId, 4294967301ull);
    EXPECT_EQ(Poster()->GetLaunchAd()->result, 0);
    WaitDone("/ads/launch_2.jpg");
    EXPECT_TRUE(fs::exists(cacheDir + "ads/launch_2.jpg"));
    EXPECT_TRUE(fs::exists(cacheDir + "ads/launch_ads.xml"));
}

TEST_F(PosterLaunch, CachedAdIsPostedAgainAndItsPictureKeptOrReplaced) {
    LaunchPoster();
    // Nothing cached yet: nil, and the answer still follows (nil as well: a failed read, with network).
    EXPECT_TRUE(qn_protoCallGet("getLocalLaunchPosterAdsInfo", Value()).is_nil());
    WaitAnswers(1);
    EXPECT_TRUE(answers->heard[0].is_nil());
    RequestAds(1);
    WaitDone("/ads/launch_2.jpg");

    const std::string picture = cacheDir + "ads/launch_2.jpg", companion = picture + ".modify.dat";
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE(read);
        size_t before = answers->heard.size();
        EXPECT_EQ(qn_protoCallGet("getLocalLaunchPosterAdsInfo", Value()), SampleAd());
        EXPECT_TRUE(fs::exists(picture));
        EXPECT_TRUE(fs::exists(companion) == (read == 2));  // the same picture: nothing deleted
        ASSERT_TRUE(test_support::write_file(companion, "kept"));
        WaitDone("/ads/launch_2.jpg", read + 1);  // fetched again into the same file
        WaitAnswers(before + 1);
        EXPECT_EQ(answers->heard.back(), SampleAd());
    }

    // A list naming another picture drops the cached one with its companion.
    test_support::SampleReply other;
    other.body_file = service.state_dir() + "/other.xml";
    other.content_type = "text/xml";
    ASSERT_TRUE(test_support::write_file(other.body_file,
                                         "<page><ads><ad_info><url_big_poster>$SERVICE_BASE/ads/launch_1.jpg"
                                         "</url_big_poster></ad_info></ads></page>"));
    service.set_reply(kAdList, other);
    Value answer = RequestAds(2);
    EXPECT_EQ(answer.at(7), Value(cacheDir + "ads/launch_1.jpg"));
    EXPECT_EQ(answer.at(0), Value(0));  // no ad_url: action, id and kind start at 0
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_FALSE(fs::exists(companion));
    WaitDone("/ads/launch_1.jpg");
    EXPECT_TRUE(fs::exists(cacheDir + "ads/launch_1.jpg"));
}

TEST_F(PosterLaunch, FailedListRemovesThePictureWithNetworkAndGivesTheRecordWithout) {
    LaunchPoster();
    RequestAds(1);
    WaitDone("/ads/launch_2.jpg");
    ASSERT_EQ(qn_protoCallGet("getLocalLaunchPosterAdsInfo", Value()), SampleAd());
    WaitDone("/ads/launch_2.jpg", 2);
    WaitAnswers(2);
    const std::string picture = cacheDir + "ads/launch_2.jpg", companion = picture + ".modify.dat";
    ASSERT_TRUE(test_support::write_file(companion, "x"));

    test_support::SampleReply failed;
    failed.status = 500;
    failed.body_file = service.state_dir() + "/failed.xml";
    ASSERT_TRUE(
        test_support::write_file(failed.body_file, "<page><ads><ad_info><title>x</title></ad_info></ads></page>"));
    service.set_reply(kAdList, failed);
    SetNetwork(false);
    Value offline = RequestAds(2);
    ASSERT_FALSE(offline.is_nil());
    EXPECT_EQ(offline.at(1), Value(""));  // the new record, unfilled
    EXPECT_NE(Poster()->GetLaunchAd()->result, 0);
    EXPECT_TRUE(fs::exists(picture));

    SetNetwork(true);
    EXPECT_TRUE(RequestAds(3).is_nil());
    EXPECT_FALSE(fs::exists(picture));
    EXPECT_FALSE(fs::exists(companion));
    // The cached reply is still the good one.
    EXPECT_EQ(qn_protoCallGet("getLocalLaunchPosterAdsInfo", Value()), SampleAd());
}

TEST_F(PosterLaunch, WithoutTheModulesTheGroupGivesNilAndAsksNothing) {
    UseSampleService();
    for (const char* get : {"getPosterInfo:", "getLocalLaunchPosterAdsInfo", "getAppInfo", "rspGotLaunchPosterAds:",
                            "rspGotBigPosterAds:"})
        EXPECT_TRUE(qn_protoCallGet(get, Value()).is_nil()) << get;
    for (const char* req : {"reqLaunchPosterAds", "requestLoadingPics", "requestLaunchAdsPoster"})
        EXPECT_TRUE(qn_protoCallReq(req, Value()).is_nil()) << req;
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
