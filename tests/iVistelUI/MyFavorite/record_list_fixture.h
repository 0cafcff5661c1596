// The favourites and subscriptions lists over the real history module: its
// SQLite database "history_play.db" in the test's data root, records added
// through the protocol centre as the detail page adds them, counted with the
// sqlite3 tool, the phone on Wi-Fi, and a stand-in detail page that records
// the movie it is opened for. The centre is the app's own, except that it
// answers whether the device is abroad as the test says and counts the
// detail requests (no detail module is loaded).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/History/HistoryModels.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/Local/iPhoneLocalViewController.h"
#include "iVistelUI/support/detail_stand_in.h"
#include "iVistelUI/support/history_db.h"
#include "iVistelUI/support/screen_harness.h"

namespace record_list {

using fnd::Value;

using screen_test::DetailStandIn;

#ifdef QN_RESOURCES_DIR
// The movie's cached poster as the lists look it up: an upright 192 x 256 picture.
inline void PlaceUprightPoster(int movieId) {
    const std::string pic =
        iPhoneLocalViewController::getHomePath() + "/Library/Caches/tmp/movie/" + std::to_string(movieId) + "/pic";
    std::filesystem::create_directories(pic);
    std::filesystem::copy_file(QN_RESOURCES_DIR "/default_poster_192_256@2x.png", pic + "/poster.jpg",
                               std::filesystem::copy_options::overwrite_existing);
}
#endif

class ListCentre : public fnd::Subclass<ListCentre, ZVProtoCenter> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<ListCentre, ZVProtoCenter>("ListCentre", [](auto& ops) {
            ops.def("getIsAboardIp:", [](ListCentre& self) { return Value(self.abroad); });
            ops.def("reqDetailInfos:", [](ListCentre& self) { ++self.detailRequests; });
        });
        return cls;
    }
    bool abroad = false;
    int detailRequests = 0;
};

struct Record {
    int movieId = 0;
    const char* name = "";
    int movieType = 1;
};

class RecordListTest : public screen_test::PhoneOnWifiTest {
protected:
    void SetUp() override {
        PhoneOnWifiTest::SetUp();
        ASSERT_TRUE(StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0"}));
        AtStop([] { qn_releaseGlobalClassObject(ReportManager::class_info()); });
        ASSERT_TRUE(InitKits());
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());
        ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyMessageBox));
        logic_test::LogicHome::centre = listCentre;
        InstallCentre();
        delegate->objProtoCenter = listCentre;
        CreateModules(kModules);
        ASSERT_TRUE(qn_loadLogicModule(MODULE_HISTORY));
        ui::registerClassByName(DetailStandIn::class_info());
        AtStop([] {
            ui::unregisterClassByName("MovieDetailViewController");
            DetailStandIn::opened().clear();
        });
    }
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        driver->advance(1);
        nav.reset();
        page.reset();
        PhoneOnWifiTest::TearDown();
    }

    // Adds a record the way the detail page does (add: "addPlayCollectionItem:" or "addMovieUpdateItem:").
    static void Add(const char* add, const Record& r) {
        const Value params = Value::array({Value(0), Value(r.movieId), Value(0), Value(0), Value(10), Value(0), Value(0),
                                           Value(0), Value(0), Value(0), Value(0), Value(r.name),
                                           Value("http://127.0.0.1/detail/" + std::to_string(r.movieId)), Value(),
                                           Value(""), Value(8.0), Value(r.movieType)});
        ASSERT_EQ(Value(0), qn_protoCallGet(add, params)) << r.movieId;
    }
    // A play record of the movie's first episode, as the player layer stores it.
    static void Played(int movieId) { ASSERT_EQ(0, screen_test::StoreOnlinePlay(movieId, "播放" + std::to_string(movieId))); }
    static std::string Count(const std::string& table) { return screen_test::CountHistoryRows(table); }
    template <class Page>
    std::shared_ptr<Page> Open() {
        auto opened = Page::create();
        page = opened;
        nav = std::make_shared<ui::NavigationController>();
        nav->setNavigationBarHidden(true, false);
        nav->pushViewController(page, false);
        ui::setRootViewController(window(), nav);
        driver->settle();
        return opened;
    }
    bool Shows(const std::string& text) { return driver->dump().find(text) != std::string::npos; }

    static inline const ModuleCenterEntry kEntries[] = {{MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr}};
    static inline const ModuleCenterTable kModules = {kEntries, 1, nullptr};
    std::shared_ptr<ListCentre> listCentre = std::make_shared<ListCentre>();
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::ViewController> page;
};

}  // namespace record_list
