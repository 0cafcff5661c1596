// The page's episodes: the episode cache by list position, the play
// history's last episode, the bar of numbered pages or variety title groups
// over the play grid, the grid's cells with their playing marks, swipes
// between the bar's segments and what a tap on an episode does.
#include <cmath>

#include "QN/QNFramework.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/app_life.h"
#include "host/ui/gesture.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/NSMutableDictionary+Integer.h"
#include "iVistelUI/Detail/DetailCommentData.h"
#include "iVistelUI/Detail/DetailEpisodeGroups.h"
#include "iVistelUI/Detail/DetailWebPages.h"
#include "iVistelUI/Detail/MovieDetailViewController.h"

namespace {

using fnd::Value;

// How each display type lays its episodes out.
struct EpisodeGrid {
    // Falls to 0 for an unlisted display type, which is why scrollToPlayingRow raises it to 1
    // before dividing by it.
    int columns;
    // A reused cell whose frame differs from this size is dropped in episodeCell and loaded anew.
    ui::Size cell;
    float rowGap;
    const char* layout;  // the cell's layout; none: no cells
};
// Types 0 and 3 show one title per row, 1 shows short labels and 2 shows pairs grouped by title.
// The column count also drives the position arithmetic in gridIndexOf and episodeAtCell, so
// drawing and tapping stay in step when it changes here.
EpisodeGrid GridOf(int displayType) {
    switch (displayType) {
        case 0:
        case 3: return {1, {296, 29}, 11, "MovieEpisodeCell"};
        case 1: return {5, {48, 33}, 15, "TVEpisodeCell"};
        case 2: return {2, {139, 44}, 12, "VarietyEpisodeCell"};
        default: return {0, {48, 33}, 10, nullptr};
    }
}

// Only display type 1 is paged: 45 episodes fill play pages of 20, 20 and 5, while the download
// grid, with no trailers among them, gets 30 and 15.
constexpr int kPlayPageSize = 20;
constexpr int kDownloadPageSize = 30;
// Shared by the play bar's titles and the cells' idle main and trailer texts, so a change shows in
// both.
const ui::Color kIdleText = ui::Color::rgba255(152, 152, 152);
const ui::Color kIdleTitle = ui::Color::rgba255(198, 198, 198);

// Gives null both when the tag is absent and when the tagged view is not a label, so callers test
// the result.
ui::Label* LabelOf(ui::View& cell, int tag) { return dynamic_cast<ui::Label*>(cell.viewWithTag(tag)); }

// A layout without the tag is left alone, which lets episodeCell set the same marks on each kind
// of cell.
void SetHidden(ui::View& cell, int tag, bool hidden) {
    if (ui::View* v = cell.viewWithTag(tag)) v->setHidden(hidden);
}

void SetColour(ui::View& cell, int tag, const ui::Color& colour) {
    if (ui::Label* l = LabelOf(cell, tag)) l->setTextColor(colour);
}

// The history tab's record of the movie: [0 found, 1 where, 2 episode index]; nil when it has none.
Value HistoryRecordOf(int movieId) {
    // A missing layer, controller or history tab gives an empty Value, and so does a history
    // object that does not answer the selector.
    UILayer* layer = appUILayer();
    if (!layer || !layer->ctrlApp()) return Value();
    const std::shared_ptr<ui::ViewController>& history = layer->ctrlApp()->historyCtrl();
    if (!history || !history->responds_to("getEpisodeFromHistoryRecord:")) return Value();
    return history->perform("getEpisodeFromHistoryRecord:", Value(movieId)).value;
}

// The play history's episode index of a movie; -1 when it was never played.
int PlayedEpisodeOf(int movieId) {
    // The index comes first in the answer. An empty entry becomes -1 because 0 is a real episode
    // index and could not also stand for never played.
    Value answer = qn_protoCallGet("getPlayEpisodeIndex:", Value::array({Value(movieId), Value(0)}));
    return answer.at(0).is_nil() ? -1 : answer.at(0).int_value();
}

}  // namespace

// Episodes -----------------------------------------------------------------------------

