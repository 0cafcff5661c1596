// The detail page's test fixtures: the page on the screens' harness with its
// detail module played by the scripted centre (episodes, comments and
// similar movies from the test's lists, Wi-Fi up, the web host on loopback),
// and the page over the real detail module and the sample service.
#pragma once

#include "iVistelUI/Detail/MovieDetailViewController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include <string>
#include <vector>

#include "QN/QNReachability.h"
#include "QN/QNServiceHosts.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/app_life.h"
#include "host/foundation/reachability.h"
#include "host/ui/controls.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/text_view.h"
#include "host/usage_analytics.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/QNCoreTextButton.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Detail/DetailCommentData.h"
#include "iVistelUI/Detail/QNiPhoneCoreTextLabel.h"
#include "iVistelUI/support/screen_harness.h"
#include "iVistelLogic/App/CModuleCenter.h"
#include "iVistelLogic/Detail/CDetail.h"
#include "manager/dxe_interface.h"
#include "support/sample_service.h"
#include "support/test_servers.h"
#include "support/url_query.h"


namespace detail_page_test {


using fnd::Value;

inline constexpr int kSession = 7;

inline const std::vector<std::string> kResponses = {"rspDetailInfos:",   "rspDetailEpisodes:",      "rspDetailComments:",
                                             "rspDetailCommentsPoster:", "rspDetailSimilar:", "rspDetailSimilarsPoster:",
                                                    "onAppStateChanged:"};

struct Episode {
    int index;
    std::string title, brief, label;
    int kind;  // above 1: a trailer
    int subid;
};

inline std::string Text(const ui::Label* label) { return label ? label->text().utf8() : "<no label>"; }

class DetailPageTest : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        return {{"getGeneratedSessionId:", Value(kSession)},
                {"reqDetailInfos:", Value()},
                {"reqDetailEpisodes:", Value()},
                {"removeDetailSession:", Value()},
                {"reqDetailComments:", Value()},
                {"reqDetailSimilar:", Value()},
                {"reqDetailCommentPoster:", Value()},
                {"reqDetailSimilarPoster:", Value()},
                {"getEpisodeData:", Value()},
                {"getEpisodeDataAtEpisodeIndex:", Value()},
                {"getEpisodeIndexBySubid:", Value()},
                {"getCommentData:", Value()},
                {"getSimilarData:", Value()},
                {"getPlayEpisodeIndex:", Value::array({Value(-1)})},
                {"movieHasBookmark:", Value(false)},
                {"getVODMovieDownloadInfo:", Value::array({Value(false)})},
                {"getMovieUpdateEpisodeIndex:", Value(-1)},
                {"getDetailEpisodeDownloadUrls:", Value()},
                {"getFileSizeFromUrls:", Value::array({Value(0ull)})},
                {"getRemainSpaceSize:", Value(0ull)},
                {"getTotalSpaceSize:", Value(0ull)},
                {"reqDownloadMovieEpisode:", Value(false)}};
    }
    std::vector<std::string> CentreResponses() const override { return kResponses; }

    void SetUp() override {
        ScreenTest::SetUp();
        UseTheme(QN_RESOURCES_DIR);
        registerMovieDetailPage();
        savedHosts = QNGetServiceHosts();
        QNServiceHosts hosts = savedHosts;
        hosts.mobile_web_host = "127.0.0.1:8080";
        QNSetServiceHosts(hosts);
        // Wi-Fi, so that a switch to a similar movie finds the network.
        wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        QNReachability::useInterfaceSource(wifi);
        delegate->objAssistLayer = AssistLayer::create();
        centre->setAnswer("getEpisodeData:", [this](const Value& p) { return EpisodeArray(p.at(1).int_value(), true); });
        centre->setAnswer("getEpisodeDataAtEpisodeIndex:", [this](const Value& p) {
            return EpisodeArray(p.at(1).int_value(), false);
        });
        centre->setAnswer("getCommentData:", [this](const Value& p) {
            size_t i = p.at(1).uint_value();
            return i < comments.size() ? comments[i] : Value();
        });
        centre->setAnswer("getSimilarData:", [this](const Value& p) {
            size_t i = p.at(1).uint_value();
            return i < similars.size() ? similars[i] : Value();
        });
        centre->setAnswer("getGeneratedSessionId:", [this](const Value&) { return Value(nextSession++); });
        host = std::make_shared<ui::ViewController>();
        ui::setRootViewController(window(), host);
        driver->settle();
    }
    void TearDown() override {
        page.reset();
        host.reset();
        delegate->objAssistLayer.reset();
        QNReachability::useInterfaceSource(nullptr);
        QNSetServiceHosts(savedHosts);
        ScreenTest::TearDown();
    }

    // [0 index, 1 title, 2 brief, 3 label, 4 kind, 5 sub id] of a list position (or an episode index).
    Value EpisodeArray(int key, bool byPosition) const {
        for (size_t i = 0; i < episodes.size(); ++i) {
            const Episode& e = episodes[i];
            if (byPosition ? int(i) == key : e.index == key)
                return Value::array({Value(e.index), Value(e.title), Value(e.brief), Value(e.label), Value(e.kind),
                                     Value(e.subid)});
        }
        return Value();
    }
    // n numbered episodes, indexes from 0, sub ids from 5000.
    static std::vector<Episode> Numbered(int n) {
        std::vector<Episode> out;
        for (int i = 0; i < n; ++i)
            out.push_back({i, "第" + std::to_string(i + 1) + "集", "看点" + std::to_string(i + 1), std::to_string(i + 1), 1,
                           5000 + i});
        return out;
    }

    // The page opened by class name on that movie and presented.
    MovieDetailViewController& Open(int movieId, int movieType) {
        MovieData movie;
        movie.movieId = movieId;
        movie.movieType = movieType;
        movie.name = fnd::UString("列表里的名字");
        std::shared_ptr<ui::ViewController> made = makePageOfClass("MovieDetailViewController");
        page = std::dynamic_pointer_cast<MovieDetailViewController>(made);
        EXPECT_NE(page, nullptr) << "the class is not registered by name";
        made->perform("initWithMovieData:", Value(MovieData::movieDataCopy(&movie)));
        made->perform("setParent:", Value(fnd::Ref(host)));
        host->presentViewController(page, false);
        driver->settle();
        return *page;
    }
    // A detail reply of the page's session with these fields over a plain TV series.
    Value Infos(std::map<int, Value> fields = {}) const {
        std::vector<Value> a = {Value(page->sessionId()), Value(0), Value(page->movieData()->movieId), Value("老友记"),
                                Value("导演"), Value("张三"), Value("1994"), Value("美国"), Value("喜剧"), Value(2),
                                Value(1), Value("12"), Value(12), Value(40), Value("主演"), Value("李四"), Value("短介"),
                                Value("六个朋友的故事。"), Value(""), Value(0), Value(""), Value(""), Value(1), Value(1),
                                Value(0), Value(0), Value(8.5f)};
        for (auto& [at, v] : fields) a[size_t(at)] = v;
        return Value::array(std::move(a));
    }
    // An episode reply: [sid, 0, count, trailers, copyright, title, display type, downloadable].
    Value EpisodeReply(int count, int trailers = 0, int copyright = 1) const {
        return Value::array({Value(page->sessionId()), Value(0), Value(count), Value(trailers), Value(copyright),
                             Value("老友记"), Value(page->displayType()), Value(1)});
    }
    void Respond(const std::string& name, const Value& v) {
        ASSERT_TRUE(centre->respond(name, v));
        driver->settle();
    }
    // The detail, then the episode list of n episodes shown as displayType.
    void Load(int displayType, int n, std::map<int, Value> fields = {}) {
        fields[10] = Value(displayType);
        fields[12] = Value(n);
        Respond("rspDetailInfos:", Infos(fields));
        Respond("rspDetailEpisodes:", EpisodeReply(n));
    }
    std::vector<std::string> BarTitles() const {
        std::vector<std::string> out;
        for (const auto& s : page->episodeSegment->segments())
            out.push_back(s->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8());
        return out;
    }
    // The texts 102 of the play grid's cells on screen, in grid order.
    std::vector<std::string> GridTexts(QNGridView2& grid) {
        std::vector<std::string> out;
        const int columns = page->numberColumnsOfRowInGridView(grid);
        const int cells = page->numberCellsInGridView(grid);
        for (int i = 0; i < cells; ++i)
            if (ui::View* cell = grid.cellForRow(i / columns, i % columns))
                out.push_back(Text(dynamic_cast<ui::Label*>(cell->viewWithTag(MovieDetailViewController::kMainText))));
        return out;
    }
    // A tap in the middle of a view; false when the view is not in the window.
    bool TapView(ui::View& v) {
        if (!v.window()) return false;
        const ui::Rect r = v.convertRectToView(v.bounds(), nullptr);
        driver->tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
        return true;
    }
    ui::AlertView* ShownAlert() {
        const std::shared_ptr<ui::AlertView>& alert = QNSystemAlertView::sharedView().av();
        return alert && alert->isVisible() ? alert.get() : nullptr;
    }
    // Whether a label under the view shows that text (a toast's message).
    static bool ShowsText(const ui::View& v, const std::string& text) {
        if (auto* label = dynamic_cast<const ui::Label*>(&v); label && label->text().utf8() == text) return true;
        for (const auto& sub : v.subviews())
            if (ShowsText(*sub, text)) return true;
        return false;
    }
    void DismissAlert() {
        ASSERT_NE(ShownAlert(), nullptr);
        ShownAlert()->buttonTapped(0);
        driver->settle();
    }
    std::string Shot(const std::string& name) {
        std::string png = Snapshot(name);
        EXPECT_FALSE(png.empty()) << name;
        return png;
    }

    std::vector<Episode> episodes;
    std::vector<Value> comments, similars;
    int nextSession = kSession;
    QNServiceHosts savedHosts;
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<MovieDetailViewController> page;
};

