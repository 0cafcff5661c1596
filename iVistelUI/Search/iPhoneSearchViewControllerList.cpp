/*
 * Turns typed or chosen text into a keyword search and shows one of three keyword lists while no
 * search is on screen. The text in _SearchTextString, the history flag and the stored history
 * together decide the list, and the same table draws whichever it is. A keyword that is picked or
 * returned goes into the history and then through refresh to the results controller, which sits
 * below the search field and calls back by selector name to set up the type tabs. Hot keywords and
 * suggestions come as replies to the handlers registered in init, and a redraw follows the pattern
 * setViewTitle, then reloadData.
 */
#include "iVistelUI/Search/iPhoneSearchViewControllerList.h"

#include <algorithm>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/defaults.h"
#include "host/foundation/format.h"
#include "host/ui/gesture.h"
#include "host/ui/navigation.h"
#include "host/usage_analytics.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI/Common/RowEditing.h"
#include "iVistelUI/Common/SmallViews.h"
#include "iVistelUI/Search/SearchTableController.h"

void registerSearchPageLayouts();

namespace {

using fnd::UString;
using fnd::Value;
using Mode = iPhoneSearchViewControllerList::KeywordMode;

constexpr int kModuleSearch = 8;
constexpr const char* kAnalyticsPage = "PageSearch";
constexpr const char* kHotResponse = "rspSearchHotKeywords:";
constexpr const char* kAssociationResponse = "rspSearchAssociationResult:";
constexpr float kTitleHeight = 22;
constexpr float kHistoryFooter = 38;  // the clear-history bar under the list
constexpr float kTabWidthWide = 90, kTabWidthNarrow = 75, kTabBarMaxWidth = 270, kScreenWidth = 320;

// The platform's white-space set: the space separators (the full-width
// space among them) and tab; line breaks are not in it.
bool IsWhiteSpace(char16_t c) {
    return c == u'\t' || c == u' ' || c == 0x00A0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Only the ends are trimmed; blanks between words stay. Two spaces, "ab" and one space give start
// 2 and end 4, so Range{2, 2}. For text of blanks alone start meets end and the result is empty.
UString Trimmed(const UString& text) {
    const std::u16string& units = text.utf16();
    size_t start = 0, end = units.size();
    while (start < end && IsWhiteSpace(units[start])) ++start;
    while (end > start && IsWhiteSpace(units[end - 1])) --end;
    return text.substr(fnd::Range{start, end - start});
}

// The first max UTF-16 units, one fewer where the cut would split a surrogate pair.
UString Cut(const UString& text, size_t max) {
    // With max 5 and a high surrogate in unit 4, the cut keeps 4 units, because the low half in
    // unit 5 would be lost. Text of exactly max units comes back whole.
    if (text.length() <= max) return text;
    size_t n = max;
    if (n > 0 && text.at(n - 1) >= 0xD800 && text.at(n - 1) <= 0xDBFF) --n;
    return text.substr(fnd::Range{0, n});
}

// The plain comparison comes first, so a text that itself contains percent signs matches as it
// stands. An answer that cannot be decoded counts as an answer to something else.
bool AnswersText(const std::string& answered, const std::string& current) {
    if (answered == current) return true;
    std::optional<std::string> decoded = qn_urlDecodedString(answered);
    return decoded && *decoded == current;
}

Value Escaped(const UString& text) { return Value(qn_urlEncodedString(text.utf8())); }

// The name of a content type on its tab; an unnamed type is "其他".
const char* TypeName(int type) {
    // A type without a name gives nullptr, not a title: setupSegmentControl tests for it and
    // writes the 其他 title itself.
    switch (type) {
        case 1: return "电影";
        case 2: return "电视剧";
        case 3: return "综艺";
        case 4: return "动漫";
        case 5: return "纪录片";
        case 6: return "公开课";
        case 7: return "微电影";
        case 102: return "视频快报";
        case 103: return "MTV";
        default: return nullptr;
    }
}
constexpr int kLabelledSegments = 9;

// The search starts at the view itself and climbs, so it does not depend on how deep in the row
// the button lies. A view outside any cell gives nullptr.
ui::TableViewCell* CellAbove(ui::View* view) {
    for (ui::View* v = view; v; v = v->superview().get())
        if (auto* cell = dynamic_cast<ui::TableViewCell*>(v)) return cell;
    return nullptr;
}

}  // namespace

// The selector strings are the interface: layouts, control targets, replies and the results
// controller reach the page through these names, so a renamed string breaks its caller without a
// compile error. The table is built once, on the first call.
const fnd::Class& iPhoneSearchViewControllerList::class_info() {
    using Self = iPhoneSearchViewControllerList;
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("iPhoneSearchViewControllerList", [](auto& ops) {
        auto outlet = [&ops](const char* name, auto member) {
            // The target type is deduced from the member's shared_ptr, so one lambda serves every
            // outlet. An outlet may stay empty, which is why the methods test each one before
            // using it.
            ops.def(name, [member](Self& self, const Value& v) {
                using Target = typename std::remove_reference_t<decltype(self.*member)>::element_type;
                self.*member = v.object_as<Target>();
            });
        };
        outlet("setSearchText:", &Self::_SearchText);
        outlet("setDeleteSearchWord:", &Self::DeleteSearchWord);
        outlet("set_assistView:", &Self::_assistView);
        outlet("set_viewTitle:", &Self::_viewTitle);
        outlet("set_viewTitleBgImageview:", &Self::_viewTitleBgImageview);
        outlet("set_tableViewHealder:", &Self::_tableViewHealder);
        outlet("set_TableView:", &Self::_TableView);
        outlet("set_clearBackgroundView:", &Self::_clearBackgroundView);
        outlet("set_tabbar:", &Self::_tabbar);
        ops.def("onRtnBtnClick:", [](Self& self) { self.onRtnBtnClick(); });
        ops.def("clickdelete:", [](Self& self) { self.clickdelete(); });
        ops.def("clickAllDelete:", [](Self& self) { self.clickAllDelete(); });
        ops.def("tapTitleBar:", [](Self& self) { self.tapTitleBar(); });
        ops.def("SearchTextChanged:", &Self::SearchTextChanged);
        ops.def("onTabbarSegmentChanged:", [](Self& self) { self.onTabbarSegmentChanged(); });
        ops.def("handleHistoryCellSwipe:", [](Self& self, const Value& sender) {
            if (auto recogniser = sender.object_as<ui::GestureRecognizer>()) self.handleHistoryCellSwipe(*recogniser);
        });
        ops.def("cellHistoryDeleteBtnClicked:", [](Self& self, const Value& sender) {
            if (auto button = sender.object_as<ui::View>()) self.cellHistoryDeleteBtnClicked(*button);
        });
        ops.def("handleTapBg:", [](Self& self) { self.handleTapBg(); });
        ops.def("moduleTypeForViewController:", [](Self& self, const Value& type) {
            return Value(self.moduleTypeForViewController(type.int_value()));
        });
        ops.def("setupSearchBarResignFirstResponder", [](Self& self) { self.setupSearchBarResignFirstResponder(); });
        ops.def("setupSegmentControl:", [](Self& self, const Value& total) { self.setupSegmentControl(total.int_value()); });
        ops.def("showResetSearchBarButton", [](Self& self) { self.showResetSearchBarButton(); });
        ops.def("controller:willPopFromNavigationController:", [](Self& self) { self.setupSearchBarResignFirstResponder(); });
        ops.def("onNaviTitleViewTapped:", [](Self& self) { self.onNaviTitleViewTapped(); });
        // The two reply selectors are shared constants because init, the destructor and this table
        // must use the same strings; a difference would leave a reply without its method or a
        // handler registered.
        ops.def(kHotResponse, &Self::rspSearchHotKeywords);
        ops.def(kAssociationResponse, &Self::rspSearchAssociationResult);
    });
    return cls;
}

// Handlers are registered in init, after make_shared has returned a finished object. A page
// constructed directly, without this call, would receive neither hot keywords nor suggestions.
std::shared_ptr<iPhoneSearchViewControllerList> iPhoneSearchViewControllerList::create() {
    auto page = std::make_shared<iPhoneSearchViewControllerList>();
    page->init();
    return page;
}

iPhoneSearchViewControllerList::iPhoneSearchViewControllerList() : Subclass(kLayoutName) {
    // The comma expression makes the registration part of the static's initialiser, so it runs
    // once however many pages are constructed.
    static const bool registered = (registerSearchPageLayouts(), true);
    (void)registered;
}

void iPhoneSearchViewControllerList::init() {
    registered_ = qn_protoRegHandlerOf(*this, kHotResponse);
    qn_protoRegHandlerOf(*this, kAssociationResponse);
    loadingState_ = 0;
}

iPhoneSearchViewControllerList::~iPhoneSearchViewControllerList() {
    QNZV_LOG(PAGE_SEARCH, "this:%@ dealloc start.", Value(description()));
    // The results controller is held by a shared_ptr and may outlive the page if something else
    // holds it too, so its link to this parent is cut. After viewDidUnload the pointer is already
    // empty.
    if (searchCtrl_) searchCtrl_->setParent(nullptr);
    if (registered_) {
        qn_protoUnregHandlerOf(*this, kHotResponse);
        qn_protoUnregHandlerOf(*this, kAssociationResponse);
    }
}

// ---- Load and appearance

void iPhoneSearchViewControllerList::viewDidLoad() {
    // The module is loaded ahead of the requests that this method sends further down, such as the
    // one in refreshHotKeys.
    qn_loadLogicModule(kModuleSearch);
    ui::ViewController::viewDidLoad();
    if (ui::NavigationController* nav = navigationController()) nav->setNavigationBarHidden(true);

    auto self = std::static_pointer_cast<iPhoneSearchViewControllerList>(shared_from_this());
    searchCtrl_ = SearchTableController::create();
    searchCtrl_->setParent(self);
    ui::Rect frame = view().frame();
    ui::TableView& results = searchCtrl_->tableView();
    // The table starts kResultsTop below the view's origin and is shorter by the same amount, so
    // its lower edge stays on the view's. It stays hidden until there is a search to show.
    results.setFrame(ui::Rect(frame.origin.x, frame.origin.y + kResultsTop, frame.size.width,
                              frame.size.height - kResultsTop));
    results.setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    view().addSubview(searchCtrl_->tableViewRef());
    searchCtrl_->setParentView(viewRef());
    results.setHidden(true);
    results.setBackgroundColor(ui::Color::clear());
    view().setBackgroundColor(ui::Color::clear());

    initSearchResultTabbar();
    if (_tabbar) {
        _tabbar->setHidden(true);
        // No tab is selected until setupSegmentControl has built the segments and chosen the
        // first.
        _tabbar->setSelectedSegmentIndex(-1);
        _tabbar->layer().setCornerRadius(5);
    }

    if (_assistView) _assistView->setHidden(false);
    _historyFlag = false;
    loadHistoryWord();
    refreshHotKeys();
    isselectclick = false;
    searchCtrl_->requestUnloadedPosters();

    if (_SearchText) {
        _SearchText->setDelegate(self);
        // The icons at their own size at the field's two ends.
        auto left = std::make_shared<ui::ImageView>(qn_imageNamed("search_left_icon.png"));
        left->setFrame(ui::Rect(2, 0, left->frame().size.width, left->frame().size.height));
        _SearchText->setLeftView(left);
        _SearchText->setLeftViewMode(ui::TextFieldViewMode::always);
        const float clearWidth = DeleteSearchWord ? DeleteSearchWord->frame().size.width : 0;
        auto right = std::make_shared<ui::ImageView>(qn_imageNamed("search_input_right.png"));
        // The picture begins one clear-button width before the field's end: a field 240 wide with
        // a button 30 wide puts it at x 210.
        right->setFrame(ui::Rect(_SearchText->frame().size.width - clearWidth, 0, right->frame().size.width,
                                 right->frame().size.height));
        _SearchText->setRightView(right);
        _SearchText->setRightViewMode(ui::TextFieldViewMode::always);
        _SearchText->setText("");
    }
    if (DeleteSearchWord) DeleteSearchWord->setHidden(true);
    if (_TableView) {
        _TableView->setDataSource(self);
        _TableView->setDelegate(self);
    }
    ReportManager::sharedInstance()->reportPV(kPageType, Value(), Value());
    // viewDidUnload drops the results controller but keeps _SearchTextString, so a view loaded
    // again puts the text back and repeats the search. This must come last: the steps above create
    // the new controller and blank the field, which refresh then fills again.
    if (_isViewUnloaded) refresh();
    _isViewUnloaded = false;
}

void iPhoneSearchViewControllerList::viewDidUnload() {
    ui::ViewController::viewDidUnload();
    DeleteSearchWord.reset();
    _TableView.reset();
    if (searchCtrl_) {
        // The controller is unregistered and detached before the pointer is dropped, since reset
        // alone does not end its life while another owner remains. From here until the next
        // viewDidLoad searchCtrl_ is null, hence the tests for it elsewhere.
        searchCtrl_->unregisterDispatchTargetFromUI();
        searchCtrl_->setParent(nullptr);
        searchCtrl_.reset();
    }
    _isViewUnloaded = true;
}

void iPhoneSearchViewControllerList::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // A page that comes back starts from the hot keywords rather than the history, unless text is
    // still held, because keywordMode puts suggestions first. History is read from the defaults
    // again, so any change that was not saved is lost here.
    _historyFlag = false;
    loadHistoryWord();
    refreshHotKeys();
    isselectclick = false;
    if (searchCtrl_) searchCtrl_->requestUnloadedPosters();
    // Begin and end must carry the same page name; viewWillDisappear closes what is opened here.
    host::usage_analytics_begin_page(kAnalyticsPage);
}

