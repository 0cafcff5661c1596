// The detail page's downloads on the screens' harness: a single film (at
// its one definition, through the chooser of several), a series' download
// view (the definition bar, ticks and their sizes, select all, the space
// bar, a batch with a refusal, no definition at all), and snapshots for
// people.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/device_info.h"
#include "host/ui/controls.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Local/CLocal.h"
#include "support/report_route.h"
#include "support/url_query.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Detail/detail_page_fixture.h"

namespace {

using namespace detail_page_test;
using fnd::Value;

// The network check comes before the question for URLs, and a missing URL is found before a task
// is requested. The two halves stop at those two points.
TEST_F(DetailPageTest, ASingleFilmWithoutDefinitionsOrNetworkStartsNothing) {
    episodes = Numbered(1);
    Open(100, 1);
    Load(0, 1);
    // Only the loopback interface is left, which the page treats as no connection.
    wifi->set({{"lo", "127.0.0.1", true, true}});
    page->perform("s_downloadButtonClicked:", Value(false));
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "网络未连接，请检查网络后重试！");
    EXPECT_TRUE(centre->callsOf("getDetailEpisodeDownloadUrls:").empty());
    // An alert left open would be picked up by the next ShownAlert() check, so it goes before the
    // following step.
    DismissAlert();

    // The menu's download button with no player opened from the page: the page answers it itself.
    wifi->set({{"lo", "127.0.0.1", true, true}, {"wlan0", "192.168.1.20", true, false}});
    page->perform("downloadMenuClicked:", Value());
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "添加任务失败！");
    // The array is set but empty: the URLs were asked for and no definition came back. The
    // assertion also guards the dereference below.
    ASSERT_TRUE(page->definitionArray().has_value());
    EXPECT_TRUE(page->definitionArray()->empty());
    EXPECT_TRUE(centre->callsOf("reqDownloadMovieEpisode:").empty());
}

// The same button is pressed four times with one answer changed in between, which walks through
// the checks in their order: already downloaded, free space, then the library's own answer.
TEST_F(DetailPageTest, ASingleFilmDownloadsAtItsOneDefinition) {
    episodes = Numbered(1);
    Open(100, 1);
    Load(0, 1);
    // One part with 标清 alone; the film takes 2 GB.
    centre->setAnswer("getDetailEpisodeDownloadUrls:", Value::array({Value::dictionary({{"2", Value("http://v/2.mp4")}})}));
    // The size comes as the first item of an array, like the answer on whether the film is
    // downloaded.
    centre->setAnswer("getFileSizeFromUrls:", Value::array({Value(2000000000ull)}));

    // Already in the library: a toast, nothing asked.
    centre->setAnswer("getVODMovieDownloadInfo:", Value::array({Value(true)}));
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    EXPECT_TRUE(ShowsText(page->view(), "已下载！"));
    EXPECT_EQ(ShownAlert(), nullptr);
    centre->setAnswer("getVODMovieDownloadInfo:", Value::array({Value(false)}));

    // Less free space than the film needs.
    centre->setAnswer("getRemainSpaceSize:", Value(1999999999ull));
    // One byte short of the film's 2000000000, so this is the largest free space that must still
    // be turned down.
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "剩余空间不足！");
    // The definitions are already filled in when the space check fails, so the array describes the
    // film and not a started download.
    EXPECT_EQ(*page->definitionArray(), std::vector<int>{2});
    EXPECT_TRUE(centre->callsOf("reqDownloadMovieEpisode:").empty());
    DismissAlert();

    // The library refuses the task.
    centre->setAnswer("getRemainSpaceSize:", Value(2000000000ull));
    // Free space equal to the need passes the check, so the press reaches the library. No answer
    // is set for the request yet, and the page takes that as a refusal.
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "添加任务失败！");
    DismissAlert();

    // Created: the toast and the request, without an episode title.
    centre->setAnswer("reqDownloadMovieEpisode:", Value(true));
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    EXPECT_EQ(ShownAlert(), nullptr);
    EXPECT_TRUE(ShowsText(page->view(), "添加任务成功！"));
    const std::vector<Value> requests = centre->callsOf("reqDownloadMovieEpisode:");
    // The refused press and the accepted one sent a request each; the presses stopped by the toast
    // and by the space check sent none. Index 1 is therefore the accepted one.
    ASSERT_EQ(requests.size(), 2u);
    // The places are movie id, episode index, name, episode title (empty for a single film),
    // picture path, URLs, the flag for the download view (false here) and the movie type.
    // Comparing descriptions checks values and order in one step.
    EXPECT_EQ(requests[1].description(),
              Value::array({Value(100), Value(0), Value(fnd::utf8_of(page->movieData()->name)), Value(""),
                            Value(fnd::utf8_of(page->movieData()->thumbnailPath)),
                            Value::array({Value("http://v/2.mp4")}), Value(false), Value(page->movieData()->movieType)})
                  .description());
}