std::shared_ptr<EpisodeData> MovieDetailViewController::episodeOf(int movieId, const Value& info, bool cached) {
    // Last step of both lookups. The cached flag only resets two fields here; storing the object
    // is left to getEpisodeDataAtIndex.
    std::shared_ptr<EpisodeData> episode = EpisodeData::fromEpisodeInfo(movieId, info, false);
    if (!episode) return nullptr;
    episode->downloaded = isEpisodeDownloadTaskExist(episode->episodeIndex);
    if (cached) {
        episode->reqThumbnail = false;
        episode->fileSize = 0;
    }
    return episode;
}

// The key is the position in the list, not the episode's own index. A download may start or vanish
// while the object sits in the cache, so that one field is asked for again on each hit.
std::shared_ptr<EpisodeData> MovieDetailViewController::getEpisodeDataAtIndex(int position) {
    if (auto cached = _episodes->objectAtIndex(position).object_as<EpisodeData>()) {
        cached->downloaded = isEpisodeDownloadTaskExist(cached->episodeIndex);
        return cached;
    }
    std::shared_ptr<EpisodeData> episode = episodeOf(
        _movieData->movieId, qn_protoCallGet("getEpisodeData:", Value::array({Value(_sessionId), Value(position)})), true);
    // A failed lookup is not stored, so the next call for this position asks again.
    if (episode) _episodes->setObject(Value(episode), position);
    return episode;
}

// Takes the episode's own index and bypasses the cache, so each call builds a new object. Compare
// results by episodeIndex, never by pointer.
std::shared_ptr<EpisodeData> MovieDetailViewController::getEpisodeDataAtEpisodeIndex(int episodeIndex) {
    return episodeOf(_movieData->movieId,
                     qn_protoCallGet("getEpisodeDataAtEpisodeIndex:",
                                     Value::array({Value(_sessionId), Value(episodeIndex)})),
                     false);
}

int MovieDetailViewController::getEpisodeIndexBySubid(int subid) {
    return qn_protoCallGet("getEpisodeIndexBySubid:", Value::array({Value(_sessionId), Value(subid)})).int_value();
}

bool MovieDetailViewController::isEpisodeDownloadTaskExist(int episodeIndex) {
    // Asked by movie, not by session. It runs for each episode looked up or drawn, so a grid
    // reload repeats the query for its cells.
    Value info = qn_protoCallGet("getVODMovieDownloadInfo:",
                                 Value::array({Value(_movieData->movieId), Value(episodeIndex)}));
    return info.at(0).bool_value();
}

int MovieDetailViewController::getPlayEpisodeIndex() {
    // The history tab's record wins over the play history. For movieType 3 the record's own index
    // is passed over and the index is found from the movie's tv_subid. Without a record the result
    // may be -1.
    Value record = HistoryRecordOf(_movieData->movieId);
    if (record.at(0).bool_value()) {
        if (_movieData->movieType == 3) return getEpisodeIndexBySubid(_movieData->tv_subid);
        return record.at(2).int_value();
    }
    return PlayedEpisodeOf(_movieData->movieId);
}

int MovieDetailViewController::selectEpisodeIndexToPlay(int movieId) {
    // An unplayed movie starts at the first listed episode, using that episode's own index, which
    // need not be 0. The fallback list is that of this page's session, whatever movieId is given.
    if (PlayedEpisodeOf(movieId) >= 0) return PlayedEpisodeOf(movieId);
    std::shared_ptr<EpisodeData> first = getEpisodeDataAtIndex(0);
    return first ? first->episodeIndex : 0;
}

bool MovieDetailViewController::isMovieHasBookmark(int movieId) {
    return qn_protoCallGet("movieHasBookmark:", Value::array({Value(movieId), Value(0)})).bool_value();
}

bool MovieDetailViewController::downloadGridShown() const {
    // Having been built is not enough: the grid must be in a window. Episode counts and page size
    // depend on this, so the download grid has to be attached before its numbered bar is filled,
    // or the bar would get pages of 20 with the trailers counted.
    return downloadView && downloadGridView && downloadGridView->window() != nullptr;
}

// The download grid leaves the trailers out, but for variety shows, whose
// download groups skip them one by one.
int MovieDetailViewController::getShowEpisodeCount() {
    if (!downloadGridShown()) return _episodeCount;
    // With 24 episodes of which 2 are trailers, types other than 2 show 22. gridIndexOf shifts no
    // positions for those types, so the subtraction cuts from the end of the list.
    return _displayType == 2 ? _episodeCount : _episodeCount - _trailerCount;
}

