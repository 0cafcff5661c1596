// The detail page's menu bar: the favourite kept by the menu itself, the
// download button's states, the share data and the share sheet sliding up,
// the update-notice switch and the text message; first over the scripted
// centre, then over the real history module and the sample service.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "QN/QNCommonKits.h"
#include "QN/QNUI/QNActivityIndicatorView.h"
#include "QN/QNUI/QNAlertView.h"
#include "host/ui/message_compose.h"
#include "iVistelLogic/History/CHistory.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelUI/Common/MovieShareData.h"
#include "iVistelUI/Detail/DetailMenuViewController.h"
#include "iVistelUI/MyShare/UI/DetailShareViewController.h"
#include "iVistelUI/Detail/detail_page_fixture.h"
#include "support/report_route.h"

namespace {

using namespace detail_page_test;
using fnd::Value;

// 'i' an integer, 'r' a real number, 's' a text, '?' anything else: the kinds of an array's elements.
std::string Kinds(const Value& array) {
    std::string out;
    for (const Value& v : array.items()) {
        const Value::Type t = v.type();
        // Reals are picked out ahead of the general number test, so 0.0 reads 'r' while 0 reads
        // 'i'. A boolean is kept out of 'i' by name: a flag sent where an integer belongs reads
        // '?' and breaks the expected pattern.
        out += t == Value::Type::string                                        ? 's'
               : t == Value::Type::float32 || t == Value::Type::float64       ? 'r'
               : v.is_number() && t != Value::Type::boolean                   ? 'i'
                                                                              : '?';
    }
    return out;
}

// Fixture that plays the history module with two sets of movie ids. The scripted answers look at
// the sets, addCode, keepOnRemove and downloaded when they are called, so a test steers the module
// by changing these members before a tap or a refresh, without scripting new answers.
class DetailMenuTest : public DetailPageTest {
protected:
    // The added selectors start out answering nil. SetUp() then gives the favourite and
    // update-list calls real answers; subscribeItem: and queryItem: stay at nil, since the tests
    // look just at how often they were called.
    std::vector<std::pair<std::string, Value>> CentreTable() const override {
        std::vector<std::pair<std::string, Value>> table = DetailPageTest::CentreTable();
        for (const char* s : {"getCollectionPlayParamsByMovieAndEpisodeId:", "addPlayCollectionItem:",
                              "removePlayCollectionItem:", "addMovieUpdateItem:", "removeMovieUpdateItem:",
                              "subscribeItem:", "queryItem:"})
            table.push_back({s, Value()});
        return table;
    }
    void SetUp() override {
        DetailPageTest::SetUp();
        qn_ui_install();  // the kit's message box
        ASSERT_TRUE(QNFramework::getObj().initPropertyOfType(QNPropertyMessageBox));
        // The current hosts are read, five are replaced and the whole set is written back, so the
        // other entries keep their values. The five ports differ, which lets an expected address
        // show which host it was built from.
        QNServiceHosts hosts = QNGetServiceHosts();
        hosts.vod_web_host = "127.0.0.1:8101";
        hosts.entertainment_web_host = "127.0.0.1:8102";
        hosts.news_web_host = "127.0.0.1:8103";
        hosts.home_web_host = "127.0.0.1:8104";
        hosts.maker_mobile_host = "127.0.0.1:8105";
        QNSetServiceHosts(hosts);
        Keep(favourites, "addPlayCollectionItem:", "removePlayCollectionItem:");
        Keep(subscribed, "addMovieUpdateItem:", "removeMovieUpdateItem:");
        // A favourite is told by the reply being there at all: a one-element array for a kept
        // movie, nil for another. Just the movie id in position 0 is looked at.
        centre->setAnswer("getCollectionPlayParamsByMovieAndEpisodeId:", [this](const Value& p) {
            return favourites.count(p.at(0).int_value()) ? Value::array({Value("")}) : Value();
        });
        // Zero or more means subscribed, -1 means not subscribed. The test over the real module
        // reads the reply by the same rule.
        centre->setAnswer("getMovieUpdateEpisodeIndex:", [this](const Value& p) {
            return Value(subscribed.count(p.at(0).int_value()) ? 0 : -1);
        });
        // Position 1 of the parameters is the episode index. With downloaded at 3, a question
        // about index 3 gets [true] and one about index 2 gets [false].
        centre->setAnswer("getVODMovieDownloadInfo:",
                          [this](const Value& p) { return Value::array({Value(p.at(1).int_value() == downloaded)}); });
    }
    // The message box is reached through QNCommonKits and not through the fixture's own members,
    // so it is taken down here, before the base class dismantles the rest.
    void TearDown() override {
        QNCommonKits::killCurrentMessageBox();
        DetailPageTest::TearDown();
    }

