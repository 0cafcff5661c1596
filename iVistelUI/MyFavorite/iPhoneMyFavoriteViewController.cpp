/*
 * Shows a table of play records with remote episode status, single and batch deletion, and
 * playback on tap. Records come from the logic layer through named protocol calls into
 * historyListData, with _historyChecked as a parallel vector of ticks and _delCount as the number
 * of ticks. reloadData rebuilds both vectors, then asks for status details; rspDetailInfos later
 * matches a reply to a row by movieId and redraws that row. Edit mode hangs on _bEditStyle, which
 * must be set before the table reloads because configureCell reads it while laying out cells.
 * Instances that need notifications and replies must come from create().
 */
#include "iVistelUI/MyFavorite/iPhoneMyFavoriteViewController.h"

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/date_format.h"
#include "host/foundation/format.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/optional_text.h"
#include "host/usage_analytics.h"
#include "host/ui/gesture.h"
#include "host/ui/layout.h"
#include "host/ui/navigation.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/PendingPageViewController.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/AppShellHost.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/RowEditing.h"
#include "iVistelUI/Local/iPhoneLocalViewController.h"

void registerMyFavoriteLayouts();

using fnd::UString;
using fnd::Value;

namespace {

constexpr int kModuleHistory = 7;
constexpr int kPageTypeFavorite = 12;
constexpr int kPlayTypeNoticeClip = 7, kPlayTypeVod2 = 11;
constexpr const char* kTitle = "播放记录";
constexpr const char* kDefaultPoster = "default_poster_196_120.png";
constexpr const char* kDetailPageClass = "MovieDetailViewController";
// create() subscribes viewWillAppearFromAppCtrl: under this exact string, so a changed character
// silently stops the list from refreshing on that notification.
constexpr const char* kPageSwitch = "izvvwaian";

AppDelegate* App() { return AppDelegate::shared(); }

// Null while the application or its UI layer does not exist, so callers test the result before
// touching the tab bar.
iPhoneAppViewController* Tabs() {
    AppDelegate* app = App();
    return app && app->objUILayer ? app->objUILayer->ctrlApp().get() : nullptr;
}

// A missing application or assist layer yields 0, which the row tap handler treats as not
// connected.
int NetworkStatus() {
    AppDelegate* app = App();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

template <class T>
T* Part(ui::View& cell, int tag) {
    // Gives null both when no view carries the tag and when the view is of another type, so a
    // layout that lacks a part is tolerated as long as callers test the pointer.
    return dynamic_cast<T*>(cell.viewWithTag(tag));
}

// The view must already be owned by a shared_ptr, since shared_from_this throws otherwise.
std::shared_ptr<ui::View> Shared(ui::View* v) { return std::static_pointer_cast<ui::View>(v->shared_from_this()); }

ui::TableViewCell* CellAbove(ui::View* view) {
    // The search starts at the view itself and climbs through its superviews, so it works however
    // deeply the layout nests a button in its cell.
    for (; view; view = view->superview().get())
        if (auto* cell = dynamic_cast<ui::TableViewCell*>(view)) return cell;
    return nullptr;
}

// The title, status line and poster: the parts that move for the check box.
std::vector<std::shared_ptr<ui::View>> EditMoved(ui::TableViewCell& cell) {
    // Parts missing from the layout are skipped, so the result can hold fewer than three views.
    std::vector<std::shared_ptr<ui::View>> views;
    for (int tag : {iPhoneMyFavoriteViewController::kTagTitle, iPhoneMyFavoriteViewController::kTagStatus,
                    iPhoneMyFavoriteViewController::kTagPoster})
        if (ui::View* v = cell.viewWithTag(tag)) views.push_back(Shared(v));
    return views;
}

}  // namespace

// ---- CollectionData

const fnd::Class& CollectionData::class_info() {
    static const fnd::Class cls = fnd::Class::make<CollectionData>("CollectionData");
    return cls;
}

std::shared_ptr<CollectionData> CollectionData::fromCollectionInfo(int collectionId, const Value& info) {
    // A record without an info array produces null, and obtainHistoryRecords then leaves it out of
    // the list.
    if (info.type() != Value::Type::array) return nullptr;
    auto item = std::make_shared<CollectionData>();
    item->collectionId = collectionId;
    // The info array is positional: slots 0 to 2 and 4 to 10 are read here and slot 3 is passed
    // over. Any change to the order on the sending side has to be mirrored here.
    item->movieId = info.at(0).int_value();
    item->episodeIndex = info.at(1).int_value();
    item->name = fnd::optional_text(info.at(2)).value_or(UString());
    item->finished = info.at(4).bool_value();
    item->totalEpisodeCount = info.at(5).int_value();
    item->currentEpisodeCount = info.at(6).int_value();
    item->detailURL = fnd::utf8_of(fnd::optional_text(info.at(7)));
    item->displayType = info.at(8).int_value();
    item->score = float(info.at(9).double_value());
    item->movieType = info.at(10).int_value();
    return item;
}

// ---- The screen

const fnd::Class& iPhoneMyFavoriteViewController::class_info() {
    using Self = iPhoneMyFavoriteViewController;
    // Maps selector names to members so that layouts, buttons, gestures and notifications can
    // reach this class by string. A name here must match the string used where the target is
    // attached, for example "checkBtnClicked:" in tableViewCellForRowAtIndexPath.
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("iPhoneMyFavoriteViewController", [](auto& ops) {
        auto outlet = [&ops](const char* name, auto member) {
            // The target type is deduced from the member's own smart pointer, so one helper serves
            // outlets of different view types.
            ops.def(name, [member](Self& self, const Value& v) {
                using Target = typename std::remove_reference_t<decltype(self.*member)>::element_type;
                self.*member = v.object_as<Target>();
            });
        };
        outlet("setTitleBar:", &Self::titleBar);
        outlet("setTitleLabel:", &Self::titleLabel);
        outlet("setEditView:", &Self::editView);
        outlet("setRightBtn:", &Self::_rightBtn);
        outlet("setSelectAllBtn:", &Self::_selectAllBtn);
        outlet("setDelBtn:", &Self::_delBtn);
        outlet("setCtrlTableView:", &Self::_ctrlTableView);
        ops.def("rspDetailInfos:", [](Self& self, const Value& v) { self.rspDetailInfos(v); });
        ops.def("onPlayVideoEnd:", [](Self& self) { self.onPlayVideoEnd(); });
        ops.def("viewWillAppearFromAppCtrl:", [](Self& self) { self.viewWillAppearFromAppCtrl(); });
        ops.def("leftBtnPressed:", [](Self& self) { self.leftBtnPressed(); });
        ops.def("rightBtnPressed:", [](Self& self) { self.rightBtnPressed(); });
        // Toggles edit mode directly, whereas rightBtnPressed: first resets the caption of the
        // select-all button.
        ops.def("rightNaviBtnPressed:", [](Self& self) { self.setEditing(!self._bEditStyle, true); });
        ops.def("onSelectAllBtnClick:", [](Self& self) { self.onSelectAllBtnClick(); });
        ops.def("onDelBtnClick:", [](Self& self) { self.onDelBtnClick(); });
        ops.def("cleanAllRecords", [](Self& self) { self.cleanAllRecords(); });
        for (const char* top : {"tapTitleBar:", "onNaviTitleViewTapped:"})
            ops.def(top, [](Self& self) { qn_scrollToTopAnimated(self._ctrlTableView.get(), true); });
        ops.def("topBgClicked:", [](Self& self) {
            if (self._ctrlTableView) self._ctrlTableView->setContentOffset(ui::Point{0, 0}, true);
        });
        // Handlers that need their sender unwrap it first and do nothing when it is not of the
        // expected type.
        ops.def("handleHistoryCellSwipe:", [](Self& self, const Value& v) {
            if (auto g = v.object_as<ui::GestureRecognizer>()) self.handleHistoryCellSwipe(*g);
        });
        ops.def("handleTapBg:", [](Self& self) { self.handleTapBg(); });
        ops.def("checkBtnClicked:", [](Self& self, const Value& v) {
            if (auto b = v.object_as<ui::Button>()) self.checkBtnClicked(*b);
        });
        ops.def("cellHistoryDeleteBtnClicked:", [](Self& self, const Value& v) {
            if (auto b = v.object_as<ui::View>()) self.cellHistoryDeleteBtnClicked(*b);
        });
    });
    return cls;
}

// Registration needs a shared_ptr to the finished object, which a constructor cannot supply, so it
// happens here. The result of the protocol registration is kept in registered_ so that the
// destructor undoes only what succeeded.
std::shared_ptr<iPhoneMyFavoriteViewController> iPhoneMyFavoriteViewController::create() {
    auto page = std::make_shared<iPhoneMyFavoriteViewController>();
    fnd::NotificationCenter::default_center().add_observer(page, "viewWillAppearFromAppCtrl:", kPageSwitch);
    page->registered_ = qn_protoRegHandlerOf(*page, "rspDetailInfos:");
    return page;
}

iPhoneMyFavoriteViewController::iPhoneMyFavoriteViewController() : iPhoneMyFavoriteViewController(kLayoutName) {}

iPhoneMyFavoriteViewController::iPhoneMyFavoriteViewController(std::string layoutName) : Subclass(std::move(layoutName)) {
    // The function-local static makes the layout registration run once per process, on the first
    // construction, however many screens are made later.
    static const bool layouts = (registerMyFavoriteLayouts(), true);
    (void)layouts;
    setTitle(UString(kTitle));
}

iPhoneMyFavoriteViewController::~iPhoneMyFavoriteViewController() {
    fnd::NotificationCenter::default_center().remove_observer(this);
    if (registered_) qn_protoUnregHandlerOf(*this, "rspDetailInfos:");
    // Sessions whose replies never came go with the screen.
    for (const auto& [session, movie] : _openSessions) qn_protoCallReq("removeDetailSession:", Value(session));
    if (_bgTouchBtn) _bgTouchBtn->removeFromSuperview();
}

// ---- Life cycle

void iPhoneMyFavoriteViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    if (std::shared_ptr<ui::Image> empty = qn_imageNamed(emptyTipImage()); empty && _ctrlTableView) {
        // The tip is drawn at half the bitmap's dimensions. With a 200 by 120 bitmap and a 320 by
        // 400 table the view is 100 by 60 at x = 110, y = 140, so its centre sits 30 above the
        // middle of the table.
        const ui::Size size{empty->bitmap().width / 2.f, empty->bitmap().height / 2.f};
        const ui::Rect table = _ctrlTableView->frame();
        ivNoContentTip = std::make_shared<ui::ImageView>(ui::Rect((table.size.width - size.width) / 2,
                                                                  table.size.height / 2 - 30 - size.height / 2,
                                                                  size.width, size.height));
        ivNoContentTip->setImage(empty);
    }
    setTitle(UString(kTitle));
    if (_ctrlTableView) {
        _ctrlTableView->setSeparatorColor(std::nullopt);
        _ctrlTableView->setBackgroundColor(ui::Color::clear());
        // Rows have their own swipe handling through handleHistoryCellSwipe, so the table's
        // built-in swipe-to-delete recogniser is taken off to keep the two from competing for the
        // same gesture.
        _ctrlTableView->removeGestureRecognizer(&_ctrlTableView->swipeToDeleteRecognizer());
        _ctrlTableView->setDataSource(std::dynamic_pointer_cast<ui::TableViewDataSource>(shared_from_this()));
        _ctrlTableView->setDelegate(std::dynamic_pointer_cast<ui::TableViewDelegate>(shared_from_this()));
    }
    if (_selectAllBtn) row_editing::setSelectAllTitle(*_selectAllBtn, false);
    if (_delBtn) _delBtn->setTitle(row_editing::deleteTitle(0), ui::ControlStateNormal);
    if (editView) editView->setHidden(true);
    // Puts the flag, button captions, ticks and tab bar into the non-editing state through the
    // same path used later, and loads the table now that its data source is set.
    setEditing(false, true);
    ReportManager::sharedInstance()->reportPV(kPageTypeFavorite, Value(), Value());
}

void iPhoneMyFavoriteViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // reloadData sends the status requests and refresh then rebuilds the list and writes the
    // record count. The rows on screen are therefore newer objects than those the requests were
    // made for, which works because replies are matched by movieId and not by object.
    reloadData();
    refresh();
    host::usage_analytics_begin_page(analyticsPage());
}

void iPhoneMyFavoriteViewController::viewWillDisappear(bool animated) {
    host::usage_analytics_end_page(analyticsPage());
    ui::ViewController::viewWillDisappear(animated);
}

void iPhoneMyFavoriteViewController::viewWillAppearFromAppCtrl() {
    // Reloads only when the screen is in a window and, if it has a navigation controller, is on
    // top of it. Checking isViewLoaded first also keeps view() from being called on a screen whose
    // view has not been loaded.
    if (!isViewLoaded() || !view().window()) return;
    ui::NavigationController* nav = navigationController();
    if (nav && nav->topViewController() != this) return;
    reloadData();
}

// ---- Loading

void iPhoneMyFavoriteViewController::obtainHistoryRecords(int) {
    // The history module is loaded before any of its calls are made.
    qn_loadLogicModule(kModuleHistory);
    historyListData.clear();
    _historyChecked.clear();
    const RecordOps ops = recordOps();
    const Value ids = qn_protoCallGet(ops.list, Value());
    // The limit applies to accepted records, not to ids examined: an id whose info cannot be
    // parsed takes up no row, and the loop goes on to later ids until kMaxRows records are held.
    for (size_t i = 0; i < ids.count() && historyListData.size() < size_t(kMaxRows); ++i) {
        const int id = ids.at(i).int_value();
        if (auto item = CollectionData::fromCollectionInfo(id, qn_protoCallGet(ops.info, Value(id))))
            historyListData.push_back(item);
    }
}