void iPhoneSearchViewControllerList::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    // The field leaves with the page; its keyboard would stay over the screen below.
    if (_SearchText && _SearchText->isFirstResponder()) _SearchText->resignFirstResponder();
    host::usage_analytics_end_page(kAnalyticsPage);
}

// ---- The keyword table's mode and title

iPhoneSearchViewControllerList::KeywordMode iPhoneSearchViewControllerList::keywordMode() {
    // This is more than a read: with an empty history the flag itself is cleared. The page then
    // stays on hot keywords until the next textFieldDidBeginEditing, even if a keyword enters the
    // history in the meantime.
    if (_historyFlag && _historyArray.empty()) _historyFlag = false;
    if (!_SearchTextString.empty()) return Mode::suggestions;
    return _historyFlag ? Mode::history : Mode::hot;
}

// Sets only the title and the frames, for the mode of the moment. The row count depends on the
// same mode, so callers follow it with reloadData; otherwise the title and the rows could belong
// to different lists.
void iPhoneSearchViewControllerList::setViewTitle() {
    if (!_assistView || !_TableView) return;
    ui::Rect area = _assistView->frame();
    const Mode mode = keywordMode();
    const bool suggestions = mode == Mode::suggestions;
    if (_tableViewHealder) _tableViewHealder->setHidden(suggestions);
    if (_viewTitleBgImageview) _viewTitleBgImageview->setHidden(suggestions);
    if (suggestions) {
        _TableView->setFrame(ui::Rect(area.origin.x, 0, area.size.width, area.size.height));
    } else if (mode == Mode::history) {
        userInfo(_TableView.get())->hasOffsetY = false;
        if (_viewTitle) _viewTitle->setText("搜索历史");
        // The 60 is the title's 22 plus the 38 of the clear-history bar. In an area 400 high the
        // list is 340 high, from 22 to 362, and the last 38 are left for the bar.
        _TableView->setFrame(ui::Rect(area.origin.x, kTitleHeight, area.size.width, area.size.height - 60));
    } else {
        if (_viewTitle) _viewTitle->setText("热门搜索");
        _TableView->setFrame(ui::Rect(area.origin.x, kTitleHeight, area.size.width, area.size.height - kTitleHeight));
    }
}

