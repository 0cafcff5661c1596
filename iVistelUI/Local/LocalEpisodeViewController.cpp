/*
 * Lets the user pick episodes of one movie and start their downloads. initWithMovieData copies the
 * movie and obtains a session id, reqDetailEpisodes requests the list, and rspDetailEpisodes keeps
 * the answer and tells the parent that downloading can be offered. AddEpisodeButtonClick then has
 * the parent bring up the panel, and loadEpisodeInfo fills the definition bar, the group bar and
 * the grid from the kept answer. Ticked episodes sit in _selectedEpisodeArray and their sizes add
 * up in _uNeedSpace, so the two must change together. The start button turns the ticks into
 * download tasks and closes the panel.
 */
#include "iVistelUI/Local/LocalEpisodeViewController.h"

#include <algorithm>
#include <cmath>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/format.h"
#include "host/foundation/run_loop.h"
#include "host/ui/controls.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/usage_analytics.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelLogic/Report/UIDeviceExtension.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/NSMutableDictionary+Integer.h"
#include "iVistelUI/Common/ZVPopPanalController.h"
#include "iVistelUI/Detail/DetailDownloadPanel.h"
#include "iVistelUI/Detail/DetailEpisodeGroups.h"

using fnd::Value;

namespace {

const fnd::UString kOk("确定");
constexpr size_t kKeyCut = 4;  // a variety key is its title less this many characters
constexpr double kLoadingTimeout = 30;
const ui::Color kIdleText = ui::Color::rgba255(152, 152, 152);
const ui::Color kIdleTitle = ui::Color::rgba255(198, 198, 198);
const ui::Color kStartEnabled = ui::Color::rgba255(44, 161, 241);
const ui::Color kStartDisabled = ui::Color::rgba255(140, 200, 241);

struct EpisodeGrid {
    int columns;
    ui::Size cell;
    float rowGap;
    const char* layout;  // none: no cells
};
// Type 1 puts five 48-point cells in a row (240 points), type 2 two of 139 (278) and type 3 one of
// 296. Any other type has no columns and no layout: the grid has no cells then, and loops that
// divide by the column count must test it for zero first.
EpisodeGrid GridOf(int displayType) {
    switch (displayType) {
        case 1: return {5, {48, 33}, 15, "TVEpisodeCell"};
        case 2: return {2, {139, 44}, 12, "VarietyEpisodeCell"};
        case 3: return {1, {296, 29}, 11, "MovieEpisodeCell"};
        default: return {0, {48, 33}, 10, nullptr};
    }
}

void Alert(const char* message) { ETRAlertView::showWithTitle(std::nullopt, fnd::UString(message), kOk); }

// Without an app object or its assist layer the answer is 0, which the start button treats as not
// connected.
int NetworkStatus() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

ui::Label* LabelOf(ui::View& cell, int tag) { return dynamic_cast<ui::Label*>(cell.viewWithTag(tag)); }

void SetHidden(ui::View* view, bool hidden) {
    if (view) view->setHidden(hidden);
}

void SetText(ui::Label* label, const fnd::OptionalText& text, const ui::Color& colour) {
    if (!label) return;
    label->setText(text);
    label->setTextColor(colour);
}

const char* SelectAllTitle(bool on) { return on ? "取消全选" : "全选"; }

template <class T, std::shared_ptr<T> LocalEpisodeViewController::*Member>
void Outlet(fnd::Class::Builder<LocalEpisodeViewController>& ops, const char* name) {
    // "addButton" becomes "setaddButton:", and raising the character at index 3 makes it
    // "setAddButton:". The cast to unsigned char is there because toupper is undefined for
    // negative values.
    std::string selector = std::string("set") + name + ":";
    selector[3] = char(std::toupper(static_cast<unsigned char>(selector[3])));
    ops.def(selector, [](LocalEpisodeViewController& page, const Value& v) { page.*Member = v.object_as<T>(); });
}

}  // namespace

// Drops the last four characters of a title, so episodes that differ only there share a key:
// "ABCD0405" gives "ABCD". A title of four characters or fewer gives an empty key. If a title of
// 10 units has the first half of a pair at index 5, five units are kept instead of six.
fnd::UString localVarietyKey(const fnd::UString& title) {
    if (title.length() <= kKeyCut) return fnd::UString();
    size_t keep = title.length() - kKeyCut;
    // A cut between the halves of a surrogate pair leaves the whole character out.
    const char16_t last = title.at(keep - 1);
    if (last >= 0xD800 && last <= 0xDBFF) --keep;
    return title.substr(fnd::Range{0, keep});
}