// Besides clearing ticks, this resizes the vector to match the list. It does not touch _delCount;
// setEditing resets the two together.
void iPhoneMyFavoriteViewController::uncheckAll() { _historyChecked.assign(historyListData.size(), false); }

// The one place that names the calls for listing, reading, removing and clearing records. Loading
// and deleting both go through it, so the four names must refer to the same store.
iPhoneMyFavoriteViewController::RecordOps iPhoneMyFavoriteViewController::recordOps() const {
    return {"getPlayCollectionList:", "getPlayCollectionInfo:", "removePlayCollectionItem:", "removeAllPlayCollectionItems:"};
}

void iPhoneMyFavoriteViewController::reloadData() {
    obtainHistoryRecords(0);
    uncheckAll();
    // Comes after the list is rebuilt, because requestStatus marks and numbers the items it finds
    // there.
    requestStatus();
    if (_ctrlTableView) _ctrlTableView->reloadData();
    checkEmpty();
}

void iPhoneMyFavoriteViewController::requestStatus() {
    for (const std::shared_ptr<CollectionData>& item : historyListData) {
        // bRequested belongs to the item, so it prevents a second request for the same object; a
        // rebuilt list holds new objects that can be asked for again.
        if (!item->needsStatus() || item->bRequested) continue;
        item->bRequested = true;
        item->sessionId = qn_protoCallGet("getGeneratedSessionId:", Value()).int_value();
        // The session is recorded before the request goes out, so that closeSession recognises it
        // however soon the reply arrives. The destructor uses the same map to release sessions
        // still waiting.
        _openSessions[item->sessionId] = item->movieId;
        qn_protoCallReq("reqDetailInfos:", Value::array({Value(item->sessionId), Value(item->detailURL), Value(0)}));
        QNZV_LOG(PAGE_APP, "request session id:%@", Value(item->sessionId));
    }
}

