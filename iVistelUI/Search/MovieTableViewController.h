// MovieTableViewController: a table of catalogue items (MovieData), one
// 150-point row each, drawn from the row cell of the layout
// "iPhoneMovieTableCell": poster, title, up to five information lines,
// score, short description and version label. A tap reports the click and
// opens the item by its action: its web address outside the app (2, 3),
// playback at once (4), the user centre's web page (1), else the movie
// detail page. Rows are marked seen when the history module reports a new
// play record and unmarked when the play history is cleaned.
//
// The parent (not owned) is the screen showing the table; it may answer
// "moduleTypeForViewController:" (int movie type → page type of the click
// report) and "titleForViewController:". Subclasses fill movieListData and
// override the hooks (requestMovieThumbnail, refresh). Main thread.
#pragma once

#include <memory>
#include <vector>

#include "QN/QNUI/RefreshTableViewController.h"
#include "iVistelUI/Common/MovieData.h"

// The row cell's elements by tag, and its poster frame as laid out.
namespace movie_cell {
inline constexpr const char* kLayoutName = "iPhoneMovieTableCell";
inline constexpr const char* kReuseIdentifier = "search_movie_cell";
enum Tag {
    kPoster = 100,
    kTitle = 101,
    kFirstInfo = 102,
    kLastInfo = 106,
    kScore = 107,
    kBrief = 108,
    kUnused = 113,
    kVersion = 114,
    kTrailerMark = 115,
    kPosterBand = 116,
};
inline constexpr float kHeight = 150;
inline constexpr float kPosterX = 10, kPosterY = 10, kPosterWidth = 97, kPosterHeight = 130;
}  // namespace movie_cell

class MovieTableViewController : public fnd::Subclass<MovieTableViewController, RefreshTableViewController> {
public:
    static const fnd::Class& class_info();  // "MovieTableViewController"
    static constexpr const char* kCleanHistoryNotification = "QNZVCLEANPLAYERHISTORY";
    static constexpr const char* kAddHistoryResponse = "rspAddHistoryRecord:";

    // Registers for the play-record answers and the history notification.
    static std::shared_ptr<MovieTableViewController> create(int movieType = 0);
    MovieTableViewController();
    ~MovieTableViewController() override;

    int movieType() const { return movieType_; }
    std::vector<std::shared_ptr<MovieData>>& movieListData() { return movieListData_; }
    fnd::Ref parent() const { return parent_.lock(); }
    void setParent(const fnd::Ref& parent) { parent_ = parent; }

    virtual std::shared_ptr<MovieData> movieDataForIndexPath(ui::IndexPath path);
    virtual std::shared_ptr<MovieData> movieDataForMovieId(int movieId);
    std::optional<ui::IndexPath> indexPathForMovieData(const MovieData* movie) const;
    void reloadRowForMovieData(const MovieData* movie);
    void updateThumbnailForMovieId(int movieId, const std::string& localPath);
    // movieId, movieType, name, breif, thumbnailPath, thumbnailURL and score; null for null.
    static std::shared_ptr<MovieData> moviedatacopy(const MovieData* movie);
    void handleMovieDataSelected(const std::shared_ptr<MovieData>& movie);
    // Hooks: the poster request (nothing here), a reload of the list, the
    // subclass's own unregistration.
    virtual fnd::Value requestMovieThumbnail(MovieData& movie);
    virtual void refresh() {}
    virtual void unregisterDispatchTargetFromUI() {}
    void requestUnloadedPosters() { reloadTableView(); }
    void rspAddHistoryRecord(const fnd::Value& payload);
    void rspMovieHistoryRecordsClean();

    void viewDidLoad() override;
    void viewDidUnload() override;

    int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
    std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    std::optional<float> tableViewHeightForRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) override;

protected:
    void init(int movieType);
    // The cell of a row of movieListData's kind, filled from the item.
    std::shared_ptr<ui::TableViewCell> movieCell(ui::TableView& table, const std::shared_ptr<MovieData>& movie);
    // The click report of a tapped row, then the item opened.
    void selectMovie(ui::TableView& table, ui::IndexPath path, const std::shared_ptr<MovieData>& movie);

private:
    int movieType_ = 0;
    std::vector<std::shared_ptr<MovieData>> movieListData_;
    fnd::WeakRef parent_;
    bool registered_ = false;
};