// The selectors here are the names the rest of the page uses as strings: "rspDetailEpisodes:" for
// the protocol centre, the segment and swipe handlers for their targets, "onBackButtonClick:" for
// the delayed close. A name changed on one side only breaks that link with no error from the
// compiler. Handlers that need a segment bar or a gesture ignore an argument of another type.
const fnd::Class& LocalEpisodeViewController::class_info() {
    using Page = LocalEpisodeViewController;
    static const fnd::Class cls = fnd::Class::make<Page, ui::ViewController>("LocalEpisodeViewController", [](auto& ops) {
        ops.def("initWithMovieData:", [](Page& p, const Value& v) { p.initWithMovieData(v.object_as<MovieData>()); });
        ops.def("setParent:", [](Page& p, const Value& v) { p.setParent(v.object_as<ui::ViewController>()); });
        ops.def("reqDetailEpisodes", [](Page& p) { p.reqDetailEpisodes(); });
        ops.def("rspDetailEpisodes:", &Page::rspDetailEpisodes);
        ops.def("headerView", [](Page& p) { return Value(fnd::Ref(p.headerView())); });
        ops.def("episodesCount", [](Page& p) { return Value(p.episodesCount()); });
        ops.def("updateAddButton:", [](Page& p, const Value& v) { p.updateAddButton(v.bool_value()); });
        ops.def("AddEpisodeButtonClick:", [](Page& p) { p.AddEpisodeButtonClick(); });
        ops.def("onBackButtonClick:", [](Page& p) { p.onBackButtonClick(); });
        ops.def("onSelectAllButtonClick:", [](Page& p) { p.onSelectAllButtonClick(); });
        ops.def("onStartDownloadButtonClick:", [](Page& p) { p.onStartDownloadButtonClick(); });
        ops.def("onDefinitionSegmentChanged:", [](Page& p, const Value& v) {
            if (auto s = v.object_as<QNSegmentedControl>()) p.onDefinitionSegmentChanged(*s);
        });
        ops.def("onDownloadEpisodeSegmentChanged:", [](Page& p, const Value& v) {
            if (auto s = v.object_as<QNSegmentedControl>()) p.onDownloadEpisodeSegmentChanged(*s);
        });
        ops.def("handleSwipe:", [](Page& p, const Value& v) {
            if (auto g = v.object_as<ui::GestureRecognizer>()) p.handleSwipe(*g);
        });
        Outlet<ui::View, &Page::tableHeaderView>(ops, "tableHeaderView");
        Outlet<ui::Button, &Page::addButton>(ops, "addButton");
        Outlet<ui::View, &Page::loadingView>(ops, "loadingView");
        Outlet<ui::Label, &Page::downloadTitleLabel>(ops, "downloadTitleLabel");
        Outlet<QNSegmentedControl, &Page::definitionSegment>(ops, "definitionSegment");
        Outlet<QNSegmentedControl, &Page::downloadEpisodeSegment>(ops, "downloadEpisodeSegment");
        Outlet<QNGridView2, &Page::downloadGridView>(ops, "downloadGridView");
        Outlet<ui::ImageView, &Page::usedImageView>(ops, "usedImageView");
        Outlet<ui::ImageView, &Page::needImageView>(ops, "needImageView");
        Outlet<ui::Label, &Page::spaceLabel>(ops, "spaceLabel");
        Outlet<ui::Button, &Page::selectAllButton>(ops, "selectAllButton");
        Outlet<ui::Button, &Page::startDownloadButton>(ops, "startDownloadButton");
        Outlet<ui::Button, &Page::downloadViewBackButton>(ops, "downloadViewBackButton");
    });
    return cls;
}

LocalEpisodeViewController::LocalEpisodeViewController()
    : Subclass("LocalEpisodeViewController"), _episodes(std::make_shared<NSMutableDictionaryInteger>()) {}

LocalEpisodeViewController::~LocalEpisodeViewController() {
    // loadingView is tested first because showLoading calls view(), which would otherwise load the
    // layout for a page that is being destroyed.
    if (loadingView) showLoading(false);
    if (downloadGridView) downloadGridView->setGridDataSource({}), downloadGridView->setGridDelegate({});
    parent_.reset();
    // The session and the handler exist only after initWithMovieData. Removing both here ends the
    // session in the detail module and keeps the protocol centre from answering a page that is
    // gone.
    if (_registered) {
        qn_protoCallReq("removeDetailSession:", Value(_sessionId));
        qn_protoUnregHandlerOf(*this, "rspDetailEpisodes:");
    }
    // Drops the start call that onStartDownloadButtonClick may still have queued under this page.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

void LocalEpisodeViewController::initWithMovieData(const std::shared_ptr<MovieData>& movie) {
    // One session per page: a second call is ignored, as it would replace the session id and leave
    // the first session without anyone to remove it.
    if (_registered) return;
    // The page works on its own copy, so the name that loadEpisodeInfo may fill in does not change
    // the caller's movie.
    _movieData = MovieData::movieDataCopy(movie.get());
    _sessionId = qn_protoCallGet("getGeneratedSessionId:", Value()).int_value();
    qn_protoRegHandlerOf(*this, "rspDetailEpisodes:");
    _registered = true;
}

void LocalEpisodeViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    qn_loadLogicModule(kDetailModule);
}

void LocalEpisodeViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    host::usage_analytics_begin_page("PageDetail");
}

void LocalEpisodeViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    host::usage_analytics_end_page("PageDetail");
}

bool LocalEpisodeViewController::parentAnswers(const char* selector) const {
    return parent_ && parent_->responds_to(selector);
}

void LocalEpisodeViewController::showLoading(bool show) {
    view();  // loads the view and its outlets
    if (!loadingView) return;
    if (show) {
        view().bringSubviewToFront(loadingView.get());
        qn_showLoadingViewWithTarget(loadingView.get(), nullptr, kLoadingTimeout);
    } else {
        // Off screen (the reply usually comes before the panel is shown) the
        // overlay goes at once: a fade there would never end.
        const bool fade = view().window() != nullptr;
        // The animation switch is shared by all views, so its value is read first and put back
        // afterwards, which also keeps it off if someone else had turned it off.
        const bool animations = ui::View::areAnimationsEnabled();
        if (!fade) ui::View::setAnimationsEnabled(false);
        qn_hideLoadingView(loadingView.get());
        ui::View::setAnimationsEnabled(animations);
        // Behind the other subviews the overlay can no longer cover the panel's controls; showing
        // it again brings it back to the front.
        view().sendSubviewToBack(loadingView.get());
    }
}