    // A list of the history module as the test keeps it: an add stores on code 0, a removal unless kept.
    void Keep(std::set<int>& kept, const char* add, const char* remove) {
        // The movie id stands in position 1 of the record. Code 0 stores it and answers 0; code 3
        // stores nothing and answers 3; an empty addCode is not equal to 0, so it stores nothing
        // and answers nil. The set is captured by reference and must outlive the calls, as the
        // fixture's members do.
        centre->setAnswer(add, [this, &kept](const Value& p) {
            if (addCode == 0) kept.insert(p.at(1).int_value());
            return addCode ? Value(*addCode) : Value();
        });
        // A removal gets the bare id, not a record, and answers nil whether it took or not. The
        // caller can therefore learn of a failed removal only by asking for the stored state
        // again.
        centre->setAnswer(remove, [this, &kept](const Value& id) {
            if (!keepOnRemove) kept.erase(id.int_value());
            return Value();
        });
    }
    // Needs an opened page: both the page and its menu controller are dereferenced without a
    // check.
    DetailMenuViewController& Menu() { return *page->menuViewController(); }
    // The page of movie 100 (a series of twelve episodes) with its episode list in.
    void OpenSeries(std::map<int, Value> fields = {}) {
        // The episode list is filled before the page opens and loads, so the replies have twelve
        // episodes to draw on. The fields override single entries of the detail reply by position,
        // such as {24, 0} for a running series.
        episodes = Numbered(12);
        Open(100, 2);
        Load(1, 12, std::move(fields));
    }
    // The assertion leaves just this helper when the tap finds no target; the calling test records
    // the failure and runs on. Settling afterwards lets the effects of the tap arrive before the
    // next check.
    void Tap(ui::View& v) {
        ASSERT_TRUE(TapView(v));
        driver->settle();
    }
    bool Panel(const std::string& text) { return ShowsText(page->view(), text); }
    // Gives an empty text both when no box is up and when the box has no message, so comparing
    // with "" cannot tell these two apart.
    std::string MessageBoxText() {
        std::shared_ptr<QNAlertView> box = QNCommonKits::getCurrentMessageBox();
        return box ? fnd::utf8_of(box->message()) : "";
    }

