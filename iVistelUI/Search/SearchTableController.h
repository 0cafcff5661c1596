// SearchTableController: one keyword search against the search module and
// what it found. The reply's result ids fill the movie table (each row's
// information is read from the module when the row is first drawn); the
// search page's type tabs switch the table between all results and those of
// one type. When nothing is found, a no-result view (layout
// "iPhoneSearchNoResultViewController") over the page shows the recommended
// titles as a grid of "SimilarMovie" cells. Posters are asked for one by one
// and arrive as replies; rows and cells are marked seen when the player
// reports the end of a playback.
//
// Its parent (the search page) hears "setupSearchBarResignFirstResponder",
// "showResetSearchBarButton" and "setupSegmentControl:" (the number of
// results). A reply for another keyword than the one searched last is
// dropped. Main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "QN/QNUI/QNActivityIndicatorView.h"
#include "QN/QNUI/QNGridView.h"
#include "iVistelUI/Search/MovieTableViewController.h"

namespace search_result {
inline constexpr const char* kNoResultLayout = "iPhoneSearchNoResultViewController";
inline constexpr const char* kSimilarCellLayout = "SimilarMovie";
inline constexpr int kGridTag = 1000;
inline constexpr int kTapViewTag = 1100;
// The grid cell's elements.
enum CellTag { kCellPoster = 100, kCellName = 101, kCellScore = 102, kCellChecked = 103, kCellVersion = 104,
               kCellMark = 105 };
inline constexpr float kCellWidth = 92, kCellHeight = 138;
inline constexpr int kColumns = 3;
}  // namespace search_result

class SearchTableController : public fnd::Subclass<SearchTableController, MovieTableViewController>,
                              public QNGridViewDataSource,
                              public QNGridViewDelegate,
                              public QNActivityIndicatorDelegate {
public:
    static const fnd::Class& class_info();  // "SearchTableController"
    static constexpr const char* kMovieSeenNotification = "mvsn";
    static constexpr double kLoadingTimeout = 30;
    static constexpr float kRowHeight = 148;
    static constexpr unsigned kExtraHeight = 54;
    static constexpr const char* kFailureMessage = "搜索关键字失败!";

    static std::shared_ptr<SearchTableController> create();
    SearchTableController();
    ~SearchTableController() override;

    const fnd::UString& keyword() const { return keyword_; }
    void setKeyword(fnd::UString keyword) { keyword_ = std::move(keyword); }
    ui::View* parentView() const { return parentView_.lock().get(); }
    void setParentView(const std::shared_ptr<ui::View>& view) { parentView_ = view; }
    ui::View* placeView() const { return placeView_.get(); }
    // Takes the no-result view out of the page and forgets it.
    void removePlaceView();
    QNGridView2* similarView() const { return similarView_.get(); }
    const std::vector<std::shared_ptr<MovieData>>& allMovieDataList() const { return allMovieDataList_; }
    const std::vector<std::shared_ptr<MovieData>>& hotMovieDataList() const { return hotMovieDataList_; }

    void refresh() override;
    void loadSelectedTypeMovie(int type);
    void showLoadingView(bool show);
    fnd::Value requestMovieThumbnail(MovieData& movie) override;
    void setMovieDataListById(MovieData& movie);
    std::shared_ptr<MovieData> movieDataForIndexPath(ui::IndexPath path) override;
    std::shared_ptr<MovieData> movieDataForMovieId(int movieId) override;
    bool isMovieSeen(uint64_t movieId);
    static int getSimilarViewIndex(int row, int column) { return row * search_result::kColumns + column; }
    void handleNoResultSingleTap();

    void rspSearchMovieResult(const fnd::Value& reply);
    void rspSearchResultPoster(const fnd::Value& reply);
    void rspSimilarsPoster(int movieId, const std::string& localPath);
    void onMovieSeenFromPlayer(const fnd::Value& movieId);
    void unregisterDispatchTargetFromUI() override;

    void viewDidLoad() override;
    void viewDidUnload() override;

    int numberOfSectionsInTableView(ui::TableView& table) override;
    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void scrollViewDidScroll(ui::ScrollView& scrollView) override;

    int numberColumnsOfRowInGridView(ui::TableView& grid) override;
    int numberCellsInGridView(ui::TableView& grid) override;
    ui::Size cellSizeInGridView(ui::TableView& grid) override;
    float gapBetweenRowsInGridView(ui::TableView& grid) override;
    float gapBetweenColsInGridView(ui::TableView& grid) override;
    std::shared_ptr<ui::View> gridViewCellForRowColumnsReused(ui::TableView& grid, int row, int column,
                                                               std::shared_ptr<ui::View> reused) override;
    void gridViewDidSelectCellAtRowColumn(ui::TableView& grid, int row, int column) override;

    // The overlay goes when its time is up: the search is given up on screen.
    void activityIndicatorLoadingTimeout(QNActivityIndicatorView& indicator, double timeout) override;

private:
    void loadSearchResultsTableView();
    // The item information of the module in the entry: indexes 0 to last (16, 17 or 19).
    bool fillFromModule(MovieData& movie, size_t last);
    void tellParent(const char* selector, const fnd::Value& argument = fnd::Value());

    fnd::UString keyword_;
    std::weak_ptr<ui::View> parentView_;
    std::shared_ptr<ui::View> placeView_;
    std::shared_ptr<ui::View> tapView_;
    std::shared_ptr<QNGridView2> similarView_;
    std::vector<std::shared_ptr<MovieData>> allMovieDataList_;
    std::vector<std::shared_ptr<MovieData>> hotMovieDataList_;
    bool registered_ = false;
};
