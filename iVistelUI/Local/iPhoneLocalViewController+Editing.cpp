// The local tab's deletions: a left swipe uncovers one row's delete button,
// edit mode ticks rows and deletes them in one batch (its requests on a
// worker, the lists and the table changed on the main loop). A removal the
// module refuses ends in a refresh, so the row whose files stayed comes back.
#include "iVistelUI/Local/iPhoneLocalViewController.h"

#include "QN/QNFramework.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/dispatch.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/RowEditing.h"
#include "iVistelUI/Common/SmallViews.h"
#include "iVistelUI/Local/LocalCellParts.h"

using fnd::Value;

namespace {

void SetTabBarHidden(bool hidden) {
    if (UILayer* layer = appUILayer(); layer && layer->ctrlApp()) layer->ctrlApp()->setTabBarHidden(hidden, true);
}

// Climbs from the given view, itself included, through its superviews to the nearest table cell,
// so a button may sit at any depth inside the cell. Gives null when no cell encloses it.
ui::TableViewCell* CellOf(ui::View* view) {
    for (ui::View* v = view; v; v = v->superview().get())
        if (auto* cell = dynamic_cast<ui::TableViewCell*>(v)) return cell;
    return nullptr;
}

}  // namespace

// ---- The requests

std::pair<const char*, Value> iPhoneLocalViewController::removalRequest(size_t row, bool folder) const {
    // The row is not checked here, so callers pass an index inside the matching list. A series
    // folder is named by its id alone, while a transfer folder needs its type too: series 12 sends
    // just 12, USB folder 12 sends [0, 12].
    if (folder) {
        const iPhoneLocalFolderData& f = *_folderListData[row];
        if (f.type == kLocalListSeries) return {"removeLocalQNFolder:", Value(f.folderId)};
        return {"removeLocalTransferFolder:", Value::array({Value(f.type), Value(f.folderId)})};
    }
    const iPhoneLocalMovieData& m = *_movieListData[row];
    return {"removeLocalMovie:", Value::array({Value(m.type), Value(m.movieId), Value(m.episodeId)})};
}

int iPhoneLocalViewController::delTaskFolder(size_t row) {
    // A row past the end sends nothing and returns 0, which the callers read as no refusal; a
    // nonzero result is a refusal.
    if (row >= _folderListData.size()) return 0;
    const auto [selector, param] = removalRequest(row, true);
    return qn_protoCallReq(selector, param).int_value();
}

int iPhoneLocalViewController::delTask(size_t row) {
    if (row >= _movieListData.size()) return 0;
    const auto [selector, param] = removalRequest(row, false);
    return qn_protoCallReq(selector, param).int_value();
}

// ---- Swipes

// A row's swipe is recognised while the table follows the same finger.
bool iPhoneLocalViewController::gestureRecognizerShouldRecognizeSimultaneously(ui::GestureRecognizer& recognizer,
                                                                              ui::GestureRecognizer&) {
    return dynamic_cast<ui::SwipeGestureRecognizer*>(&recognizer) != nullptr;
}

void iPhoneLocalViewController::handleCellSwipe(ui::GestureRecognizer& swipe, bool folder) {
    if (_bEditing) return;
    auto* cell = dynamic_cast<ui::TableViewCell*>(swipe.view());
    if (!cell) return;
    ui::View* del = cell->contentView().viewWithTag(kTagDelete);
    // A delete button that is already visible means this row was swiped before, so the row is not
    // uncovered a second time.
    if (!del || !del->isHidden()) return;
    // Held weakly, so cancelCellDelMode simply does nothing if the cell is gone by the time the
    // swipe is undone.
    _curSelectCell = std::static_pointer_cast<ui::TableViewCell>(cell->shared_from_this());
    ui::View* mark = cell->contentView().viewWithTag(kTagFolderMark);
    if (mark) mark->setHidden(true);
    _bgTouchBtn = row_editing::revealDeleteButton(cell->contentView(), *del, view(), shared_from_this(), "handleTapBg:");
    // handleTapBg gets no argument, so the catcher's tag carries the kind of row to it: 1 for a
    // folder, 0 for an item. The kind decides whether the folder mark has to come back.
    if (_bgTouchBtn) _bgTouchBtn->setTag(folder ? 1 : 0);
}