// A row outside its list gives an empty string instead of reading past the end; the selection
// handler takes that as nothing chosen.
fnd::UString iPhoneSearchViewControllerList::keywordAt(Mode mode, int row) const {
    if (row < 0) return UString();
    const size_t r = size_t(row);
    switch (mode) {
        case Mode::history:
            // The history is stored oldest first and shown newest first: with three entries, row 0
            // reads index 2 and row 2 reads index 0.
            return r < _historyArray.size() ? _historyArray[_historyArray.size() - 1 - r] : UString();
        case Mode::hot: return r < _hotSearchMovieArray.size() ? _hotSearchMovieArray[r] : UString();
        case Mode::suggestions: return r < _hotSearchResultsArray.size() ? _hotSearchResultsArray[r] : UString();
    }
    return UString();
}

// ---- Keyword table

int iPhoneSearchViewControllerList::tableViewNumberOfRowsInSection(ui::TableView&, int section) {
    if (section != 0) return 1;
    const Mode mode = keywordMode();
    // Counting the rows also decides whether the clear-history bar shows, so a reload is what
    // updates it. An empty history never shows it, because keywordMode has already fallen back to
    // hot keywords. The bar also needs _assistView to be visible.
    if (_clearBackgroundView) {
        _clearBackgroundView->setHidden(true);
        if (mode == Mode::history && _assistView && !_assistView->isHidden()) _clearBackgroundView->setHidden(false);
    }
    switch (mode) {
        case Mode::suggestions: return int(_hotSearchResultsArray.size());
        case Mode::history: return int(_historyArray.size());
        case Mode::hot: return int(_hotSearchMovieArray.size());
    }
    return 0;
}

