// The favourites list on the toolkit's driver: the screen harness's scripted
// protocol centre standing in for the history and detail modules (the
// favourites by record id, fresh detail sessions, the detail replies posted
// as the module posts them), the build's artwork and theme, Wi-Fi through the
// host's interface stand-in, and a stand-in detail page that records the
// movie it is opened for; then deletions over the real history module and
// its database.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNReachability.h"
#include "host/foundation/reachability.h"
#include "host/ui/navigation.h"
#include "host/ui/renderer.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/MyFavorite/iPhoneMyFavoriteViewController.h"
#include "iVistelUI/MyFavorite/record_list_fixture.h"
#include "iVistelUI/support/screen_harness.h"

namespace {

using fnd::Value;
using Page = iPhoneMyFavoriteViewController;

using record_list::DetailStandIn;

struct Favourite {
    int movieId = 0;
    const char* name = "";
    int displayType = 0;
    bool finished = false;
    int total = 0;
    int movieType = 1;
};

// A record as "getPlayCollectionInfo:" answers it.
Value Info(const Favourite& f) {
    return Value::array({Value(f.movieId), Value(0), Value(f.name), Value(""), Value(f.finished), Value(f.total), Value(0),
                         Value("http://127.0.0.1/detail/" + std::to_string(f.movieId)), Value(f.displayType),
                         Value(8.5), Value(f.movieType)});
}

struct Reply {
    int finished = 0, trailer = 0, count = 0, total = 0;
    const char* version = "";
};

// The detail module's answer to a request: 26 values, the ones the list reads set.
Value DetailReply(int session, int movieId, const Reply& r) {
    Value::Array v(26, Value(0));
    v[0] = Value(session);
    v[2] = Value(movieId);
    v[11] = Value(r.version);
    v[12] = Value(r.count);
    v[13] = Value(r.total);
    v[24] = Value(r.finished);
    v[25] = Value(r.trailer);
    return Value::array(std::move(v));
}

class FavoriteTest : public screen_test::ScreenTest {
protected:
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        std::vector<std::pair<std::string, Value>> table;
        for (const char* s : {"getPlayCollectionList:", "getPlayCollectionInfo:", "removePlayCollectionItem:",
                              "removeAllPlayCollectionItems:", "getGeneratedSessionId:", "reqDetailInfos:",
                              "removeDetailSession:", "getIsAboardIp:", "getVODPlayParamsFromHistory:"})
            table.push_back({s, Value()});
        return table;
    }
    std::vector<std::string> CentreResponses() const override { return {"rspDetailInfos:"}; }

    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
        ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyMessageBox));
        ASSERT_TRUE(StartEngine({"ptl_setting.tcp_port=0", "ptl_setting.udp_port=0"}));
        AtStop([] { qn_releaseGlobalClassObject(ReportManager::class_info()); });
        SetWifi(true);
        QNReachability::useInterfaceSource(wifi);
        AtStop([] { QNReachability::useInterfaceSource(nullptr); });
        delegate->objAssistLayer = AssistLayer::create();
        ui::registerClassByName(DetailStandIn::class_info());
        AtStop([] {
            ui::unregisterClassByName("MovieDetailViewController");
            DetailStandIn::opened().clear();
        });
        centre->setAnswer("getPlayCollectionList:", [this](const Value&) {
            Value::Array ids;
            for (auto it = stored.rbegin(); it != stored.rend(); ++it) ids.push_back(Value(it->first));
            return Value::array(std::move(ids));
        });
        centre->setAnswer("getPlayCollectionInfo:", [this](const Value& id) {
            auto it = stored.find(id.int_value());
            return it == stored.end() ? Value() : it->second;
        });
        centre->setAnswer("removePlayCollectionItem:", [this](const Value& movie) {
            std::erase_if(stored, [&](const auto& e) { return e.second.at(0).int_value() == movie.int_value(); });
            return Value();
        });
        centre->setAnswer("removeAllPlayCollectionItems:", [this](const Value&) {
            stored.clear();
            return Value();
        });
        centre->setAnswer("getGeneratedSessionId:", [this](const Value&) { return Value(++lastSession); });
        centre->setAnswer("getIsAboardIp:", [this](const Value&) { return Value(abroad); });
        centre->setAnswer("getVODPlayParamsFromHistory:", [this](const Value& p) {
            return p.at(0).int_value() == oldMovie
                       ? Value()
                       : Value::array({Value("http://127.0.0.1/e.flv"), Value("片名"), Value(600), Value(1)});
        });
    }
    void TearDown() override {
        ui::setRootViewController(window(), nullptr);
        driver->advance(1);
        nav.reset();
        page.reset();
        delegate->objAssistLayer.reset();
        ScreenTest::TearDown();
    }

    void SetWifi(bool up) {
        if (up) wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
        else wifi->set({{"lo", "127.0.0.1", true, true}});
    }
    // Favourites added in order: the later, the newer.
    void Add(const Favourite& f) { stored[++lastRecord] = Info(f); }
    void Open() {
        page = Page::create();
        nav = std::make_shared<ui::NavigationController>();
        nav->setNavigationBarHidden(true, false);
        nav->pushViewController(page, false);
        ui::setRootViewController(window(), nav);
        driver->settle();
    }
    ui::TableViewCell* Cell(int row) { return page->_ctrlTableView->cellForRowAtIndexPath({0, row}); }
    // The row's status line; none when it is hidden.
    std::optional<std::string> Status(int row) {
        auto* label = dynamic_cast<ui::Label*>(Cell(row)->viewWithTag(Page::kTagStatus));
        if (label->isHidden()) return std::nullopt;
        return label->text().utf8();
    }
    void Tap(int row) {
        ASSERT_TRUE(driver->tapRow(*page->_ctrlTableView, {0, row}));
        driver->settle();
    }
    bool Shows(const std::string& text) { return driver->dump().find(text) != std::string::npos; }
    std::string Title(const std::shared_ptr<ui::Button>& b) { return b->titleForState(ui::ControlStateNormal)->utf8(); }

    std::map<int, Value> stored;  // the favourites by record id
    int lastRecord = 0, lastSession = 0;
    bool abroad = false;
    int oldMovie = -100;
    std::shared_ptr<fnd::ScriptedInterfaces> wifi = std::make_shared<fnd::ScriptedInterfaces>();
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<Page> page;
};