void iPhoneLocalViewController::handleTapBg() {
    // The tag has to be read while the catcher still exists, hence the removal comes second.
    cancelCellDelMode(_bgTouchBtn && _bgTouchBtn->tag() == 1);
    row_editing::removeCatcher(_bgTouchBtn);
}

// Covers the button again and, for a folder, shows the mark that handleCellSwipe hid. It leaves
// the catcher in place; both callers remove that themselves.
void iPhoneLocalViewController::cancelCellDelMode(bool folder) {
    std::shared_ptr<ui::TableViewCell> cell = _curSelectCell.lock();
    if (!cell) return;
    if (ui::View* del = cell->contentView().viewWithTag(kTagDelete))
        row_editing::coverDeleteButton(cell->contentView(), *del);
    if (folder)
        if (ui::View* mark = cell->contentView().viewWithTag(kTagFolderMark)) mark->setHidden(false);
}

void iPhoneLocalViewController::cellDeleteBtnClicked(ui::View* button, bool folder) {
    ui::TableViewCell* cell = CellOf(button);
    // The row is looked up from the cell at the moment of the tap, because earlier deletions may
    // have moved it since the cell was set up.
    const std::optional<ui::IndexPath> path = cell ? _tableView->indexPathForCell(cell) : std::nullopt;
    if (!path) return;
    const size_t row = size_t(path->row);
    if (folder ? row >= _folderListData.size() : row >= _movieListData.size()) return;
    cancelCellDelMode(folder);
    // Must run before the erase below, since the request is built from the model at this row.
    // Unlike the batch, it is sent on the calling thread. The row leaves the list whatever the
    // result is; a refusal is dealt with at the end.
    const int result = folder ? delTaskFolder(row) : delTask(row);
    if (folder)
        _folderListData.erase(_folderListData.begin() + std::ptrdiff_t(row));
    else
        _movieListData.erase(_movieListData.begin() + std::ptrdiff_t(row));
    // The list is already one entry shorter here, so the table's data and the announced deletion
    // agree when the updates end.
    _tableView->beginUpdates();
    _tableView->deleteRowsAtIndexPaths({*path}, ui::TableViewRowAnimation::fade);
    _tableView->endUpdates();
    updateDelBtnCount();
    updateLocalTitle();
    row_editing::removeCatcher(_bgTouchBtn);
    if (folderId == kTopFolderId) showEmptyViewIfNeed();
    // With an episode removed, the series is no longer complete. The flag is cleared first because
    // addTableHeader creates no picker while it is set.
    if (!folder && folderType == kLocalListSeries) {
        _hasDownloadAllEpisodes = false;
        addTableHeader();
    }
    if (result != 0) {
        QNZV_LOG(PAGE_LOCAL, "removal refused: %d", Value(result));
        refresh(Value());
    }
}

// ---- Edit mode

void iPhoneLocalViewController::editBtnClicked() {
    if (_bEditing) return;
    showEditing(true);
    updateDelBtnCount();
    enablePickerButton(false);
}

// Serves the cancel button and also the end of a batch, where finishBatchDeletion calls it. The
// ticks are cleared after the table was reloaded, which needs no second reload because
// presentEditing draws ticks only in edit mode.
void iPhoneLocalViewController::cancelBtnClicked() {
    enablePickerButton(true);
    showEditing(false);
    tickAll(false);
    if (_allBtn) row_editing::setSelectAllTitle(*_allBtn, false);
    updateDelBtnCount();
    if (folderId == kTopFolderId) showEmptyViewIfNeed();
}

// Edit mode in or out: the rows, the edit bar, the tab bar, the buttons and the title bar.
void iPhoneLocalViewController::showEditing(bool editing) {
    // Set before anything else, because enterEditing reloads the table and presentEditing goes by
    // this flag.
    _bEditing = editing;
    enterEditing(editing);
    if (_editView) _editView->setHidden(!editing);
    SetTabBarHidden(editing);
    if (_editBtn) _editBtn->setHidden(editing);
    if (_cancelBtn) _cancelBtn->setHidden(!editing);
    if (_titleBar) _titleBar->setHidden(editing);
}

