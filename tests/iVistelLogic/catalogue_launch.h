// A launch with the real channel and link-module modules against the sample
// service, whose main frame is the fixture channel_main_frame.json: channels
// "video" (0), "movie" (1) and one keyed "../x" (2), link tabs of kinds 2 and
// 5. An observer keeps the catalogue answers in order.
#pragma once

#include "QN/QNServiceHosts.h"
#include "app_launch_harness.h"
#include "iVistelLogic/Channel/CChannel.h"
#include "iVistelLogic/Link/CLinkModules.h"
#include "support/logic_home.h"

namespace catalogue_test {

// Adds to AppLaunch a launch with the real channel and link-module classes in the place of its
// fakes. SetUp registers a second recorder next to the base observer. LaunchCatalogue then starts
// the service, scripts the main frame and loads module 0, in that order, because the launch asks
// for what the service has been told to answer. At moves the virtual clock, while WaitDone and
// WaitAnswers turn the same loop until real replies or answers have come in.
inline const std::vector<std::string>& AnswerNames() {
    static const std::vector<std::string> names = {"rspRefreshChannel:", "rspChannelMovieList:", "rspChannelPoster:",
                                                   "rspGotLinkModuleIcons:"};
    return names;
}

struct AnswerKind {
    static constexpr const char* kClassName = "CatalogueAnswers";
    static const std::vector<std::string>& Names() { return AnswerNames(); }
};
using Answers = logic_test::AnswerRecorder<AnswerKind>;

inline const ModuleCenterEntry kLaunchModules[] = {
    {MODULE_APP, MakeModuleFactory<CApp>, nullptr},
    {MODULE_CHANNEL, MakeModuleFactory<CChannel>, HandOverChannel<CChannel>},
    {MODULE_LINKMODULES, MakeModuleFactory<CLinkModules>, HandOverLinkModules<CLinkModules>},
};
inline const ModuleCenterTable kLaunchTable = {kLaunchModules, sizeof kLaunchModules / sizeof kLaunchModules[0],
                                               ReadMainFrame<CApp>};

class CatalogueLaunch : public app_test::AppLaunch {
protected:
    void SetUp() override {
        AppLaunch::SetUp();
        for (const std::string& name : AnswerNames()) qn_protoRegHandlerOf(*answers, name);
    }
    void TearDown() override {
        // The recorder leaves the protocol centre before the base class takes the home down, the
        // reverse of the order in SetUp.
        for (const std::string& name : AnswerNames()) qn_protoUnregHandlerOf(*answers, name);
        QNSetServiceHosts({});
        AppLaunch::TearDown();
    }
    // Launches until the main frame is handed over.
    void LaunchCatalogue() {
        UseSampleService();
        // The port is read only after UseSampleService has started the service.
        std::string host = "127.0.0.1:" + std::to_string(service.port());
        QNSetServiceHosts({host, host, host, host});
        test_support::SampleReply frame;
        frame.body_file = std::string(VOD_SOURCE_DIR) + "/tests/iVistelLogic/fixtures/channel_main_frame.json";
        service.set_reply("/json3_6/main_frame.json", frame);
        CModuleCenter::CreateInstance(kLaunchTable);
        ASSERT_EQ(QNWX::CQNModuleManager::GetInstance().LoadModule(MODULE_APP), 0);
        At(5);
        WaitDone("/json3_6/main_frame.json");
        At(10);
        ASSERT_NE(Channel(), nullptr);
        ASSERT_NE(Links(), nullptr);
    }
    CChannel* Channel() const { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CChannel>(MODULE_CHANNEL); }
    CLinkModules* Links() const {
        return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CLinkModules>(MODULE_LINKMODULES);
    }
    // The count is a total since the start, not of new answers: to wait for a second one, pass 2.
    void WaitAnswers(const std::string& name, size_t count) {
        loop.run_until([&] { return answers->of(name).size() >= count; });
    }
    // Needs at least one answer of that name, since back() on an empty vector is undefined; call
    // WaitAnswers first.
    fnd::Value Last(const std::string& name) const { return answers->of(name).back(); }

    std::shared_ptr<Answers> answers = std::make_shared<Answers>();
};

}  // namespace catalogue_test