// The episode list -------------------------------------------------------------------

void LocalEpisodeViewController::reqDetailEpisodes() {
    // The overlay goes up before the request. An answer delivered during the call would otherwise
    // hide it first, and it would then stay up until its timeout.
    showLoading(true);
    qn_protoCallReq("reqDetailEpisodes:",
                    Value::array({Value(_sessionId), Value(qn_constructEpisodeUrl(_movieData->movieId, _movieData->movieType))}));
}

// Reads the answer by position: 0 is the session id, 1 the result with 0 for success, 2 the
// episode count and 3 how many of those are trailers; loadEpisodeInfo later takes the name from 5
// and the display type from 6. An answer for another session changes no episode data. A nonzero
// result, or one with fewer than three entries, is reported as a failure and leaves the earlier
// list in place.
void LocalEpisodeViewController::rspDetailEpisodes(const Value& info) {
    showLoading(false);
    if (info.at(0).int_value() != _sessionId) return;
    const Value name(fnd::utf8_of(_movieData->name));
    if (info.count() <= 2 || info.at(1).int_value() != 0) {
        Alert("获取子集信息失败！");
        QNZV_LOG(PAGE_LOCAL, "request sub_detail info of %@(movieId:%d) FAIL", name, Value(_movieData->movieId));
        ReportManager::sharedInstance()->reportAction(
            Value("app_xml_failed"),
            Value(fnd::format("request movie id:%d sub_detail jason failed", {Value(_movieData->movieId)})));
        return;
    }
    QNZV_LOG(PAGE_LOCAL, "request sub_detail info of %@(movieId:%d) SUCCESS", name, Value(_movieData->movieId));
    _episodesLoaded = true;
    _episodesInfo = info;
    _episodeCount = info.at(2).int_value();
    _trailerCount = info.at(3).int_value();
    // Cached episodes are keyed by position, and in a new list a position may hold another
    // episode.
    _episodes->removeAllObjects();
    if (!parentAnswers("canDownloadEpisode:")) return;
    // The page is the layout's owner, so the header and its add button are connected before the
    // parent is told and may ask for headerView or call updateAddButton.
    ui::loadLayout("LocalAddEpisodeHeaderView", shared_from_this());
    parent_->perform("canDownloadEpisode:", Value(shared_from_this()));
}

void LocalEpisodeViewController::updateAddButton(bool enabled) {
    if (addButton) addButton->setEnabled(enabled);
    if (tableHeaderView) tableHeaderView->setUserInteractionEnabled(enabled);
}

// Opening and closing the panel -------------------------------------------------------

bool LocalEpisodeViewController::panelShowing() const {
    return downloadView_ && downloadGridView && downloadGridView->window() != nullptr;
}

// The parent is called first because it brings the panel up, and the code after it uses the
// outlets without testing them. Index -1 clears the definition left from the last opening;
// onDefinitionSegmentChanged returns at once for it.
void LocalEpisodeViewController::AddEpisodeButtonClick() {
    if (!parentAnswers("willShowDownloadEpisodeViewController:")) return;
    parent_->perform("willShowDownloadEpisodeViewController:", Value(shared_from_this()));
    definitionSegment->setSelectedSegmentIndex(-1);
    loadEpisodeInfo();
}

void LocalEpisodeViewController::loadEpisodeInfo() {
    _episodeCount = _episodesInfo.at(2).int_value();
    _trailerCount = _episodesInfo.at(3).int_value();
    _displayType = _episodesInfo.at(6).int_value();
    // A movie that came without a name takes the one in the answer, which then serves for the
    // title label and for the download tasks.
    if (fnd::utf8_of(_movieData->name).empty()) _movieData->name = fnd::optional_text(_episodesInfo.at(5));
    _uNeedSpace = 0;
    updateDownloadInfo(0);
    // Must be set before the group bar and the grid are built. While it is null panelShowing says
    // no, and the pages would be cut at 20 episodes, trailers included, instead of 30 without
    // them.
    downloadView_ = std::static_pointer_cast<ui::View>(view().shared_from_this());
    selectAllButton->setTitle(fnd::UString("全选"), ui::ControlStateNormal);
    startDownloadButton->setTitle(fnd::UString("开始下载"), ui::ControlStateNormal);
    ReportManager::sharedInstance()->reportPV(kReportPageLocal, Value::array({Value("local_download_page")}),
                                              Value(_movieData->movieId));
    auto self = std::static_pointer_cast<LocalEpisodeViewController>(shared_from_this());
    downloadGridView->setGridDelegate(self);
    downloadGridView->setGridDataSource(self);
    downloadTitleLabel->setText(_movieData->name);
    initDefinitionSegment();
    initEpisodeSegment(*downloadEpisodeSegment);
    downloadEpisodeSegment->setSelectedSegmentIndex(0);
    setGridView(*downloadGridView);
}

void LocalEpisodeViewController::onBackButtonClick() {
    // Taking the view out of its window makes panelShowing false, so by the time the parent is
    // told, the count and page size are those of a closed panel.
    view().removeFromSuperview();
    if (parentAnswers("finishDownloadEpisode:")) parent_->perform("finishDownloadEpisode:", Value(shared_from_this()));
}

// Definitions --------------------------------------------------------------------------

