// The history table's edit mode, swipe-to-delete and deletions: marks per
// merged row, select-all, one "/delete?" per cloud row (or one "/clear?" when
// every row is ticked) and the removal of local records by movie.
#include <set>

#include "QN/QNFramework.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/device_info.h"
#include "host/foundation/format.h"
#include "host/foundation/run_loop.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "QN/QNCommonKits.h"
#include "iVistelUI/Common/RowEditing.h"
#include "iVistelUI/History/HistoryCloudQuery.h"
#include "iVistelUI/History/iPhoneHistoryTableViewController.h"
#include "iVistelUI/History/iPhoneHistoryViewController.h"

using fnd::Value;

namespace {

constexpr double kMaskDelay = 0.3;  // the mask stays this long after the row slides back

// The search starts at the view itself and climbs its superviews, so a button may sit at any depth
// inside its cell. Null when no cell is found.
ui::TableViewCell* CellAbove(ui::View* view) {
    for (; view; view = view->superview().get())
        if (auto* cell = dynamic_cast<ui::TableViewCell*>(view)) return cell;
    return nullptr;
}

// The service address and the common query of the signed-in member; empty without either.
std::string CloudRequest(const char* path) {
    const std::string base = history_cloud::serviceBase(QNLogicSetting(history_cloud::kServiceSetting));
    // The member's details come as a list read by position: item 10 is the session id, item 11 the
    // user id. The result ends in the common query, so a caller's own fields must start with "&".
    const Value member = qn_protoCallGet("getMemberInfo:", Value());
    if (base.empty() || member.is_nil()) return std::string();
    const host::DeviceInfo device = host::device_info();
    return base + path +
           history_cloud::commonQuery({member.at(11).uint64_value(), member.at(10).text()},
                                      {device.model, device.system_version, QNCommonKits::getAppVersion()});
}

}  // namespace

void iPhoneHistoryTableViewController::changeEdit(bool editing) {
    setEditing(editing, true);
    _bEditStyle = editing;
    // setEditing has already reloaded the table, but while _bEditStyle still held its old value;
    // this reload runs with the new one.
    if (isViewLoaded()) tableView().reloadData();
}

// Both arguments are ignored: entering and leaving edit mode alike start again from fresh marks
// with select-all off.
void iPhoneHistoryTableViewController::setEditing(bool, bool) {
    _bAllSelected = false;
    rebuildMarks();
    if (isViewLoaded()) tableView().reloadData();
    checkEmpty();
}

// The button carries its row number as its title. A title that is missing, empty or not all
// digits, or a row without a mark, changes nothing. _delCount moves by one with each flip, which
// keeps it equal to the number of ticked rows.
void iPhoneHistoryTableViewController::checkBtnClicked(ui::Button& button) {
    const std::optional<fnd::UString> title = button.titleForState(ui::ControlStateNormal);
    if (!title) return;
    const std::string digits = title->utf8();
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return;
    const size_t row = size_t(std::stoul(digits));
    if (row >= _historyChecked.size()) return;
    const bool marked = !_historyChecked[row];
    _historyChecked[row] = marked;
    row_editing::setCheckImages(button, marked);
    _delCount = marked ? _delCount + 1 : _delCount - 1;
    if (auto page = parent()) page->updateDeleteAndSelectButton(int(_delCount));
}

uint32_t iPhoneHistoryTableViewController::selectAllButtonClicked() {
    if (_bAllSelected) {
        _bAllSelected = false;
        _historyChecked.assign(_historyChecked.size(), false);
        _delCount = 0;
    } else {
        _bAllSelected = true;
        // Sized by the merged rows rather than by the old marks, so that each row has a mark and
        // the count agrees with them.
        _historyChecked.assign(_combineResultHistorys->size(), true);
        _delCount = uint32_t(_combineResultHistorys->size());
    }
    if (isViewLoaded()) tableView().reloadData();
    return _delCount;
}