std::optional<float> iPhoneSearchViewControllerList::tableViewHeightForRowAtIndexPath(ui::TableView&, ui::IndexPath path) {
    return path.section == 0 ? 44.f : 54.f;
}

std::optional<float> iPhoneSearchViewControllerList::tableViewHeightForHeaderInSection(ui::TableView&, int) { return 0.f; }

// The table's own editing stays off because history rows have their own swipe and delete button.
bool iPhoneSearchViewControllerList::tableViewCanEditRowAtIndexPath(ui::TableView&, ui::IndexPath) { return false; }

std::shared_ptr<ui::TableViewCell> iPhoneSearchViewControllerList::tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                                                ui::IndexPath path) {
    if (path.section != 0) {
        auto cell = std::make_shared<ui::TableViewCell>();
        cell->setFrame(ui::Rect(0, 0, 320, 54));
        cell->setBackgroundColor(ui::Color::clear());
        cell->setSelectionStyle(ui::TableViewCellSelectionStyle::none);
        return cell;
    }
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier("SearchCell");
    if (!cell) {
        cell = std::dynamic_pointer_cast<ui::TableViewCell>(viewWithNib(kCellLayoutName, nullptr));
        if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, "SearchCell");
        // The recogniser is attached only when a cell is made, so a reused cell does not collect
        // one more each time. As cells pass between the three lists, the handler has to check the
        // mode itself.
        cell->addGestureRecognizer(row_editing::rowSwipeRecognizer(shared_from_this(), "handleHistoryCellSwipe:"));
    }
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::gray);
    auto selected = std::make_shared<ui::View>(cell->frame());
    selected->setBackgroundColor(ui::Color::rgba255(216, 216, 216));
    cell->setSelectedBackgroundView(selected);
    if (auto* remove = dynamic_cast<ui::Button*>(cell->viewWithTag(kRowDeleteButtonTag))) {
        // The target is taken off before it is added, so a reused cell's button holds it once and
        // one tap deletes one entry.
        remove->removeTarget(this, "cellHistoryDeleteBtnClicked:", ui::ControlEventTouchUpInside);
        remove->addTarget(shared_from_this(), "cellHistoryDeleteBtnClicked:", ui::ControlEventTouchUpInside);
    }
    const Mode mode = keywordMode();
    auto* label = dynamic_cast<ui::Label*>(cell->viewWithTag(kKeywordLabelTag));
    if (mode == Mode::history) {
        // In history mode the tag is the index in _historyArray, not the row: with three entries,
        // row 0 carries tag 2. cellHistoryDeleteBtnClicked erases by this tag, so the two must
        // keep the same meaning.
        const int index = int(_historyArray.size()) - 1 - path.row;
        cell->setTag(index);
        if (label) label->setText(keywordAt(mode, path.row));
    } else {
        cell->setTag(path.row);
        if (label) label->setText(keywordAt(mode, path.row));
    }
    return cell;
}