void LocalEpisodeViewController::setMovieDefinition() {
    if (_definitionArray) return;
    std::vector<int> found;
    for (int position = 0; position < _episodeCount - _trailerCount && !allProfilesFound(found); ++position)
        if (std::shared_ptr<EpisodeData> episode = getEpisodeDataAtIndex(position))
            addProfilesOfDownloadUrls(found, qn_protoCallGet("getDetailEpisodeDownloadUrls:",
                                                             Value::array({Value(_sessionId), Value(episode->episodeIndex)})));
    _definitionArray = limitDefinitionsForDevice(found, UIDeviceExtension::deviceModel());
}

void LocalEpisodeViewController::initDefinitionSegment() {
    QNSegmentedControl& bar = *definitionSegment;
    bar.setSegmentWidth(74);
    bar.setSegmentSizeIsEqual(true);
    bar.setSelectedTitleColor(ui::Color::white());
    bar.setTitleColor(ui::Color::rgba255(133, 133, 133));
    bar.setMaxVisibleSegmnetNumber(4);
    bar.setFontSize(18);
    bar.setTitlePadding(15);
    // This runs at each opening of the panel. Without the removal the handler would be added again
    // and called more than once per change.
    bar.removeTarget(this, "onDefinitionSegmentChanged:", ui::ControlEventValueChanged);
    bar.addTarget(shared_from_this(), "onDefinitionSegmentChanged:", ui::ControlEventValueChanged);
    setMovieDefinition();
    const int count = int(_definitionArray->size());
    bar.setNumberOfSegments(count);
    if (count == 0) return;
    auto image = [](const std::string& part, const char* state) { return qn_imageNamed("detail_definition_tab_" + part + "_" + state); };
    for (int i = 0; i < count; ++i) {
        // The bar shows the list backwards: with three definitions, segments 0, 1 and 2 show
        // elements 2, 1 and 0. A segment index is therefore not an index into _definitionArray.
        const int profile = (*_definitionArray)[size_t(count - 1 - i)];
        std::shared_ptr<ui::Button> segment = bar.segmentAtIndex(i);
        if (!segment) continue;
        segment->setTitle(fnd::UString(definitionName(profile)), ui::ControlStateNormal);
        // A single segment has neither a left nor a right end, so it gets a picture of its own and
        // no further work.
        if (count == 1) {
            segment->setBackgroundImage(nullptr, ui::ControlStateNormal);
            segment->setBackgroundImage(qn_imageNamed("detail_definition_highlighted"), ui::ControlStateSelected);
            continue;
        }
        const std::string part = i == 0 ? "left" : i == count - 1 ? "right" : "middle";
        segment->setBackgroundImage(image(part, "normal"), ui::ControlStateNormal);
        segment->setBackgroundImage(image(part, "highlighted"), ui::ControlStateSelected);
    }
    bar.requestLayout();
    // Up to three segments are centred: a bar 222 points wide in a view of 320 starts at 49. With
    // four the bar keeps its place.
    if (count <= 3) {
        ui::Rect frame = bar.frame();
        frame.origin.x = (view().bounds().size.width - frame.size.width) / 2;
        bar.setFrame(frame);
    }
    // With four definitions the second segment is chosen, which is element 2 of the list;
    // otherwise the first segment, the list's last element.
    bar.setSelectedSegmentIndex(count == 4 ? 1 : 0);
}

// Gives nothing before the definition list is made. Ticking, select-all and starting all give up
// on an empty result, since without a definition there is neither a size nor a URL to take.
std::optional<int> LocalEpisodeViewController::currentDefinition() const {
    if (!_definitionArray || !definitionSegment) return std::nullopt;
    return ::currentDefinition(*_definitionArray, definitionSegment->selectedSegmentIndex());
}

std::optional<std::vector<std::string>> LocalEpisodeViewController::getPreferredMovieUrls(const EpisodeData& episode,
                                                                                           int profile) const {
    return preferredDownloadUrls(
        qn_protoCallGet("getDetailEpisodeDownloadUrls:", Value::array({Value(_sessionId), Value(episode.episodeIndex)})),
        profile, DefinitionFallback::localPage);
}

// Asks for the total size of the URLs the profile leads to and reads it from the first entry of
// the answer. When the episode has no suitable URL, the request carries an empty list.
uint64_t LocalEpisodeViewController::getFileSizeFromProfile(const EpisodeData& episode, int profile) const {
    Value::Array urls;
    for (const std::string& url : getPreferredMovieUrls(episode, profile).value_or(std::vector<std::string>()))
        urls.push_back(Value(url));
    return qn_protoCallGet("getFileSizeFromUrls:", Value::array(std::move(urls))).at(0).uint64_value();
}

// Takes size and URLs of every ticked episode again for the new definition and rebuilds the total
// from zero. Two episodes of 300 and 200 that become 500 and 350 bring it from 500 to 850. The
// stored sizes must be the ones summed here, because untick later subtracts them.
void LocalEpisodeViewController::onDefinitionSegmentChanged(QNSegmentedControl& segment) {
    if (segment.selectedSegmentIndex() == -1 || _selectedEpisodeArray.empty()) return;
    const std::optional<int> definition = currentDefinition();
    if (!definition) return;
    _uNeedSpace = 0;
    for (const std::shared_ptr<EpisodeData>& episode : _selectedEpisodeArray) {
        episode->fileSize = getFileSizeFromProfile(*episode, *definition);
        episode->urls.clear();
        for (const std::string& url : getPreferredMovieUrls(*episode, *definition).value_or(std::vector<std::string>()))
            episode->urls.emplace_back(url);
        _uNeedSpace += episode->fileSize;
    }
    updateDownloadInfo(_uNeedSpace);
}

// Paging and groups ---------------------------------------------------------------------