// Rebuilds and redraws like reloadData but sends no status requests, and also updates the count in
// the title. That count is the number of rows held, so it cannot exceed kMaxRows.
void iPhoneMyFavoriteViewController::refresh() {
    obtainHistoryRecords(0);
    uncheckAll();
    if (_ctrlTableView) _ctrlTableView->reloadData();
    if (titleLabel) titleLabel->setText(UString(fnd::format("共%d条播放记录", {Value(int(historyListData.size()))})));
    checkEmpty();
}

// With no records the edit button is hidden as there is nothing to edit, and the empty tip is
// placed in the table. Call it after anything that changes the length of the list.
void iPhoneMyFavoriteViewController::checkEmpty() {
    if (!historyListData.empty()) {
        if (_rightBtn) _rightBtn->setHidden(false);
        if (ivNoContentTip) QNCommonKits::removeImageTip(ivNoContentTip.get());
        return;
    }
    if (_rightBtn) _rightBtn->setHidden(true);
    if (ivNoContentTip && _ctrlTableView) QNCommonKits::appendImageTip(ivNoContentTip, _ctrlTableView.get());
}

void iPhoneMyFavoriteViewController::closeSession(int sessionId) {
    // erase returns 0 for a session this screen did not open or has already closed, so the removal
    // request is sent at most once per recorded session and replies meant for others are left
    // alone.
    if (_openSessions.erase(sessionId)) qn_protoCallReq("removeDetailSession:", Value(sessionId));
}

void iPhoneMyFavoriteViewController::reloadRowOf(size_t row) {
    if (_ctrlTableView) _ctrlTableView->reloadRowsAtIndexPaths({{0, int(row)}}, ui::TableViewRowAnimation::none);
}

// Turns a detail reply into the status text of one row. The reply is positional: slot 0 is the
// session, slot 2 the movie id, and slots 11 to 13, 24 and 25 choose the wording.
void iPhoneMyFavoriteViewController::rspDetailInfos(const Value& reply) {
    // The session this screen opened is done with its reply, whatever it says.
    closeSession(reply.at(0).int_value());
    // The list may have been emptied between request and reply, in which case there is no row to
    // update.
    if (reply.count() < 10 || historyListData.empty()) return;
    const int movieId = reply.at(2).int_value();
    // Finds the first row with this movieId. If two rows shared an id only the first would be
    // updated, and if the record has been deleted meanwhile the reply is dropped.
    size_t row = 0;
    while (row < historyListData.size() && historyListData[row]->movieId != movieId) ++row;
    if (row == historyListData.size()) return;
    CollectionData& item = *historyListData[row];
    // Clears text from an earlier reply; statusLine treats an empty label as absent and falls back
    // to the stored record.
    item.introLabel = UString();
    const bool trailer = reply.at(25).int_value() == 1;
    // Type 2 takes its text from slot 11: "8" there gives 更新至8期.
    if (item.displayType == 2) {
        item.introLabel = UString(fnd::format("更新至%@期", {Value(fnd::utf8_of(fnd::optional_text(reply.at(11))))}));
        reloadRowOf(row);
    } else if (item.displayType == 1 || item.displayType == 3) {
        // When slot 24 is 1 no new text is composed, so a redrawn row shows what statusLine
        // derives from the record.
        if (reply.at(24).int_value() == 1) {
            if (trailer) return;
        } else if (trailer) {
            // Outside that case the order is: slot 25 equal to 1 uses the count in slot 13, then a
            // non-empty slot 11 is used as text, and last the number in slot 12. With slot 25 at
            // 0, slot 11 empty and slot 12 at 8, the row reads 更新至第8集.
            item.introLabel = UString(fnd::format("%d集全", {Value(reply.at(13).int_value())}));
        } else if (const std::string version = fnd::utf8_of(fnd::optional_text(reply.at(11))); !version.empty()) {
            item.introLabel = UString(fnd::format("更新至第%@集", {Value(version)}));
        } else {
            item.introLabel = UString(fnd::format("更新至第%d集", {Value(reply.at(12).int_value())}));
        }
        reloadRowOf(row);
    }
}