// More than one definition opens the chooser in place of an immediate request, and the space check
// moves to the tap on a choice.
TEST_F(DetailPageTest, ASingleFilmOfTwoDefinitionsAsksWhichOne) {
    episodes = Numbered(1);
    Open(100, 1);
    Load(0, 1);
    centre->setAnswer("getDetailEpisodeDownloadUrls:",
                      Value::array({Value::dictionary({{"1", Value("http://v/1.mp4")}, {"3", Value("http://v/3.mp4")}})}));
    // The 500 MiB set as free below lies between the two sizes, so one choice fits and the other
    // does not.
    const uint64_t kLow = 300ull << 20, kHigh = 900ull << 20;
    // The size depends on the URL asked about, so a chooser that mixed up its definitions would
    // show the wrong subtitle on a button.
    centre->setAnswer("getFileSizeFromUrls:", [&](const Value& urls) {
        return Value::array({Value(urls.at(0).text() == "http://v/3.mp4" ? kHigh : kLow)});
    });
    centre->setAnswer("getRemainSpaceSize:", Value(uint64_t(500ull << 20)));
    centre->setAnswer("reqDownloadMovieEpisode:", Value(true));

    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    ASSERT_NE(page->movieProfilesView, nullptr);
    EXPECT_EQ(page->movieProfilesView->superview().get(), &page->view());
    // The choices fill the buttons from 0 upwards, lowest definition first, and what two choices
    // do not need is hidden.
    EXPECT_FALSE(page->profileImageView2->isHidden());
    EXPECT_TRUE(page->profileImageView3->isHidden());
    EXPECT_TRUE(page->profileImageView4->isHidden());
    EXPECT_TRUE(page->profileButton2->isHidden());
    EXPECT_TRUE(page->profileButton3->isHidden());
    // The tag holds the profile and not the button's position, which is why button 1 carries 3 and
    // not 2.
    EXPECT_EQ(page->profileButton0->tag(), 1);
    EXPECT_EQ(page->profileButton0->title().utf8(), "流畅");
    EXPECT_EQ(page->profileButton0->subTitle().utf8(), "(" + qn_stringWithFileSize2(kLow) + ")");
    EXPECT_EQ(page->profileButton1->tag(), 3);
    EXPECT_EQ(page->profileButton1->title().utf8(), "高清");
    EXPECT_EQ(page->profileButton1->subTitle().utf8(), "(" + qn_stringWithFileSize2(kHigh) + ")");
    Shot("detail_profiles");

    // 高清 needs more than is free: the alert, and the chooser stays.
    ASSERT_TRUE(TapView(*page->profileButton1));
    driver->settle();
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "剩余空间不足！");
    EXPECT_TRUE(centre->callsOf("reqDownloadMovieEpisode:").empty());
    DismissAlert();
    // The chooser is still attached, so a smaller definition can be picked without pressing
    // download again.
    EXPECT_EQ(page->movieProfilesView->superview().get(), &page->view());

    // 流畅 fits: its task, the toast, the chooser gone.
    ASSERT_TRUE(TapView(*page->profileButton0));
    driver->settle();
    const std::vector<Value> requests = centre->callsOf("reqDownloadMovieEpisode:");
    ASSERT_EQ(requests.size(), 1u);
    // Place 5 must hold the URL of the tapped definition alone; 300 MiB fits into the 500 MiB
    // free.
    EXPECT_EQ(requests[0].at(5), Value::array({Value("http://v/1.mp4")}));
    EXPECT_TRUE(ShowsText(page->view(), "添加任务成功！"));
    // Closing takes the chooser off the page but keeps the object: movieProfilesView is still
    // dereferenced here and is attached again by the next press.
    EXPECT_EQ(page->movieProfilesView->superview().get(), nullptr);

    // Again, and a touch beside the choices closes it without a task.
    page->s_downloadButtonClicked(Value(false));
    driver->settle();
    ASSERT_EQ(page->movieProfilesView->superview().get(), &page->view());
    // The point lies near the corner of the screen, away from the buttons.
    driver->tap({4, 4});
    driver->settle();
    EXPECT_EQ(page->movieProfilesView->superview().get(), nullptr);
    // The count is still the one from the 流畅 choice, so closing by touch sent nothing.
    EXPECT_EQ(centre->callsOf("reqDownloadMovieEpisode:").size(), 1u);
}

// A series' download view --------------------------------------------------------------------

constexpr uint64_t kMiB = 1ull << 20;

