// The app's protocol centre: the app's state events and what they make the
// application module do, the conversions of its answers (records taken and
// freed once, texts that are not UTF-8), and its calls without a module.
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"

#include <gtest/gtest.h>

#include <thread>

#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/app_launch_harness.h"
#include "manager/dxe_interface.h"

namespace {

using app_test::AppLaunch;
using fnd::Value;

// What the centre's own operation gives the observers of its name.
Value CentreAnswer(ZVProtoCenter& centre, const char* name, const Value& argument) {
    return centre.perform(name, argument).value;
}

// A region or picture answer that counts its frees.
struct CountedReq : ChannelTitlePosterReq {
    explicit CountedReq(int* freed) : freed(freed) {}
    ~CountedReq() override { ++*freed; }
    int* freed;
};

Value Payload(std::unique_ptr<ChannelTitlePosterReq> record) {
    return Value(std::make_shared<QNRspRecord<ChannelTitlePosterReq>>(std::move(record)));
}

TEST_F(AppLaunch, AppStatesDriveTheModuleAndReachTheObserversUnchanged) {
    UseSampleService();
    ASSERT_TRUE(Launch());
    WaitDone("/monitor.txt");
    HttpRequestContext* context = CDataProxy::GetRequestContext();
    std::string probe = service.url("/monitor.txt");
    auto state = [&](int n) { qn_protoCallRspDirectly("onAppStateChanged:", Value(n)); };

    // The first activation after launch probes nothing; the next one does, unless a movie plays.
    state(0);
    EXPECT_EQ(context->requestExist(probe), 0u);
    state(0);
    EXPECT_NE(context->requestExist(probe), 0u);
    WaitDone("/monitor.txt");
    setPlayerLayerPlaying(true);
    state(0);
    EXPECT_EQ(context->requestExist(probe), 0u);
    setPlayerLayerPlaying(false);
    EXPECT_EQ(service.request_count("/monitor.txt"), 2u);

    state(1);
    // The return to the foreground fetches the configuration, whose reply runs the region check.
    state(2);
    WaitDone("/json1_0/app_config.json");
    WaitHeard("rspCheckAbroadIP:", 1);
    // While a movie plays only the region check runs.
    setPlayerLayerPlaying(true);
    state(2);
    WaitHeard("rspCheckAbroadIP:", 2);
    EXPECT_EQ(service.request_count("/json1_0/app_config.json"), 1u);
    setPlayerLayerPlaying(false);

    // Posted from a background queue, the module work waits for the main loop.
    std::thread background([&] { state(2); });
    background.join();
    EXPECT_EQ(service.request_count("/json1_0/app_config.json"), 1u);
    EXPECT_TRUE(loop.next_due().has_value());
    loop.run_once();
    WaitDone("/json1_0/app_config.json", 2);
    EXPECT_EQ(service.request_count("/json1_0/app_config.json"), 2u);

    state(3);
    std::vector<Value> heard;
    for (const app_test::Heard& h : observer->of("onAppStateChanged:")) heard.push_back(h.value);
    EXPECT_EQ(heard, (std::vector<Value>{Value(0), Value(0), Value(0), Value(1), Value(2), Value(2), Value(2),
                                         Value(3)}));
}

TEST_F(AppLaunch, ANewAddressProbesAndChecksTheRegion) {
    UseSampleService();
    ASSERT_TRUE(Launch());
    WaitDone("/monitor.txt");
    qn_protoCallReq("checkNewIPToUpdateDomain:", Value());  // no address: nothing
    qn_protoCallReq("checkNewIPToUpdateDomain:", Value("192.168.1.20"));
    EXPECT_NE(CDataProxy::GetRequestContext()->requestExist(service.url("/monitor.txt")), 0u);
    WaitHeard("rspCheckAbroadIP:");
    EXPECT_EQ(service.request_count("/country/ip.js"), 1u);
    // The network gone: nothing, and the observers get the parameter.
    Value gone = Value::array({Value(0), Value("NotReachable")});
    EXPECT_EQ(CentreAnswer(*centre, "onNetworkChanged:", gone), gone);
}

TEST_F(AppLaunch, RegionAnswersAreConvertedAndFreedOnce) {
    struct Case {
        int result;
        bool abroad;
        Value heard;
    } cases[] = {
        {0, true, Value::array({Value(true), Value(false)})},   {-2, true, Value::array({Value(false), Value(true)})},
        {0, false, Value::array({Value(false), Value(false)})}, {3, true, Value::array({Value(false), Value(false)})},
        {-1, false, Value::array({Value(false), Value(true)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        int freed = 0;
        auto record = std::make_unique<CountedReq>(&freed);
        record->result = c.result;
        record->selected = c.abroad;
        Value payload = Payload(std::move(record));
        EXPECT_EQ(CentreAnswer(*centre, "rspCheckAbroadIP:", payload), c.heard);
        EXPECT_EQ(freed, 1);
        EXPECT_TRUE(CentreAnswer(*centre, "rspCheckAbroadIP:", payload).is_nil());  // taken already
        EXPECT_EQ(freed, 1);
    }
}

TEST_F(AppLaunch, PictureAnswersGiveTextsThatAreUtf8) {
    int freed = 0;
    auto title = std::make_unique<CountedReq>(&freed);
    title->tabIndex = 4;
    title->selected = true;
    title->localPath = "/cache/channel/\xff\xfe.png";
    EXPECT_EQ(CentreAnswer(*centre, "rspChannelTitlePoster:", Payload(std::move(title))),
              Value::array({Value(4), Value(true), Value(0), Value("")}));
    auto user = std::make_unique<CountedReq>(&freed);
    user->localPath = "/cache/用户.jpg";
    EXPECT_EQ(CentreAnswer(*centre, "rspUserBackgroundPoster:", Payload(std::move(user))), Value("/cache/用户.jpg"));
    auto failed = std::make_unique<CountedReq>(&freed);
    failed->result = -1;
    failed->localPath = "/cache/x.jpg";
    EXPECT_TRUE(CentreAnswer(*centre, "rspUserBackgroundPoster:", Payload(std::move(failed))).is_nil());
    EXPECT_EQ(freed, 3);
    const char denied[] = "http://127.0.0.1/denied\0";
    EXPECT_EQ(CentreAnswer(*centre, "rspGotAbroadURL:", Value::bytes(denied, sizeof denied)),
              Value("http://127.0.0.1/denied"));
}

TEST_F(AppLaunch, WithoutTheModuleGetsAreNilAndCallsDoNothing) {
    EXPECT_TRUE(qn_protoCallGet("getIsAboardIp:", Value()).is_nil());
    EXPECT_TRUE(qn_protoCallGet("isFirstLaunch:", Value()).is_nil());
    EXPECT_TRUE(qn_protoCallGet("hasGotMainFrame:", Value()).is_nil());
    EXPECT_TRUE(qn_protoCallReq("useDefaultMainFrame:", Value()).is_nil());
    EXPECT_EQ(qn_protoCallGet("getPlayAdsParams:", Value()), Value::array({Value(1u)}));
    EXPECT_EQ(qn_protoCallGet("onAppEnterForeground:", Value()), Value(false));
    qn_protoCallReq("requestCheckAbroadIP:", Value());
    qn_protoCallReq("requestChannelTitlePoster:", Value::array({Value("http://127.0.0.1/a.png"), Value("a.png"),
                                                                Value(0), Value(false)}));
    qn_protoCallRspDirectly("rspStartPosterLoading:", Value());
    EXPECT_EQ(CentreAnswer(*centre, "onAppStateChanged:", Value(2)), Value(2));
    loop.run_once();
    EXPECT_FALSE(loop.next_due().has_value());  // nothing was started
}

TEST_F(AppLaunch, PosterFactsAndDiskSpaceWithTheModule) {
    UseNoService();
    ASSERT_TRUE(Launch());
    EXPECT_EQ(qn_protoCallGet("getIsAboardIp:", Value()), Value(false));
    EXPECT_EQ(qn_protoCallGet("isFirstLaunch:", Value()), Value(true));
    EXPECT_EQ(qn_protoCallGet("hasGotMainFrame:", Value()), Value(false));
    // The shell's fallback loads the default main frame at once, and only once.
    EXPECT_EQ(qn_protoCallReq("useDefaultMainFrame:", Value()), Value(true));
    EXPECT_EQ(qn_protoCallGet("hasGotMainFrame:", Value()), Value(true));
    EXPECT_EQ(qn_protoCallReq("useDefaultMainFrame:", Value()), Value(true));
    loop.run_once();
    EXPECT_EQ(observer->count("rspEndPosterLoading:"), 1u);
    EXPECT_EQ(App()->GetMainFrameTabs().size(), 4u);

    // The local module loaded: 100 MiB stay free beside what downloads still need.
    uint64_t total = qn_protoCallGet("getTotalSpaceSize:", Value()).uint64_value();
    uint64_t free = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
    // Other programs change the free space at any moment: read it on a quiet
    // disk, where the space just before and just after the answer agree.
    uint64_t remain = 0, before = 0, after = 1;
    for (int attempt = 0; attempt < 10000 && before != after; ++attempt) {
        before = qn_get_disk_free_size();
        remain = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
        after = qn_get_disk_free_size();
    }
    ASSERT_EQ(before, after) << "the free space never held still";
    // (A block may still come and go between the readings: the reserve is
    // what is checked, to within a MiB.)
    const uint64_t need = dxe_get_pending_download_size() + 104857600;
    const uint64_t expected = before > need ? before - need : 0u;
    EXPECT_LE(remain > expected ? remain - expected : expected - remain, 1048576u) << remain << " " << before;
}

// A handle gives back its interface only as the type it was made for.
TEST(ZVProtoCenterKits, HandlesAreTyped) {
    struct Host {};
    struct Other {};
    Host host;
    Value handle = ZVHandleValue(&host);
    EXPECT_EQ(ZVHandleOf<Host>(handle), &host);
    EXPECT_EQ(ZVHandleOf<Other>(handle), nullptr);
    EXPECT_EQ(ZVHandleOf<Host>(Value(reinterpret_cast<uintptr_t>(&host))), nullptr);  // an address is no handle
    EXPECT_TRUE(ZVHandleValue<Host>(nullptr).is_nil());
}

}  // namespace