void iPhoneSearchViewControllerList::tableViewDidSelectRowAtIndexPath(ui::TableView& table, ui::IndexPath path) {
    table.deselectRowAtIndexPath(path, false);
    if (path.section != 0) return;
    // The keyword is copied before the history changes. addHistoryItemToArray moves it to the
    // newest place, after which the same row could name another entry.
    const UString keyword = keywordAt(keywordMode(), path.row);
    if (keyword.empty()) return;
    addHistoryItemToArray(keyword);
    saveHistoryWord();
    // A suggestion request may still be open when a row is chosen. The flag keeps its failure from
    // being reported, and the next suggestion reply that is acted on clears it.
    isselectclick = true;
    ReportManager& reports = *ReportManager::sharedInstance();
    reports.reportClick(kPageType, Value(), Value(), Value("search_button"));
    reports.reportPV(7, Value(), Escaped(keyword));
    hotKeySelected(keyword);
    // refresh takes no argument and searches for _SearchTextString, so that member, not the local
    // keyword, decides what is looked up.
    refresh();
}

void iPhoneSearchViewControllerList::scrollViewDidScroll(ui::ScrollView&) { setupSearchBarResignFirstResponder(); }

// ---- Text field

void iPhoneSearchViewControllerList::textFieldDidBeginEditing(ui::TextField& field) {
    field.setBackground(qn_imageNamed("search_input_down"));
    // The flag only asks for the history: held text still brings suggestions, and an empty history
    // still brings hot keywords.
    _historyFlag = true;
    setViewTitle();
    if (_TableView) _TableView->reloadData();
}

void iPhoneSearchViewControllerList::textFieldDidEndEditing(ui::TextField& field) {
    // An empty field leaves the last text standing, so losing the focus does not by itself forget
    // the keyword.
    if (!field.text().empty()) _SearchTextString = field.text();
    setupSearchBarResignFirstResponder();
}

bool iPhoneSearchViewControllerList::textFieldShouldReturn(ui::TextField& field) {
    // Text counted as empty adds no history entry and starts no search, but the keyboard goes away
    // in both cases.
    if (!QNCommonKits::isEmptyString(field.text().utf8())) {
        ReportManager::sharedInstance()->reportPV(7, Value(), Escaped(field.text()));
        addHistoryItemToArray(field.text());
        saveHistoryWord();
        refresh();
    }
    field.resignFirstResponder();
    return true;
}

bool iPhoneSearchViewControllerList::textFieldShouldClear(ui::TextField& field) { return !field.text().empty(); }

void iPhoneSearchViewControllerList::setupSearchBarResignFirstResponder() {
    if (!_SearchText) return;
    // Resigning ends the editing, and textFieldDidEndEditing calls this method again. The test
    // lets a field that has already resigned go straight on to its background.
    if (_SearchText->isFirstResponder()) _SearchText->resignFirstResponder();
    _SearchText->setBackground(qn_imageNamed("search_input_normal"));
}

// Either the results table or the no-result view can be on screen, so both are dismissed.
// onRtnBtnClick looks at the same two to tell whether a result is showing.
void iPhoneSearchViewControllerList::hideResults() {
    if (searchCtrl_) {
        searchCtrl_->tableView().setHidden(true);
        searchCtrl_->removePlaceView();
    }
}

// The sender is either the field or a plain text; clickdelete passes an empty one. The page
// returns to keyword entry before the text is looked at, so results disappear even while an input
// method is composing.
void iPhoneSearchViewControllerList::SearchTextChanged(const Value& sender) {
    hideResults();
    if (_assistView) _assistView->setHidden(false);
    if (_tabbar) _tabbar->setHidden(true);
    UString text;
    if (auto field = sender.object_as<ui::TextField>()) {
        if (field->markedTextRange()) return;  // an input method is still composing
        text = field->text();
    } else {
        if (_SearchText && _SearchText->markedTextRange()) return;
        text = UString(sender.text());
    }
    const UString trimmed = Trimmed(text);
    QNZV_LOG(PAGE_SEARCH, "this:%@ searchText Changed word:%@", Value(description()), Value(trimmed.utf8()));
    // Text of blanks alone is treated as no text: the clear button hides, and GetchangeText
    // receives an empty string and brings back the hot or history list.
    if (DeleteSearchWord) DeleteSearchWord->setHidden(trimmed.empty());
    QNZV_LOG(PAGE_SEARCH, "length is %d", Value(int(trimmed.length())));
    // The limit itself is already too long: only text shorter than kTypedMax asks for suggestions.
    // Longer text is cut, written back to the field and kept, with no request sent.
    if (trimmed.length() < kTypedMax) {
        GetchangeText(trimmed);
        return;
    }
    const UString cut = Cut(trimmed, kTypedCut);
    if (_SearchText) _SearchText->setText(cut);
    _SearchTextString = cut;
}

void iPhoneSearchViewControllerList::GetchangeText(const UString& text) {
    // The text is stored before the request goes out, because the reply is compared with it. With
    // text, the table waits for that reply; without text there is nothing to wait for, so the
    // title and rows change at once.
    _SearchTextString = text;
    if (!text.empty()) {
        qn_protoCallReq("reqKeywordAssociationList:", Value(text.utf8()));
        return;
    }
    setViewTitle();
    if (_TableView) _TableView->reloadData();
}