// 101 favourites give the newest 100 rows; a film (display type 0) asks the
// detail service nothing.
TEST_F(FavoriteTest, ListsTheNewestHundred) {
    for (int i = 1; i <= 101; ++i) Add({.movieId = i, .name = "片"});
    Open();
    ASSERT_EQ(100u, page->items().size());
    EXPECT_EQ(101, page->items().front()->movieId);
    EXPECT_EQ(2, page->items().back()->movieId);
    EXPECT_EQ(100u, page->marks().size());
    EXPECT_TRUE(centre->callsOf("reqDetailInfos:").empty());
    EXPECT_EQ("共100条播放记录", page->titleLabel->text().utf8());
    EXPECT_FALSE(page->_rightBtn->isHidden());
}

// The poster's place is wide (the default poster's 196 x 120 shape fills it);
// an upright poster (192 x 256) stands in its middle at its own shape, not
// squashed across it: drawn, the place's left part shows the row behind.
TEST_F(FavoriteTest, AnUprightPosterKeepsItsShapeInTheWidePlace) {
    Add({.movieId = 5, .name = "竖版海报"});
    Add({.movieId = 6, .name = "没有海报"});
    record_list::PlaceUprightPoster(5);
    Open();
    ASSERT_EQ(2u, page->items().size());
    std::shared_ptr<ui::Bitmap> drawn = ui::Renderer::renderWindow(window(), 1);
    ASSERT_TRUE(drawn);
    const struct {
        int row;
        bool upright;
    } rows[] = {{0, false}, {1, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.row);
        ui::View* poster = Cell(r.row)->viewWithTag(Page::kTagPoster);
        const ui::Rect place = poster->convertRectToView(poster->bounds(), nullptr);
        const int y = int(place.mid_y());
        const uint32_t beside = drawn->pixel(int(place.min_x()) - 4, y);  // the row, left of the place
        const uint32_t edge = drawn->pixel(int(place.min_x()) + 4, y);    // inside the place, at its left
        EXPECT_EQ(r.upright, edge == beside) << std::hex << edge << " " << beside;
    }
    EXPECT_FALSE(Snapshot("favourites-poster-shapes").empty());
}