int MovieDetailViewController::getGridViewPageNum() {
    // 0 means the display type has no numbered pages.
    if (_displayType != 1) return 0;
    return downloadGridShown() ? kDownloadPageSize : kPlayPageSize;
}

int MovieDetailViewController::selectedIndexOf(const QNSegmentedControl* segment) {
    // A missing bar, or one with nothing selected (a negative index), counts as showing the first
    // segment.
    int s = segment ? segment->selectedSegmentIndex() : 0;
    return s < 0 ? 0 : s;
}

std::vector<std::shared_ptr<EpisodeData>> MovieDetailViewController::varietyGroup(const QNSegmentedControl* bar,
                                                                               int segment) const {
    // Any bar but the download one, null included, reads the play groups. A segment out of range
    // gives an empty group, which also covers a bar not yet filled. The vector is a copy, but its
    // episodes are the shared objects.
    const auto& groups =
        bar && bar == downloadEpisodeSegment.get() ? _varietyDownloadSegmentDic : _varietyPlaySegmentDic;
    return segment >= 0 && size_t(segment) < groups.size() ? groups[segment]
                                                          : std::vector<std::shared_ptr<EpisodeData>>{};
}

QNSegmentedControl* MovieDetailViewController::barOf(const ui::TableView& grid) const {
    return &grid == downloadGridView.get() ? downloadEpisodeSegment.get() : episodeSegment.get();
}

int MovieDetailViewController::getGridViewIndex(int row, int column) {
    return gridIndexOf(downloadGridShown() ? downloadEpisodeSegment.get() : episodeSegment.get(), row, column);
}

int MovieDetailViewController::gridIndexOf(const QNSegmentedControl* bar, int row, int column) {
    const int C = GridOf(_displayType).columns;
    const int S = selectedIndexOf(bar);
    int position = 0;
    switch (_displayType) {
        // On the third play page (S = 2), row 1, column 3 is 3 + 1 * 5 + 20 * 2 = position 48.
        case 1: position = column + row * C + getGridViewPageNum() * S; break;
        case 2:
            position = column + row * C;
            // Adds up the groups before the selected one: after groups of 3 and 4, row 1, column 0
            // of the third gives 2 + 7 = 9. episodeAtCell does not use this count for type 2.
            for (int i = 0; i < S; ++i) position += int(varietyGroup(bar, i).size());
            if (bar && bar == downloadEpisodeSegment.get() && downloadGridShown()) position += _trailerCount;
            break;
        case 0:
        case 3: position = column + row * C; break;
        default: position = 0;
    }
    return position > _episodeCount ? 0 : position;
}

// A title group leaves out the short titles between its members, so counting
// positions would show a left-out episode; the group's own list is used.
std::shared_ptr<EpisodeData> MovieDetailViewController::episodeAtCell(const QNSegmentedControl* bar, int row,
                                                                     int column) {
    if (_displayType != 2) return getEpisodeDataAtIndex(gridIndexOf(bar, row, column));
    std::vector<std::shared_ptr<EpisodeData>> group = varietyGroup(bar, selectedIndexOf(bar));
    const size_t at = size_t(column + row * GridOf(_displayType).columns);
    // The last row may be part empty: a group of 3 in two columns has nothing at row 1, column 1,
    // where the offset is 3. A negative offset turns into a huge size_t and is refused by the same
    // test.
    if (at >= group.size() || !group[at]) return nullptr;
    // The group has held these objects since the bar was filled, so their download state is
    // refreshed before use.
    group[at]->downloaded = isEpisodeDownloadTaskExist(group[at]->episodeIndex);
    return group[at];
}

// The bar -------------------------------------------------------------------------------