void iPhoneSearchViewControllerList::rspSearchAssociationResult(const Value& reply) {
    // An answer has two parts, the keyword and its titles; a shorter reply is a failure whose
    // first part goes into the report. A failure leaves the earlier suggestions in place.
    if (reply.count() >= 2) {
        const std::string& keyword = reply.at(0).text();
        if (keyword.empty()) return;
        // An answer for another text than the one typed last changes nothing
        // (the module hands the text back percent-encoded as it asked for it).
        if (!AnswersText(keyword, _SearchTextString.utf8())) return;
        isselectclick = false;
        // The list is emptied only after the keyword has matched, so a late answer to earlier
        // typing cannot wipe the suggestions for the present text.
        _hotSearchResultsArray.clear();
        for (const Value& title : reply.at(1).items()) _hotSearchResultsArray.push_back(UString(title.text()));
    } else {
        if (!isselectclick) ReportManager::sharedInstance()->reportAction(Value("search_association_failed"), reply.at(0));
        isselectclick = false;
    }
    setViewTitle();
    if (_TableView) _TableView->reloadData();
}

// ---- Hot keywords

void iPhoneSearchViewControllerList::refreshHotKeys() {
    // The state is 1 while a request is open, 2 after a reply with at least one group, and 0
    // before the first request, after a failure or after a reply without groups.
    loadingState_ = 1;
    qn_protoCallReq("reqSearchHotKeywords:", Value());
}

void iPhoneSearchViewControllerList::rspSearchHotKeywords(const Value& reply) {
    QNZV_LOG(PAGE_SEARCH, "this:%@ rspSearchHotKeywords receive data:%@", Value(description()), reply);
    // The handler is registered from init on, so a reply can arrive while no view is loaded; it is
    // then dropped, and the next appearance asks again.
    if (reply.count() < 2 || !isViewLoaded()) {
        loadingState_ = 0;
        return;
    }
    // The second part is a status and only 0 means success. After a failure the keywords from an
    // earlier reply stay and are drawn again.
    if (reply.at(1).int_value() != 0) {
        ReportManager::sharedInstance()->reportAction(Value("search_hot_failed"), Value());
        loadingState_ = 0;
    } else {
        const Value& groups = reply.at(0);
        loadingState_ = groups.count() > 0 ? 2 : 0;
        _hotSearchMovieArray.clear();
        _hotSearchResultsArray.clear();
        // The keywords are the second element of each group, and the groups are joined in order
        // into one flat list: groups of 3 and 5 keywords make 8 rows.
        for (const Value& group : groups.items())
            for (const Value& keyword : group.at(1).items()) _hotSearchMovieArray.push_back(UString(keyword.text()));
    }
    if (!_hotSearchMovieArray.empty()) {
        setViewTitle();
        if (_TableView) _TableView->reloadData();
    }
}

// ---- Searching

void iPhoneSearchViewControllerList::refresh() {
    // The field must be written first. Resigning it below runs textFieldDidEndEditing, which
    // copies a non-empty field into _SearchTextString; a chosen keyword would otherwise be
    // replaced by the text typed before it.
    if (_SearchText) _SearchText->setText(_SearchTextString);
    if (DeleteSearchWord) DeleteSearchWord->setHidden(_SearchTextString.empty());
    if (!searchCtrl_) return;
    // Only the keyword handed to the search is shortened to kKeywordMax; the field and
    // _SearchTextString keep the full text. It has to be set before the controller's refresh at
    // the end.
    searchCtrl_->setKeyword(Cut(_SearchTextString, kKeywordMax));
    if (_assistView) _assistView->setHidden(true);
    setupSearchBarResignFirstResponder();
    searchCtrl_->refresh();
}

void iPhoneSearchViewControllerList::onNaviTitleViewTapped() {
    if (searchCtrl_) qn_scrollToTopAnimated(&searchCtrl_->tableView(), true);
}

void iPhoneSearchViewControllerList::tapTitleBar() {
    // Both lists are scrolled without asking which one is on screen; the other simply starts at
    // its top when it is shown next.
    if (_TableView) qn_scrollToTopAnimated(_TableView.get(), true);
    onNaviTitleViewTapped();
}

// ---- History

void iPhoneSearchViewControllerList::loadHistoryWord() {
    _historyArray.clear();
    const Value stored = fnd::UserDefaults::standard().object_for_key(kHistoryKey);
    for (const Value& entry : stored.items()) _historyArray.push_back(UString(entry.text()));
}

// The whole list is written each time, oldest first, in the order loadHistoryWord reads it.
// Whoever changes _historyArray must call this, or the next appearance of the page restores the
// old list.
void iPhoneSearchViewControllerList::saveHistoryWord() const {
    Value::Array entries;
    for (const UString& entry : _historyArray) entries.push_back(Value(entry.utf8()));
    fnd::UserDefaults::standard().set_object(kHistoryKey, Value::array(std::move(entries)));
}

void iPhoneSearchViewControllerList::addHistoryItemToArray(const UString& keyword) {
    // A repeated keyword moves to the newest place instead of appearing twice: a, b, c with a
    // added becomes b, c, a. One entry is added at a time, so removing the single oldest is enough
    // to hold a list at kHistoryMax.
    auto same = std::find(_historyArray.begin(), _historyArray.end(), keyword);
    if (same != _historyArray.end()) _historyArray.erase(same);
    _historyArray.push_back(keyword);
    if (_historyArray.size() > kHistoryMax) _historyArray.erase(_historyArray.begin());
}