int LocalEpisodeViewController::getShowEpisodeCount() const {
    if (!panelShowing()) return _episodeCount;
    return _displayType == 2 ? _episodeCount : _episodeCount - _trailerCount;
}

int LocalEpisodeViewController::getPageSize() const { return panelShowing() ? 30 : 20; }

// No selection, or no bar at all, counts as the first page, so the result can be used in
// arithmetic and as an index.
int LocalEpisodeViewController::pagingIndex() const {
    const int index = downloadEpisodeSegment ? downloadEpisodeSegment->selectedSegmentIndex() : -1;
    return std::max(index, 0);
}

// Fills the bar that splits the episodes: number ranges for type 1, one segment a group for type
// 2, nothing for other types. Segment order must match the pages or groups, because pagingIndex
// uses the chosen segment's index for both.
void LocalEpisodeViewController::initEpisodeSegment(QNSegmentedControl& bar) {
    bar.clear();
    bar.setSegmentSizeIsEqual(false);
    bar.setSelectedTitleColor(kStartEnabled);
    bar.setTitleColor(kIdleText);
    bar.setFontSize(14);
    bar.setArrowGap(5);
    bar.setShowMoreArrow(true);
    bar.setRightArrow(qn_imageNamed("filter_wnd_triangle"));
    bar.setLeftArrow(qn_imageNamed("filter_wnd_triangle2"));
    bar.removeTarget(this, "onDownloadEpisodeSegmentChanged:", ui::ControlEventValueChanged);
    bar.addTarget(shared_from_this(), "onDownloadEpisodeSegmentChanged:", ui::ControlEventValueChanged);
    bar.setHidden(false);
    std::vector<fnd::UString> titles;
    switch (_displayType) {
        case 1:
            bar.setSegmentWidth(60);
            bar.setMaxVisibleSegmnetNumber(5);
            titles = episodePageTitles(getShowEpisodeCount(), getPageSize());
            // With no page titles the bar is hidden and left cleared; setGridView sees that it has
            // no segments and gives its space to the grid.
            if (titles.empty()) {
                bar.setHidden(true);
                return;
            }
            break;
        case 2:
            bar.setMaxVisibleSegmnetNumber(4);
            bar.setSegmentWidth(74);
            buildVarietyGroups();
            for (const auto& group : _varietyGroups)
                titles.push_back(localVarietyKey(group.front()->title.value_or(fnd::UString())));
            break;
        default: break;
    }
    bar.setNumberOfSegments(int(titles.size()));
    for (size_t i = 0; i < titles.size(); ++i)
        if (std::shared_ptr<ui::Button> segment = bar.segmentAtIndex(int(i))) {
            segment->setBackgroundImage(nullptr, ui::ControlStateNormal);
            segment->setBackgroundImage(qn_imageNamed("detail_episode_tab_background"), ui::ControlStateSelected);
            segment->setTitle(titles[i], ui::ControlStateNormal);
        }
    bar.requestLayout();
}

// Walks the list once and starts a new group when a title no longer begins with the key of the
// current group's first episode. "ABCD0405", "ABCD0329" and "EFGH1228" in this order give a group
// of two and a group of one. Only the latest group is compared, so a key that returns after
// another one opens a second group. Trailers and titles shorter than kVarietyShortestTitle are
// left out.
void LocalEpisodeViewController::buildVarietyGroups() {
    _varietyGroups.clear();
    fnd::UString key;
    for (int position = 0; position < getShowEpisodeCount(); ++position) {
        std::shared_ptr<EpisodeData> episode = getEpisodeDataAtIndex(position);
        if (!episode || episode->isTrailer) continue;
        const fnd::UString title = episode->title.value_or(fnd::UString());
        if (title.length() < kVarietyShortestTitle) continue;
        if (_varietyGroups.empty() || !title.has_prefix(key)) {
            key = localVarietyKey(title);
            // The new group receives its episode right below, so no group stays empty and
            // initEpisodeSegment can read front() without a test.
            _varietyGroups.emplace_back();
        }
        _varietyGroups.back().push_back(episode);
    }
}

void LocalEpisodeViewController::setGridView(QNGridView2& grid) {
    // The grid stays the same from one opening to the next, so the swipes are added once; a second
    // pair would move two groups at a time.
    if (!_swipesAdded) {
        for (unsigned direction : {unsigned(ui::SwipeDirectionRight), unsigned(ui::SwipeDirectionLeft)}) {
            auto swipe = std::make_shared<ui::SwipeGestureRecognizer>(shared_from_this(), "handleSwipe:");
            swipe->setDirection(direction);
            grid.addGestureRecognizer(swipe);
        }
        _swipesAdded = true;
    }
    // Without segments the grid grows upwards to the definition bar. If that bar ends at 90, a
    // grid at 130 with height 200 moves to 90 with height 240, and its bottom stays at 330. At the
    // next opening the difference is 0 and nothing moves.
    if (downloadEpisodeSegment->numberOfSegments() == 0) {
        ui::Rect frame = grid.frame();
        const float top = definitionSegment->frame().origin.y + definitionSegment->frame().size.height;
        frame.size.height += frame.origin.y - top;
        frame.origin.y = top;
        grid.setFrame(frame);
    }
    grid.reloadData();
}

void LocalEpisodeViewController::onDownloadEpisodeSegmentChanged(QNSegmentedControl& bar) {
    const int index = bar.selectedSegmentIndex();
    if (index == -1 || bar.numberOfSegments() < 1) return;
    bar.scrollToSegmentIndex(index, true);
    // Select-all is remembered per segment, so the button's title must follow the chosen one; a
    // segment without an entry counts as not selected.
    const auto flag = std::find_if(selectAllFlags.begin(), selectAllFlags.end(), [index](auto& f) { return f.first == index; });
    selectAllButton->setTitle(fnd::UString(SelectAllTitle(flag != selectAllFlags.end() && flag->second)),
                              ui::ControlStateNormal);
    downloadGridView->reloadData();
}