// The play bar's look is set here; the download view's bar has its own (initDownloadEpisodeSegment).
void MovieDetailViewController::initEpisodeSegment(QNSegmentedControl& bar) {
    // Rebuilds the bar from nothing. For type 2 this also refills the group list from which cells
    // are counted and drawn, so it must run before that grid can show an episode.
    bar.clear();
    const bool playBar = &bar != downloadEpisodeSegment.get();
    if (playBar) {
        bar.setAnimatedSlided(true);
        bar.setSegmentSizeIsEqual(false);
        bar.setSelectedTitleColor(ui::Color::rgba255(44, 161, 241));
        bar.setTitleColor(kIdleText);
        bar.setFontSize(14);
        bar.setArrowGap(5);
        bar.setShowMoreArrow(true);
        bar.setRightArrow(qn_imageNamed("filter_wnd_triangle"));
        bar.setLeftArrow(qn_imageNamed("filter_wnd_triangle2"));
        bar.addTarget(shared_from_this(), "onEpisodeSegmentChanged:", ui::ControlEventValueChanged);
    } else {
        initDownloadEpisodeSegment();
    }
    bar.setHidden(false);
    // The download bar's white titles stand on the accent.
    std::shared_ptr<ui::Image> selected =
        qn_imageNamed(playBar ? "detail_episode_tab_background" : "detail_definition_highlighted");
    std::vector<fnd::UString> titles;
    switch (_displayType) {
        case 1: {
            if (playBar) {
                // Five segments of 60 span 300; the longer variety titles below get 74 each, so
                // four of them span 296.
                bar.setSegmentWidth(60);
                bar.setMaxVisibleSegmnetNumber(5);
            }
            titles = episodePageTitles(getShowEpisodeCount(), getGridViewPageNum());
            // With no pages the bar is emptied as well as hidden, because setGridView goes by the
            // segment count when it decides whether to leave room for the bar.
            if (titles.empty()) {
                bar.setNumberOfSegments(0);
                bar.setHidden(true);
                return;
            }
            break;
        }
        case 2: {
            if (playBar) {
                bar.setMaxVisibleSegmnetNumber(4);
                bar.setSegmentWidth(74);
            }
            auto& groups = playBar ? _varietyPlaySegmentDic : _varietyDownloadSegmentDic;
            groups.clear();
            std::vector<fnd::UString> episodeTitles;
            std::vector<std::shared_ptr<EpisodeData>> episodes;
            // Both vectors take an entry for each position, a null episode with an empty title
            // when the lookup fails, so that the positions returned by varietyGroups index either
            // one correctly.
            for (int i = 0; i < getShowEpisodeCount(); ++i) {
                std::shared_ptr<EpisodeData> e = getEpisodeDataAtIndex(i);
                episodes.push_back(e);
                episodeTitles.push_back(e && e->title ? *e->title : fnd::UString());
            }
            // The download bar lists no trailer.
            auto trailer = [&](size_t i) { return !playBar && episodes[i] && episodes[i]->isTrailer; };
            for (const VarietyGroup& group : varietyGroups(episodeTitles, trailer)) {
                // Titles and groups grow in step, so a segment's number is also the index of its
                // group; varietyGroup relies on that.
                titles.push_back(group.key);
                std::vector<std::shared_ptr<EpisodeData>> members;
                for (size_t position : group.positions) members.push_back(episodes[position]);
                groups.push_back(std::move(members));
            }
            break;
        }
        case 0:
        // Types without pages or groups leave here with no segments, before the shared step that
        // fills in titles.
        case 3: bar.setNumberOfSegments(0); [[fallthrough]];
        default: bar.requestLayout(); return;
    }
    bar.setNumberOfSegments(int(titles.size()));
    for (size_t i = 0; i < titles.size(); ++i) bar.setImage(nullptr, selected, titles[i], unsigned(i));
    bar.requestLayout();
}

void MovieDetailViewController::setGridView(QNGridView2& grid) {
    // handleSwipe compares the direction with a single value, so each direction needs its own
    // recogniser. Each call adds another pair, so a grid should pass through here once.
    for (unsigned direction : {ui::SwipeDirectionRight, ui::SwipeDirectionLeft}) {
        auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(shared_from_this(), "handleSwipe:");
        swipe->setDirection(direction);
        swipe->setDelegate(std::static_pointer_cast<MovieDetailViewController>(shared_from_this()));
        grid.addGestureRecognizer(swipe);
    }
    // Only the play grid is laid out here. The steps run from top to bottom, each taking its place
    // from the bottom of the one before.
    if (&grid != playGridView.get()) return;
    // The update row stays above the episodes of a series still running: its switch subscribes to them.
    if (_updateFinished) setHeight(updateInfoView.get(), 0);
    // The count decides the layout, so initEpisodeSegment has to fill the bar before this runs.
    if (episodeSegment->numberOfSegments() > 0) {
        setTop(episodeSegment.get(), bottom(updateInfoView.get()));
        setTop(&grid, bottom(episodeSegment.get()));
    } else {
        setTop(&grid, bottom(updateInfoView.get()));
    }
    // Ends the grid where the menu begins, and needs the top set just above. A view 460 high with
    // the grid at 120.5 and a menu of 44 leaves floor(339.5) - 44 = 295.
    setHeight(&grid, std::floor(height(&view()) - top(&grid)) - height(menuViewContainer.get()));
}