// Episodes of one part offering the profiles given, each URL
// "http://v/<episode>/<profile>.mp4"; an episode takes 256 MiB at 流畅, twice
// that at each higher definition (1 GiB at 高清).
class SeriesDownloadTest : public DetailPageTest {
protected:
    // The base fixture runs first because it provides the centre used here. The answers that
    // capture this read the members at each call, so a test can change profiles, downloaded or
    // freeBytes later and the page sees the new value the next time it asks.
    void SetUp() override {
        DetailPageTest::SetUp();
        centre->setAnswer("getDetailEpisodeDownloadUrls:", [this](const Value& p) {
            Value::Dictionary part;
            for (int profile : profiles)
                part.emplace(std::to_string(profile),
                             Value("http://v/" + std::to_string(p.at(1).int_value()) + "/" + std::to_string(profile) +
                                   ".mp4"));
            // Without profiles the answer is null, not a part with no URLs; the test without any
            // definition relies on that.
            return profiles.empty() ? Value() : Value::array({Value::dictionary(std::move(part))});
        });
        centre->setAnswer("getFileSizeFromUrls:", [](const Value& urls) {
            uint64_t total = 0;
            for (const Value& url : urls.items()) {
                const std::string& u = url.text();
                total += (128 * kMiB) << (u[u.size() - 5] - '0');
            }
            return Value::array({Value(total)});
        });
        // Place 1 of the question is the episode index, counted from 0, and it is looked up in the
        // list the test controls.
        centre->setAnswer("getVODMovieDownloadInfo:", [this](const Value& p) {
            const int index = p.at(1).int_value();
            return Value::array({Value(std::find(downloaded.begin(), downloaded.end(), index) != downloaded.end())});
        });
        centre->setAnswer("getTotalSpaceSize:", Value(uint64_t(32ull << 30)));
        centre->setAnswer("getRemainSpaceSize:", [this](const Value&) { return Value(freeBytes); });
    }
    // A TV series of n numbered episodes, its download view open.
    void OpenSeries(int n) {
        // The movie type 2 passed to Open makes this a series, so the menu's button leads to the
        // download sheet and not to the single film's path. A failed assertion in this helper ends
        // only the helper, and the test goes on.
        episodes = Numbered(n);
        Open(100, 2);
        Load(1, n);
        page->perform("downloadMenuClicked:", Value());
        driver->settle();
        ASSERT_NE(page->downloadView, nullptr);
    }
    // Titles come in the order of the bar, so comparing the list also checks that the highest
    // definition is first.
    std::vector<std::string> DefinitionTitles() const {
        std::vector<std::string> out;
        for (const auto& s : page->definitionSegment->segments())
            out.push_back(s->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8());
        return out;
    }
    // A position counts cells across the rows of the segment being shown: with 5 columns, position
    // 7 would be row 1, column 2. Changing the segment makes the same position mean another
    // episode.
    ui::View* Cell(int position) {
        const int columns = page->numberColumnsOfRowInGridView(*page->downloadGridView);
        return page->downloadGridView->cellForRow(position / columns, position % columns);
    }
    // The tap is a touch on the cell itself, so it takes the page's own path and may be ignored,
    // as with a downloaded episode. Check the selection afterwards; this helper only asserts that
    // the touch could be made.
    void Tick(int position) {
        ui::View* cell = Cell(position);
        ASSERT_NE(cell, nullptr) << position;
        ASSERT_TRUE(TapView(*cell));
        driver->settle();
    }
    // Needs a position that has a cell at the moment, because neither the cell nor its mark is
    // checked for null.
    bool Ticked(int position) { return !Cell(position)->viewWithTag(MovieDetailViewController::kCheckMark)->isHidden(); }
    std::string Title(const ui::Button& button) const {
        return button.titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8();
    }
    // These are places in the full episode list and not in the grid: on the second page of 30, the
    // first cell is episode 30.
    std::vector<int> SelectedIndexes() const {
        std::vector<int> out;
        for (const auto& e : page->selectedEpisodes()) out.push_back(e->episodeIndex);
        return out;
    }

    // The defaults are four definitions, nothing downloaded and 10 of 32 GiB free. A change that
    // the sheet should see while opening must come before OpenSeries.
    std::vector<int> profiles = {1, 2, 3, 4};
    std::vector<int> downloaded;
    uint64_t freeBytes = 10ull << 30;
};

