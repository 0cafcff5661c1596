// One recommendation block of the home page as a row of the recommendation
// table: its title, a "more" button and a sideways list of poster cells.
//
// MovieGridCell: one poster of the list, from the layout "MovieGridCell"
// (portrait posters) or "MovieGridCell2" (landscape ones).
//
// RecommendMovieCellViewController drives one row; its view, from the
// layout "RecommendMovieChannelCell", is a table cell the table shows as
// the row. Missing posters are asked for only while the page stands still,
// a turn of the main loop after the cell was filled; an arriving poster
// fades in. Taps go to the owner table; a tap on the title of a channel
// block switches to that channel's tab. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "QN/QNUI/QNHorizTableView.h"
#include "host/ui/control.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Common/MovieData.h"

class RecommendTableController;

namespace rcmmd {
inline constexpr const char* kRowLayout = "RecommendMovieChannelCell";
inline constexpr const char* kPortraitCellLayout = "MovieGridCell";
inline constexpr const char* kLandscapeCellLayout = "MovieGridCell2";
inline constexpr float kGridCellWidth = 104;
inline constexpr int kActionChannel = 5;   // a block title that names a channel
inline constexpr int kActionNoMore = 100;  // a block without a "more" button
}  // namespace rcmmd

class MovieGridCell : public fnd::Subclass<MovieGridCell, ui::View> {
public:
    static const fnd::Class& class_info();  // "MovieGridCell"
    using Subclass::Subclass;

    std::shared_ptr<ui::ImageView> posterImageView;
    std::shared_ptr<ui::Label> movieName;
    std::shared_ptr<ui::Label> infoLabel;
    std::shared_ptr<ui::ImageView> cornerInfoView;  // the "1080P" mark
    std::shared_ptr<ui::Label> scoreLabel;
    std::shared_ptr<ui::ImageView> seenImageView;   // the watched mark
    std::shared_ptr<ui::View> infoBackgroundView;   // behind the info text
};

class RecommendMovieCellViewController : public fnd::Subclass<RecommendMovieCellViewController, ui::ViewController>,
                                         public QNHorizTableViewDataSource,
                                         public QNHorizTableViewDelegate {
public:
    static const fnd::Class& class_info();  // "RecommendMovieCellViewController", answers "init"
    static constexpr double kFadeInDuration = 1.0;
    static constexpr const char* kNoNetwork = "没有网络连接,请检查网络!";

    RecommendMovieCellViewController();
    ~RecommendMovieCellViewController() override;

    QNHorizTableView* horizTableView() const { return horizTableView_.get(); }
    ui::Label* name() const { return name_.get(); }
    ui::Button* moreButton() const { return moreButton_.get(); }

    bool hasUpdatedHorizView() const { return hasUpdatedHorizView_; }
    void setHasUpdatedHorizView(bool updated) { hasUpdatedHorizView_ = updated; }
    const std::vector<std::shared_ptr<MovieData>>& movies() const { return movies_; }
    const std::shared_ptr<MovieData>& tabInfo() const { return tabInfo_; }
    std::shared_ptr<RecommendTableController> myViewController() const { return myViewController_.lock(); }
    void setMyViewController(std::weak_ptr<RecommendTableController> owner) { myViewController_ = std::move(owner); }
    unsigned channelIndex() const { return channelIndex_; }
    void setChannelIndex(unsigned index) { channelIndex_ = index; }

    // The block's items and header; the list reloads once per rebuild (the
    // flag is not consulted).
    void setMovies(std::vector<std::shared_ptr<MovieData>> movies, std::shared_ptr<MovieData> tab, bool reload);
    // The page came to rest: the visible cells are filled again.
    void updateVisibleViews();
    void rspRcmmdPoster(const fnd::Value& reply);
    void buttonSwitchChannel();

    std::shared_ptr<MovieGridCell> gridViewCellForMovie(const MovieData& movie, const std::shared_ptr<ui::View>& reused);
    void updateCell(MovieGridCell& cell, int index);

    void viewDidLoad() override;

    int numberOfCellsInTableView(QNHorizTableView& table) override;
    float cellWidthInTableView(QNHorizTableView& table) override;
    std::shared_ptr<ui::View> tableViewCellForIndex(QNHorizTableView& table, int index,
                                                    const std::shared_ptr<ui::View>& reused) override;
    void tableViewUpdateForIndex(QNHorizTableView& table, int index, ui::View* reused) override;
    void tableViewDidSelectCellAtIndex(QNHorizTableView& table, int index) override;

private:
    // Whether the owner table is neither tracked, dragged nor decelerating.
    bool pageAtRest() const;
    void requestPoster(MovieData& movie, int index);
    void reloadList();

    std::shared_ptr<QNHorizTableView> horizTableView_;
    std::shared_ptr<ui::Label> name_;
    std::shared_ptr<ui::Button> moreButton_;
    std::vector<std::shared_ptr<MovieData>> movies_;
    std::shared_ptr<MovieData> tabInfo_;
    std::weak_ptr<RecommendTableController> myViewController_;
    unsigned channelIndex_ = 0;
    bool hasUpdatedHorizView_ = false;
};