// Picks the status text by priority. For a finished record with 24 episodes and a reply text of
// 更新至第8集, display type 1 shows 24集全 while type 3 shows the reply text. Without reply text a
// finished record shows 24集全, and an unfinished one needs a count above 0 to show anything.
std::optional<UString> iPhoneMyFavoriteViewController::statusLine(const CollectionData& item) {
    const UString whole(fnd::format("%d集全", {Value(item.totalEpisodeCount)}));
    if (item.displayType == 1 && item.finished) return whole;
    if (item.introLabel && !item.introLabel->utf8().empty()) return item.introLabel;
    if (item.finished) return whole;
    if (item.totalEpisodeCount > 0) return UString(fnd::format("更新至第%d集", {Value(item.totalEpisodeCount)}));
    return std::nullopt;
}

// ---- The table

int iPhoneMyFavoriteViewController::numberOfSectionsInTableView(ui::TableView&) { return 2; }

int iPhoneMyFavoriteViewController::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    return section == 0 ? int(historyListData.size()) : 1;
}

std::optional<float> iPhoneMyFavoriteViewController::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    return path.section == 0 ? kRowHeight : kSpacerHeight;
}

// Switches off the table's own editing; ticks and the delete button are drawn by the cells
// themselves.
bool iPhoneMyFavoriteViewController::tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath) { return false; }

std::shared_ptr<ui::TableViewCell> iPhoneMyFavoriteViewController::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                                  ui::IndexPath path) {
    if (path.section != 0) {
        auto spacer = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "");
        spacer->setFrame(ui::Rect(0, 0, 320, kSpacerHeight));
        spacer->setBackgroundColor(ui::Color::clear());
        spacer->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
        return spacer;
    }
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(kCellId);
    if (!cell) {
        std::string layout = "HistoryRecordCell";
        if (AppDelegate* app = App(); app && app->objThemeLib) layout = app->objThemeLib->xibHistoryRecordCell();
        std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(layout, shared_from_this());
        if (objects && !objects->empty()) cell = std::dynamic_pointer_cast<ui::TableViewCell>(objects->front());
        // If the layout yields no cell, a bare one is returned so the table still gets a valid
        // object.
        if (!cell) return std::make_shared<ui::TableViewCell>();
        // The recogniser and button targets are attached only when a cell is first loaded. A
        // dequeued cell still has them, and adding them again would make one tap fire its handler
        // several times.
        cell->addGestureRecognizer(row_editing::rowSwipeRecognizer(shared_from_this(), "handleHistoryCellSwipe:"));
        if (auto* check = Part<ui::Button>(*cell, kTagCheck))
            check->addTarget(shared_from_this(), "checkBtnClicked:", ui::ControlEventTouchUpInside);
        if (auto* del = Part<ui::Button>(*cell, kTagDelete))
            del->addTarget(shared_from_this(), "cellHistoryDeleteBtnClicked:", ui::ControlEventTouchUpInside);
    }
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
    auto selected = std::make_shared<ui::View>(cell->bounds());
    selected->setBackgroundColor(ui::Color::rgba255(216, 216, 216));
    cell->setSelectedBackgroundView(selected);
    configureCell(*cell, path.row);
    cell->setSelected(false);
    return cell;
}