    // Movie ids of the two lists. Both lists obey the same addCode and keepOnRemove, so a refusal
    // set for one holds for the other too.
    std::set<int> favourites, subscribed;
    std::optional<int> addCode = 0;  // none: the module is not there (nil)
    // When true, the removal call is still recorded but the id stays in its list.
    bool keepOnRemove = false;
    int downloaded = -1;  // the episode index the local library holds
};

// Favourites -----------------------------------------------------------------------------------

TEST_F(DetailMenuTest, AStoredFavouriteShowsSelectedAndTapsRemoveAndAddIt) {
    // Stored before the page opens, because the button's first state comes from what the module
    // answers while the page loads.
    favourites = {100};
    OpenSeries();
    EXPECT_FALSE(page->menuViewContainer->isHidden()) << "the menu shows once the episodes are in";
    EXPECT_TRUE(Menu().favoriteButton->isSelected());
    EXPECT_TRUE(Menu().isFavorite());

    Tap(*Menu().favoriteButton);
    EXPECT_EQ(centre->callsOf("removePlayCollectionItem:"), (std::vector<Value>{Value(100)}));
    EXPECT_TRUE(favourites.empty());
    EXPECT_FALSE(Menu().favoriteButton->isSelected());
    EXPECT_TRUE(Panel("收藏已取消"));

    Tap(*Menu().favoriteButton);
    ASSERT_EQ(centre->callsOf("addPlayCollectionItem:").size(), 1u);
    EXPECT_EQ(favourites, (std::set<int>{100}));
    EXPECT_TRUE(Menu().favoriteButton->isSelected());
    EXPECT_TRUE(Panel("收藏成功，请到个人中心查看"));
}

TEST_F(DetailMenuTest, ASwitchToASimilarMovieReadsItsFavourite) {
    // The favourite is movie 42 and not the opened 100. The button must therefore change from
    // unselected to selected on the switch, and the tap after it must remove 42; a menu that kept
    // the first movie's id or state would fail both checks.
    favourites = {42};
    similars = {Value::array({Value(42), Value(1), Value("相似一"), Value(7.5f), Value("")})};
    OpenSeries();
    Respond("rspDetailSimilar:", Value::array({Value(kSession), Value(0), Value(1)}));
    EXPECT_FALSE(Menu().favoriteButton->isSelected());
    page->similarSelectMovie(*page->similarData()[0]);
    driver->settle();
    EXPECT_TRUE(Menu().favoriteButton->isSelected());
    Tap(*Menu().favoriteButton);
    EXPECT_EQ(centre->callsOf("removePlayCollectionItem:"), (std::vector<Value>{Value(42)})) << "the new movie's";
}

TEST_F(DetailMenuTest, TheFavouriteRecordFollowsTheMovie) {
    OpenSeries();
    // Read once before the loop, since the last case clears the address on the movie itself and
    // the table below needs the original text.
    const std::string detailUrl = fnd::utf8_of(page->movieData()->detailUrl);
    ASSERT_FALSE(detailUrl.empty());
    struct Case {
        const char* name;
        std::map<int, Value> fields;  // of the detail reply
        bool emptyTexts;              // name, address, introduction and poster all nil
        int count, finished, displayType;
        const char* movieName;
        std::string url;
        const char* introduction;
    };
    // The loop sets field 12 to 12 in each case. A running series sends that 12 as its count,
    // while the finished one sends the total of 40. The trailer counts as finished although field
    // 24 is not given, and its introduction becomes "12集全" in place of the movie's own text.
    // Missing texts go out as empty ones.
    const Case cases[] = {
        {"running series", {{10, Value(1)}, {24, Value(0)}}, false, 12, 0, 1, "老友记", detailUrl, "一段介绍"},
        {"finished series: the total", {{10, Value(3)}, {24, Value(1)}}, false, 40, 1, 3, "老友记", detailUrl, "一段介绍"},
        {"trailer: finished, count for introduction", {{25, Value(1)}}, false, 12, 1, 1, "老友记", detailUrl, "12集全"},
        {"empty texts", {}, true, 12, 0, 1, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, Value> fields = c.fields;
        fields[12] = Value(12);
        Respond("rspDetailInfos:", Infos(fields));
        MovieData& movie = *page->movieData();
        // Set after the detail reply has been taken in, so that the reply cannot overwrite it. The
        // trailer case then shows that the movie's own introduction is passed over.
        movie.introduction = fnd::UString("一段介绍");
        if (c.emptyTexts) movie.name = movie.detailUrl = movie.introduction = movie.thumbnailPath = std::nullopt;
        // The favourite added by the previous case is dropped and the menu told to read again.
        // Without the refresh the button would still be selected and the tap would remove instead
        // of add. Calls are cleared last, so the single add counted below belongs to this case.
        favourites.clear();
        Menu().updateMovieFavInfo();
        centre->clearCalls();
        Tap(*Menu().favoriteButton);
        const std::vector<Value> adds = centre->callsOf("addPlayCollectionItem:");
        ASSERT_EQ(adds.size(), 1u);
        const Value& record = adds[0];
        // Seventeen elements: eleven integers, four texts, a real and an integer. The kinds are
        // checked apart from the values so that a change of type shows up as such, for instance an
        // integer 0 where the real 0.0 belongs.
        EXPECT_EQ(Kinds(record), "iiiiiiiiiiissssri");
        // The values that vary stand in position 4 (count), 7 (finished), 10 (display type) and 11
        // to 13 (name, address, introduction); the movie id is in position 1.
        EXPECT_EQ(record, Value::array({Value(0), Value(100), Value(0), Value(0), Value(c.count), Value(0), Value(0),
                                        Value(c.finished), Value(0), Value(0), Value(c.displayType), Value(c.movieName),
                                        Value(c.url), Value(c.introduction), Value(""), Value(0.0), Value(2)}));
    }
}

TEST_F(DetailMenuTest, ARefusedChangeKeepsTheButtonAndSaysSo) {
    struct Case {
        const char* name;
        bool stored;
        std::optional<int> addCode;
        bool keepOnRemove;
    };
    // The first two cases start without a favourite, so the tap adds: one gets code 3, the other
    // nil, and both must count as a refusal. The third starts with a favourite, so the tap removes
    // and addCode plays no part; movie 100 stays in the set and the button has to stay selected.
    const Case cases[] = {{"add refused", false, 3, false},
                          {"no history module", false, std::nullopt, false},
                          {"removal did not take", true, 0, true}};
    OpenSeries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The store is brought to the case's starting state before updateMovieFavInfo() reads it,
        // because the button's state decides whether the tap adds or removes.
        favourites.clear();
        if (c.stored) favourites.insert(100);
        Menu().updateMovieFavInfo();
        addCode = c.addCode;
        keepOnRemove = c.keepOnRemove;
        Tap(*Menu().favoriteButton);
        EXPECT_EQ(Menu().favoriteButton->isSelected(), c.stored);
        EXPECT_EQ(Menu().isFavorite(), c.stored);
        EXPECT_EQ(favourites.count(100) != 0, c.stored);
        EXPECT_TRUE(Panel("操作失败"));
        EXPECT_FALSE(Panel("收藏成功，请到个人中心查看") || Panel("收藏已取消"));
    }
}

// The download button --------------------------------------------------------------------------

TEST_F(DetailMenuTest, DownloadButtonStates) {
    OpenSeries();
    // The steps build on one another. State 2 comes once after 4 and once after 0, so the kept
    // selection is seen both as true and as false. State 7 ends up like 0: enabled and not
    // selected.
    struct Step {
        unsigned state;
        bool enabled, selected;
    };
    // 2 leaves the selection as it was.
    for (const Step& s : {Step{4, true, true}, Step{2, false, true}, Step{0, true, false}, Step{2, false, false},
                          Step{4, true, true}, Step{7, true, false}}) {
        SCOPED_TRACE(s.state);
        Menu().setDownloadButtonEnabled(s.state);
        EXPECT_EQ(Menu().downloadButton->isEnabled(), s.enabled);
        EXPECT_EQ(Menu().downloadButton->isSelected(), s.selected);
    }
}

TEST_F(DetailMenuTest, TheMenuBarMarksWhatPlays) {
    favourites = {100};
    struct Case {
        const char* name;
        int downloadable, playing, downloaded;
        bool enabled, selected;
    };
    // The playing index is compared with the downloaded one: 3 against 3 selects the button, 2
    // against 3 does not. The first case has the same match but forbids downloads, and that wins:
    // disabled and unselected.
    const Case cases[] = {{"no downloads, even for a downloaded episode", 0, 3, 3, false, false},
                          {"nothing playing", 1, -1, 3, true, false},
                          {"an episode not downloaded", 1, 2, 3, true, false},
                          {"a downloaded episode playing", 1, 3, 3, true, true}};
    OpenSeries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last element of the reply says whether the movie may be downloaded. The reply
        // carries the page's current session id, as this one page serves the whole loop.
        Respond("rspDetailEpisodes:", Value::array({Value(page->sessionId()), Value(0), Value(12), Value(0), Value(1),
                                                    Value("老友记"), Value(1), Value(c.downloadable)}));
        downloaded = c.downloaded;
        page->setPlayingEpisodeIndex(c.playing);
        // Called once its three inputs are in place: the download permission from the reply, the
        // index in the local library and the playing index.
        page->updateMenuBar();
        EXPECT_EQ(Menu().downloadButton->isEnabled(), c.enabled);
        EXPECT_EQ(Menu().downloadButton->isSelected(), c.selected);
    }
    // The picture shows the state left by the last case, so that case has to stay at the end of
    // the table.
    page->switchToProperTab(*page->episodeSegment);
    driver->settle();
    Shot("detail_menu");  // favourite selected, the playing episode downloaded
}