void MovieDetailViewController::onEpisodeSegmentChanged(QNSegmentedControl& bar) {
    const int index = bar.selectedSegmentIndex();
    // With no selection there is nothing to scroll to, and the grid keeps what it shows.
    if (index == -1) return;
    bar.scrollToSegmentIndex(index, true);
    // Cell count and contents both follow from the selected segment, so the whole grid is
    // reloaded.
    playGridView->reloadData();
}

void MovieDetailViewController::handleSwipe(ui::GestureRecognizer& recognizer) {
    auto* swipe = dynamic_cast<ui::SwipeGestureRecognizer*>(&recognizer);
    // The grid under the finger decides which bar moves.
    const bool download = downloadGridView && recognizer.view() == downloadGridView.get();
    QNSegmentedControl* bar = download ? downloadEpisodeSegment.get() : episodeSegment.get();
    if (!swipe || !bar) return;
    const int index = selectedIndexOf(bar);  // no selection shows the first segment's episodes
    // A right swipe goes back and a left swipe goes on, with no wrapping: on the last of three
    // segments, index 2, a left swipe fails the test 3 < 3 and does nothing.
    if (swipe->direction() == ui::SwipeDirectionRight && index >= 1) bar->setSelectedSegmentIndex(index - 1);
    else if (swipe->direction() == ui::SwipeDirectionLeft && index + 1 < bar->numberOfSegments())
        bar->setSelectedSegmentIndex(index + 1);
}

bool MovieDetailViewController::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                                              ui::GestureRecognizer&) {
    // Lets a swipe run alongside other gestures, such as the grid's own scrolling; recognisers of
    // other kinds get no such leave.
    return dynamic_cast<ui::SwipeGestureRecognizer*>(&recognizer) != nullptr;
}

void MovieDetailViewController::switchToProperTab(QNSegmentedControl& bar) {
    // With no episode playing (-1), the bar keeps its selection and only the reload below happens.
    if (_playingEpisodeIndex >= 0) {
        if (_displayType == 2) {
            std::shared_ptr<EpisodeData> playing = getEpisodeDataAtEpisodeIndex(_playingEpisodeIndex);
            if (playing && playing->title) {
                // The playing title is reduced to its key by varietyKey, since the segments are
                // named by key, not by full title. When none matches, the current segment stays.
                int found = bar.indexOfSegmentForTitle(varietyKey(*playing->title));
                if (found >= 0) bar.setSelectedSegmentIndex(found);
            }
        } else if (_displayType == 1 && getGridViewPageNum() > 0) {
            // Pages count by episode number, which is one more than the index: index 25 is number
            // 26, on the second page of 20, so segment 1. A page beyond the bar's end is ignored.
            int page = std::max(0, episodePageOfNumber(_playingEpisodeIndex + 1, getGridViewPageNum()));
            if (page < bar.numberOfSegments()) bar.setSelectedSegmentIndex(page);
        }
    }
    // The reload comes first so that the grid holds the rows of the chosen segment before it is
    // scrolled. Type 1 is not scrolled; a play page there has at most four rows.
    playGridView->reloadData();
    if (_playingEpisodeIndex >= 0 && _displayType != 1) scrollToPlayingRow(*playGridView);
}

// Searches cell by cell because a row cannot be worked out from the episode index: title groups
// leave episodes out, and a position need not equal an index.
void MovieDetailViewController::scrollToPlayingRow(QNGridView2& grid) {
    const int columns = std::max(1, numberColumnsOfRowInGridView(grid));
    const int cells = numberCellsInGridView(grid);
    // The extra row covers a part-filled last one: 7 cells in two columns need rows 0 to 3, the
    // last with one cell. With 6 cells the inner test makes row 3 empty.
    for (int row = 0; row <= cells / columns; ++row)
        for (int column = 0; column < columns && row * columns + column < cells; ++column) {
            std::shared_ptr<EpisodeData> e = episodeAtCell(barOf(grid), row, column);
            if (e && e->episodeIndex == _playingEpisodeIndex) {
                grid.scrollToRow(row, ui::TableViewScrollPosition::middle, false);
                return;
            }
        }
}