void iPhoneMyFavoriteViewController::configureCell(ui::TableViewCell& cell, int row) {
    // The tag records which row the reused cell now stands for, and cellHistoryDeleteBtnClicked
    // reads it back. It is set before the item lookup so that it is current even when there is no
    // item.
    cell.setTag(row);
    const std::shared_ptr<CollectionData> item =
        row >= 0 && size_t(row) < historyListData.size() ? historyListData[size_t(row)] : nullptr;
    if (!item) return;
    if (auto* title = Part<ui::Label>(cell, kTagTitle)) title->setText(item->name);
    QNZV_LOG(PAGE_HISTORY, "cellForRowAtIndexPath index = %d,data.name = %@", Value(row), Value(item->name.utf8()));
    if (auto* poster = Part<ui::ImageView>(cell, kTagPoster)) {
        const std::optional<std::string> path = iPhoneLocalViewController::getPosterPath("", item->movieId);
        // A missing path or an unreadable file leaves the image null, and the default poster is
        // shown instead, which also replaces the poster of the cell's previous row.
        std::shared_ptr<ui::Image> image = path ? ui::Image::imageWithContentsOfFile(*path) : nullptr;
        if (path && !image) QNZV_LOG(PAGE_HISTORY, "image = nil, path:%@", Value(*path));
        showPoster(*poster, image ? image : qn_imageNamed(kDefaultPoster));
    }
    showStatus(cell, *item);
    auto* check = Part<ui::Button>(cell, kTagCheck);
    if (!check) return;
    row_editing::setCheckImages(*check, size_t(row) < _historyChecked.size() && _historyChecked[size_t(row)]);
    // The row number travels to checkBtnClicked as the button's title: row 12 is stored as "12"
    // and parsed back to 12. Changing the title to other text would break ticking.
    check->setTitle(UString(std::to_string(unsigned(row))), ui::ControlStateNormal);
    // Whether the check box is hidden tells which mode the reused cell was last laid out for. The
    // slide runs only when that differs from _bEditStyle, since sliding a cell already in place
    // would push its parts further across.
    if (_bEditStyle && check->isHidden()) enterEditMode(cell);
    else if (!_bEditStyle && !check->isHidden()) enterNoneEditMode(cell);
}

void iPhoneMyFavoriteViewController::showPoster(ui::ImageView& poster, std::shared_ptr<ui::Image> image) {
    poster.setImage(std::move(image));
}

void iPhoneMyFavoriteViewController::showStatus(ui::TableViewCell& cell, const CollectionData& item) {
    auto* status = Part<ui::Label>(cell, kTagStatus);
    if (!status) return;
    const std::optional<UString> line = statusLine(item);
    // The label is hidden when there is no text, and shown again here when a reused cell gets a
    // row that has some.
    status->setHidden(!line);
    status->setText(line.value_or(UString()));
}

void iPhoneMyFavoriteViewController::enterEditMode(ui::TableViewCell& cell) {
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::none);
    // Depending on this choice the check box appears as the slide begins or after it ends.
    if (checkShownAtSlideStart()) {
        if (ui::View* check = cell.viewWithTag(kTagCheck)) check->setHidden(false);
        row_editing::slideViews(EditMoved(cell), row_editing::kEditSlide);
        return;
    }
    // The completion holds the cell weakly, so the animation neither prolongs its life nor touches
    // a cell that has been destroyed.
    std::weak_ptr<ui::TableViewCell> weak = std::static_pointer_cast<ui::TableViewCell>(cell.shared_from_this());
    row_editing::slideViews(EditMoved(cell), row_editing::kEditSlide, [weak](bool) {
        if (auto c = weak.lock())
            if (ui::View* check = c->viewWithTag(kTagCheck)) check->setHidden(false);
    });
}

void iPhoneMyFavoriteViewController::enterNoneEditMode(ui::TableViewCell& cell) {
    // The box is hidden before the parts slide back by the negated offset, so they do not move
    // across a visible check box.
    if (ui::View* check = cell.viewWithTag(kTagCheck)) check->setHidden(true);
    row_editing::slideViews(EditMoved(cell), -row_editing::kEditSlide);
    cell.setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
}

// ---- Taps

void iPhoneMyFavoriteViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    if (path.section != 0) return;
    const int network = NetworkStatus();
    ui::TableViewCell* cell = table.cellForRowAtIndexPath(path);
    if (cell) cell->setSelected(false);
    // The path is checked against the current list before it is used as an index.
    if (path.row < 0 || size_t(path.row) >= historyListData.size()) return;
    // Handled before the network test so that records can be ticked while offline. A tap anywhere
    // on the row acts like a tap on its check box.
    if (_bEditStyle) {
        if (auto* check = cell ? Part<ui::Button>(*cell, kTagCheck) : nullptr) checkBtnClicked(*check);
        return;
    }
    if (network == 0) {
        ETRAlertView::showWithTitle(std::nullopt, UString("网络未连接,请检查网络!"), UString("确定"));
        return;
    }
    tapItem(*historyListData[size_t(path.row)]);
}