// The status line over display type, the stored values and the service's
// reply; a null reply is none sent.
TEST_F(FavoriteTest, StatusLinesFollowTheStoredValuesAndTheReply) {
    struct Case {
        Favourite stored;
        std::optional<Reply> reply;
        std::optional<std::string> line;
    } cases[] = {
        {{.displayType = 0, .finished = true, .total = 40}, std::nullopt, "40集全"},
        {{.displayType = 0, .total = 12}, std::nullopt, "更新至第12集"},
        {{.displayType = 0}, std::nullopt, std::nullopt},
        {{.displayType = 1, .finished = true, .total = 30}, std::nullopt, "30集全"},
        {{.displayType = 3, .total = 5}, Reply{.count = 12}, "更新至第12集"},
        {{.displayType = 3, .total = 5}, Reply{.count = 12, .version = "13"}, "更新至第13集"},
        {{.displayType = 1, .total = 5}, Reply{.trailer = 1, .total = 48}, "48集全"},
        {{.displayType = 1, .total = 5}, Reply{.finished = 1, .total = 48}, "更新至第5集"},
        {{.displayType = 1, .total = 5}, Reply{.finished = 1, .trailer = 1, .total = 48}, "更新至第5集"},
        {{.displayType = 2, .finished = true, .total = 9}, Reply{.finished = 1, .trailer = 1, .version = "20231115"},
         "更新至20231115期"},
    };
    int movie = 0;
    for (Case& c : cases) {
        c.stored.movieId = ++movie;
        c.stored.name = "节目";
        Add(c.stored);
    }
    Open();
    const std::vector<Value> requests = centre->callsOf("reqDetailInfos:");
    size_t asked = 0;
    for (const Case& c : cases) asked += c.reply ? 1 : 0;
    ASSERT_EQ(asked, requests.size());
    // Each request names its movie's detail address; replies come in any order.
    std::map<std::string, int> sessions;
    for (const Value& r : requests) {
        ASSERT_EQ(3u, r.count());
        EXPECT_EQ(0, r.at(2).int_value());
        sessions[r.at(1).text()] = r.at(0).int_value();
    }
    for (const Case& c : cases) {
        if (!c.reply) continue;
        const std::string url = "http://127.0.0.1/detail/" + std::to_string(c.stored.movieId);
        ASSERT_EQ(1u, sessions.count(url)) << url;
        ASSERT_TRUE(centre->respond("rspDetailInfos:", DetailReply(sessions[url], c.stored.movieId, *c.reply)));
    }
    driver->settle();
    // Rows are newest first: the last case is row 0.
    for (const Case& c : cases) {
        const auto line = Page::statusLine(*page->items()[size_t(movie - c.stored.movieId)]);
        EXPECT_EQ(c.line, line ? std::optional<std::string>(line->utf8()) : std::nullopt) << "movie " << c.stored.movieId;
    }
    EXPECT_EQ("更新至20231115期", Status(0));
    EXPECT_EQ("更新至第13集", Status(4));
    EXPECT_FALSE(Snapshot("favorites").empty());
}

// Each detail session closes with its reply, failed or for a movie no longer
// listed; the ones unanswered close with the screen. A reply for an unlisted
// movie changes nothing.
TEST_F(FavoriteTest, DetailSessionsCloseWithTheirRepliesOrTheScreen) {
    Add({.movieId = 7, .name = "甲", .displayType = 1, .total = 3});
    Add({.movieId = 8, .name = "乙", .displayType = 3, .total = 4});
    Open();
    // An appearance loads twice but asks once per item.
    const std::vector<Value> requests = centre->callsOf("reqDetailInfos:");
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(2u, page->openSessions().size());
    const int first = requests[0].at(0).int_value(), second = requests[1].at(0).int_value();
    ASSERT_TRUE(centre->respond("rspDetailInfos:", DetailReply(first, 999, {.count = 50})));
    driver->settle();
    EXPECT_EQ("更新至第4集", Status(0));
    EXPECT_EQ("更新至第3集", Status(1));
    EXPECT_EQ((std::vector<Value>{Value(first)}), centre->callsOf("removeDetailSession:"));
    // Leaving and coming back asks again without piling up sessions.
    page->reloadData();
    EXPECT_EQ(3u, page->openSessions().size());
    ui::setRootViewController(window(), nullptr);
    nav.reset();
    page.reset();
    std::vector<Value> closed = centre->callsOf("removeDetailSession:");
    EXPECT_EQ(4u, closed.size());
    EXPECT_NE(std::find(closed.begin(), closed.end(), Value(second)), closed.end());
}

