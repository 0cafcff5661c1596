// The home tab on the toolkit's driver: the channel screens' phone (the
// scripted protocol centre, the build's artwork and theme, Wi-Fi through
// the host's interface stand-in), the home page made by the tab
// container's class lookup under the tabs' navigation controller, and the
// recommendation module's lists scripted: blocks, each block's items, the
// rolling posters, the posters' local files. The build's sample posters
// stand in for downloaded ones. A test that checks reports starts them:
// the sample service as statistics host, the report manager on an HTTP
// client of the driver's loop.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

#include "QN/QNUI/pull_fixture.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Channel/channel_fixture.h"
#include "iVistelUI/Common/IZVNavigationController.h"
#include "iVistelUI/Rcmmd/iPhoneRcmmdViewController.h"
#include "support/sample_service.h"

namespace rcmmd_test {

using fnd::Value;

inline std::string SamplePoster(const std::string& name) { return std::string(QN_RESOURCES_DIR) + "/" + name + ".jpg"; }

// A block's header record: [name, address, action, 0, 0, poster shape].
inline Value Block(const std::string& name, int action = 0, int picMode = 0, const std::string& url = "") {
    return Value::array({Value(name), Value(url), Value(action), Value(0), Value(0), Value(picMode)});
}

// A row item's 18 slots; tests change single slots before use.
inline Value::Array Item(int id, const std::string& name) {
    return {Value(static_cast<unsigned long long>(static_cast<int64_t>(id))), Value(1), Value(name), Value("简介"),
            Value(0), Value("http://127.0.0.1:9/detail/" + std::to_string(id)), Value("高清"), Value(8.5), Value(0),
            Value(false), Value(""), Value(""), Value(""), Value(0), Value(0),
            Value("http://127.0.0.1:9/p" + std::to_string(id) + ".jpg"), Value(""), Value("")};
}

// A rolling poster's 13 slots.
inline Value::Array Poster(int id, const std::string& name) {
    return {Value(static_cast<unsigned long long>(static_cast<int64_t>(id))), Value(1), Value(name), Value("大图"),
            Value(0), Value("http://127.0.0.1:9/detail/" + std::to_string(id)), Value(false), Value(""), Value(""),
            Value(""), Value("独播"), Value(0), Value("http://127.0.0.1:9/big" + std::to_string(id) + ".jpg")};
}

inline Value List(std::vector<Value::Array> items) {
    Value::Array out;
    for (Value::Array& item : items) out.push_back(Value::array(std::move(item)));
    return Value::array(std::move(out));
}

class HomeTest : public channel_test::ChannelTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"getRcmmdInfos:", Value::array({})},
                {"getRcmmdMovieList:", Value::array({})},
                {"getRcmmdLunboMovieList:", Value::array({})},
                {"getMoviePosterPath:", Value()},
                {"reqRefreshRcmmd:", Value()},
                {"reqRcmmdPoster:", Value()},
                {"reqRcmmdBigPoster:", Value()},
                {"getIsAboardIp:", Value(false)},
                {"reqSearchHotKeywords:", Value()}};
    }
    std::vector<std::string> CentreResponses() const override {
        return {"rspRefreshRcmmd:", "onNetworkChanged:", "rspRcmmdPoster:", "rspRcmmdBigPoster:", "rspRcmmdGotAds:"};
    }
    void SetUp() override {
        ChannelTest::SetUp();
        registerRcmmdScreen();
        NewPage();
    }
    // A new home page in a new navigation controller, online, nothing asked yet.
    void NewPage() {
        ui::setRootViewController(window(), nullptr);
        driver->settle();
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        page = std::dynamic_pointer_cast<iPhoneRcmmdViewController>(makePageOfClass("iPhoneRcmmdViewController"));
        ASSERT_NE(page, nullptr);
        nav = IZVNavigationController::initWithRootViewController(page);
        centre->clearCalls();
    }
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        nav.reset();
        page.reset();
        ui::unregisterClassByName("iPhoneRcmmdViewController");
        ChannelTest::TearDown();
        service.stop();
    }
    // Reports reach the sample service from now on.
    void StartReports() {
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_TRUE(StartEngine({"ui.service.stat=" + service.url("")}));
        StartClient(driver->loop());
        qn_releaseGlobalClassObject(ReportManager::class_info());
        ReportManager::useInterfaceSource(wifi);
        ReportManager::useHttpClient(client.get());
        AtStop([] {
            qn_releaseGlobalClassObject(ReportManager::class_info());
            ReportManager::useHttpClient(nullptr);
            ReportManager::useInterfaceSource(nullptr);
        });
    }
    // Waits until n requests whose target starts with the one text and holds
    // the other have reached the service (10 s at most); then their count.
    size_t Reached(const std::string& start, const std::string& part, size_t n) {
        size_t seen = 0;
        for (int i = 0; i < 10000; ++i) {
            seen = 0;
            for (const test_support::SampleRequest& r : service.requests())
                seen += r.target.rfind(start, 0) == 0 && r.target.find(part) != std::string::npos;
            if (seen >= n) break;
            driver->runPosted();
            usleep(1000);  // the report is on its way to the service
        }
        return seen;
    }
    // A finger on the first block's title (the poster lists take drags of
    // their own), its pan begun; then moved so that the table's offset is y
    // (beyond the top the table follows at half), a frame later each time.
    ui::TouchSet FingerOnTitle() {
        ui::Label& title = *table().cellViewControllerArray()[0]->name();
        const ui::Rect at = title.convertRectToView(title.bounds(), nullptr);
        fingerStart = ui::Point{at.mid_x(), at.mid_y() + 11};
        ui::TouchSet finger = driver->touchDown({ui::Point{at.mid_x(), at.mid_y()}});
        driver->advance(kFrame);
        driver->touchMove(finger, {fingerStart});
        return finger;
    }
    void MoveFinger(const ui::TouchSet& finger, float y, double after = kFrame) {
        driver->advance(after);
        driver->touchMove(finger, {ui::Point{fingerStart.x, fingerStart.y - qnui_test::raw_offset(table().tableView(), y)}});
    }
    static constexpr double kFrame = 1.0 / 60;
    ui::Point fingerStart;
    // The home page's page views.
    size_t PageViews(size_t n) { return Reached("/?u=iphone_pv&", "Recommend_Page", n); }

    // The module's lists: blocks, the items of block i, the rolling posters.
    void Script(const Value& blocks, std::vector<Value> items, const Value& posters = Value::array({})) {
        centre->setAnswer("getRcmmdInfos:", blocks);
        centre->setAnswer("getRcmmdMovieList:", [items](const Value& i) {
            const int at = i.int_value();
            return at >= 0 && size_t(at) < items.size() ? items[at] : Value::array({});
        });
        centre->setAnswer("getRcmmdLunboMovieList:", posters);
    }
    void Show() {
        ui::setRootViewController(window(), nav);
        driver->settle();
    }
    void Respond(const std::string& name, const Value& value) {
        ASSERT_TRUE(centre->respond(name, value));
        driver->runPosted();
    }
    // Shown, asked, answered with success.
    void Load() {
        Show();
        Respond("rspRefreshRcmmd:", Value(0));
        driver->settle();
    }
    size_t Requests() { return centre->callsOf("reqRefreshRcmmd:").size(); }
    RecommendTableController& table() { return *page->tableViewController(); }
    bool Offline() {
        wifi->set({{"lo", "127.0.0.1", true, true}});
        return delegate->objAssistLayer->getNetworkStatus() == 0;
    }
    // Another page over the home page, and back after that many seconds.
    void AwayFor(double seconds) {
        nav->pushViewController(std::make_shared<ui::ViewController>(), false);
        driver->settle();
        driver->advance(seconds);
        nav->popViewControllerAnimated(false);
        driver->settle();
    }
    std::string Dump() { return driver->dump(); }

    std::shared_ptr<iPhoneRcmmdViewController> page;
    std::shared_ptr<IZVNavigationController> nav;
    test_support::SampleService service;
};

}  // namespace rcmmd_test