// Chooses between a notice clip, direct playback and the detail page. The region test comes first,
// so when it applies neither of the other two is reached.
void iPhoneMyFavoriteViewController::tapItem(const CollectionData& item) {
    AppDelegate* app = App();
    if (testsRegion() && qn_protoCallGet("getIsAboardIp:", Value()).bool_value()) {
        if (app && app->objPlayerLayer)
            app->objPlayerLayer->playVideo(
                Value::array({Value(kPlayTypeNoticeClip),
                              Value(appShellHost() ? appShellHost()->regionNoticeClip() : std::string()),
                              Value("仅限中国大陆地区使用")}),
                nullptr);
        return;
    }
    // A movieType of -1 means the record is played directly from parameters kept in the history
    // instead of opening a detail page.
    if (item.movieType == -1) {
        const Value p = qn_protoCallGet("getVODPlayParamsFromHistory:",
                                        Value::array({Value(item.movieId), Value(item.episodeIndex)}));
        // Playback needs all four parameters. A shorter answer is reported to the user as a record
        // too old to play, with the advice to delete it.
        if (p.count() < 4) {
            ETRAlertView::showWithTitle(std::nullopt, UString("该播放记录版本过旧,无法播放,建议将其删除!"), UString("确定"));
            return;
        }
        QNZV_LOG(PAGE_HISTORY, "didSelectRowAtIndexPath title = %@,data.name = %@", p.at(1), Value(item.name.utf8()));
        // The screen passes itself along with the request, and onPlayVideoEnd: is among the
        // selectors it answers.
        if (app && app->objPlayerLayer)
            app->objPlayerLayer->playVideo(Value::array({Value(kPlayTypeVod2), Value(item.movieId), Value(item.episodeIndex),
                                                         p.at(0), p.at(1), p.at(2), p.at(3), Value(0)}),
                                           shared_from_this());
        return;
    }
    auto movie = std::make_shared<MovieData>();
    movie->movieId = item.movieId;
    movie->movieType = item.movieType;
    std::shared_ptr<ui::ViewController> detail = makePageOfClass(kDetailPageClass);
    // The page is made from a class name, so each selector is tested before it is sent; a page
    // that does not support one is still presented.
    if (detail->responds_to("initWithMovieData:")) detail->perform("initWithMovieData:", Value(fnd::Ref(movie)));
    if (detail->responds_to("setParent:")) detail->perform("setParent:", Value(shared_from_this()));
    std::shared_ptr<ui::ViewController> tabs;
    if (iPhoneAppViewController* ctrl = Tabs()) tabs = std::static_pointer_cast<ui::ViewController>(ctrl->shared_from_this());
    QNCommonKits::presentModalViewController1(detail, "", false, tabs, true);
}

// ---- Edit mode and deletion

void iPhoneMyFavoriteViewController::leftBtnPressed() {
    // Edit mode hides the tab bar, so it is brought back before the screen is popped; otherwise
    // leaving while editing would keep it hidden.
    if (iPhoneAppViewController* tabs = Tabs()) tabs->setTabBarHidden(false, true);
    if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void iPhoneMyFavoriteViewController::rightBtnPressed() {
    // setEditing clears _bAllSelected but leaves the button caption alone, so the caption is reset
    // here.
    if (_selectAllBtn) row_editing::setSelectAllTitle(*_selectAllBtn, false);
    setEditing(!_bEditStyle, true);
}

void iPhoneMyFavoriteViewController::showDelete() {
    if (_delBtn) row_editing::showDeleteButton(*_delBtn, row_editing::deleteTitle(_delCount), _delCount > 0);
}

void iPhoneMyFavoriteViewController::setEditing(bool editing, bool) {
    // Set first because the reloadData below rebuilds cells according to it.
    _bEditStyle = editing;
    if (editView) editView->setHidden(!editing);
    if (_rightBtn) _rightBtn->setTitle(UString(editing ? "取消" : "编辑"), ui::ControlStateNormal);
    if (iPhoneAppViewController* tabs = Tabs()) tabs->setTabBarHidden(editing, true);
    _bAllSelected = false;
    // Ticks and their count are reset together, on entering as well as on leaving, so no selection
    // carries over from one editing session to the next.
    uncheckAll();
    _delCount = 0;
    showDelete();
    if (_ctrlTableView) _ctrlTableView->reloadData();
    checkEmpty();
}

void iPhoneMyFavoriteViewController::checkBtnClicked(ui::Button& button) {
    const std::optional<UString> title = button.titleForState(ui::ControlStateNormal);
    const std::string digits = title ? title->utf8() : std::string();
    // Only a title made purely of digits is accepted, which keeps std::stoul from throwing on
    // empty or non-numeric text.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return;
    const size_t row = size_t(std::stoul(digits));
    // A number beyond the tick vector is ignored, as when the button still carries the number of a
    // row that no longer exists.
    if (row >= _historyChecked.size()) return;
    const bool ticked = !_historyChecked[row];
    _historyChecked[row] = ticked;
    row_editing::setCheckImages(button, ticked);
    // The count moves by one with each flip so that it stays equal to the number of true flags;
    // onDelBtnClick relies on it to decide whether there is anything to delete.
    _delCount = ticked ? _delCount + 1 : _delCount - 1;
    showDelete();
}

void iPhoneMyFavoriteViewController::onSelectAllBtnClick() {
    _bAllSelected = !_bAllSelected;
    // Flags and count are set in one go: with 5 rows the first press gives five ticks and a count
    // of 5, the next gives none and 0. The reload then redraws the check boxes.
    _historyChecked.assign(historyListData.size(), _bAllSelected);
    _delCount = _bAllSelected ? uint32_t(historyListData.size()) : 0;
    if (_selectAllBtn) row_editing::setSelectAllTitle(*_selectAllBtn, _bAllSelected);
    showDelete();
    if (_ctrlTableView) _ctrlTableView->reloadData();
}

// Drops the row from both vectors so that later indexes still pair up. The caller must ensure row
// is within historyListData, as only the tick vector is bounds-checked here.
void iPhoneMyFavoriteViewController::removeItem(size_t row) {
    historyListData.erase(historyListData.begin() + std::ptrdiff_t(row));
    if (row < _historyChecked.size()) _historyChecked.erase(_historyChecked.begin() + std::ptrdiff_t(row));
}

void iPhoneMyFavoriteViewController::onDelBtnClick() {
    if (_delCount == 0) {
        showDelete();
        return;
    }
    // The index stays put after a removal because the next record moves into its place. With ticks
    // {1, 0, 1}, index 0 is removed, the old second record is then found unticked at 0, and the
    // old third is removed at 1, leaving one record.
    for (size_t i = 0; i < historyListData.size();) {
        if (i < _historyChecked.size() && _historyChecked[i]) {
            qn_protoCallReq(recordOps().remove, Value(historyListData[i]->movieId));
            removeItem(i);
        } else {
            ++i;
        }
    }
    _delCount = 0;
    // Toggles the mode, which from edit mode means leaving it; setEditing then redraws the table
    // from the shortened list.
    rightBtnPressed();
}

void iPhoneMyFavoriteViewController::cleanAllRecords() {
    // Nothing is deleted here: the removal waits for the answer in
    // alertViewDidDismissWithButtonIndex, and an empty list raises no question.
    if (historyListData.empty()) return;
    QNCommonKits::MessageBox(UString("当前操作将删除所有观影记录，您确定要继续么？"), UString("提示"), 0,
                             std::dynamic_pointer_cast<ui::AlertViewDelegate>(shared_from_this()),
                             {UString("取消"), UString("确定")});
}

void iPhoneMyFavoriteViewController::alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int index) {
    if (index == alert.cancelButtonIndex()) return;
    qn_protoCallReq(recordOps().removeAll, Value());
    historyListData.clear();
    // The list is read again after the clear request, so the table shows whatever the logic layer
    // still reports.
    reloadData();
    checkEmpty();
    didClearAll();
}