void iPhoneSearchViewControllerList::handleHistoryCellSwipe(ui::GestureRecognizer& recogniser) {
    if (keywordMode() != Mode::history) return;
    auto* cell = dynamic_cast<ui::TableViewCell*>(recogniser.view());
    if (!cell) return;
    ui::View* remove = cell->viewWithTag(kRowDeleteButtonTag);
    // A visible delete button means the row is already open, so a second swipe must not lay
    // another touch catcher over the page.
    if (!remove || !remove->isHidden()) return;
    _curSelectCell = std::static_pointer_cast<ui::TableViewCell>(cell->shared_from_this());
    _bgTouchBtn = row_editing::revealDeleteButton(cell->contentView(), *remove, view(), shared_from_this(), "handleTapBg:");
    cell->setAccessoryType(ui::TableViewCellAccessoryType::none);
    // handleTapBg reads the catcher's tag to decide whether the row gets its accessory back. The
    // value 0 set here means no.
    _bgTouchBtn->setTag(0);
}

void iPhoneSearchViewControllerList::cancelCellDelMode(bool restoreAccessory) {
    // The catcher is removed before the cell is looked up: the cell is held weakly and may be
    // gone, and returning early would leave the catcher over the page.
    row_editing::removeCatcher(_bgTouchBtn);
    std::shared_ptr<ui::TableViewCell> cell = _curSelectCell.lock();
    _curSelectCell.reset();
    if (!cell) return;
    if (ui::View* remove = cell->viewWithTag(kRowDeleteButtonTag)) row_editing::coverDeleteButton(cell->contentView(), *remove);
    if (restoreAccessory) cell->setAccessoryType(ui::TableViewCellAccessoryType::disclosure_indicator);
}

void iPhoneSearchViewControllerList::handleTapBg() { cancelCellDelMode(_bgTouchBtn && _bgTouchBtn->tag() != 0); }

void iPhoneSearchViewControllerList::cellHistoryDeleteBtnClicked(ui::View& button) {
    ui::TableViewCell* cell = CellAbove(&button);
    if (!cell) return;
    // The tag is read first and checked against the list as it is now, since the list may have
    // changed after the row was drawn.
    const int index = cell->tag();
    cancelCellDelMode(false);
    if (index < 0 || size_t(index) >= _historyArray.size()) return;
    _historyArray.erase(_historyArray.begin() + index);
    saveHistoryWord();
    setViewTitle();
    // The reload also renews the tags. After index 1 of three is erased, the top row still carries
    // tag 2 while only indexes 0 and 1 exist, so a second delete there would be ignored without
    // it.
    if (_TableView) _TableView->reloadData();
}

// Only asks; the history is cleared in alertViewDidDismissWithButtonIndex once the user has
// confirmed.
void iPhoneSearchViewControllerList::clickAllDelete() {
    ETRAlertView::showWithTitle(std::nullopt, UString("您确定需要清空搜索历史吗？"),
                                std::static_pointer_cast<iPhoneSearchViewControllerList>(shared_from_this()), 3,
                                Value(), std::nullopt, {UString("取消"), UString("确定")});
}

void iPhoneSearchViewControllerList::alertViewDidDismissWithButtonIndex(ui::View&, int buttonIndex) {
    // Index 1 is 确定, by the order of the titles given in clickAllDelete. Changing that order means
    // changing this test, or cancelling would erase the history.
    if (buttonIndex != 1) return;
    _historyArray.clear();
    saveHistoryWord();
    setViewTitle();
    if (_TableView) _TableView->reloadData();
}

// ---- Buttons