// The state tests above call the menu's setter or the page's update directly. This one goes
// through a tap, and the download view that appears shows that the button is wired to the page.
TEST_F(DetailMenuTest, TheDownloadButtonReachesThePage) {
    OpenSeries();
    Tap(*Menu().downloadButton);
    // A series without a player of the page opens its download view at once.
    EXPECT_NE(page->downloadView, nullptr);
}

// Sharing --------------------------------------------------------------------------------------

TEST_F(DetailMenuTest, ShareDataByMovieType) {
    struct Case {
        const char* name;
        int type, playing;
        bool episodesKnown;
        const char* url;
        const char* title;
        const char* subTitle;
    };
    // Index 1 is the episode with id 5001 and title 第2集; with nothing playing, news takes index 0
    // and so 5000. The folder in an address is the id without its last three digits: 5001 gives 5,
    // 12345 gives 12. A series is titled by the movie with the episode beneath, the other types by
    // the episode alone. Without episodes a series puts 0 for the episode id, while entertainment
    // and news fall back to the movie's page and an empty title.
    const Case cases[] = {
        {"entertainment", 101, 1, true, "http://127.0.0.1:8102/vod/5/5001.shtml", "第2集", ""},
        {"news, nothing playing: the first", 102, -1, true, "http://127.0.0.1:8103/news/vod/5/5000.shtml", "第1集", ""},
        {"music", 103, 1, true, "http://127.0.0.1:8104/", "第2集", ""},
        {"series", 2, 1, true, "http://127.0.0.1:8101/v/12/12345/5001.shtml", "老友记", "第2集"},
        {"entertainment, no episode", 101, -1, false, "http://127.0.0.1:8080/a/12/12345.shtml?d=iphone", "", ""},
        {"news, no episode", 102, -1, false, "http://127.0.0.1:8080/a/12/12345.shtml?d=iphone", "", ""},
        {"series, no episode", 2, -1, false, "http://127.0.0.1:8101/v/12/12345/0.shtml", "老友记", ""},
    };
    episodes = Numbered(3);
    Open(12345, 2);
    Load(1, 3);
    page->movieData()->thumbnailPath = fnd::UString("/posters/12345.jpg");
    DetailShareViewController* sheet = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The type is changed on the movie already loaded, so one page, and with it one share
        // sheet, serves the whole table.
        page->movieData()->movieType = c.type;
        page->setPlayingEpisodeIndex(c.playing);
        // Must be set before the tap, since the share data is put together when the button is
        // pressed. An empty list makes the "no episode" cases.
        episodes = c.episodesKnown ? Numbered(3) : std::vector<Episode>{};
        Tap(*Menu().shareButton);
        ASSERT_NE(Menu().shareViewController(), nullptr);
        // The first case's sheet is remembered and compared with the later ones: the menu keeps
        // its sheet and replaces the data in it.
        if (!sheet) sheet = Menu().shareViewController();
        EXPECT_EQ(Menu().shareViewController(), sheet) << "one sheet, given the data anew";
        const std::shared_ptr<MovieShareData>& data = sheet->shareData();
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->movieId, 12345);
        EXPECT_EQ(fnd::utf8_of(data->breif), "短介");
        EXPECT_EQ(fnd::utf8_of(data->posterPath), "/posters/12345.jpg");
        EXPECT_EQ(fnd::utf8_of(data->playUrl), c.url);
        EXPECT_EQ(fnd::utf8_of(data->title), c.title);
        // The subtitle has to be an empty text and not nil when there is none. The check also
        // guards the dereference after it.
        ASSERT_TRUE(data->subTitle.has_value());
        EXPECT_EQ(data->subTitle->utf8(), c.subTitle);
        Tap(*sheet->view().viewWithTag(DetailShareViewController::kCancelTag));  // the sheet covers the menu
    }
}