// _allSelected records the last bulk choice, not the state of the rows. After ticking all and then
// unticking one by hand it is still true, so the next press of the button clears the remaining
// ticks.
void iPhoneLocalViewController::tickAll(bool ticked) {
    _allSelected = ticked;
    for (const auto& folder : _folderListData) folder->bChecked = ticked;
    for (const auto& movie : _movieListData) movie->bChecked = ticked;
}

// The download progress updates are cancelled for the time of editing and started again on
// leaving, so every entry needs its matching exit.
void iPhoneLocalViewController::enterEditing(bool editing) {
    if (editing) cancelDownloadProgressUpdate();
    else updateDownloadProgressRepeatly();
    _tableView->reloadData();
}

// Edit mode's look of a configured cell: the check box in, the content 35
// points right (the item's title marks out of sight); the reverse outside it.
void iPhoneLocalViewController::presentEditing(ui::TableViewCell& cell, bool ticked, bool folder) {
    ui::View& content = cell.contentView();
    auto* check = dynamic_cast<ui::Button*>(content.viewWithTag(kTagCheck));
    if (!check) return;
    ui::View* left = folder ? nullptr : content.viewWithTag(kTagLeftMark);
    ui::View* right = folder ? nullptr : content.viewWithTag(kTagRightMark);
    // The check box and the title marks keep their places and everything else slides. A folder
    // cell has no such marks to treat, so both stay null and are skipped by the loops below.
    const std::vector<std::shared_ptr<ui::View>> sliding = row_editing::contentViewsExcept(content, {check, left, right});
    // The check box's visibility records whether this cell is already shifted. The slide is
    // relative, so without this test a cell configured twice in edit mode would move 70 points
    // instead of 35.
    if (_bEditing && check->isHidden()) {
        for (ui::View* mark : {left, right})
            if (mark) mark->setAlpha(0);
        row_editing::slideViews(sliding, row_editing::kEditSlide);
        check->setHidden(false);
    } else if (!_bEditing && !check->isHidden()) {
        ui::View::animateWithDuration(row_editing::kSlideDuration, [left, right] {
            for (ui::View* mark : {left, right})
                if (mark) mark->setAlpha(1);
        });
        row_editing::slideViews(sliding, -row_editing::kEditSlide);
        check->setHidden(true);
    }
    // Done for cells that were already shifted as well, since a reused cell may still show the
    // tick of another row.
    if (_bEditing) {
        check->setSelected(ticked);
        row_editing::setCheckImages(*check, ticked);
    }
}

void iPhoneLocalViewController::checkBtnClicked(ui::View* button, bool folder) {
    ui::TableViewCell* cell = CellOf(button);
    const std::optional<ui::IndexPath> path = cell ? _tableView->indexPathForCell(cell) : std::nullopt;
    if (!path) return;
    toggleTick(*path, folder);
}

// Section 0 holds the folders and section 1 the items. A path whose section does not fit the kind,
// or whose row is past the end, changes nothing.
void iPhoneLocalViewController::toggleTick(const ui::IndexPath& path, bool folder) {
    const size_t row = size_t(path.row);
    bool* ticked = nullptr;
    if (folder && path.section == 0 && row < _folderListData.size()) ticked = &_folderListData[row]->bChecked;
    if (!folder && path.section == 1 && row < _movieListData.size()) ticked = &_movieListData[row]->bChecked;
    if (!ticked) return;
    *ticked = !*ticked;
    // A row out of sight may have no cell. Its tick is kept in the model and drawn by
    // presentEditing when the row is next configured.
    if (ui::TableViewCell* cell = _tableView->cellForRowAtIndexPath(path))
        if (auto* check = dynamic_cast<ui::Button*>(cell->contentView().viewWithTag(kTagCheck))) {
            check->setSelected(*ticked);
            row_editing::setCheckImages(*check, *ticked);
        }
    updateDelBtnCount();
}

