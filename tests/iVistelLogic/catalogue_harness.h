// A temporary app home for the catalogue modules' facade tests: the data
// root with the logic layer's directories, the download engine on a settings
// store that names the sample service as the search and suggestion hosts,
// the HTTP client on a main loop, the app's protocol centre with an observer
// of the answers, and the module centre with the search (8), history (7),
// settings (15) and, when a test adds it, another module.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/QNServiceHosts.h"
#include "host/foundation/data_root.h"
#include "host/foundation/http_client.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/DataProxy/HttpRequestContext.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/Search/CSearch.h"
#include "iVistelLogic/Setting/CSetting.h"
#include "iVistelLogic/answer_recorder.h"
#include "manager/dxe_interface.h"
#include "manager/em_engine.h"
#include "support/sample_service.h"
#include "support/test_servers.h"

namespace fnd {
inline void PrintTo(const Value& value, std::ostream* out) { *out << value.description(); }
}  // namespace fnd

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

class CatalogueHome : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.start()) << service.error();
        root = test_support::make_temp_dir("catalogue");
        ASSERT_TRUE(fnd::DataRoot::set_current(root));
        ASSERT_EQ(CQNLogicKits::initLogicKits(), 0);
        cacheDir = root + "/Library/Caches/tmp/";
        std::filesystem::create_directories(cacheDir);
        const std::string engine = root + "/engine";
        std::filesystem::create_directories(engine);
        {
            std::ofstream cfg(engine + "/dxe.cfg");
            cfg << "ui.service.search=" << service.url("") << "\n"
                << "ui.service.suggest=" << service.url("") << "\n";
        }
        ASSERT_EQ(dxe_init(engine.c_str(), static_cast<uint32_t>(engine.size())), 0);
        QNServiceHosts hosts;
        hosts.data_host = hosts.picture_host = hosts.movie_picture_host = "127.0.0.1:" + std::to_string(service.port());
        QNSetServiceHosts(hosts);

        fnd::RunLoop::set_main(&loop);
        fnd::HttpClientOptions options;
        options.loop = &loop;
        options.cache_dir = root + "/http";
        options.max_running = 8;
        client = std::make_unique<fnd::HttpClient>(options);
        CDataProxy::GetRequestContext()->setClient(client.get());
        QNFramework::getObj().setProtoCenter(centre);
        for (const std::string& name : Observer::Names()) qn_protoRegHandlerOf(*observer, name);
        CModuleCenter::CreateInstance(table());
    }
    void TearDown() override {
        CModuleCenter::DestroyInstance();
        for (const std::string& name : Observer::Names()) qn_protoUnregHandlerOf(*observer, name);
        QNFramework::getObj().setProtoCenter(nullptr);
        CDataProxy::GetRequestContext()->setClient(nullptr);
        client.reset();
        fnd::RunLoop::set_main(nullptr);
        QNSetServiceHosts({});
        if (em_engine_is_init()) dxe_uninit();
        CQNLogicKits::uninitLogicKits();
        service.stop();
        test_support::remove_tree(root);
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
    std::vector<std::string> Targets(const std::string& path) const {
        std::vector<std::string> out;
        for (const test_support::SampleRequest& r : service.requests())
            if (r.target.substr(0, r.target.find('?')) == path) out.push_back(r.target);
        return out;
    }
    // Waits until the nth request of path (from 1) has reached the service
    // and its completion has run, with whatever it posted.
    void WaitDone(const std::string& path, size_t nth = 1) {
        std::string url;
        while (url.empty()) {
            std::vector<std::string> targets = Targets(path);
            if (targets.size() >= nth) url = service.url(targets[nth - 1]);
            if (url.empty()) usleep(1000);
        }
        HttpRequestContext* context = CDataProxy::GetRequestContext();
        loop.run_until([&] { return context->requestExist(url) == 0; });
        while (loop.run_once() > 0) {
        }
    }
    // Waits for the nth answer of the name (from 1) and returns it.
    fnd::Value WaitHeard(const std::string& name, size_t nth = 1) {
        loop.run_until([&] { return observer->of(name).size() >= nth; });
        return observer->of(name)[nth - 1];
    }

    std::string root, cacheDir;
    fnd::RunLoop loop;
    std::unique_ptr<fnd::HttpClient> client;
    std::shared_ptr<ZVProtoCenter> centre = std::make_shared<ZVProtoCenter>();
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    test_support::SampleService service;
};

}  // namespace catalogue_test
