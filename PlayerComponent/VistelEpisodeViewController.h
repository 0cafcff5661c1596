// VistelEpisodeViewController: the list the player's side panels show: the
// episodes of the series being played, or the related movies. The items
// (VistelEpisodeData or VistelMovieData) belong to the parent, which hands
// out the array and each item; the list draws them in one of five styles,
// marks the item being played (in download mode: the episodes that have a
// download task, asked of the protocol centre), reports taps to the parent,
// asks it for related-movie posters when scrolling stops, and pages by
// pulling past the ends of its VistelRefreshTableView.
//
// Styles (type): 0 and 4 are grids, four items a row of 55 points in a
// VistelEpisodeCell1 showing each item's label (4 with the popup button
// images as the selected and normal backgrounds); 1 one row of 45 points an
// episode, title and brief; 2 a related movie's name, 45 points; 3 an
// episode title, 36 points; 1-3 in a VistelEpisodeCell2.
//
// The parent's optional operations (the paging ones, scrolling, sections,
// section headers, and the choice of an item) are sent only when its class
// lists them in its operation table; the others are required. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "PlayerComponent/VistelRefreshTableView.h"
#include "host/foundation/resources.h"
#include "host/foundation/ustring.h"
#include "host/ui/image.h"
#include "host/ui/view_controller.h"

class VistelEpisodeViewController;

class EpisodeViewDelegate {
public:
    virtual ~EpisodeViewDelegate() = default;
    // The items of this list.
    virtual std::vector<fnd::Ref> movieListCtrl(VistelEpisodeViewController& list) = 0;
    // The item at a flat index; null when there is none.
    virtual fnd::Ref movieListCtrlAIndex(VistelEpisodeViewController& list, int index) = 0;
    // "movieListCtrl:movieDidSelected:aIndex:": the user chose an item.
    virtual void movieListCtrlMovieDidSelected(VistelEpisodeViewController& list, const fnd::Ref& item, int index) {
        (void)list, (void)item, (void)index;
    }
    // A grid item was tapped in download mode: its episode index.
    virtual void onDownloadItemClick(int episodeIndex) = 0;
    virtual void reqRelativePoster(int movieId) = 0;
    virtual void reqEpisodePoster(int index) = 0;

    // Optional, by the names in parentheses.
    // ("movieListCtrlBackPreviousPage:", "movieListCtrlForwardNextPage:")
    virtual void movieListCtrlBackPreviousPage(VistelEpisodeViewController& list) { (void)list; }
    virtual void movieListCtrlForwardNextPage(VistelEpisodeViewController& list) { (void)list; }
    // ("scrollViewDidScroll:", "scrollViewDidEndDecelerating:", "scrollViewDidEndDragging:willDecelerate:")
    virtual void scrollViewDidScroll(ui::ScrollView& table) { (void)table; }
    virtual void scrollViewDidEndDecelerating(ui::ScrollView& table) { (void)table; }
    virtual void scrollViewDidEndDragging(ui::ScrollView& table, bool decelerate) { (void)table, (void)decelerate; }
    // ("numberOfSectionsInTableView:", "movieListCtrl:numberOfRowsInSection:",
    //  "movieListCtrl:viewForHeaderInSection:", "movieListCtrl:heightForHeaderInSection:")
    virtual int numberOfSectionsInTableView(VistelEpisodeViewController& list) { (void)list; return 1; }
    virtual int movieListCtrlNumberOfRowsInSection(VistelEpisodeViewController& list, int section) {
        (void)list, (void)section;
        return 0;
    }
    virtual std::shared_ptr<ui::View> movieListCtrlViewForHeaderInSection(VistelEpisodeViewController& list, int section) {
        (void)list, (void)section;
        return nullptr;
    }
    virtual float movieListCtrlHeightForHeaderInSection(VistelEpisodeViewController& list, int section) {
        (void)list, (void)section;
        return 0;
    }
};

// List styles.
enum VistelEpisodeListType : int {
    VistelEpisodeTextOneLine = 0,
    VistelEpisodeTextTwoLine = 1,
    VistelEpisodeRelative = 2,
    VistelEpisodeShortMovie = 3,
    VistelEpisodePopupGrid = 4,
};