// Taps: a record without a type plays from its play record (or alerts
// when it has none) and its end reloads the list, any other opens the
// detail page; abroad every tap plays the notice clip, offline alerts; the
// spacer does nothing.
TEST_F(FavoriteTest, TapsPlayOrOpenTheDetailPage) {
    Add({.movieId = 31, .name = "旧版", .movieType = -1});
    Add({.movieId = 32, .name = "无类型", .movieType = -1});
    Add({.movieId = 33, .name = "电影", .movieType = 2});
    oldMovie = 31;
    Open();
    Tap(0);
    ASSERT_EQ(1u, DetailStandIn::opened().size());
    EXPECT_EQ(33, DetailStandIn::opened()[0]->movieId);
    EXPECT_EQ(2, DetailStandIn::opened()[0]->movieType);
    QNCommonKits::dismissModalViewController(nullptr);
    driver->settle();

    Tap(1);
    ASSERT_TRUE(facade());
    EXPECT_EQ(Value::array({Value(11), Value(32), Value(0), Value("http://127.0.0.1/e.flv"), Value("片名"), Value(600),
                            Value(1), Value(0)}),
              facade()->params);
    centre->clearCalls();
    facade()->end(Value());
    driver->settle();
    EXPECT_FALSE(centre->callsOf("getPlayCollectionList:").empty());

    Tap(2);
    EXPECT_TRUE(Shows("该播放记录版本过旧,无法播放,建议将其删除!"));
    ASSERT_TRUE(driver->tapText("确定"));
    driver->settle();

    abroad = true;
    Tap(0);
    ASSERT_TRUE(facade());
    EXPECT_EQ(7, facade()->params.at(0).int_value());
    EXPECT_EQ("仅限中国大陆地区使用", facade()->params.at(2).text());
    facade()->end(Value());
    driver->settle();
    abroad = false;

    SetWifi(false);
    driver->settle();
    Tap(0);
    EXPECT_TRUE(Shows("网络未连接,请检查网络!"));
    ASSERT_TRUE(driver->tapText("确定"));
    driver->settle();
    EXPECT_EQ(1u, DetailStandIn::opened().size());
    ASSERT_TRUE(driver->tapRow(*page->_ctrlTableView, {1, 0}));
    driver->settle();
    EXPECT_EQ(1u, DetailStandIn::opened().size());
}

// Edit mode: a tap ticks (offline too), select all of five counts five,
// the batch delete reaches the module without asking and leaves edit mode;
// a swipe uncovers one row's delete button, which removes it at once.
TEST_F(FavoriteTest, EditingTicksSelectsAllAndDeletes) {
    for (int i = 1; i <= 5; ++i) Add({.movieId = 40 + i, .name = "收藏"});
    Open();
    page->rightBtnPressed();
    driver->settle();
    EXPECT_TRUE(page->bEditStyle());
    EXPECT_FALSE(page->editView->isHidden());
    EXPECT_FALSE(page->_delBtn->isEnabled());
    SetWifi(false);
    Tap(1);
    EXPECT_EQ(1u, page->delCount());
    EXPECT_EQ("删除(1)", Title(page->_delBtn));
    EXPECT_TRUE(page->_delBtn->isEnabled());
    SetWifi(true);
    page->onSelectAllBtnClick();
    driver->settle();
    EXPECT_EQ("删除(5)", Title(page->_delBtn));
    EXPECT_EQ("取消全选", Title(page->_selectAllBtn));
    page->onSelectAllBtnClick();
    EXPECT_EQ("删除(0)", Title(page->_delBtn));
    EXPECT_EQ("全选", Title(page->_selectAllBtn));
    Tap(0);
    Tap(3);
    EXPECT_FALSE(Snapshot("favorites-edit").empty());
    page->onDelBtnClick();
    driver->settle();
    EXPECT_EQ((std::vector<Value>{Value(45), Value(42)}), centre->callsOf("removePlayCollectionItem:"));
    EXPECT_EQ(3u, stored.size());
    EXPECT_EQ(3u, page->items().size());
    EXPECT_FALSE(page->bEditStyle());
    EXPECT_TRUE(page->editView->isHidden());

    ui::TableViewCell* row = Cell(1);
    ui::View* del = row->viewWithTag(Page::kTagDelete);
    const float titleX = row->viewWithTag(Page::kTagTitle)->frame().origin.x;
    const ui::Rect b = row->bounds();
    const ui::Point middle = row->convertPointToView(ui::Point{b.size.width / 2, b.size.height / 2}, nullptr);
    driver->swipe({middle.x + 80, middle.y}, {middle.x - 40, middle.y});
    driver->settle();
    ASSERT_FALSE(del->isHidden());
    EXPECT_EQ(titleX - 60, row->viewWithTag(Page::kTagTitle)->frame().origin.x);
    const ui::Point button = del->convertPointToView(ui::Point{10, 10}, nullptr);
    driver->tap(button);
    driver->settle();
    EXPECT_EQ(Value(43), centre->callsOf("removePlayCollectionItem:").back());
    EXPECT_EQ(2u, stored.size());
    EXPECT_EQ(2u, page->items().size());
}

