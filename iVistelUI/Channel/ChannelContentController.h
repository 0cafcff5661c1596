// ChannelContentController: one channel of the catalogue as a paged grid of
// posters. The channel module is asked to set the channel up (display type,
// filters, sort orders); the movie list then comes page by page for the
// selected sort order and filter options. Pulling down reloads page 1,
// pulling up asks for the next page until the last; the first page of every
// combination is kept in a cache file named by the module. Posters are asked
// for only while the grid is at rest; a tap opens the movie's detail page,
// plays it, opens a web page or hands its address to the system.
//
// Every controller hears every channel reply and acts only on those of its
// own channel index. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNRefreshGridView.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "iVistelUI-HD/QNNetViewController.h"
#include "iVistelUI/Common/MovieData.h"

namespace channel_grid {
inline constexpr const char* kLayout = "ChannelContentController";
inline constexpr const char* kCellLayout0 = "ChannelVideoGridViewCell0";
inline constexpr const char* kCellLayout1 = "ChannelVideoGridViewCell1";
inline constexpr const char* kHeaderLayout = "ChannelContextRefreshHeader";
inline constexpr const char* kFooterLayout = "ChannelContextRefreshFooter";
inline constexpr const char* kNoNetworkLayout = "ChannelNoNetworkView";
inline constexpr const char* kFilterBackgroundLayout = "ChannelFilterBackground";
inline constexpr const char* kFilterBarLayout = "ChannelFilterBar";
// A filter bar's background image and its options.
enum FilterBarTag { kFilterBarBackground = 100, kFilterBarSegments = 101 };
// The controls over the grid: the sort-order bar on the left, the filter button on the right.
inline constexpr float kControlsHeight = 46;
// The cells' elements.
enum CellTag {
    kCellPoster = 100, kCellName = 101, kCellScore = 102, kCellVersionLabel = 103, kCellSeen = 104,
    kCellVersionBack = 105, kCellTrailer = 115, kCellSuperHD = 116, kCellShade = 200,
};
// The header's and footer's elements.
enum RefreshTag { kHeaderLogo = 100, kHeaderArrow = 101, kHeaderStatus = 102, kHeaderLastRefresh = 103,
                  kFooterStatus = 100, kFooterAnimation = 101 };
inline constexpr int kColumns = 3;
inline constexpr float kGap = 7;
// The assist layer's: 0 none, 1 Wi-Fi, 2 cellular; 0 without an app.
int NetworkStatus();
}  // namespace channel_grid

// One filter of a channel, or the channel's set of sort orders.
class FilterType {
public:
    std::string title;                                       // item 0 of the filter record; not shown
    std::string titleEn;                                     // the filter's name in the page-view report
    std::vector<std::pair<std::string, std::string>> options;  // [shown text, reported text]
    int selectedOptionIndex = -1;                            // -1: none selected
    std::weak_ptr<QNSegmentedControl> filterBar;             // the bar showing it while the panel is open
};

