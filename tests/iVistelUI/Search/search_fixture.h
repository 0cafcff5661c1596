// The search screens on the toolkit's driver: the screen harness's scripted
// protocol centre answering the search and history operations, the build's
// artwork and theme, a phone of system 7.0, the framework's modal presenter,
// and the search page pushed on a navigation controller in the window. A
// test that checks reports starts them: the sample service as statistics
// host (through the engine's settings store), the report manager on an HTTP
// client of the driver's loop. A stand-in registered as the movie detail
// page records what it is handed; a URL opener of the host writes what it
// is asked to open.
#pragma once

#include <unistd.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "QN/QNFramework.h"
#include "QN/QNUI/QNUI.h"
#include "host/device_info.h"
#include "host/foundation/app_life.h"
#include "host/foundation/defaults.h"
#include "host/foundation/reachability.h"
#include "host/ui/device.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "support/report_route.h"
#include "iVistelUI/Search/SearchTableController.h"
#include "iVistelUI/Search/iPhoneSearchViewControllerList.h"
#include "iVistelUI/support/screen_harness.h"
#include "support/recording_url_opener.h"
#include "support/sample_service.h"
#include "support/url_query.h"

namespace search_test {

using fnd::Value;

// Stands in for the movie detail page under its class name.
class FakeDetailPage : public fnd::Subclass<FakeDetailPage, ui::ViewController> {
public:
    static const fnd::Class& class_info() {
        static const fnd::Class cls =
            fnd::Class::make<FakeDetailPage, ui::ViewController>("MovieDetailViewController", [](auto& ops) {
                ops.def("initWithMovieData:", [](FakeDetailPage& self, const Value& movie) {
                    self.movie = movie.object_as<MovieData>();
                    made().push_back(std::static_pointer_cast<FakeDetailPage>(self.shared_from_this()));
                });
                ops.def("setParent:", [](FakeDetailPage& self, const Value& parent) { self.parent = parent.object(); });
            });
        return cls;
    }
    static std::vector<std::shared_ptr<FakeDetailPage>>& made() {
        static std::vector<std::shared_ptr<FakeDetailPage>> pages;
        return pages;
    }
    std::shared_ptr<MovieData> movie;
    fnd::WeakRef parent;
};

// The 20 slots of a found movie as the module answers them.
inline Value ItemInfo(const std::string& name, int type, int action = 0, const std::string& detailUrl = "",
                      float score = 0) {
    return Value::array({Value(""), Value(name), Value("简介"), Value(score), Value(""), Value(false), Value(0),
                         Value(detailUrl), Value(0), Value(action), Value(""), Value("2012"), Value("张三"),
                         Value("李四"), Value(""), Value(0), Value(""), Value(type), Value("中国"), Value("喜剧")});
}

inline Value Ids(std::initializer_list<int> ids) {
    Value::Array out;
    for (int id : ids) out.push_back(Value(id));
    return Value::array(std::move(out));
}

class SearchTest : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"reqSearchHotKeywords:", Value()},
                {"reqKeywordAssociationList:", Value()},
                {"reqSearchByKeyword:", Value()},
                {"reqSearchResourceThumbnail:", Value("")},
                {"getSearchResourceItemInfo:", Value()},
                {"getSearchResourceCountsPerMovieType:", Value()},
                {"getMovieByMovieType:", Value()},
                {"movieHasBookmark:", Value(false)}};
    }
    std::vector<std::string> CentreResponses() const override {
        return {"rspSearchHotKeywords:", "rspSearchAssociationResult:", "rspSearchMovieResult:",
                "rspSearchResultPoster:", "rspAddHistoryRecord:"};
    }

    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        AtStop([] { qn_releaseGlobalClassObject(ReportManager::class_info()); });
        fnd::UserDefaults::standard().remove(iPhoneSearchViewControllerList::kHistoryKey);
        ui::registerClassByName(FakeDetailPage::class_info());
        FakeDetailPage::made().clear();

        nav = std::make_shared<ui::NavigationController>();
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        ui::setRootViewController(window(), nav);
        page = iPhoneSearchViewControllerList::create();
        nav->pushViewController(page, false);
        driver->settle();
    }
    void TearDown() override {
        ui::unregisterClassByName("MovieDetailViewController");
        FakeDetailPage::made().clear();
        page.reset();
        nav.reset();
        ui::setRootViewController(window(), nullptr);
        driver->advance(1);  // a loading overlay let go fades out
        opener.reset();
        ScreenTest::TearDown();
        service.stop();
    }

    SearchTableController& results() { return *page->searchCtrl(); }
    ui::TextField& field() { return *page->searchText(); }
    ui::TableView& keywords() { return *page->keywordTable(); }

    // The field focused (a search's overlay may cover it), then the text typed a character at a time.
    void Type(const std::string& text) {
        if (!field().isFirstResponder()) field().becomeFirstResponder();
        ASSERT_TRUE(driver->type(text));
    }
    static ui::Point centerInWindow(ui::View& view) {
        ui::Rect r = view.convertRectToView(view.bounds(), nullptr);
        return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    }
    // A response through the centre, delivered.
    void Respond(const std::string& name, const Value& value) {
        ASSERT_TRUE(centre->respond(name, value));
        driver->runPosted();
    }
    // The successful search reply for the keyword.
    void Found(const std::string& keyword, const Value& results, const Value& recommended) {
        Respond("rspSearchMovieResult:", Value::array({Value(keyword), results, recommended, Value(0), Value("")}));
    }
    // The texts of the keyword table's rows of section 0, top first.
    std::vector<std::string> KeywordRows() {
        driver->settle();
        std::vector<std::string> rows;
        for (int r = 0; r < keywords().numberOfRowsInSection(0); ++r) {
            keywords().scrollToRowAtIndexPath({0, r}, ui::TableViewScrollPosition::none, false);
            driver->settle();
            ui::TableViewCell* cell = keywords().cellForRowAtIndexPath({0, r});
            auto* label = cell ? dynamic_cast<ui::Label*>(cell->viewWithTag(100)) : nullptr;
            rows.push_back(label ? label->text().utf8() : "?");
        }
        return rows;
    }
    std::vector<std::string> StoredHistory() {
        std::vector<std::string> out;
        const Value stored = fnd::UserDefaults::standard().object_for_key(iPhoneSearchViewControllerList::kHistoryKey);
        for (const Value& v : stored.items()) out.push_back(v.text());
        return out;
    }

    // Reports reach the sample service from now on.
    void StartReports() {
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_TRUE(StartEngine({"ui.service.stat=" + service.url("")}));
        StartClient(driver->loop());
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        AtStop(test_support::RouteReports(wifi, client.get()));
    }
    using Report = std::map<std::string, std::string>;  // "u7" -> "6", decoded
    // Waits until n reports of the kind ("iphone_click") have reached the service; their keys.
    std::vector<Report> Reports(const std::string& kind, size_t n) {
        std::vector<Report> out;
        for (;;) {
            out.clear();
            for (const test_support::SampleRequest& r : service.requests()) {
                if (r.target.rfind("/?u=" + kind + "&", 0) != 0) continue;
                out.push_back(Keys(r.target));
            }
            if (out.size() >= n) return out;
            driver->runPosted();
            usleep(1000);  // the request is on its way to the service
        }
    }
    static Report Keys(const std::string& target) {
        Report keys;
        for (auto& [key, value] : test_support::Query(target)) keys[key] = value;
        return keys;
    }

    // Addresses the host is asked to open are kept from now on.
    void RecordUrlOpening() { opener = std::make_unique<test_support::RecordingUrlOpener>(root); }
    std::vector<std::string> Opened() const { return opener->opened(); }
    void FinishOpenings() const { opener->finishOpenings(); }

    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<iPhoneSearchViewControllerList> page;
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    test_support::SampleService service;
    std::unique_ptr<test_support::RecordingUrlOpener> opener;
};

}  // namespace search_test