// Clear all asks first: cancelled, nothing goes; confirmed, one clear and
// the empty tip in place of the edit button. Empty, it asks nothing.
TEST_F(FavoriteTest, ClearAllAsksFirst) {
    for (int i = 1; i <= 3; ++i) Add({.movieId = 60 + i, .name = "收藏"});
    Open();
    page->cleanAllRecords();
    driver->settle();
    EXPECT_TRUE(Shows("当前操作将删除所有观影记录，您确定要继续么？"));
    ASSERT_TRUE(driver->tapText("取消"));
    driver->settle();
    EXPECT_TRUE(centre->callsOf("removeAllPlayCollectionItems:").empty());
    EXPECT_EQ(3u, page->items().size());
    page->cleanAllRecords();
    driver->settle();
    ASSERT_TRUE(driver->tapText("确定"));
    driver->settle();
    EXPECT_EQ(1u, centre->callsOf("removeAllPlayCollectionItems:").size());
    EXPECT_TRUE(stored.empty());
    EXPECT_TRUE(page->items().empty());
    EXPECT_TRUE(page->_rightBtn->isHidden());
    ASSERT_TRUE(page->noContentTip());
    EXPECT_NE(nullptr, page->noContentTip()->superview());
    page->cleanAllRecords();
    driver->settle();
    EXPECT_FALSE(Shows("当前操作将删除所有观影记录"));
}

}  // namespace

namespace {

using record_list::Record;

class RealFavoriteTest : public record_list::RecordListTest {
protected:
    std::shared_ptr<Page> OpenFavourites() { return favourites = Open<Page>(); }
    std::string Rows() const { return Count("favorite_history_table"); }
    std::shared_ptr<Page> favourites;
};

// Over the real module: a swipe in edit mode deletes nothing; select all
// and delete empties the database without asking, leaves edit mode and
// shows the empty tip.
TEST_F(RealFavoriteTest, SelectAllAndDeleteEmptiesTheDatabase) {
    for (int i = 1; i <= 4; ++i) Add("addPlayCollectionItem:", Record{.movieId = 500 + i, .name = "收藏"});
    ASSERT_EQ("4\n", Rows());
    OpenFavourites();
    ASSERT_EQ(4u, favourites->items().size());
    favourites->rightBtnPressed();
    driver->settle();
    ui::TableViewCell* row = favourites->_ctrlTableView->cellForRowAtIndexPath({0, 1});
    const ui::Rect b = row->bounds();
    const ui::Point middle = row->convertPointToView(ui::Point{b.size.width / 2, b.size.height / 2}, nullptr);
    driver->swipe({middle.x + 80, middle.y}, {middle.x - 40, middle.y});
    driver->settle();
    EXPECT_TRUE(row->viewWithTag(Page::kTagDelete)->isHidden());
    EXPECT_EQ("4\n", Rows());

    favourites->onSelectAllBtnClick();
    favourites->onDelBtnClick();
    driver->settle();
    EXPECT_FALSE(Shows("当前操作将删除所有观影记录"));
    EXPECT_EQ("0\n", Rows());
    EXPECT_TRUE(favourites->items().empty());
    EXPECT_FALSE(favourites->bEditStyle());
    EXPECT_TRUE(favourites->_rightBtn->isHidden());
    ASSERT_TRUE(favourites->noContentTip());
    EXPECT_NE(nullptr, favourites->noContentTip()->superview());
}

// Clear all, confirmed, leaves no row in the database; cancelled, all stay.
TEST_F(RealFavoriteTest, ClearAllReachesTheDatabase) {
    for (int i = 1; i <= 3; ++i) Add("addPlayCollectionItem:", Record{.movieId = 600 + i, .name = "收藏"});
    Add("addMovieUpdateItem:", Record{.movieId = 700, .name = "订阅"});
    OpenFavourites();
    favourites->cleanAllRecords();
    driver->settle();
    ASSERT_TRUE(driver->tapText("取消"));
    driver->settle();
    EXPECT_EQ("3\n", Rows());
    favourites->cleanAllRecords();
    driver->settle();
    ASSERT_TRUE(driver->tapText("确定"));
    driver->settle();
    EXPECT_EQ("0\n", Rows());
    EXPECT_EQ("1\n", Count("movie_update_history_table")) << "the subscriptions stay";
}

}  // namespace