// Rows and marks are matched by index, so both lose the same position; otherwise each later mark
// would belong to the row before it. The row must exist. _delCount is left to the caller.
void iPhoneHistoryTableViewController::removeMergedRow(size_t row) {
    _combineResultHistorys->erase(_combineResultHistorys->begin() + std::ptrdiff_t(row));
    if (row < _historyChecked.size()) _historyChecked.erase(_historyChecked.begin() + std::ptrdiff_t(row));
}

void iPhoneHistoryTableViewController::deleteButtonClicked() {
    if (_delCount == 0) return;
    // Taken before the loop, which shrinks the list. It compares counts instead of reading
    // _bAllSelected, so ticking every row by hand also ends in the single "/clear?".
    const bool allSelected = _delCount == _combineResultHistorys->size();
    for (size_t i = 0; i < _combineResultHistorys->size();) {
        if (i >= _historyChecked.size() || !_historyChecked[i]) {
            ++i;
            continue;
        }
        const fnd::Ref record = (*_combineResultHistorys)[i];
        if (auto local = std::dynamic_pointer_cast<HistoryData>(record)) {
            // With every row ticked, cloud records stay in _serverHistoryDatas during the loop:
            // cleanServerHistoryRecord sends nothing when that list is empty.
            qn_protoCallReq("removePlayHistoryItem:", Value(local->movieId));
        } else if (auto cloud = std::dynamic_pointer_cast<ServerHistoryData>(record); cloud && !allSelected) {
            deleteServerHistoryRecord(*cloud);
            std::erase(_serverHistoryDatas, cloud);
        }
        // i stays put here, because the next row slides into this place. With A and B ticked in A,
        // B, C, both are removed at index 0, then C is passed over.
        removeMergedRow(i);
    }
    auto page = parent();
    if (allSelected) {
        cleanServerHistoryRecord();
        clearLoaclHistory();
        if (page) page->hideRightButton(true);
    } else if (page) {
        page->hideRightButton(false);
    }
    _historyChecked.assign(_historyChecked.size(), false);
    refresh();
    showOrUpdateDateImageView();
    if (page) page->rightBtnPressed();
    _delCount = 0;
    if (isViewLoaded()) tableView().reloadData();
}

// The view type decides which id names the record. Any other type, or no service address or
// member, sends no request, yet the callers drop the record from their lists all the same.
void iPhoneHistoryTableViewController::deleteServerHistoryRecord(const ServerHistoryData& record) {
    const std::string view = fnd::utf8_of(record.viewType);
    std::string suffix;
    if (view == "long")
        suffix = fnd::format("&movieid=%d&subid=%d&viewtype=%@&charge=%d",
                             {Value(record.movieId), Value(record.subId), Value(view), Value(record.charge)});
    else if (view == "short")
        suffix = fnd::format("&videoid=%d&viewtype=%@&charge=%d", {Value(record.videoId), Value(view), Value(record.charge)});
    else if (view == "music")
        suffix = fnd::format("&albumid=%d&viewtype=%@&charge=%d", {Value(record.albumId), Value(view), Value(record.charge)});
    else
        return;
    const std::string url = CloudRequest(history_cloud::kDeletePath);
    if (url.empty()) return;
    qn_protoCallReq("reqDeleteServerHistory:", Value::array({Value(url + suffix)}));
}

void iPhoneHistoryTableViewController::cleanServerHistoryRecord() {
    if (_serverHistoryDatas.empty()) return;
    // The list is emptied before the address is known, so the records leave the page even when no
    // request can be sent.
    _serverHistoryDatas.clear();
    const std::string url = CloudRequest(history_cloud::kClearPath);
    if (!url.empty()) qn_protoCallReq("reqClearServerHistory:", Value::array({Value(url)}));
}