// The grids -----------------------------------------------------------------------------

int MovieDetailViewController::numberCellsInGridView(ui::TableView& grid) {
    // Applies to the similar grid too, so its label for an empty result is not put up while the
    // page is still loading.
    if (!_episodesLoaded) return 0;
    if (&grid == similarGridView.get()) {
        const int count = int(_similarData.size());
        // Counting also keeps the label in step: an empty list puts it up, and a later count with
        // movies takes it away.
        if (count == 0) initNoSimilarLabel();
        else if (noSimilarTipLabel) noSimilarTipLabel->removeFromSuperview();
        return count;
    }
    if (&grid != playGridView.get() && &grid != downloadGridView.get()) return 0;
    const int S = selectedIndexOf(barOf(grid));
    switch (_displayType) {
        case 1: {
            const int P = getGridViewPageNum();
            const int shown = &grid == downloadGridView.get() ? _episodeCount - _trailerCount : _episodeCount;
            // Gives the last page its remainder: 45 episodes at S = 2 leave min(45 - 40, 20) = 5.
            // A segment past the end would go negative and is raised to 0.
            return std::max(0, std::min(shown - P * S, P));
        }
        case 2: return int(varietyGroup(barOf(grid), S).size());
        case 0:
        case 3: return getShowEpisodeCount();
        default: return 0;
    }
}

int MovieDetailViewController::numberColumnsOfRowInGridView(ui::TableView& grid) {
    if (&grid == similarGridView.get()) return kSimilarColumns;
    // A grid this page does not know gets no columns.
    return &grid == playGridView.get() || &grid == downloadGridView.get() ? GridOf(_displayType).columns : 0;
}

ui::Size MovieDetailViewController::cellSizeInGridView(ui::TableView& grid) {
    if (&grid == similarGridView.get()) return {92, 138};
    return &grid == playGridView.get() || &grid == downloadGridView.get() ? GridOf(_displayType).cell
                                                                          : ui::Size{48, 33};
}

float MovieDetailViewController::gapBetweenRowsInGridView(ui::TableView& grid) {
    if (&grid == similarGridView.get()) return 10;
    return &grid == playGridView.get() || &grid == downloadGridView.get() ? GridOf(_displayType).rowGap : 10;
}

float MovieDetailViewController::gapBetweenColsInGridView(ui::TableView&) { return 0; }

std::shared_ptr<ui::View> MovieDetailViewController::gridViewCellForRowColumnsReused(ui::TableView& grid, int row,
                                                                                       int column,
                                                                                       std::shared_ptr<ui::View> reused) {
    if (&grid == similarGridView.get()) return similarCell(row, column, std::move(reused));
    // The cast is unchecked, so any grid other than the similar one must really be a QNGridView2.
    return episodeCell(static_cast<QNGridView2&>(grid), row, column, std::move(reused));
}

std::shared_ptr<ui::View> MovieDetailViewController::episodeCell(QNGridView2& grid, int row, int column,
                                                                 std::shared_ptr<ui::View> cell) {
    const EpisodeGrid shape = GridOf(_displayType);
    if (!shape.layout) return cell;
    // A different size means the cell was made for another display type, say 48 by 33 for type 1
    // when type 0 now needs 296 by 29. Its layout would not suit, so it is not reused.
    if (cell && cell->frame().size != shape.cell) {
        cell->removeFromSuperview();
        cell = nullptr;
    }
    if (!cell) {
        std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(shape.layout, nullptr);
        // The cell is the first object of the layout; anything else there gives no cell.
        if (objects && !objects->empty()) cell = std::dynamic_pointer_cast<ui::View>(objects->front());
        if (!cell) return nullptr;
    }
    const QNSegmentedControl* bar = barOf(grid);
    if (gridIndexOf(bar, row, column) > _episodeCount) return cell;
    std::shared_ptr<EpisodeData> episode = episodeAtCell(bar, row, column);
    if (!episode) return cell;
    ui::Label* main = LabelOf(*cell, kMainText);
    switch (_displayType) {
        case 1:
            if (main) {
                main->setText(episode->label);
                // A trailer's label takes the upper half, 16.5 of 33, to make room for its mark.
                // The full height is set again otherwise, as a reused cell may last have shown a
                // trailer.
                setHeight(main, episode->isTrailer ? shape.cell.height / 2 : shape.cell.height);
            }
            SetHidden(*cell, kTrailerMark, !episode->isTrailer);
            break;
        case 2:
            if (main) main->setText(episode->breif);
            if (ui::Label* title = LabelOf(*cell, kTitleText)) title->setText(episode->title);
            break;
        default:
            if (main) main->setText(episode->title);
    }
    // Only the play grid marks the playing episode.
    markEpisodeCell(*cell, &grid == playGridView.get() && episode->episodeIndex == _playingEpisodeIndex);
    // The selection and download marks belong to the download grid.
    const bool ticking = &grid == downloadGridView.get();
    // The play grid hides both marks without asking about the selection, because ticking is tested
    // first.
    SetHidden(*cell, kCheckMark, !ticking || !isSelectedForDownload(*episode));
    SetHidden(*cell, kDownloadedMark, !ticking || !episode->downloaded);
    return cell;
}