TEST_F(DetailMenuTest, TheShareSheetSlidesUpAndItsCancelLetsThePageTurn) {
    OpenSeries();
    // TapView() is used without the settling that Tap() adds, so that the slide is still at its
    // start when its position is read below.
    ASSERT_TRUE(TapView(*Menu().shareButton));
    EXPECT_TRUE(page->shareMenuLoaded()) << "the page does not turn while the sheet is up";
    ASSERT_NE(Menu().shareViewController(), nullptr);
    ui::View& sheet = Menu().shareViewController()->view();
    ASSERT_EQ(sheet.superview().get(), &page->view());
    // The frame already has its final value while the slide is running; the offset is found just
    // in the layer's presentation, which is why the two are checked separately.
    EXPECT_EQ(sheet.frame(), page->view().bounds());
    const ui::Animation* slide = sheet.layer().animationForKey("position");
    ASSERT_NE(slide, nullptr);
    EXPECT_DOUBLE_EQ(slide->duration, DetailMenuViewController::kShareSlideDuration);
    // A layer's position is its centre, so the resting place is the middle of the page's height
    // and not its top edge.
    const float home = page->view().bounds().mid_y();
    EXPECT_FLOAT_EQ(sheet.layer().presentation(driver->now()).position.y, home + 256) << "from 256 points below";
    driver->advance(0.3);
    EXPECT_FLOAT_EQ(sheet.layer().presentation(driver->now()).position.y, home);

    auto* cancel = dynamic_cast<ui::Control*>(sheet.viewWithTag(DetailShareViewController::kCancelTag));
    ASSERT_NE(cancel, nullptr);
    Tap(*cancel);
    EXPECT_FALSE(page->shareMenuLoaded());
    // The view can still be asked after its removal, because the menu holds on to the sheet's
    // controller.
    EXPECT_EQ(sheet.superview(), nullptr);
}