// A swipe to the right goes back one segment and a swipe to the left goes on. There is no
// wrapping: with five segments, a left swipe at index 4 and a right swipe at index 0 do nothing.
void LocalEpisodeViewController::handleSwipe(ui::GestureRecognizer& recognizer) {
    auto* swipe = dynamic_cast<ui::SwipeGestureRecognizer*>(&recognizer);
    QNSegmentedControl* bar = downloadEpisodeSegment.get();
    if (!swipe || !bar) return;
    const int index = bar->selectedSegmentIndex();
    if (swipe->direction() == ui::SwipeDirectionRight && index >= 1) bar->setSelectedSegmentIndex(index - 1);
    else if (swipe->direction() == ui::SwipeDirectionLeft && index + 1 < bar->numberOfSegments())
        bar->setSelectedSegmentIndex(index + 1);
}

// Episodes ------------------------------------------------------------------------------

bool LocalEpisodeViewController::isEpisodeDownloadTaskExist(int episodeIndex) {
    return qn_protoCallGet("getVODMovieDownloadInfo:", Value::array({Value(_movieData->movieId), Value(episodeIndex)}))
        .at(0)
        .bool_value();
}

// Returns the same object for a position until a new list arrives, so what tick stores on it is
// kept. Whether a task exists is asked afresh even for a cached episode, because tasks can come
// and go in the meantime. An episode that could not be read is not cached, and the next call tries
// again.
std::shared_ptr<EpisodeData> LocalEpisodeViewController::getEpisodeDataAtIndex(int position) {
    if (auto cached = _episodes->objectAtIndex(position).object_as<EpisodeData>()) {
        cached->downloaded = isEpisodeDownloadTaskExist(cached->episodeIndex);
        return cached;
    }
    std::shared_ptr<EpisodeData> episode = EpisodeData::fromEpisodeInfo(
        _movieData->movieId, qn_protoCallGet("getEpisodeData:", Value::array({Value(_sessionId), Value(position)})), false);
    if (!episode) return nullptr;
    episode->downloaded = isEpisodeDownloadTaskExist(episode->episodeIndex);
    _episodes->setObject(Value(episode), position);
    return episode;
}

// Turns a cell of the current page or group into a position in the episode list. Type 1 with pages
// of 30, segment 1, row 2 and column 3 gives 30 + 10 + 3 = 43.
int LocalEpisodeViewController::getGridViewIndex(int row, int column) const {
    int position = 0;
    switch (_displayType) {
        case 1: position = getPageSize() * pagingIndex() + 5 * row + column; break;
        case 2: {
            // Groups of 6 and 4 with segment 1, row 1 and column 1 give 6 + 2 + 1 = 9, and with
            // the panel showing and 2 trailers 11. The minimum keeps the loop within the groups
            // when the segment index is beyond them.
            const size_t s = std::min(size_t(pagingIndex()), _varietyGroups.size());
            for (size_t g = 0; g < s; ++g) position += int(_varietyGroups[g].size());
            position += 2 * row + column + (panelShowing() ? _trailerCount : 0);
            break;
        }
        case 3: position = row + column; break;
        default: break;
    }
    return position > _episodeCount ? 0 : position;
}

// The grid ------------------------------------------------------------------------------

int LocalEpisodeViewController::numberCellsInGridView(ui::TableView&) {
    if (!_episodesLoaded) return 0;
    const int n = getShowEpisodeCount();
    switch (_displayType) {
        // With 36 episodes in pages of 30, segment 0 has 30 cells and segment 1 has 6; a segment
        // beyond the last page would come out negative and is held at 0.
        case 1: return std::max(0, std::min(getPageSize(), n - getPageSize() * pagingIndex()));
        case 2: return size_t(pagingIndex()) < _varietyGroups.size() ? int(_varietyGroups[size_t(pagingIndex())].size()) : 0;
        case 3: return n;
        default: return 0;
    }
}

int LocalEpisodeViewController::numberColumnsOfRowInGridView(ui::TableView&) { return GridOf(_displayType).columns; }
ui::Size LocalEpisodeViewController::cellSizeInGridView(ui::TableView&) { return GridOf(_displayType).cell; }
float LocalEpisodeViewController::gapBetweenRowsInGridView(ui::TableView&) { return GridOf(_displayType).rowGap; }
float LocalEpisodeViewController::gapBetweenColsInGridView(ui::TableView&) { return 0; }