void iPhoneMyFavoriteViewController::handleHistoryCellSwipe(ui::GestureRecognizer& recogniser) {
    // In edit mode deletion goes through the check boxes, so the swipe is ignored.
    if (_bEditStyle) return;
    auto* cell = dynamic_cast<ui::TableViewCell*>(recogniser.view());
    if (!cell || !isViewLoaded()) return;
    _curSelectCell = std::static_pointer_cast<ui::TableViewCell>(cell->shared_from_this());
    ui::View* del = cell->viewWithTag(kTagDelete);
    // A visible delete button means the row is already open, and going on would add a second touch
    // catcher.
    if (!del || !del->isHidden()) return;
    cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
    // The catcher sends a tap outside the button to handleTapBg, which closes the row. It is kept
    // in _bgTouchBtn so that cancelCellDelMode and the destructor can remove it.
    _bgTouchBtn = row_editing::revealDeleteButton(cell->contentView(), *del, view(), shared_from_this(), "handleTapBg:");
}

void iPhoneMyFavoriteViewController::handleTapBg() { cancelCellDelMode(false); }

void iPhoneMyFavoriteViewController::cancelCellDelMode(bool restoreAccessory) {
    // The catcher goes first, even if the cell has since been destroyed; were it left in place, it
    // would go on taking touches meant for the screen.
    row_editing::removeCatcher(_bgTouchBtn);
    std::shared_ptr<ui::TableViewCell> cell = _curSelectCell.lock();
    if (!cell) return;
    if (ui::View* del = cell->viewWithTag(kTagDelete)) row_editing::coverDeleteButton(cell->contentView(), *del);
    if (restoreAccessory) cell->setAccessoryType(ui::TableViewCellAccessoryType::disclosure_indicator);
}

void iPhoneMyFavoriteViewController::cellHistoryDeleteBtnClicked(ui::View& button) {
    ui::TableViewCell* cell = CellAbove(&button);
    if (!cell) return;
    // The row comes from the tag set in configureCell and is checked against the list below, since
    // the list may have shrunk since the cell was configured.
    const int row = cell->tag();
    cancelCellDelMode(false);
    if (row < 0 || size_t(row) >= historyListData.size()) return;
    qn_protoCallReq(recordOps().remove, Value(historyListData[size_t(row)]->movieId));
    removeItem(size_t(row));
    reloadData();
    checkEmpty();
}