// Shown as the app shows it, in the framework's modal stack (kept below the
// status bar): the page takes the whole screen, its own
// black band behind the status bar, its menu along the screen's foot with the
// three buttons whole; the share sheet slides its panel up there over the
// dimmed page, which shows through.
TEST_F(DetailMenuTest, OverTheTabsThePageTakesTheScreenAndTheSheetDimsIt) {
    // The helper asserts inside itself, which would end just the helper; this wrapper also stops
    // the test when the phone screen cannot be set up.
    ASSERT_NO_FATAL_FAILURE(UsePhoneScreen(QN_RESOURCES_DIR));
    episodes = Numbered(12);
    MovieData movie;
    movie.movieId = 100;
    movie.movieType = 2;
    // Built by class name and initialised by selector instead of through Open(), because the page
    // has to be presented on the framework's modal stack. It is stored in the fixture's page so
    // that Load(), Tap() and Menu() work on it.
    page = std::dynamic_pointer_cast<MovieDetailViewController>(makePageOfClass("MovieDetailViewController"));
    ASSERT_NE(page, nullptr);
    page->perform("initWithMovieData:", Value(MovieData::movieDataCopy(&movie)));
    ASSERT_NE(QNCommonKits::presentModalViewController1(page, "", false, host, false), nullptr);
    driver->settle();
    Load(1, 12);
    const float screenHeight = window().bounds().size.height;
    // Rectangles are compared in the window's coordinates, since the buttons, the top bar and the
    // sheet have different superviews.
    auto windowRect = [](ui::View& v) { return v.convertRectToView(v.bounds(), nullptr); };
    EXPECT_EQ(windowRect(page->view()), ui::Rect(0, 0, 320, screenHeight));
    for (int tag : {DetailMenuViewController::kDownloadTag, DetailMenuViewController::kFavoriteTag,
                    DetailMenuViewController::kShareTag}) {
        SCOPED_TRACE(tag);
        ui::View* button = page->view().viewWithTag(tag);
        ASSERT_NE(button, nullptr);
        EXPECT_FLOAT_EQ(windowRect(*button).max_y(), screenHeight) << "the menu stands on the screen's foot";
        EXPECT_FLOAT_EQ(windowRect(*button).size.height, 49);
    }
    EXPECT_FLOAT_EQ(windowRect(*page->detailViewBackButton->superview()).min_y(), ui::Window::kStatusBarHeight)
        << "the top bar right under the status bar";

    Tap(*Menu().shareButton);
    // The slide is run to its end before anything is measured, so the rectangles and the picture
    // show the sheet at rest.
    driver->advance(DetailMenuViewController::kShareSlideDuration);
    driver->settle();
    ui::View& sheet = Menu().shareViewController()->view();
    EXPECT_EQ(windowRect(sheet), windowRect(page->view())) << "the sheet covers the page";
    ASSERT_TRUE(sheet.backgroundColor().has_value());
    EXPECT_GT(sheet.backgroundColor()->alpha, 0) << "the page is dimmed";
    EXPECT_LT(sheet.backgroundColor()->alpha, 1) << "and shows through";
    ui::View* cancel = sheet.viewWithTag(DetailShareViewController::kCancelTag);
    ASSERT_NE(cancel, nullptr);
    // Together the two checks place the cancel button within the lowest 100 points of the screen
    // and not beyond its edge.
    EXPECT_LE(windowRect(*cancel).max_y(), screenHeight);
    EXPECT_GT(windowRect(*cancel).min_y(), screenHeight - 100) << "the panel stands at the foot, not at the top";
    Shot("detail-share-sheet-over-page");
    Tap(*cancel);
    // The page was put on the framework's modal stack and has to be taken off there as well;
    // without animation, so nothing is left running when the test ends.
    QNCommonKits::dismissAllModalViewControllerAnimated(false);
    driver->settle();
}

// The update notice ----------------------------------------------------------------------------

TEST_F(DetailMenuTest, TheUpdateSwitchSubscribesAndUnsubscribes) {
    // Field 24 at 0 marks a running series. With 1 the series is finished and the update row is
    // hidden, as the next test shows.
    OpenSeries({{24, Value(0)}});
    ASSERT_FALSE(page->updateInfoView->isHidden()) << "a running series keeps its update row";
    EXPECT_GT(height(page->updateInfoView.get()), 0);
    ui::Switch& toggle = *page->updateInfoSwitch;
    EXPECT_FALSE(toggle.isOn());

    Tap(toggle);
    EXPECT_TRUE(toggle.isOn());
    const std::vector<Value> adds = centre->callsOf("addMovieUpdateItem:");
    ASSERT_EQ(adds.size(), 1u);
    EXPECT_EQ(Kinds(adds[0]), "iiiiiiiiiiissssri");
    // The same layout as a favourite's record, but count, finished flag, display type and
    // introduction stay at 0 or empty; what identifies the movie is its id, name and address.
    EXPECT_EQ(adds[0], Value::array({Value(0), Value(100), Value(0), Value(0), Value(0), Value(0), Value(0), Value(0),
                                     Value(0), Value(0), Value(0), Value("老友记"),
                                     Value(fnd::utf8_of(page->movieData()->detailUrl)), Value(""), Value(""),
                                     Value(0.0), Value(2)}));
    EXPECT_EQ(centre->callsOf("subscribeItem:").size(), 1u);
    EXPECT_EQ(centre->callsOf("queryItem:").size(), 1u);
    EXPECT_EQ(subscribed, (std::set<int>{100}));
    EXPECT_TRUE(Panel("订阅成功"));
    Shot("detail_subscribed");

    Tap(toggle);
    EXPECT_FALSE(toggle.isOn());
    EXPECT_EQ(centre->callsOf("removeMovieUpdateItem:"), (std::vector<Value>{Value(100)}));
    EXPECT_TRUE(subscribed.empty());
    EXPECT_TRUE(Panel("订阅已取消"));

    // The tap itself turns the switch on before the module has answered, so a refusal has to turn
    // it back. Nothing may be left in the list either.
    addCode = 1;
    Tap(toggle);
    EXPECT_FALSE(toggle.isOn()) << "a refused subscription turns the switch back off";
    EXPECT_TRUE(subscribed.empty());
    EXPECT_TRUE(Panel("操作失败"));

    addCode = 0;
    // With additions accepted again, this tap subscribes so that there is something to remove. The
    // next tap turns the switch off, the id stays in the list, and the switch has to return to on.
    Tap(toggle);
    keepOnRemove = true;
    Tap(toggle);
    EXPECT_TRUE(toggle.isOn()) << "a removal that did not take turns it back on";
    EXPECT_TRUE(Panel("操作失败"));
}