std::shared_ptr<ui::View> LocalEpisodeViewController::gridViewCellForRowColumnsReused(ui::TableView&, int row,
                                                                                        int column,
                                                                                        std::shared_ptr<ui::View> cell) {
    const EpisodeGrid shape = GridOf(_displayType);
    if (!shape.layout) return cell;
    const int position = getGridViewIndex(row, column);
    // A reused cell of another size was built for another display type and lacks the right
    // subviews, so it is dropped and a new one loaded.
    if (cell && cell->frame().size != shape.cell) {
        cell->removeFromSuperview();
        cell = nullptr;
    }
    if (!cell) {
        std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(shape.layout, nullptr);
        if (objects && !objects->empty()) cell = std::dynamic_pointer_cast<ui::View>(objects->front());
        if (!cell) return nullptr;
    }
    if (position > _episodeCount) return cell;
    std::shared_ptr<EpisodeData> episode = getEpisodeDataAtIndex(position);
    if (!episode) return cell;
    ui::Label* main = LabelOf(*cell, kMainText);
    switch (_displayType) {
        case 1:
            SetText(main, episode->label, kIdleText);
            // A trailer's text gets half the height, 16.5 of 33 points, and its mark is shown. The
            // height is set for ordinary episodes as well, since the reused cell may have held a
            // trailer before.
            if (main) {
                ui::Rect frame = main->frame();
                frame.size.height = episode->isTrailer ? shape.cell.height / 2 : shape.cell.height;
                main->setFrame(frame);
            }
            SetHidden(cell->viewWithTag(kTrailerMark), !episode->isTrailer);
            if (ui::Label* trailer = LabelOf(*cell, kTrailerMark)) trailer->setTextColor(kIdleText);
            break;
        case 2:
            SetText(main, episode->breif, kIdleText);
            SetText(LabelOf(*cell, kTitleText), episode->title, kIdleTitle);
            break;
        default: SetText(main, episode->title, kIdleText);
    }
    // The marks are written on each pass, shown or hidden, because a reused cell still carries
    // those of its last episode.
    SetHidden(cell->viewWithTag(kPlayingMark), true);
    SetHidden(cell->viewWithTag(kCheckMark), !isTicked(*episode));
    SetHidden(cell->viewWithTag(kDownloadedMark), !episode->downloaded);
    return cell;
}

// Compares episode indexes, not pointers: after a new list the cache holds new objects, while the
// ticked ones may still be the old.
bool LocalEpisodeViewController::isTicked(const EpisodeData& episode) const {
    return std::any_of(_selectedEpisodeArray.begin(), _selectedEpisodeArray.end(),
                       [&](const auto& e) { return e->episodeIndex == episode.episodeIndex; });
}

// Expects an episode that is not ticked yet, or its size would count twice. The size is stored on
// the episode so that untick can subtract the same amount, and the URLs are stored for
// doStartDownloadMovies.
void LocalEpisodeViewController::tick(const std::shared_ptr<EpisodeData>& ticked, int definition) {
    EpisodeData& episode = *ticked;
    episode.fileSize = getFileSizeFromProfile(episode, definition);
    episode.urls.clear();
    for (const std::string& url : getPreferredMovieUrls(episode, definition).value_or(std::vector<std::string>()))
        episode.urls.emplace_back(url);
    _uNeedSpace += episode.fileSize;
    _selectedEpisodeArray.push_back(ticked);
}

void LocalEpisodeViewController::untick(EpisodeData& episode) {
    auto it = std::find_if(_selectedEpisodeArray.begin(), _selectedEpisodeArray.end(),
                           [&](const auto& e) { return e->episodeIndex == episode.episodeIndex; });
    if (it == _selectedEpisodeArray.end()) return;
    // Subtracts the size kept with the ticked entry, which is the one that was added. The minimum
    // stops the unsigned total at 0, where it would otherwise wrap round to a huge number.
    _uNeedSpace -= std::min(_uNeedSpace, (*it)->fileSize);
    _selectedEpisodeArray.erase(it);
}

void LocalEpisodeViewController::gridViewDidSelectCellAtRowColumn(ui::TableView& grid, int row, int column) {
    const std::optional<int> definition = currentDefinition();
    if (!definition) return;  // no definition offered: nothing to tick
    std::shared_ptr<EpisodeData> episode = getEpisodeDataAtIndex(getGridViewIndex(row, column));
    if (!episode || episode->downloaded) return;
    if (isTicked(*episode)) untick(*episode);
    else tick(episode, *definition);
    updateDownloadInfo(_uNeedSpace);
    static_cast<QNGridView2&>(grid).reloadData();
}

void LocalEpisodeViewController::onSelectAllButtonClick() {
    const std::optional<int> definition = currentDefinition();
    if (!definition) return;
    const int index = downloadEpisodeSegment->selectedSegmentIndex();
    auto flag = std::find_if(selectAllFlags.begin(), selectAllFlags.end(), [index](auto& f) { return f.first == index; });
    // The first press for a segment adds its entry as off, and the next line turns it on.
    if (flag == selectAllFlags.end()) flag = selectAllFlags.insert(selectAllFlags.end(), {index, false});
    flag->second = !flag->second;
    const int columns = numberColumnsOfRowInGridView(*downloadGridView);
    const int cells = numberCellsInGridView(*downloadGridView);
    // The column test comes first and prevents a division by zero. With 7 cells in 5 columns the
    // rows are 0 and 1; with 10 cells row 2 is entered too, but the inner condition lets no cell
    // through.
    for (int row = 0; columns > 0 && row <= cells / columns; ++row)
        for (int column = 0; column < columns && row * columns + column < cells; ++column) {
            std::shared_ptr<EpisodeData> episode = getEpisodeDataAtIndex(getGridViewIndex(row, column));
            if (!episode) continue;
            // Downloaded and already ticked episodes are passed over, so a mix of single ticks and
            // select-all does not add a size twice. Only the cells of the current segment are
            // touched; ticks in other segments remain.
            if (flag->second && !episode->downloaded && !isTicked(*episode)) tick(episode, *definition);
            else if (!flag->second && isTicked(*episode)) untick(*episode);
        }
    selectAllButton->setTitle(fnd::UString(SelectAllTitle(flag->second)), ui::ControlStateNormal);
    updateDownloadInfo(_uNeedSpace);
    downloadGridView->reloadData();
}