// Removes every device record, 30 at a time as the module lists them. A pass
// that lists the same records as the one before has removed nothing: the
// module keeps them, and asking again would never end.
void iPhoneHistoryTableViewController::clearLoaclHistory() {
    std::vector<int64_t> before;
    // The pass limit ends the loop even if the listed ids keep changing. With 65 records that are
    // all removed, three passes take 30, 30 and 5, and a fourth finds the list empty.
    for (int pass = 0; pass < kMaxClearPasses; ++pass) {
        std::vector<int64_t> ids;
        const Value listed = qn_protoCallGet("getPlayHistoryList:", Value());
        for (const Value& id : listed.items()) ids.push_back(id.int64_value());
        if (ids.empty()) return;
        if (ids == before) {
            QNZV_LOG(PAGE_HISTORY, "the play history keeps %d records it was asked to remove", Value(int(ids.size())));
            return;
        }
        for (int64_t id : ids) {
            const Value info = qn_protoCallGet("getPlayHistoryInfo:", Value(id));
            // The list holds record ids, but removal goes by movie id, which is item 0 of the
            // record's info. A record whose info has no number there is skipped.
            if (info.at(0).is_number()) qn_protoCallReq("removePlayHistoryItem:", Value(info.at(0).int_value()));
        }
        before = std::move(ids);
    }
}

// ---- Swipe to delete

void iPhoneHistoryTableViewController::handleHistoryCellSwipe(ui::GestureRecognizer& recogniser) {
    if (_bEditStyle) return;
    auto* cell = dynamic_cast<ui::TableViewCell*>(recogniser.view());
    ui::View* page = pageView();
    if (!cell || !page) return;
    _curSelectCell = std::static_pointer_cast<ui::TableViewCell>(cell->shared_from_this());
    ui::View* del = cell->viewWithTag(kTagDelete);
    ui::View* mask = cell->viewWithTag(kTagMask);
    if (!del || !del->isHidden()) return;
    if (mask) mask->setHidden(false);
    _bgTouchBtn = row_editing::revealDeleteButton(cell->contentView(), *del, *page, shared_from_this(), "handleTapBg:",
                                                  {mask});
}

void iPhoneHistoryTableViewController::handleTapBg() { cancelCellDelMode(false); }

void iPhoneHistoryTableViewController::cancelCellDelMode(bool) {
    // The catcher goes first, before any early return: the cell is held weakly and may be gone,
    // and a catcher left behind would still take the page's touches.
    row_editing::removeCatcher(_bgTouchBtn);
    std::shared_ptr<ui::TableViewCell> cell = _curSelectCell.lock();
    if (!cell) return;
    ui::View* del = cell->viewWithTag(kTagDelete);
    ui::View* mask = cell->viewWithTag(kTagMask);
    if (!del) return;
    // The mask is hidden only after kMaskDelay, so that it still covers the button while the row
    // slides back.
    row_editing::coverDeleteButton(cell->contentView(), *del, {mask});
    if (mask)
        fnd::RunLoop::main()->perform_after(shared_from_this(), "hideMaskView:",
                                            Value(std::static_pointer_cast<ui::View>(mask->shared_from_this())),
                                            kMaskDelay);
}

void iPhoneHistoryTableViewController::cellHistoryDeleteBtnClicked(ui::View& button) {
    ui::TableViewCell* cell = CellAbove(&button);
    if (!cell) return;
    // The cell's tag is its row in the merged list. If the list no longer reaches that far, the
    // row is only slid back and nothing is deleted.
    const int row = cell->tag();
    if (row < 0 || size_t(row) >= _combineResultHistorys->size()) {
        cancelCellDelMode(false);
        return;
    }
    const fnd::Ref record = (*_combineResultHistorys)[size_t(row)];
    if (auto local = std::dynamic_pointer_cast<HistoryData>(record)) {
        qn_protoCallReq("removePlayHistoryItem:", Value(local->movieId));
    } else if (auto cloud = std::dynamic_pointer_cast<ServerHistoryData>(record)) {
        deleteServerHistoryRecord(*cloud);
        // Taken out of the cloud list as well as the merged rows, so that a later merge of that
        // list does not bring the row back.
        std::erase(_serverHistoryDatas, cloud);
    }
    // The swipe is closed while the cell still stands for this row; the removal and reload after
    // it shift the rows that follow.
    cancelCellDelMode(false);
    removeMergedRow(size_t(row));
    reloadData();
    checkEmpty();
    showOrUpdateDateImageView();
}