TEST_F(DetailMenuTest, AFinishedSeriesHasNoUpdateRow) {
    OpenSeries({{24, Value(1)}});
    EXPECT_TRUE(page->updateInfoView->isHidden());
    // Hiding alone would leave a gap in the page, so the row's height has to be zero as well.
    EXPECT_FLOAT_EQ(height(page->updateInfoView.get()), 0);
}

// The text message -----------------------------------------------------------------------------

TEST_F(DetailMenuTest, TheTextMessageAndWhatItsResultShows) {
    OpenSeries();
    // Opens the composer directly through the page and returns null when something else, or
    // nothing, is presented. The callers therefore assert the pointer before using it.
    auto compose = [&]() -> ui::MessageComposeViewController* {
        page->displaySMSComposerSheet();
        driver->settle();
        return dynamic_cast<ui::MessageComposeViewController*>(page->presentedViewController());
    };
    // The details tab's control opens the composer.
    page->detailSegment->setSelectedSegmentIndex(0);
    driver->settle();
    ASSERT_TRUE(driver->tapText("短信推荐"));
    driver->settle();
    auto* composer = dynamic_cast<ui::MessageComposeViewController*>(page->presentedViewController());
    ASSERT_NE(composer, nullptr);
    EXPECT_EQ(composer->body().utf8(),
              "我正在看《老友记》影片，推荐你使用iPhone诺维维视和我一起免费观看最新最热影片。客户端下载地址:"
              "http://127.0.0.1:8105/m_download.html?p=vistel");
    Tap(*composer->cancelButton());
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_EQ(MessageBoxText(), "") << "a cancelled message says nothing";

    composer = compose();
    ASSERT_NE(composer, nullptr);
    Tap(*composer->sendButton());
    EXPECT_EQ(page->presentedViewController(), nullptr);
    EXPECT_EQ(MessageBoxText(), "信息发送失败") << "this host sends no text messages";
    // The failure box is removed so that the empty message text expected after the next result
    // really speaks for that result.
    QNCommonKits::killCurrentMessageBox();
    driver->settle();

    composer = compose();
    ASSERT_NE(composer, nullptr);
    // The send button on this host ends in failure, so the sent result is handed to the page's
    // handler directly.
    page->messageComposeViewControllerDidFinishWithResult(*composer, ui::MessageComposeResult::sent);
    driver->settle();
    EXPECT_EQ(page->presentedViewController(), nullptr);
    std::shared_ptr<QNToast> toast;
    // The toast is looked for among the page view's direct subviews. Holding it in a shared
    // pointer keeps it alive after it has left the page, so its superview can still be asked.
    for (const auto& sub : page->view().subviews())
        if (auto t = std::dynamic_pointer_cast<QNToast>(sub)) toast = t;
    ASSERT_NE(toast, nullptr);
    EXPECT_EQ(toast->frame(), ui::Rect(40, 120, 248, 105));
    ASSERT_NE(toast->textLabel(), nullptr);
    EXPECT_EQ(toast->textLabel()->text().utf8(), "要查看信息是否发送成功，请到短信里查看");
    EXPECT_EQ(MessageBoxText(), "");
    Shot("detail_sms_result");
    // Fade in, three seconds standing, fade out, and a tenth of a second over, so that the check
    // does not fall on the very end of the fade.
    driver->advance(QNToast::kFadeDuration + 3.0 + QNToast::kFadeDuration + 0.1);
    EXPECT_EQ(toast->superview(), nullptr) << "gone after its 3 s";
    toast.reset();
}

// Over the real history module -----------------------------------------------------------------

const ModuleCenterEntry kDetailAndHistory[] = {{MODULE_DETAIL, MakeModuleFactory<CDetail>, nullptr},
                                               {MODULE_HISTORY, MakeModuleFactory<CHistory>, nullptr}};
// The 2 is the number of entries in the array above and has to be changed together with it.
const ModuleCenterTable kDetailAndHistoryTable = {kDetailAndHistory, 2, nullptr};