void iPhoneLocalViewController::allBtnClicked() {
    // tickAll also stores the new value in _allSelected, which the title below then reads.
    tickAll(!_allSelected);
    if (_allBtn) row_editing::setSelectAllTitle(*_allBtn, _allSelected);
    _tableView->reloadData();
    updateDelBtnCount();
}

int iPhoneLocalViewController::tickedCount() const {
    int n = 0;
    // A bool adds 0 or 1, so two ticked folders and one ticked item give 3.
    for (const auto& folder : _folderListData) n += folder->bChecked;
    for (const auto& movie : _movieListData) n += movie->bChecked;
    return n;
}

void iPhoneLocalViewController::updateDelBtnCount() {
    if (!_delBtn) return;
    const int n = tickedCount();
    row_editing::showDeleteButton(*_delBtn, row_editing::deleteTitle(n), n > 0);
}

// ---- The batch

void iPhoneLocalViewController::delBtnClicked() {
    // The flag stays false from here until finishBatchDeletion sets it again, so a second tap
    // cannot start another batch over the same rows.
    if (!_bDeletingFinished || tickedCount() == 0) return;
    qn_showLoadingView(&view());
    _bDeletingFinished = false;
    // The rows and their requests, folders first, in list order; the worker only sends them.
    std::vector<ui::IndexPath> rows;
    std::vector<std::pair<const char*, Value>> requests;
    for (size_t i = 0; i < _folderListData.size(); ++i)
        if (_folderListData[i]->bChecked) {
            // Paths use the numbering before any removal: with folders 0 and 2 ticked they are {0,
            // 0} and {0, 2}, not {0, 1}. The table is told of all of them in one update.
            rows.push_back({0, int(i)});
            requests.push_back(removalRequest(i, true));
        }
    for (size_t i = 0; i < _movieListData.size(); ++i)
        if (_movieListData[i]->bChecked) {
            rows.push_back({1, int(i)});
            requests.push_back(removalRequest(i, false));
        }
    // The worker gets finished requests and a weak reference, so it never touches the lists and
    // does not keep the screen alive. If the screen goes away, the requests are still sent and
    // only the final update is dropped.
    std::weak_ptr<iPhoneLocalViewController> weak = std::static_pointer_cast<iPhoneLocalViewController>(shared_from_this());
    fnd::WorkerPool::global().post(fnd::Priority::normal, [weak, rows = std::move(rows), requests = std::move(requests)] {
        bool refused = false;
        // The |= operator does not stop early, so every request is sent even after one was
        // refused, and a single refusal is enough to set the flag.
        for (const auto& [selector, param] : requests) refused |= qn_protoCallReq(selector, param).int_value() != 0;
        if (fnd::RunLoop* loop = fnd::RunLoop::main())
            loop->post([weak, rows, refused] {
                if (auto screen = weak.lock()) screen->finishBatchDeletion(rows, refused);
            });
    });
}

// Items are erased by their ticks, while the table gets the paths gathered in delBtnClicked. Both
// must describe the same set, so the ticks may be cleared only after this, by cancelBtnClicked.
void iPhoneLocalViewController::finishBatchDeletion(const std::vector<ui::IndexPath>& rows, bool refused) {
    std::erase_if(_folderListData, [](const auto& f) { return f->bChecked; });
    std::erase_if(_movieListData, [](const auto& m) { return m->bChecked; });
    _tableView->beginUpdates();
    _tableView->deleteRowsAtIndexPaths(rows, ui::TableViewRowAnimation::fade);
    _tableView->endUpdates();
    updateDelBtnCount();
    updateLocalTitle();
    // Leaves edit mode before addTableHeader is called below, which enables the picker's button
    // according to _bEditing.
    cancelBtnClicked();
    qn_hideLoadingView(&view());
    _bDeletingFinished = true;
    if (folderType == kLocalListSeries) {
        _hasDownloadAllEpisodes = false;
        addTableHeader();
    }
    if (refused) refresh(Value());
}