// One long walk on a single sheet, where later steps build on the ticks of earlier ones: by the
// time select-all is pressed, episodes 0, 2, 3 and 4 are ticked at 高清.
TEST_F(SeriesDownloadTest, OpensOnTheSecondOfFourDefinitionsAndTicksSumTheSizes) {
    downloaded = {1};
    OpenSeries(35);
    ui::View& sheet = *page->downloadView;
    EXPECT_EQ(sheet.superview().get(), &page->view());
    EXPECT_FLOAT_EQ(height(&sheet), height(&page->view())) << "the sheet takes the page's height";
    // The bar is found by its tag among the sheet's direct subviews; it has to touch the bottom of
    // the sheet while the grid ends exactly at its top.
    const ui::View* bottomBar = nullptr;
    for (const auto& sub : sheet.subviews())
        if (sub->tag() == 100) bottomBar = sub.get();
    ASSERT_NE(bottomBar, nullptr);
    EXPECT_FLOAT_EQ(bottom(bottomBar), height(&sheet));
    EXPECT_FLOAT_EQ(bottom(page->downloadGridView.get()), top(bottomBar));
    EXPECT_EQ(Text(page->downloadTitleLabel.get()), "老友记");
    EXPECT_EQ(DefinitionTitles(), (std::vector<std::string>{"超清", "高清", "标清", "流畅"}));
    // Of four definitions the second segment is the default, and counted from the highest that is
    // profile 3.
    EXPECT_EQ(page->definitionSegment->selectedSegmentIndex(), 1);
    EXPECT_EQ(page->currentDownloadDefinition(), 3);
    // 35 episodes at 30 a page make two segments, with 5 left for the second.
    EXPECT_EQ(page->downloadEpisodeSegment->numberOfSegments(), 2);
    EXPECT_EQ(page->numberCellsInGridView(*page->downloadGridView), 30);  // 30 a page
    EXPECT_EQ(Text(page->spaceLabel.get()), "剩余空间:10.00GB");
    EXPECT_FLOAT_EQ(left(page->spaceLabel.get()), 100);
    EXPECT_FALSE(page->startDownloadButton->isEnabled());
    EXPECT_EQ(Title(*page->startDownloadButton), "开始下载");
    EXPECT_EQ(Title(*page->selectAllButton), "全选");
    // 22 of 32 GB used: the used part of the bar.
    EXPECT_FLOAT_EQ(width(page->usedImageView.get()), 220);

    // Three ticks at 高清, 1 GiB each; the downloaded second episode ignores its tap.
    for (int position : {0, 1, 2, 3}) Tick(position);
    // Index 1 is absent although its cell was tapped, because it was listed as downloaded before
    // the sheet opened.
    EXPECT_EQ(SelectedIndexes(), (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(Ticked(0));
    EXPECT_FALSE(Cell(1)->viewWithTag(MovieDetailViewController::kDownloadedMark)->isHidden());
    EXPECT_FALSE(Ticked(1));
    EXPECT_TRUE(Ticked(2));
    // Profile 3 takes 128 MiB << 3 = 1 GiB, and three episodes are ticked.
    EXPECT_EQ(page->needSpace(), 3ull << 30);
    EXPECT_EQ(Text(page->spaceLabel.get()), "当前下载所需:3.00GB,剩余空间:10.00GB");
    EXPECT_FLOAT_EQ(left(page->spaceLabel.get()), 20);
    EXPECT_EQ(page->spaceLabel->textColor(), ui::Color::white());
    EXPECT_EQ(Title(*page->startDownloadButton), "开始下载(3)");
    EXPECT_TRUE(page->startDownloadButton->isEnabled());
    EXPECT_EQ(page->startDownloadButton->titleColorForState(ui::ControlStateNormal), ui::Color::rgba255(44, 161, 241));
    // The need starts where the used part ends, at 220. Its width is 3 of 32 GiB on a 320-wide
    // bar, which is 30.
    EXPECT_FLOAT_EQ(left(page->needImageView.get()), right(page->usedImageView.get()));
    EXPECT_FLOAT_EQ(width(page->needImageView.get()), 30);
    EXPECT_EQ(page->selectedEpisodes()[0]->urls, std::vector<fnd::UString>{fnd::UString("http://v/0/3.mp4")});

    // Unticking takes its size off.
    Tick(0);
    EXPECT_EQ(SelectedIndexes(), (std::vector<int>{2, 3}));
    EXPECT_EQ(page->needSpace(), 2ull << 30);
    Shot("detail_download");

    // 流畅 recomputes what is ticked.
    page->definitionSegment->setSelectedSegmentIndex(3);
    driver->settle();
    // Two episodes stay ticked at 256 MiB each. The sizes and the URLs must both change with the
    // definition, or the sheet would show one and download the other.
    EXPECT_EQ(page->needSpace(), 512 * kMiB);
    EXPECT_EQ(page->selectedEpisodes()[1]->urls, std::vector<fnd::UString>{fnd::UString("http://v/3/1.mp4")});
    // Back to 高清 before the next ticks, so the sums below again count 1 GiB an episode.
    page->definitionSegment->setSelectedSegmentIndex(1);
    driver->settle();
    Tick(0);
    Tick(4);

    // Select all on the first page skips the downloaded one; then above the free space.
    freeBytes = 12ull << 30;
    ASSERT_TRUE(TapView(*page->selectAllButton));
    driver->settle();
    // 30 cells less the downloaded one. Four of them were ticked by hand before, and they must not
    // be added a second time.
    EXPECT_EQ(page->selectedEpisodes().size(), 29u);
    EXPECT_TRUE(Ticked(29));
    EXPECT_FALSE(Ticked(1));
    EXPECT_EQ(Title(*page->selectAllButton), "取消全选");
    // 29 GiB against 12 GiB free turns the text red and disables the start button, while the ticks
    // themselves remain.
    EXPECT_EQ(page->needSpace(), 29ull << 30);
    EXPECT_EQ(page->spaceLabel->textColor(), ui::Color::rgba(1, 0, 0));
    EXPECT_FALSE(page->startDownloadButton->isEnabled());
    EXPECT_EQ(page->startDownloadButton->titleColorForState(ui::ControlStateNormal), ui::Color::rgba255(140, 200, 241));

    // The second page has its own flag; back on the first, cancelling unticks it all.
    page->downloadEpisodeSegment->setSelectedSegmentIndex(1);
    driver->settle();
    // The button offers to select again although 29 episodes of the other page are still ticked:
    // its title follows the page shown and not the whole selection.
    EXPECT_EQ(Title(*page->selectAllButton), "全选");
    EXPECT_EQ(page->numberCellsInGridView(*page->downloadGridView), 5);
    page->downloadEpisodeSegment->setSelectedSegmentIndex(0);
    driver->settle();
    EXPECT_EQ(Title(*page->selectAllButton), "取消全选");
    ASSERT_TRUE(TapView(*page->selectAllButton));
    driver->settle();
    // Cancelling also removes the ticks made by hand, and the need returns to exactly 0, so no
    // size was added or removed twice.
    EXPECT_TRUE(page->selectedEpisodes().empty());
    EXPECT_EQ(page->needSpace(), 0u);
    EXPECT_EQ(Title(*page->startDownloadButton), "开始下载");
}

// The download sheet lists no trailer: numbered series in pages of 30 of
// the episodes without their trailers (at the list's end), variety shows in
// title groups that skip the trailers (at the list's start) and count from
// the first issue after them; select-all ticks no trailer. The play grid
// keeps its 20 a page and shows the trailers.
TEST_F(SeriesDownloadTest, TheSheetLeavesTheTrailersOut) {
    // A row gives the list as it is sent and what both bars should make of it, so the sheet and
    // the play grid are compared on the same episodes.
    struct Case {
        const char* name;
        int displayType;
        std::vector<Episode> list;
        int trailers;
        std::vector<std::string> bar;         // the download bar's titles
        std::vector<int> cells;               // cells of each of its segments
        std::vector<int> selectAllOfLast;     // episode indexes select-all ticks on its last segment
        std::vector<std::string> playBar;     // the play bar's titles, the sheet closed
    };
    // With 33 and 2 the trailers get the indexes 33 and 34, which makes 35 entries. The play bar
    // therefore ends at 35 and the download bar at 33.
    auto numbered = [](int n, int trailers) {
        std::vector<Episode> list = Numbered(n);
        for (int t = 0; t < trailers; ++t)
            list.push_back({n + t, "预告" + std::to_string(t + 1), "", "预告", 2, 9000 + t});
        return list;
    };
    // The trailers take the indexes 0 and 1 here, so the issues begin at 2. Leaving the trailers
    // out must not renumber the issues, because the tasks are requested by these indexes.
    std::vector<Episode> variety;
    variety.push_back({0, "快乐大本营预告片一", "预告", "", 2, 7000});
    variety.push_back({1, "快乐大本营预告片二", "预告", "", 2, 7001});
    for (int i = 0; i < 3; ++i)
        variety.push_back({2 + i, "快乐大本营2023年01月第" + std::to_string(i + 1) + "期", "一月", "", 1, 7002 + i});
    // A second programme makes a second title group at the indexes 5 and 6, which are the ones
    // select-all should tick on the last segment.
    for (int i = 0; i < 2; ++i)
        variety.push_back({5 + i, "天天向上2023年第" + std::to_string(i + 1) + "期", "天天", "", 1, 7005 + i});
    // The bar titles of the variety row are the first seven characters of a group's titles:
    // "快乐大本营" and "20", or "天天向上" and "202". The trailers form a group of their own on the play
    // bar only.
    const Case cases[] = {
        {"numbered", 1, numbered(33, 2), 2, {"1-30", "31-33"}, {30, 3}, {30, 31, 32}, {"1-20", "21-35"}},
        {"variety", 2, variety, 2, {"快乐大本营20", "天天向上202"}, {3, 2}, {5, 6}, {"快乐大本营预告", "快乐大本营20", "天天向上202"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        episodes = c.list;
        Open(100, 2);
        // The replies are given directly so that the display type can go into place 10. Place 12
        // counts the whole list, trailers included.
        Respond("rspDetailInfos:", Infos({{10, Value(c.displayType)}, {12, Value(int(c.list.size()))}}));
        Respond("rspDetailEpisodes:", EpisodeReply(int(c.list.size()), c.trailers));
        EXPECT_EQ(c.playBar, BarTitles());
        page->perform("downloadMenuClicked:", Value());
        driver->settle();
        ASSERT_NE(page->downloadView, nullptr);
        std::vector<std::string> bar;
        for (const auto& seg : page->downloadEpisodeSegment->segments())
            bar.push_back(seg->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8());
        EXPECT_EQ(c.bar, bar);
        // The loop leaves the last segment selected, and the select-all below works on that one.
        for (size_t k = 0; k < c.cells.size(); ++k) {
            page->downloadEpisodeSegment->setSelectedSegmentIndex(int(k));
            driver->settle();
            EXPECT_EQ(c.cells[k], page->numberCellsInGridView(*page->downloadGridView)) << "segment " << k;
        }
        ASSERT_TRUE(TapView(*page->selectAllButton));
        driver->settle();
        // For the numbered row these are 30 to 32 and not 33 or 34, so the trailers next to them
        // in the list stay out.
        EXPECT_EQ(c.selectAllOfLast, SelectedIndexes());
        for (const auto& e : page->selectedEpisodes()) EXPECT_FALSE(e->isTrailer) << e->episodeIndex;
        // Both the sheet and the page have to go before the next row, which opens a new page on
        // the same host.
        ASSERT_TRUE(TapView(*page->downloadViewBackButton));
        driver->settle();
        host->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

// An episode without any download address at the chosen definition makes
// no task with an empty address list: the batch fails for it alone.
TEST_F(SeriesDownloadTest, AnEpisodeWithoutAddressesMakesNoTask) {
    // This replaces the answer from SetUp. Episodes 0 and 2 offer profile 1, so the sheet has a
    // definition to choose and episode 1 can still be ticked.
    centre->setAnswer("getDetailEpisodeDownloadUrls:", [](const Value& p) {
        const int index = p.at(1).int_value();
        if (index == 1) return Value();  // no addresses at all
        return Value::array({Value::dictionary({{"1", Value("http://v/" + std::to_string(index) + "/1.mp4")}})});
    });
    // The library accepts whatever it is asked, so the failure alert below can only come from the
    // episode that was not requested.
    centre->setAnswer("reqDownloadMovieEpisode:", [this](const Value& p) {
        downloaded.push_back(p.at(1).int_value());
        return Value(true);
    });
    OpenSeries(3);
    for (int position : {0, 1, 2}) Tick(position);
    page->startDownloadButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    driver->runPosted();
    driver->runPosted();
    const std::vector<Value> requests = centre->callsOf("reqDownloadMovieEpisode:");
    // Three episodes were ticked and two requests went out; the third counts as failed inside the
    // page without asking the library.
    ASSERT_EQ(2u, requests.size());
    for (const Value& r : requests) {
        EXPECT_NE(1, r.at(1).int_value());
        EXPECT_GT(r.at(5).count(), 0u);
    }
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "下载失败！");
    DismissAlert();
}

// Covers the order of a batch: touches off at once, the tasks in a later turn, then the alert with
// the marks updated, and the sheet closed after a delay.
TEST_F(SeriesDownloadTest, ABatchWithARefusalAlertsOnceAndClosesAfterItsDelay) {
    OpenSeries(6);
    // The library refuses episode 3 and keeps the others as tasks.
    centre->setAnswer("reqDownloadMovieEpisode:", [this](const Value& p) {
        // Accepted episodes go into downloaded, which SetUp's answer reads, so the page finds 1
        // and 5 in the library when it asks again.
        const int index = p.at(1).int_value();
        if (index != 3) downloaded.push_back(index);
        return Value(index != 3);
    });
    for (int position : {1, 3, 5}) Tick(position);
    // The episodes are held here because the page empties its selection during the batch, and
    // their downloaded flags are checked after that.
    const std::vector<std::shared_ptr<EpisodeData>> ticked = page->selectedEpisodes();
    page->startDownloadButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    EXPECT_FALSE(page->view().isUserInteractionEnabled()) << "no touches while the batch starts";
    EXPECT_TRUE(centre->callsOf("reqDownloadMovieEpisode:").empty()) << "the tasks come in a later turn";
    // Running the posted work completes the batch without advancing the virtual clock, so the
    // sheet is still open for the checks below.
    driver->runPosted();
    driver->runPosted();
    const std::vector<Value> requests = centre->callsOf("reqDownloadMovieEpisode:");
    ASSERT_EQ(requests.size(), 3u);
    // Index 1 carries the title "第2集" because a series sends it. The URL is the one of 高清, on
    // which four definitions open, and the flag is true for a task from the download view.
    EXPECT_EQ(requests[0].description(),
              Value::array({Value(100), Value(1), Value(fnd::utf8_of(page->movieData()->name)), Value("第2集"),
                            Value(fnd::utf8_of(page->movieData()->thumbnailPath)),
                            Value::array({Value("http://v/1/3.mp4")}), Value(true), Value(2)})
                  .description());
    ASSERT_NE(ShownAlert(), nullptr);
    EXPECT_EQ(fnd::utf8_of(ShownAlert()->message()), "下载失败！");
    // Two tasks were accepted, yet the success toast must not appear beside the failure alert.
    EXPECT_FALSE(ShowsText(*page->downloadView, "添加任务成功！"));
    EXPECT_TRUE(page->view().isUserInteractionEnabled());
    EXPECT_TRUE(page->selectedEpisodes().empty());
    EXPECT_EQ(Title(*page->startDownloadButton), "开始下载");
    ASSERT_NE(page->downloadView, nullptr);
    ASSERT_EQ(ticked.size(), 3u);
    EXPECT_TRUE(ticked[0]->downloaded);
    EXPECT_FALSE(ticked[1]->downloaded);
    EXPECT_TRUE(ticked[2]->downloaded);
    // The marks in the grid follow the library: episode 1 shows as downloaded, while the refused
    // episode 3 stays open for another try.
    EXPECT_FALSE(Cell(1)->viewWithTag(MovieDetailViewController::kDownloadedMark)->isHidden());
    EXPECT_TRUE(Cell(3)->viewWithTag(MovieDetailViewController::kDownloadedMark)->isHidden());
    // With this alert gone, the check for no alert after the delay shows that no second one
    // followed.
    DismissAlert();
    driver->advance(0.4);
    driver->settle();
    EXPECT_EQ(page->downloadView, nullptr) << "closed 0.4 s after the batch";
    EXPECT_EQ(ShownAlert(), nullptr) << "one alert for the batch";
    EXPECT_NE(host->presentedViewController(), nullptr) << "the page stays";

    // Opened again it is loaded anew, nothing ticked.
    page->perform("downloadMenuClicked:", Value());
    driver->settle();
    ASSERT_NE(page->downloadView, nullptr);
    EXPECT_TRUE(page->selectedEpisodes().empty());
    EXPECT_FALSE(Ticked(3));
}

// The delayed close is still pending when the sheet is closed by hand, so it finds no sheet when
// it runs and must not dismiss the page in its place.
TEST_F(SeriesDownloadTest, TheBackButtonClosesTheSheetBeforeABatchsDelayedClose) {
    OpenSeries(3);
    centre->setAnswer("reqDownloadMovieEpisode:", Value(true));
    Tick(0);
    page->startDownloadButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    driver->runPosted();
    driver->runPosted();
    EXPECT_TRUE(ShowsText(*page->downloadView, "添加任务成功！"));
    ASSERT_TRUE(TapView(*page->downloadViewBackButton));
    // Checked without running any more work: the back button clears the sheet in the tap itself.
    EXPECT_EQ(page->downloadView, nullptr);
    // 0.5 s goes past the 0.4 s delay, so the late close has had its turn.
    driver->advance(0.5);
    driver->settle();
    EXPECT_EQ(host->presentedViewController(), page.get()) << "the late close leaves the page alone";
}

// The profiles are cleared before the sheet opens, so each question for URLs is answered with null
// and the bar has no segment to select.
TEST_F(SeriesDownloadTest, WithoutAnyDefinitionTicksAndSelectAllDoNothing) {
    profiles.clear();
    OpenSeries(4);
    EXPECT_EQ(page->definitionSegment->numberOfSegments(), 0);
    EXPECT_EQ(page->currentDownloadDefinition(), std::nullopt);
    Tick(0);
    ASSERT_TRUE(TapView(*page->selectAllButton));
    driver->settle();
    // The touches reach the cell and the button, but without a definition there is no URL or size
    // to record, so the selection stays empty and the button's title does not flip.
    EXPECT_TRUE(page->selectedEpisodes().empty());
    EXPECT_FALSE(Ticked(0));
    EXPECT_EQ(Title(*page->selectAllButton), "全选");
    EXPECT_FALSE(page->startDownloadButton->isEnabled());
}

// The device has to be set before the series opens, since the definitions are limited while the
// sheet is built.
TEST_F(SeriesDownloadTest, AnOlderPhoneGetsFewerDefinitionsOnACentredBar) {
    device = host::read_host_device_info();
    std::strcpy(device.machine, "iPhone3,1");
    host::set_device_info(&device);
    // The device setting is global to the process, so it is put back when the test ends, even
    // after a failed assertion.
    AtStop([] { host::set_device_info(nullptr); });
    OpenSeries(3);
    // The episodes still offer four definitions; 超清 is removed for this device, and the default
    // moves to segment 0, which is 高清 again.
    EXPECT_EQ(DefinitionTitles(), (std::vector<std::string>{"高清", "标清", "流畅"}));
    EXPECT_EQ(page->definitionSegment->selectedSegmentIndex(), 0) << "three definitions open on the highest";
    EXPECT_FLOAT_EQ(width(page->definitionSegment.get()), 3 * 74);
    // Equal margins on both sides: on a sheet 320 wide, a bar of 3 * 74 = 222 would start at 49,
    // and 2 * 49 + 222 = 320.
    EXPECT_FLOAT_EQ(left(page->definitionSegment.get()) * 2 + width(page->definitionSegment.get()),
                    width(page->downloadView.get()));
}

// On the sample service ------------------------------------------------------------------------

const ModuleCenterEntry kDetailAndLocal[] = {{MODULE_DETAIL, MakeModuleFactory<CDetail>, nullptr},
                                             {MODULE_LOCAL, MakeModuleFactory<CLocal>, nullptr}};
// The number is the count of entries in the array above and has to change with it.
const ModuleCenterTable kDetailAndLocalTable = {kDetailAndLocal, 2, nullptr};

// The sample service's series 120: three episodes, the first two at 流畅 and
// 标清, all on the service's sample H.264 clip.
class SeriesDownloadOnTheService : public DetailPageOnTheService {
protected:
    // The local module is included so that the task request reaches a real library and not a
    // prepared answer.
    const ModuleCenterTable& Modules() const override { return kDetailAndLocalTable; }
    // The base class comes first because the routing uses its wifi and client. What RouteReports
    // returns is handed to AtStop and undoes the routing at the end.
    void SetUp() override {
        DetailPageOnTheService::SetUp();
        AtStop(test_support::RouteReports(wifi, client.get()));  // the reports go to the service too
    }
};

TEST_F(SeriesDownloadOnTheService, ATickedEpisodeBecomesALocalTask) {
    // The folders the local module keeps its files in.
    std::filesystem::create_directories(std::string(CQNLogicKits::getConfigDir()) + "RWWifi/");
    std::filesystem::create_directories(CQNLogicKits::getCacheDir());
    // The local module is loaded before the page opens, so it can answer when the page asks what
    // is already downloaded.
    ASSERT_TRUE(qn_loadLogicModule(MODULE_LOCAL));
    Open(120, 2);
    // The replies come from the service here, so the test waits for the episodes in place of
    // feeding them in.
    Until([&] { return page->episodesLoaded(); });
    ASSERT_EQ(page->episodeCount(), 3);
    page->perform("downloadMenuClicked:", Value());
    driver->settle();
    ASSERT_NE(page->downloadView, nullptr);
    std::vector<std::string> definitions;
    for (const auto& s : page->definitionSegment->segments())
        definitions.push_back(s->titleForState(ui::ControlStateNormal).value_or(fnd::UString()).utf8());
    // The definitions are gathered over all episodes, so two that offer these are enough for the
    // bar even though the third has neither.
    EXPECT_EQ(definitions, (std::vector<std::string>{"标清", "流畅"}));

    ui::View* second = page->downloadGridView->cellForRow(0, 1);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(TapView(*second));
    driver->settle();
    ASSERT_EQ(page->selectedEpisodes().size(), 1u);
    // The query names episode 1 at profile 2, the 标清 on which this bar of two opens.
    EXPECT_NE(page->selectedEpisodes()[0]->urls.at(0).utf8().find("e=1&p=2"), std::string::npos);
    EXPECT_TRUE(page->startDownloadButton->isEnabled());
    page->startDownloadButton->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    driver->runPosted();
    driver->runPosted();
    EXPECT_EQ(ShownAlert(), nullptr);
    EXPECT_TRUE(ShowsText(*page->downloadView, "添加任务成功！"));
    // The library is asked directly, past the page: it must hold episode 1 and not its untouched
    // neighbour 0.
    const Value task = qn_protoCallGet("getVODMovieDownloadInfo:", Value::array({Value(120), Value(1)}));
    EXPECT_TRUE(task.at(0).bool_value()) << "the library holds the episode's task";
    EXPECT_FALSE(qn_protoCallGet("getVODMovieDownloadInfo:", Value::array({Value(120), Value(0)})).at(0).bool_value());
    ui::View* marked = page->downloadGridView->cellForRow(0, 1);
    ASSERT_NE(marked, nullptr);
    EXPECT_FALSE(marked->viewWithTag(MovieDetailViewController::kDownloadedMark)->isHidden());
    // The tick gives way to the downloaded mark, so one cell does not show both.
    EXPECT_TRUE(marked->viewWithTag(MovieDetailViewController::kCheckMark)->isHidden());
    driver->advance(0.4);
    EXPECT_EQ(page->downloadView, nullptr);
    const std::map<std::string, std::string> opened = ReportWith("iphone_pv", "u8", "id1:detail_download_page");
    // The map is const and at() throws on a missing key, so the count is checked first and a
    // missing field fails as an empty text.
    EXPECT_EQ(opened.count("u7") ? opened.at("u7") : "", "8");
    EXPECT_EQ(opened.count("u9") ? opened.at("u9") : "", "120");
    std::map<std::string, std::string> click = ReportWith("iphone_click", "u11", "detail_download");
    EXPECT_EQ(click["u7"], "8");
    // The ids are the report list of the batch, {2, 1}: the definition first and then the started
    // episode index.
    EXPECT_EQ(click["u10"], "id1:2,id2:1") << "标清, then the episode";
    EXPECT_EQ(click["u9"], "120");

    // Opened again, the downloaded episode keeps its mark and ignores a tick.
    page->perform("downloadMenuClicked:", Value());
    driver->settle();
    ASSERT_NE(page->downloadView, nullptr);
    // The cell is fetched again because the earlier pointer belongs to the sheet that was closed.
    second = page->downloadGridView->cellForRow(0, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->viewWithTag(MovieDetailViewController::kDownloadedMark)->isHidden());
    ASSERT_TRUE(TapView(*second));
    driver->settle();
    // The mark now comes from the library and not from the earlier sheet's state, and it blocks
    // the tick in the same way.
    EXPECT_TRUE(page->selectedEpisodes().empty());
}

}  // namespace