// Runs the menu against the real history module, so additions and removals are checked by asking
// that module through qn_protoCallGet and not by looking at scripted sets.
class DetailMenuOnTheService : public DetailPageOnTheService {
protected:
    const ModuleCenterTable& Modules() const override { return kDetailAndHistoryTable; }
    void SetUp() override {
        DetailPageOnTheService::SetUp();
        std::filesystem::create_directories(CQNLogicKits::getCacheDir());  // the history database's folder
        // Loaded after its folder has been made, as the module needs the place for its database.
        ASSERT_TRUE(qn_loadLogicModule(MODULE_HISTORY));
        AtStop(test_support::RouteReports(wifi, client.get()));
    }
    // Dismisses the old page and lets go of it before opening movie 120 again, so the state shown
    // afterwards must come from the store. Pointers taken from the old page, such as its menu,
    // must not be used after this call.
    MovieDetailViewController& Reopen() {
        host->dismissViewControllerAnimated(false);
        driver->settle();
        page.reset();
        MovieDetailViewController& opened = Open(120, 2);
        Until([&] { return page->episodesLoaded(); });
        return opened;
    }
    // Asks for movie 120 with -1 in the episode's place and takes a reply other than nil as
    // stored, the same rule the scripted answer follows.
    bool Stored() {
        return !qn_protoCallGet("getCollectionPlayParamsByMovieAndEpisodeId:", Value::array({Value(120), Value(-1)}))
                    .is_nil();
    }
};

TEST_F(DetailMenuOnTheService, AFavouriteAddedFromTheMenuIsStoredAndShownByTheNextPage) {
    Open(120, 2);
    Until([&] { return page->episodesLoaded(); });
    DetailMenuViewController* menu = page->menuViewController().get();
    EXPECT_FALSE(menu->favoriteButton->isSelected());
    ASSERT_TRUE(TapView(*menu->favoriteButton));
    driver->settle();
    EXPECT_TRUE(menu->favoriteButton->isSelected());
    EXPECT_TRUE(Stored());
    // The list holds ids; the details are fetched by id in a second call. In that reply the name
    // stands in position 2, unlike the record sent when adding, where it is in position 11.
    const Value ids = qn_protoCallGet("getPlayCollectionList:", Value());
    ASSERT_EQ(ids.count(), 1u);
    EXPECT_EQ(fnd::utf8_of(fnd::optional_text(qn_protoCallGet("getPlayCollectionInfo:", ids.at(0)).at(2))),
              "熊猫一家续集");

    menu = Reopen().menuViewController().get();
    EXPECT_TRUE(menu->favoriteButton->isSelected()) << "a new page of the movie reads the stored favourite";
    ASSERT_TRUE(TapView(*menu->favoriteButton));
    driver->settle();
    EXPECT_FALSE(menu->favoriteButton->isSelected());
    EXPECT_FALSE(Stored());

    // The update notice over the real module: the stored subscription and its removal.
    ui::Switch& toggle = *page->updateInfoSwitch;
    // The reply is checked to be a number before it is read as one, so nil counts as not
    // subscribed; so does -1.
    auto subscribedNow = [] {
        const Value last = qn_protoCallGet("getMovieUpdateEpisodeIndex:", Value::array({Value(120), Value(0)}));
        return last.is_number() && last.int_value() >= 0;
    };
    // No tap here: the new state is set first and the event sent after it, so the page's handler
    // finds the switch already in its new position.
    toggle.setOn(true);
    toggle.sendActionsForControlEvents(ui::ControlEventValueChanged);
    driver->settle();
    EXPECT_TRUE(toggle.isOn());
    EXPECT_TRUE(subscribedNow());
    EXPECT_TRUE(ShowsText(page->view(), "订阅成功"));
    toggle.setOn(false);
    toggle.sendActionsForControlEvents(ui::ControlEventValueChanged);
    driver->settle();
    EXPECT_FALSE(toggle.isOn());
    EXPECT_FALSE(subscribedNow());
    EXPECT_TRUE(ShowsText(page->view(), "订阅已取消"));

    // Checked at the end, when the favourite and the subscription have each been added and removed
    // once. A field missing from a report compares as an empty text, so it fails with the click's
    // name instead of throwing; u9 has to carry the movie's id, 120.
    for (const char* click : {"fav_button", "unFav_button", "Order_button", "unOrder_button"}) {
        const std::map<std::string, std::string> report = ReportWith("iphone_click", "u11", click);
        EXPECT_EQ(report.count("u7") ? report.at("u7") : "", "8") << click;
        EXPECT_EQ(report.count("u9") ? report.at("u9") : "", "120") << click;
    }
}

}  // namespace