void iPhoneSearchViewControllerList::onRtnBtnClick() {
    // The button goes back in two stages: from a result to keyword entry, and from there off the
    // page. A hidden table alone does not mean no result, as the no-result view may be showing
    // instead.
    const bool resultsHidden = !searchCtrl_ || searchCtrl_->tableView().isHidden();
    if (resultsHidden && !(searchCtrl_ && searchCtrl_->placeView())) {
        if (ui::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
        return;
    }
    hideResults();
    navigationItem().setRightBarButtonItem(nullptr);
    if (_SearchText) _SearchText->setText("");
    // The text is emptied before the field takes the focus, because textFieldDidBeginEditing
    // redraws the list, and text still held would make it choose suggestions instead of the
    // history.
    _SearchTextString = UString();
    if (_SearchText) _SearchText->becomeFirstResponder();
    if (DeleteSearchWord) DeleteSearchWord->setHidden(true);
    showKeywordEntry();
}

void iPhoneSearchViewControllerList::showKeywordEntry() {
    // The area must be visible before the reload at the end: the row count shows the clear-history
    // bar only while _assistView is not hidden.
    if (_assistView) _assistView->setHidden(false);
    if (_tabbar) _tabbar->setHidden(true);
    setViewTitle();
    if (_TableView) _TableView->reloadData();
}

void iPhoneSearchViewControllerList::clickdelete() {
    if (!_SearchText || _SearchText->text().empty()) return;
    _SearchText->setText("");
    _SearchText->becomeFirstResponder();
    _SearchTextString = UString();
    // Setting the text from code does not raise the field's change event, so the change is passed
    // on by hand. The empty string hides the results and the clear button and redraws the keyword
    // list.
    SearchTextChanged(Value(std::string()));
}

// ---- Type tabs

void iPhoneSearchViewControllerList::initSearchResultTabbar() {
    if (!_tabbar) return;
    QNSegmentedControl& bar = *_tabbar;
    bar.setSegmentWidth(kTabWidthWide);
    bar.setBackgroundColor(ui::Color::clear());
    bar.setMaxVisibleSegmnetNumber(6);
    bar.setArrowGap(13);
    bar.setAnimatedSlided(true);
    bar.setEnabledIndexButton(false);
    bar.setClipsToBounds(true);
    bar.setSizeToFitSegments(true);
    bar.setFontSize(15);
    bar.setTitleColor(ui::Color::rgba255(44, 161, 241));
    bar.setSelectedTitleColor(ui::Color::white());
    bar.setShowMoreArrow(false);
    bar.addTarget(shared_from_this(), "onTabbarSegmentChanged:", ui::ControlEventValueChanged);
}

void iPhoneSearchViewControllerList::setupSegmentControl(int total) {
    if (!_tabbar) return;
    QNSegmentedControl& bar = *_tabbar;
    const Value counts = qn_protoCallGet("getSearchResourceCountsPerMovieType:", Value());
    const int types = int(counts.count());
    // One tab more than there are types, for 全部, which stands first.
    const int n = types + 1;
    bar.setSegmentSizeIsEqual(false);
    bar.setArrowGap(13);
    bar.setNumberOfSegments(n);
    // Two types make 3 tabs of 90 in a bar of 270 at x 25; one type makes 2 tabs in a bar of 180
    // at x 70. With five types the 6 tabs of 75 need 450, but the bar stays at 270 and shows only
    // part of them.
    const float segment = n > 3 ? kTabWidthNarrow : kTabWidthWide;
    const float barWidth = n > 3 ? kTabBarMaxWidth : kTabWidthWide * float(n);
    bar.setSegmentWidth(segment);
    ui::Rect frame = bar.frame();
    bar.setFrame(ui::Rect((kScreenWidth - barWidth) / 2, frame.origin.y, barWidth, frame.size.height));
    bar.setLeftFrame(qn_imageNamed("search_sort_left.png"));
    bar.setMidFrame(qn_imageNamed("search_sort_mid.png"));
    bar.setRightFrame(qn_imageNamed("search_sort_right.png"));

    auto position = [types](int i) -> std::pair<const char*, const char*> {
        if (types == 1)
            return {"search_results_segment_button_normal.png", "search_results_segment_button_hover.png"};
        if (i == 1) return {"search_results_segment_left_normal.png", "search_results_segment_left_hover.png"};
        if (i == types) return {"search_results_segment_right_normal.png", "search_results_segment_right_hover.png"};
        return {"search_results_segment_middle_normal.png", "search_results_segment_middle_hover.png"};
    };
    for (int i = 0; i < n && i < kLabelledSegments; ++i) {
        std::string title;
        int tag = 0;
        if (i == 0) {
            title = fnd::format("全部(%d)", {Value(total)});
        } else {
            // Tab 1 belongs to entry 0, because the 全部 tab has no entry. Each entry holds the type
            // and its count: type 2 with count 5 gives the title 电视剧(5) and tag 2.
            const Value& counted = counts.at(size_t(i - 1));
            tag = counted.at(0).int_value();
            const char* name = TypeName(tag);
            title = name ? fnd::format("%@(%d)", {Value(name), counted.at(1)})
                         : fnd::format("其他(%d)", {counted.at(1)});
        }
        auto [normal, hover] = position(i);
        bar.setImage(qn_imageNamed(normal), qn_imageNamed(hover), UString(title), unsigned(i));
        if (std::shared_ptr<ui::Button> button = bar.segmentAtIndex(i)) {
            button->setBackgroundImage(qn_imageNamed("search_SegmentbackImage.png"), ui::ControlStateNormal);
            // Comparing the floats for equality is exact here, as segment was assigned from one of
            // these two constants. The selected picture has to follow the tab width.
            button->setBackgroundImage(
                qn_imageNamed(segment == kTabWidthWide ? "search_selected_180.png" : "search_selected_134.png"),
                ui::ControlStateSelected);
            button->setTag(tag);
        }
    }
    bar.requestLayout();
    if (_assistView) _assistView->setHidden(true);
    bar.setHidden(false);
    // A new result starts on 全部, whatever tab the search before it was left on.
    bar.setSelectedSegmentIndex(0);
    if (std::shared_ptr<ui::Button> first = bar.segmentAtIndex(0)) first->setSelected(true);
}

void iPhoneSearchViewControllerList::onTabbarSegmentChanged() {
    if (!_tabbar || !searchCtrl_) return;
    std::shared_ptr<ui::Button> selected = _tabbar->segmentAtIndex(_tabbar->selectedSegmentIndex());
    // The tag carries the type number, and 0 stands for all results, so a missing button falls
    // back to the full list.
    searchCtrl_->loadSelectedTypeMovie(selected ? selected->tag() : 0);
}
