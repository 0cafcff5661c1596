// RecommendTableController: the home page's content, a table whose header
// is the band of rolling big posters and whose rows are the recommendation
// blocks (one sideways poster row each), then an empty footer row. It turns
// the recommendation module's positional arrays into MovieData items,
// fetches the big posters, rolls them every 5 seconds while the header is
// in a window and the table rests, reports the posters' ad impressions, and
// decides what a tap on any item of the page does: the in-app web page,
// the system's URL opening, playback at once, or the detail page. Main
// thread.
#pragma once

#include <memory>
#include <vector>

#include "QN/QNUI/RefreshTableViewController.h"
#include "host/foundation/notification_center.h"
#include "host/ui/gesture.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/QNZVPageIndicator.h"
#include "iVistelUI/Common/QNZVPageView.h"
#include "iVistelUI/Rcmmd/RcmmdViews.h"
#include "iVistelUI/Rcmmd/RecommendMovieCellViewController.h"

namespace rcmmd {
inline constexpr const char* kPosterHeaderLayout = "RecommendPosterHeader";
inline constexpr const char* kDefaultBigPoster = "recommend_movie_poster_default.jpg";
inline constexpr double kRollInterval = 5.0;
inline constexpr float kPortraitRowHeight = 200, kLandscapeRowHeight = 157, kFooterRowHeight = 54;
inline constexpr int kPageTypeHome = 1;

// A movie id as the module's lists and replies carry it (an unsigned 64-bit
// number widening a 32-bit id with its sign): its low 32 bits as a signed int.
int movieIdOf(const fnd::Value& number);
// The id the other way, for requests.
fnd::Value movieIdValue(int movieId);
// The assist layer's network status: 0 none, 1 Wi-Fi, 2 cellular.
int networkStatus();
}  // namespace rcmmd

class RecommendTableController : public fnd::Subclass<RecommendTableController, RefreshTableViewController>,
                                 public QNZVPageViewDelegate {
public:
    static const fnd::Class& class_info();  // "RecommendTableController"
    static constexpr const char* kNoNetwork = "网络未连接,请检查网络后重试!";
    static constexpr const char* kRegionClipTitle = "仅限中国大陆地区使用";

    // initWithMovieType: registered for its replies and the window notice.
    static std::shared_ptr<RecommendTableController> initWithMovieType(int movieType);
    RecommendTableController();
    ~RecommendTableController() override;

    int movieType() const { return movieType_; }
    int channelCounts() const { return channelCounts_; }
    bool hasShowDetailPage() const { return hasShowDetailPage_; }
    void setHasShowDetailPage(bool shown) { hasShowDetailPage_ = shown; }
    fnd::Ref myViewController() const { return myViewController_.lock(); }
    void setMyViewController(const fnd::Ref& page) { myViewController_ = page; }

    QNZVPageView* posterRollContainer() const { return posterRollContainer_.get(); }
    QNZVPageIndicator* pageIndicator() const { return pageIndicator_.get(); }
    ui::Label* posterPageTitle() const { return posterPageTitle_.get(); }
    ui::View* posterHeaderView() const { return posterHeaderView_.get(); }
    const std::vector<std::shared_ptr<MovieData>>& posterListData() const { return posterListData_; }
    const std::vector<std::vector<std::shared_ptr<MovieData>>>& movieListData() const { return movieListData_; }
    const std::vector<std::shared_ptr<MovieData>>& tabInfos() const { return tabInfos_; }
    const std::vector<std::shared_ptr<RecommendMovieCellViewController>>& cellViewControllerArray() const {
        return cellViewControllerArray_;
    }

    // Rebuilds the blocks, their rows and the rolling posters.
    void setChannelCounts(int count);
    // 5 s auto-advance, or none.
    void setPostersRolling(bool rolling);
    // The rolling posters rebuilt and the table reloaded.
    void refresh();
    void refreshRollingPosters();
    void buildPosterMovieViews();
    void requestUnloadedRollingPosters();
    // Shows poster i's file (or the default picture) when its page is the
    // current one or a neighbour; true when a file was shown.
    bool updatePosterImageAtIndex(int index);
    // The tap on any item of the page.
    void handleMovieDataSelected(const std::shared_ptr<MovieData>& movie);
    void onPosterImageViewTap(const ui::GestureRecognizer& recogniser);
    // Every visible row's cells filled again, and the posters rolling.
    void updateCellAfterScrolling();

    void rspRcmmdBigPoster(const fnd::Value& reply);
    void rspRcmmdPoster(const fnd::Value& reply);
    void rspRcmmdGotAds(const fnd::Value& reply);
    void addWindowNotification(const fnd::Notification& note);

    void viewDidLoad() override;
    void viewDidUnload() override;
    std::shared_ptr<RefreshTableHeaderView> createRefreshTableHeaderView() override;

    void pageIndexWillChanged(QNZVPageView& pageView) override;
    void pageViewPageIndexDidChanged(QNZVPageView& pageView, int pageIndex) override;
    void pageIndexChangedCanceled(QNZVPageView& pageView) override;

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;
    void scrollViewDidEndDragging(ui::ScrollView& scrollView, bool willDecelerate) override;
    void scrollViewDidEndDecelerating(ui::ScrollView& scrollView) override;
    void refreshTableHeaderDidTriggerRefresh(RefreshTableHeaderView& header) override;

private:
    void play(const MovieData& movie);
    void playRegionClip();
    void openWebPage(const MovieData& movie);
    void openDetailPage(const std::shared_ptr<MovieData>& movie);
    std::shared_ptr<RecommendHolderView> holderOfPage(int index) const;
    std::shared_ptr<RecommendTableController> self();

    int movieType_ = 0;
    int channelCounts_ = 0;
    bool isNeedUpdated_ = true;
    bool hasShowDetailPage_ = false;
    bool registered_ = false;
    fnd::WeakRef myViewController_;
    std::shared_ptr<QNZVPageView> posterRollContainer_;
    std::shared_ptr<QNZVPageIndicator> pageIndicator_;
    std::shared_ptr<ui::Label> posterPageTitle_;
    std::shared_ptr<ui::View> posterHeaderView_;
    std::vector<std::shared_ptr<MovieData>> posterListData_;
    std::vector<std::vector<std::shared_ptr<MovieData>>> movieListData_;
    std::vector<std::shared_ptr<MovieData>> tabInfos_;
    std::vector<std::shared_ptr<RecommendMovieCellViewController>> cellViewControllerArray_;
};