inline const ModuleCenterEntry kDetailModules[] = {{MODULE_DETAIL, MakeModuleFactory<CDetail>, nullptr}};
inline const ModuleCenterTable kDetailTable = {kDetailModules, 1, nullptr};

class DetailPageOnTheService : public DetailPageTest {
protected:
    // The modules made over the service; the detail module alone unless a test needs more.
    virtual const ModuleCenterTable& Modules() const { return kDetailTable; }
    void SetUp() override {
        DetailPageTest::SetUp();
        ASSERT_TRUE(service.start()) << service.error();
        ASSERT_TRUE(InitKits());
        // Downloads land in the test's own root, never in the working directory.
        const std::string downloads = root + "/downloads/";
        std::filesystem::create_directories(downloads);
        ASSERT_TRUE(StartEngine({std::string(DETAIL_COMMENT_HOST_KEY) + "=" + service.url(""), "ptl_setting.tcp_port=0",
                                 "ptl_setting.udp_port=0", "ui.service.stat=" + service.url(""),
                                 "system.download_path=" + downloads}));
        // The engine reads its stored tasks first; the local module asks it for them.
        for (int i = 0; i < 10000; ++i) {
            uint32_t count = 0;
            if (dxe_get_task_id_by_state(DXE_STATE_WAITING, nullptr, &count) != DXE_ERR_LOADING) break;
            usleep(1000);
        }
        StartClient(driver->loop());
        QNServiceHosts hosts = QNGetServiceHosts();
        hosts.api_host = hosts.data_host = hosts.picture_host = hosts.movie_picture_host =
            "127.0.0.1:" + std::to_string(service.port());
        QNSetServiceHosts(hosts);
        const std::shared_ptr<ZVProtoCenter>& real = logic_test::LogicHome::centre;
        QNFramework::getObj().setProtoCenter(real);
        delegate->objProtoCenter = real;
        CreateModules(Modules());
    }
    void TearDown() override {
        page.reset();
        DetailPageTest::TearDown();
        service.stop();
    }
    // Runs the loop until done holds (the service answers on other threads).
    void Until(const std::function<bool()>& done) {
        driver->loop().run_until(done);
        driver->settle();
    }
    // The first report of the kind ("iphone_click") that reached the service
    // with that key and value, decoded; none after 30 s. The test routes the
    // reports to the service.
    std::map<std::string, std::string> ReportWith(const std::string& kind, const std::string& key,
                                                  const std::string& value) {
        for (int i = 0; i < 30000; ++i) {
            for (const test_support::SampleRequest& r : service.requests()) {
                if (r.target.rfind("/?u=" + kind + "&", 0) != 0) continue;
                std::map<std::string, std::string> keys;
                for (auto& [k, v] : test_support::Query(r.target)) keys[k] = v;
                if (keys[key] == value) return keys;
            }
            driver->runPosted();
            usleep(1000);  // on its way to the service
        }
        return {};
    }

    test_support::SampleService service;
};

}  // namespace detail_page_test