class ChannelContentController : public fnd::Subclass<ChannelContentController, QNNetViewController>,
                                 public QNGridViewDataSource,
                                 public QNGridViewDelegate,
                                 public QNRefreshGridViewDelegate {
public:
    static const fnd::Class& class_info();  // "ChannelContentController"
    static constexpr double kRefreshInterval = 1800;
    static constexpr double kShowDelay = 0.4, kPullDownDelay = 2, kLastPageDelay = 0.3, kFilterMaskDelay = 2;
    static constexpr float kLoadingOffset = -60;
    static constexpr const char* kNoResultText = "暂无符合条件的影片";
    static constexpr const char* kLastPageText = "已经到达最后一页";
    static constexpr const char* kLoadingText = "加载中...";

    // Registered for its replies and notifications; unregistered when it goes.
    static std::shared_ptr<ChannelContentController> create(int channelIndex, std::string reportTitle);
    ChannelContentController();
    ~ChannelContentController() override;

    int channelIndex() const { return channelIndex_; }
    void setChannelIndex(int index) { channelIndex_ = index; }
    const std::string& reportTitle() const { return reportTitle_; }
    void setReportTitle(std::string title) { reportTitle_ = std::move(title); }
    fnd::WeakRef delegate() const { return delegate_; }
    void setDelegate(fnd::WeakRef delegate) { delegate_ = std::move(delegate); }

    QNRefreshGridView* channelContentGridView() const { return grid_.get(); }
    const std::vector<std::shared_ptr<MovieData>>& channelContextData() const { return movies_; }
    const std::vector<FilterType>& channelFilters() const { return filters_; }
    const FilterType& orderSegmented() const { return orders_; }
    int displayType() const { return displayType_; }
    int currentPageIndex() const { return currentPageIndex_; }
    int totalPageCount() const { return totalPageCount_; }
    ui::View* noResultLabel() const { return noResultLabel_.get(); }
    ui::View* noNetworkView() const { return noNetworkView_.get(); }
    ui::Button* filterButton() const { return filterButton_.get(); }
    QNSegmentedControl* orderSegmentedBar() const { return orderSegmentedBar_.get(); }
    ui::Control* channelFilterBackground() const { return channelFilterBackground_.get(); }
    ui::View* channelMaskView() const { return channelMaskView_.get(); }

    // The filter button, the panel of filter bars it opens and the sort-order bar.
    void addFilterButton();
    void removefilterButton();
    void setFilterButtonImage(bool open);
    void addOrderSegmented();
    void removeOrderSegmented();
    void initOrderSegementedBar(const FilterType& orders);
    void onFilterButtonClicked();
    void onFilterBackgroundOneFingerOneTap() { hideFilterButtonPlanel(); }
    void hideFilterButtonPlanel();
    // While disabled, the mask over the filter bars takes their touches.
    void disableFilterButtons();
    void enableFilterButtons();
    void onOrderSegmentChanged(QNSegmentedControl& bar);
    void onFilterSegmentChanged(QNSegmentedControl& bar);

    // The channel screen's calls.
    void viewWillAdded();
    void viewWillRemove();
    void channelViewWillShow();
    void networkChangeToReachbly();
    void scrollToTop();

    bool refresh() override;
    // Back in the foreground: without a network as refresh says, else when stale, and the grid redrawn.
    void appWillEnterForeground();
    void reloadChannelData();
    void reloadChannelDataAtPage(int page);
    void loadNextPageOrEnd();
    // The footer's status: loading, its animation turning, or the last page.
    void showFooterLoading(bool loading);
    // The request's parameter: channel, page, sort order, each filter's option.
    fnd::Value combination(int page) const;
    bool isMovieSeen(uint64_t movieId);

    void rspRefreshChannel(const fnd::Value& reply);
    void rspChannelMovieList(const fnd::Value& reply);
    void rspChannelPoster(const fnd::Value& reply);
    void onMovieSeenFromPlayer(const fnd::Value& movieId);
    void onClearBookMarkNotification();

    void viewDidLoad() override;
    void viewDidUnload() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    int numberColumnsOfRowInGridView(ui::TableView& grid) override;
    int numberCellsInGridView(ui::TableView& grid) override;
    ui::Size cellSizeInGridView(ui::TableView& grid) override;
    float gapBetweenRowsInGridView(ui::TableView& grid) override;
    float gapBetweenColsInGridView(ui::TableView& grid) override;
    std::optional<float> alignLeftInGridView(ui::TableView& grid) override;
    std::shared_ptr<ui::View> gridViewCellForRowColumnsReused(ui::TableView& grid, int row, int column,
                                                               std::shared_ptr<ui::View> reused) override;
    void gridViewDidSelectCellAtRowColumn(ui::TableView& grid, int row, int column) override;
    void gridViewDidEndDecelerating(ui::TableView& grid) override;
    void gridViewDidEndDraggingWillDecelerate(ui::TableView& grid, bool decelerate) override;
    void gridViewRefreshStateDidChangedOnHeader(QNRefreshGridView& grid, int state) override;
    void gridViewRefreshStateDidChangedOnFooter(QNRefreshGridView& grid, int state) override;

private:
    void readChannelSetUp();
    void openMovie(const std::shared_ptr<MovieData>& movie);
    void openWebPage(const MovieData& movie);
    void playMovie(MovieData& movie);
    void reqChannelPoster(MovieData& movie, int page, int index);
    // The cached page 1 of the selected combination at once, then page 1 asked again.
    void showSelectedCombination(bool reloadWhenNothingToShow);
    void showLoading();
    void hideLoading();
    void showNoNetworkView();
    void hideNoNetworkView();
    void showNoResultLabel();
    void hideNoResultLabel();
    void stopRefresHeaderAndFooter();
    void reportPageView(int page);
    bool gridAtRest() const;
    std::string analyticsPage() const;
    // A delayed call that keeps the controller alive until it runs.
    void later(double seconds, std::function<void(ChannelContentController&)> step);

    std::shared_ptr<QNRefreshGridView> grid_;
    std::vector<std::shared_ptr<MovieData>> movies_;
    std::vector<FilterType> filters_;
    FilterType orders_;
    std::shared_ptr<ui::View> noResultLabel_, noNetworkView_;
    std::shared_ptr<ui::Button> filterButton_;
    std::shared_ptr<QNSegmentedControl> orderSegmentedBar_;
    std::shared_ptr<ui::Control> channelFilterBackground_;
    std::shared_ptr<ui::View> channelMaskView_;
    fnd::WeakRef delegate_;
    const fnd::Object* offsetObserver_ = nullptr;  // the tab container, observing the grid's offset
    std::string reportTitle_;
    int channelIndex_ = 0;
    int displayType_ = 0;
    int currentPageIndex_ = 1;
    int totalPageCount_ = 0;
    // Page 1 of the selected combination was asked for and has not come; a
    // pull-up meanwhile waits for it (the page count known then may be
    // another combination's, and page 1 would replace what it appended).
    bool firstPageAwaited_ = false;
    bool pullUpHeld_ = false;
    double lastDate_ = 0;  // seconds since 1970 when page 1 was last asked for; 0: never
    bool registered_ = false;
};
