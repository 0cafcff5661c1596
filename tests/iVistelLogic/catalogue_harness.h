// A temporary app home for the catalogue modules' facade tests: the data
// root with the logic layer's directories, the download engine on a settings
// store that names the sample service as the search and suggestion hosts,
// the HTTP client on a main loop, the app's protocol centre with an observer
// of the answers, and the module centre with the search (8), history (7),
// settings (15) and, when a test adds it, another module.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNServiceHosts.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Search/CSearch.h"
#include "iVistelLogic/Setting/CSetting.h"
#include "support/logic_home.h"

namespace catalogue_test {

struct CatalogueAnswers {
    static constexpr const char* kClassName = "CatalogueObserver";
    static const std::vector<std::string>& Names() {
        static const std::vector<std::string> names = {"rspSearchHotKeywords:", "rspSearchMovieResult:",
                                                       "rspSearchResultPoster:", "rspSearchAssociationResult:",
                                                       "rspEndRequestResult:"};
        return names;
    }
};
using Observer = logic_test::AnswerRecorder<CatalogueAnswers>;

inline const ModuleCenterEntry kModules[] = {
    {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr},
    {MODULE_SEARCH, MakeModuleFactory<CSearch>, nullptr},
    {MODULE_SETTING, MakeModuleFactory<CSetting>, nullptr},
};
inline const ModuleCenterTable kTable = {kModules, sizeof kModules / sizeof kModules[0], nullptr};

class CatalogueHome : public ::testing::Test, protected logic_test::LogicHome {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_TRUE(MakeRoot("catalogue"));
        ASSERT_TRUE(InitKits());
        cacheDir = root + "/Library/Caches/tmp/";
        std::filesystem::create_directories(cacheDir);
        ASSERT_TRUE(StartEngine({"ui.service.search=" + service.url(""), "ui.service.suggest=" + service.url("")}));
        QNServiceHosts hosts;
        hosts.data_host = hosts.picture_host = hosts.movie_picture_host = "127.0.0.1:" + std::to_string(service.port());
        QNSetServiceHosts(hosts);
        StartClient(loop);
        InstallCentre();
        Listen(observer);
        CreateModules(table());
    }
    void TearDown() override {
        StopHome();
        QNSetServiceHosts({});
        service.stop();
    }
    virtual const ModuleCenterTable& table() const { return kTable; }

    static bool Load(int id) { return qn_loadLogicModule(id); }
    static CSearch* Search() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CSearch>(MODULE_SEARCH); }
    static CHistory* History() { return QNWX::CQNModuleManager::GetInstance().GetModuleOf<CHistory>(MODULE_HISTORY); }

    // Hands the search module a main-frame tab of type 4.
    static void AddTab(const std::string& description, const std::string& url) {
        _MOVIE_DATA_MAIN_FRAME_TAB tab{};
        tab.type = MAIN_FRAME_TAB_SEARCH;
        qn_buffer_assign(&tab.description, description.c_str(), static_cast<uint32_t>(description.size()));
        qn_buffer_assign(&tab.url, url.c_str(), static_cast<uint32_t>(url.size()));
        Search()->AddSearchTab(tab);
        qn_buffer_free(&tab.description);
        qn_buffer_free(&tab.url);
    }

    // The requests of path (no query), in arrival order.
    std::vector<std::string> Targets(const std::string& path) const { return LogicHome::Targets(service, path); }
    // Waits until the nth request of path (from 1) has reached the service
    // and its completion has run, with whatever it posted.
    void WaitDone(const std::string& path, size_t nth = 1) { WaitServed(loop, service, path, nth); }
    // Waits for the nth answer of the name (from 1) and returns it.
    fnd::Value WaitHeard(const std::string& name, size_t nth = 1) {
        loop.run_until([&] { return observer->of(name).size() >= nth; });
        return observer->of(name)[nth - 1];
    }

    std::string cacheDir;
    fnd::RunLoop loop;
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    test_support::SampleService service;
};

}  // namespace catalogue_test