class VistelEpisodeViewController : public fnd::Subclass<VistelEpisodeViewController, ui::ViewController>,
                                    public ui::TableViewDataSource,
                                    public VistelRefreshTableViewDelegate {
public:
    static const fnd::Class& class_info();  // "VistelEpisodeViewController"
    static constexpr int kItemsPerGridRow = 4;
    static constexpr float kDefaultRowHeight = 36;
    static constexpr double kLoadingFallback = 2.0;  // a parent that does not page: the zone falls back after this
    static constexpr float kPageNoticeHeight = 100;
    static constexpr int kLocalEpisodeKind = 5;  // the local item kind of a VOD episode download
    // Zone view parts.
    static constexpr int kZoneArrowTag = 100;
    static constexpr int kZoneLabelTag = 101;
    static constexpr int kZoneSpinnerTag = 102;

    VistelEpisodeViewController();
    ~VistelEpisodeViewController() override;

    VistelRefreshTableView* tableView();

    int type() const { return type_; }
    // Stores the style and loads its select images (type 4 only).
    void setType(int type);
    std::shared_ptr<EpisodeViewDelegate> parent() const { return parent_.lock(); }
    void setParent(std::weak_ptr<EpisodeViewDelegate> parent) { parent_ = std::move(parent); }
    bool isDownload() const { return isDownload_; }
    void setIsDownload(bool d) { isDownload_ = d; }
    bool frozenWhenRefreshing() const { return frozenWhenRefreshing_; }
    void setFrozenWhenRefreshing(bool f) { frozenWhenRefreshing_ = f; }
    const std::shared_ptr<ui::Image>& imageSelectNormal() const { return imageSelectNormal_; }
    const std::shared_ptr<ui::Image>& imageSelectHover() const { return imageSelectHover_; }

    int selectIndex() const { return selectIndex_; }
    void setSelectIndex(int index);
    void resetSelectIndex() { selectIndex_ = -1; }
    void reloadData();

    // Scrolling.
    void scrollsToSelectRow();
    void letSelectRowVisible();
    void scrollsToTop();
    void scrollViewToTop(bool animated);
    void resumeViewLastPosition();

    // Paging.
    bool refreshHeaderEnabled() const { return refreshHeaderEnabled_; }
    bool refreshFooterEnabled() const { return refreshFooterEnabled_; }
    void setRefreshHeaderEnabled(bool enabled);
    void setRefreshFooterEnabled(bool enabled);
    bool firstPage() const { return firstPage_; }
    bool lastPage() const { return lastPage_; }
    void setFirstPage(bool first);
    void setLastPage(bool last);
    void setRefreshHeaderHidden(bool hidden);
    void setRefreshFooterHidden(bool hidden);
    void stopLoading();
    bool isLoading();

    // The table's background view.
    void setEmptyView(std::shared_ptr<ui::View> view);

    // Download marks: the local library's answer for [kind, movie id, episode index].
    bool hasDownloadTaskWithMovieId(int movieId, int episodeIndex, int kind);
    // Downloaded / total size of that answer; 0 without an answer or with a total of 0.
    float getDownloadProgressWithMovieId(int movieId, int episodeIndex, int kind);
    // Up to 4 characters unchanged; a longer text as its first 4, a line break and the rest.
    static fnd::UString formatLable(const fnd::UString& text);
    static fnd::UString dateStr(const fnd::UString& text) { return text; }
    // The item at the path: the row plus the rows of the sections before it.
    fnd::Ref tableViewMovieDataAtIndexPath(ui::TableView& table, ui::IndexPath path);

    // A grid item's button was tapped.
    void onEpisodeClick(ui::View& button);

    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskLandscape; }

    void loadView() override;
    void viewDidLoad() override;

    // Data source.
    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

    // The refresh table's owner operations.
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::shared_ptr<ui::View> tableViewViewForHeaderInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForHeaderInSection(ui::TableView& table, int section) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewRefreshStateDidChangedOnHeader(QNRefreshTableView& table, int state) override;
    void tableViewRefreshStateDidChangedOnFooter(QNRefreshTableView& table, int state) override;
    void tableViewDidScroll(QNRefreshTableView& table) override;
    void tableViewDidEndDraggingWillDecelerate(QNRefreshTableView& table, bool decelerate) override;
    void tableViewDidEndDecelerating(QNRefreshTableView& table) override;

    float lastOffx() const { return lastOffx_; }
    float lastOffy() const { return lastOffy_; }

private:
    bool isGrid() const { return type_ == VistelEpisodeTextOneLine || type_ == VistelEpisodePopupGrid; }
    bool parentAnswers(const char* selector) const;
    int itemCount();
    std::shared_ptr<ui::TableViewCell> gridCell(ui::TableView& table, int row);
    std::shared_ptr<ui::TableViewCell> rowCell(ui::TableView& table, ui::IndexPath path);
    // The visible cell carrying the tag; null when none.
    ui::TableViewCell* visibleCellTagged(int tag);
    // A zone view: the notice label, or the layout's view with its spinner hidden.
    std::shared_ptr<ui::View> zoneView(bool notice, const char* text, const char* layout);
    void drawZoneState(ui::View* zone, int state, bool top);
    void scrollingEnded();

    std::shared_ptr<VistelRefreshTableView> table_;
    const fnd::ResourceBundle* myBundle_ = nullptr;
    std::shared_ptr<ui::Image> imageSelectNormal_, imageSelectHover_;
    std::weak_ptr<EpisodeViewDelegate> parent_;
    int type_ = VistelEpisodeTextOneLine;
    int selectIndex_ = -1;
    bool firstLoaded_ = true;
    bool firstPage_ = false, lastPage_ = false;
    bool refreshHeaderEnabled_ = false, refreshFooterEnabled_ = false;
    bool frozenWhenRefreshing_ = false;
    bool isDownload_ = false;
    float lastOffx_ = 0, lastOffy_ = 0;
};