// Space and starting ----------------------------------------------------------------------

void LocalEpisodeViewController::updateDownloadInfo(uint64_t needed) {
    if (_uTotalSpace == 0) _uTotalSpace = qn_protoCallGet("getTotalSpaceSize:", Value()).uint64_value();
    _uRemainSpace = qn_protoCallGet("getRemainSpaceSize:", Value()).uint64_value();
    const DownloadSpaceInfo info = downloadSpaceInfo(_uTotalSpace, _uRemainSpace, needed, int(_selectedEpisodeArray.size()));
    if (!usedImageView) return;
    ui::Rect used = usedImageView->frame();
    used.size.width = info.usedWidth;
    usedImageView->setFrame(used);
    ui::Rect need = needImageView->frame();
    // The needed part starts where the used part ends, so the two read as one bar.
    need.origin.x = used.origin.x + info.usedWidth;
    need.size.width = info.needWidth;
    needImageView->setFrame(need);
    spaceLabel->setText(fnd::UString(info.label));
    ui::Rect label = spaceLabel->frame();
    // The width is worked out while the old x is still there, which keeps the label's right edge
    // in place: from x 100 and width 200 to x 140 gives width 160, and both end at 300.
    label.size.width += label.origin.x - info.labelX;
    label.origin.x = info.labelX;
    spaceLabel->setFrame(label);
    spaceLabel->setTextColor(info.labelRed ? ui::Color::rgba255(255, 0, 0) : ui::Color::white());
    startDownloadButton->setTitle(fnd::UString(info.startTitle), ui::ControlStateNormal);
    startDownloadButton->setEnabled(info.startEnabled);
    startDownloadButton->setBackgroundColor(info.startEnabled ? kStartEnabled : kStartDisabled);
}

void LocalEpisodeViewController::onStartDownloadButtonClick() {
    if (NetworkStatus() == 0) {
        Alert("网络未连接，请检查网络后重试！");
        return;
    }
    if (_selectedEpisodeArray.empty() || !currentDefinition()) return;
    // Touches are turned off before the work is queued, so a second tap cannot start the same
    // batch again; doStartDownloadMovies turns them back on.
    view().setUserInteractionEnabled(false);
    std::weak_ptr<LocalEpisodeViewController> weak =
        std::static_pointer_cast<LocalEpisodeViewController>(shared_from_this());
    // The batch runs from the run loop, after this tap has been handled. The weak pointer keeps
    // the queued call from holding the page alive, and passing this lets the destructor cancel it.
    fnd::RunLoop::main()->call_after(0, [weak] {
        if (auto self = weak.lock()) self->doStartDownloadMovies();
    }, this);
}

void LocalEpisodeViewController::doStartDownloadMovies() {
    const int definition = currentDefinition().value_or(0);
    std::vector<int> indexes;
    for (const auto& episode : _selectedEpisodeArray) indexes.push_back(episode->episodeIndex);
    const DownloadBatchResult result = startDownloadBatch(definition, indexes, [this](int episodeIndex) {
        // The search finds its entry because the indexes were taken from this same array and
        // nothing changes it during the batch; for that reason the ticks are cleared only after
        // startDownloadBatch returns.
        auto it = std::find_if(_selectedEpisodeArray.begin(), _selectedEpisodeArray.end(),
                               [episodeIndex](const auto& e) { return e->episodeIndex == episodeIndex; });
        EpisodeData& episode = **it;
        DownloadEpisodeTask task;
        task.movieId = _movieData->movieId;
        task.episodeIndex = episode.episodeIndex;
        task.movieName = fnd::utf8_of(_movieData->name);
        task.episodeTitle = fnd::utf8_of(episode.title);
        task.episodeCount = _episodeCount;
        task.thumbnailPath = fnd::utf8_of(_movieData->thumbnailPath);
        for (const fnd::UString& url : episode.urls) task.urls.push_back(url.utf8());
        task.fromDownloadView = true;
        task.movieType = _movieData->movieType;
        const Value request = downloadEpisodeRequest(task);
        const bool created = qn_protoCallReq("reqDownloadMovieEpisode:", request).bool_value();
        QNZV_LOG(PAGE_LOCAL, "param:%@ success:%@", Value(request.description()), Value(created ? "YES" : "NO"));
        // Marked at once, so the episode counts as downloaded without waiting for the next
        // question to the download module.
        if (created) episode.downloaded = true;
        return created;
    });
    if (result.failureAlert) Alert("下载失败！");
    if (result.successToast) ZVPopPanalController::defautPopPanalWithMessage(fnd::UString("添加任务成功！"), &view());
    if (result.reportIds.size() > 1) {
        Value::Array ids(result.reportIds.begin(), result.reportIds.end());
        ReportManager::sharedInstance()->reportClick(kReportPageDownload, Value::array(std::move(ids)),
                                                     Value(std::to_string(_movieData->movieId)), Value("detail_download"));
    }
    // Total and ticks go together, and both before the reload, so that the grid is drawn without
    // check marks and the space bar with nothing needed.
    _uNeedSpace = 0;
    _selectedEpisodeArray.clear();
    downloadGridView->reloadData();
    updateDownloadInfo(0);
    view().setUserInteractionEnabled(true);
    // The success message is shown on this view, so the panel closes after kCloseDelay and not at
    // once, which would take the message away with it. The panel closes after a failed batch too.
    fnd::RunLoop::main()->perform_after(shared_from_this(), "onBackButtonClick:", Value(fnd::Ref(downloadViewBackButton)),
                                        kCloseDelay);
}