void MovieDetailViewController::markEpisodeCell(ui::View& cell, bool playing) {
    // Sets each part for both states, so a reused cell cannot keep the look of the episode it
    // showed before.
    SetHidden(cell, kPlayingMark, !playing);
    SetColour(cell, kMainText, playing ? ui::Color::white() : kIdleText);
    SetColour(cell, kTrailerMark, playing ? ui::Color::white() : kIdleText);
    SetColour(cell, kTitleText, playing ? ui::Color::white() : kIdleTitle);
}

void MovieDetailViewController::gridViewWillSelectCellAtRowColumn(ui::TableView& grid, int row, int column) {
    if (&grid != playGridView.get()) return;
    // Gives the touched cell the playing look at once but leaves _playingEpisodeIndex alone, so a
    // cancelled tap needs no more than a reload to undo it.
    if (ui::View* cell = playGridView->cellForRow(row, column)) markEpisodeCell(*cell, true);
}

void MovieDetailViewController::gridViewCancelSelectCell(ui::TableView& grid) {
    if (&grid == playGridView.get()) playGridView->reloadData();
}

void MovieDetailViewController::gridViewDidSelectCellAtRowColumn(ui::TableView& grid, int row, int column) {
    if (&grid == similarGridView.get()) {
        const size_t position = size_t(getSimilarViewIndex(row, column));
        if (position >= _similarData.size()) return;
        std::shared_ptr<DetailSimilarData> chosen = _similarData[position];
        // The old id is saved first because similarSelectMovie may change _movieData, and the
        // report needs the movie the user came from. Holding the chosen entry by shared pointer
        // keeps it alive even if the list is replaced meanwhile.
        const int oldId = _movieData->movieId;
        similarSelectMovie(*chosen);
        reportSimilarClick(oldId, chosen->movieid);
        return;
    }
    if (&grid == downloadGridView.get()) {
        downloadEpisodeCellTapped(row, column);
        return;
    }
    if (&grid != playGridView.get()) return;
    std::shared_ptr<EpisodeData> episode = episodeAtCell(episodeSegment.get(), row, column);
    if (!episode) return;
    if (_hasWirelessCopyright || _movieData->movieType > 99) {
        PlayerLayer* player = appPlayerLayer();
        if (_playerOpen && player) {
            // A tap on the episode already playing does not start it over.
            if (episode->episodeIndex != _playingEpisodeIndex)
                player->playVodEpisodeByDetailWithIndex(episode->episodeIndex);
            _playingEpisodeIndex = episode->episodeIndex;
        } else {
            // No player of this page runs (it could not start, or has closed): the tap starts one on that episode.
            _episodeSeenIndex = episode->episodeIndex;
            _playerLoaded = true;
            beginPlayMovie();
        }
    } else {
        // The page's address is built from the episode's subid, not its index.
        fnd::Application::shared().open_url(detailEpisodeMobilePageUrl(_movieData->movieId, episode->subid));
    }
    // Runs after each outcome of a tap on an episode, redrawing the marks from
    // _playingEpisodeIndex. When only a web page was opened, this takes back the look given to the
    // cell on touch.
    playGridView->reloadData();
}
