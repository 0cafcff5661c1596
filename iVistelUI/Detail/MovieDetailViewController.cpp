// The page as a whole: creation and teardown, the detail session, the
// detail and episode-list replies, the header, the tabs, the loading view,
// switching to a similar movie and closing.
#include "iVistelUI/Detail/MovieDetailViewController.h"

#include <cfloat>
#include <cmath>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNSegmentedControl.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIScrollView+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/format.h"
#include "host/ui/application.h"
#include "host/ui/controls.h"
#include "host/ui/device.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/navigation.h"
#include "host/ui/text_view.h"
#include "host/usage_analytics.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI/Common/EpisodeData.h"
#include "iVistelUI/Common/QNCoreTextButton.h"
#include "iVistelUI/Common/MovieData.h"
#include "iVistelUI/Common/NSMutableDictionary+Integer.h"
#include "iVistelUI/Common/SystemVersion.h"
#include "iVistelUI/Detail/DetailCommentData.h"
#include "iVistelUI/Detail/DetailUpdateLine.h"
#include "iVistelUI/Detail/DetailWebPages.h"
#include "iVistelUI/Detail/QNiPhoneCoreTextLabel.h"

namespace {

using fnd::Value;

// The replies the page hears while it lives.
const char* const kHandlers[] = {"rspDetailInfos:",   "rspDetailEpisodes:",      "rspDetailComments:",
                                 "rspDetailCommentsPoster:", "rspDetailSimilar:", "rspDetailSimilarsPoster:",
                                 "onAppStateChanged:"};

// Vertical space between the rows of the header and above the introduction.
constexpr float kRowGap = 7;
// Type 100 is a clip but still asks for the full detail, because kEpisodeListOnly starts one
// higher; type 101 goes straight to the episode list. The tab code writes the same clip limit as
// "> 99".
constexpr int kClipTypes = 100;     // movie types from here on are clips
constexpr int kEpisodeListOnly = 101;  // from here on the page asks for the episode list only

const fnd::UString kOk("确定");
const fnd::UString kNoNetwork("网络未连接，请检查网络后重试！");

// Answers 0 when the app delegate or its assist layer does not exist, and callers read 0 as having
// no network. An early call is thus refused with the no-network alert.
int NetworkStatus() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

void SetStatusBarStyle(ui::StatusBarStyle style) { ui::Application::shared().setStatusBarStyle(style); }

// The status bar as the lists under the page want it back.
void RestoreStatusBar() {
    // Undoes the black bar set in viewDidLoad: below system 7.0 it stays black opaque, from 7.0 on
    // it becomes the standard style. closePage calls this before the dismissal.
    SetStatusBarStyle(qn_systemVersionBelow(7.0) ? ui::StatusBarStyle::black_opaque : ui::StatusBarStyle::standard);
}

// The pattern must hold one %d, which takes the movie id.
void ReportFailure(const char* what, int movieId) {
    ReportManager::sharedInstance()->reportAction(
        Value("app_xml_failed"), Value(fnd::format(what, {Value(movieId)})));
}

// Reads the frame of the upper view, so that view has to be placed and sized before this is
// called.
void PlaceBelow(ui::View* view, const ui::View* above) { setTop(view, bottom(above) + kRowGap); }

// A row of two caption labels: the right one takes the left one's top.
void PlaceRow(ui::View* left, ui::View* right, float top) {
    setTop(left, top);
    if (right) setTop(right, top);
}

// Defines a setter by name for one view field, so that the loaded interface can hand its views
// over through the class table. The member pointer is a template argument, which leaves the lambda
// without captures.
template <class T, std::shared_ptr<T> MovieDetailViewController::*Member>
void Outlet(fnd::Class::Builder<MovieDetailViewController>& ops, const char* name) {
    // Builds the selector from the field's name: "downloadView" gives "setdownloadView:", and
    // raising the character at index 3 makes it "setDownloadView:". The cast to unsigned char is
    // needed because toupper is undefined for negative char values.
    std::string selector = std::string("set") + name + ":";
    selector[3] = char(std::toupper(static_cast<unsigned char>(selector[3])));
    ops.def(selector, [](MovieDetailViewController& page, const Value& v) { page.*Member = v.object_as<T>(); });
}

}  // namespace

// The table through which the page is called by name: by gestures, control events, delayed calls
// and the module replies. The names in kHandlers all have an entry here, and a renamed selector
// has to change in both places. The static local is built once, at the first call.
const fnd::Class& MovieDetailViewController::class_info() {
    using Page = MovieDetailViewController;
    static const fnd::Class cls = fnd::Class::make<Page, ui::ViewController>("MovieDetailViewController", [](auto& ops) {
        ops.def("initWithMovieData:", [](Page& p, const Value& v) { p.initWithMovieData(v.object_as<MovieData>()); });
        ops.def("setParent:", [](Page& p, const Value& v) { p.setParent(v.object_as<ui::ViewController>()); });
        ops.def("rspDetailInfos:", &Page::rspDetailInfos);
        ops.def("rspDetailEpisodes:", &Page::rspDetailEpisodes);
        ops.def("rspDetailComments:", &Page::rspDetailComments);
        ops.def("rspDetailCommentsPoster:", &Page::rspDetailCommentsPoster);
        ops.def("rspDetailSimilar:", &Page::rspDetailSimilar);
        ops.def("rspDetailSimilarsPoster:", &Page::rspDetailSimilarsPoster);
        ops.def("s_downloadButtonClicked:", &Page::s_downloadButtonClicked);
        // Playback: the player layer's callbacks, the app's activation and the page's delayed steps.
        ops.def("onAppStateChanged:", &Page::onAppStateChanged);
        ops.def("onPlayVideoEnd:", &Page::onPlayVideoEnd);
        ops.def("onPlayerUpdateCurrentPlayInfo:", &Page::onPlayerUpdateCurrentPlayInfo);
        ops.def("changeOrientation:", &Page::changeOrientation);
        ops.def("playVodGetRelativeInfoFromDetail:", &Page::playVodGetRelativeInfoFromDetail);
        ops.def("isSmallWindownPlayerOnTheTop", [](Page& p) { return p.isSmallWindownPlayerOnTheTop(); });
        ops.def("closePlayerAndDetailView:", &Page::closePlayerAndDetailView);
        // The number is turned back into the orientation enum, and the answer is returned to the
        // caller, unlike in most entries here.
        ops.def("shouldAutorotateToInterfaceOrientation:", [](Page& p, const Value& v) {
            return p.shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation(v.int_value()));
        });
        ops.def("pausePlayer", [](Page& p) { p.pausePlayer(); });
        ops.def("resumePlayer", [](Page& p) { p.resumePlayer(); });
        // playback's onAppStateChanged queues this and the next selector on the run loop by their
        // text, so a misspelling would not be caught when compiling.
        ops.def("beginPlayMovie", [](Page& p) { p.beginPlayMovie(); });
        // Runs a moment after a start that was put off. The view may have been unloaded in
        // between, and the segment bar is null then.
        ops.def("switchToProperTabOfEpisodes", [](Page& p) {
            if (p.episodeSegment) p.switchToProperTab(*p.episodeSegment);
        });
        // The sender that comes with the selector is dropped here.
        ops.def("downloadMenuClicked:", [](Page& p) { p.downloadMenuClicked(); });
        // The menu bar's and the share sheet's calls, the update switch, the text message.
        ops.def("shareMenuCanceled", [](Page& p) { p.shareMenuCanceled(); });
        ops.def("updateSwitchClicked:", [](Page& p) { p.updateSwitchClicked(); });
        ops.def("displaySMSComposerSheet", [](Page& p) { p.displaySMSComposerSheet(); });
        // A sender of another class gives a null pointer and the call is ignored; the other
        // entries that need a typed sender test it in the same way.
        ops.def("didSelectMovieProfile:", [](Page& p, const Value& v) {
            if (auto b = v.object_as<QNCoreTextButton>()) p.didSelectMovieProfile(*b);
        });
        ops.def("onMovieProfilesOutsideTap:", [](Page& p) { p.removeMovieProfilesView(); });
        ops.def("onSelectAllButtonClick:", [](Page& p) { p.onSelectAllButtonClick(); });
        ops.def("onStartDownloadButtonClick:", [](Page& p) { p.onStartDownloadButtonClick(); });
        ops.def("onDefinitionSegmentChanged:", [](Page& p, const Value& v) {
            if (auto s = v.object_as<QNSegmentedControl>()) p.onDefinitionSegmentChanged(*s);
        });
        ops.def("onDownloadEpisodeSegmentChanged:", [](Page& p, const Value& v) {
            if (auto s = v.object_as<QNSegmentedControl>()) p.onDownloadEpisodeSegmentChanged(*s);
        });
        // A batch's delayed close, unless the sheet was closed meanwhile.
        ops.def("closeDownloadViewAfterBatch", [](Page& p) {
            if (p.downloadView) p.onBackButtonClick(p.downloadViewBackButton.get());
        });
        // From here to profileButton3 come the views of the download sheet and of the definition
        // chooser. viewDidUnload leaves them alone; forgetDownloadView and similarSelectMovie deal
        // with them.
        Outlet<ui::View, &Page::downloadView>(ops, "downloadView");
        Outlet<ui::Label, &Page::downloadTitleLabel>(ops, "downloadTitleLabel");
        Outlet<ui::Label, &Page::spaceLabel>(ops, "spaceLabel");
        Outlet<QNSegmentedControl, &Page::definitionSegment>(ops, "definitionSegment");
        Outlet<QNSegmentedControl, &Page::downloadEpisodeSegment>(ops, "downloadEpisodeSegment");
        Outlet<QNGridView2, &Page::downloadGridView>(ops, "downloadGridView");
        Outlet<ui::ImageView, &Page::usedImageView>(ops, "usedImageView");
        Outlet<ui::ImageView, &Page::needImageView>(ops, "needImageView");
        Outlet<ui::Button, &Page::selectAllButton>(ops, "selectAllButton");
        Outlet<ui::Button, &Page::startDownloadButton>(ops, "startDownloadButton");
        Outlet<ui::Button, &Page::downloadViewBackButton>(ops, "downloadViewBackButton");
        Outlet<ui::View, &Page::movieProfilesView>(ops, "movieProfilesView");
        Outlet<ui::ImageView, &Page::profileImageView2>(ops, "profileImageView2");
        Outlet<ui::ImageView, &Page::profileImageView3>(ops, "profileImageView3");
        Outlet<ui::ImageView, &Page::profileImageView4>(ops, "profileImageView4");
        Outlet<QNCoreTextButton, &Page::profileButton0>(ops, "profileButton0");
        Outlet<QNCoreTextButton, &Page::profileButton1>(ops, "profileButton1");
        Outlet<QNCoreTextButton, &Page::profileButton2>(ops, "profileButton2");
        Outlet<QNCoreTextButton, &Page::profileButton3>(ops, "profileButton3");
        ops.def("onDetailSegmentChanged:", [](Page& p, const Value& v) {
            if (auto s = v.object_as<QNSegmentedControl>()) p.onDetailSegmentChanged(*s);
        });
        ops.def("onEpisodeSegmentChanged:", [](Page& p, const Value& v) {
            if (auto s = v.object_as<QNSegmentedControl>()) p.onEpisodeSegmentChanged(*s);
        });
        ops.def("handleSwipe:", [](Page& p, const Value& v) {
            if (auto g = v.object_as<ui::GestureRecognizer>()) p.handleSwipe(*g);
        });
        ops.def("onBackButtonClick:", [](Page& p, const Value& v) { p.onBackButtonClick(v.object_as<ui::Button>().get()); });
        ops.def("onNoCopyrightImageTap:", [](Page& p) { p.onNoCopyrightImageTap(); });
        ops.def("onNaviTitleViewTapped:", [](Page& p) { p.onNaviTitleViewTapped(); });
        // The page's own views start here. viewDidUnload sets them to null, so a field added here
        // needs its line there too.
        Outlet<ui::Label, &Page::introTitleLabel>(ops, "introTitleLabel");
        Outlet<QNiPhoneCoreTextLabel, &Page::scoreLabel>(ops, "scoreLabel");
        Outlet<QNiPhoneCoreTextLabel, &Page::updateInfoLabel>(ops, "updateInfoLabel");
        Outlet<ui::Label, &Page::label_1>(ops, "label_1");
        Outlet<ui::Label, &Page::label_2>(ops, "label_2");
        Outlet<ui::Label, &Page::label_3>(ops, "label_3");
        Outlet<ui::Label, &Page::label_4>(ops, "label_4");
        Outlet<ui::Label, &Page::label_5>(ops, "label_5");
        Outlet<ui::Label, &Page::label_6>(ops, "label_6");
        Outlet<ui::ScrollView, &Page::introScrollView>(ops, "introScrollView");
        Outlet<ui::TextView, &Page::introTextView>(ops, "introTextView");
        Outlet<ui::TableView, &Page::commentView>(ops, "commentView");
        Outlet<QNGridView2, &Page::similarGridView>(ops, "similarGridView");
        Outlet<QNGridView2, &Page::playGridView>(ops, "playGridView");
        Outlet<QNSegmentedControl, &Page::detailSegment>(ops, "detailSegment");
        Outlet<QNSegmentedControl, &Page::episodeSegment>(ops, "episodeSegment");
        Outlet<ui::Button, &Page::detailViewBackButton>(ops, "detailViewBackButton");
        Outlet<ui::ImageView, &Page::noCopyrightImageView>(ops, "noCopyrightImageView");
        Outlet<ui::View, &Page::loadingView>(ops, "loadingView");
        Outlet<ui::ImageView, &Page::loadingBackgroundImageView>(ops, "loadingBackgroundImageView");
        Outlet<ui::Label, &Page::loadingLabel>(ops, "loadingLabel");
        Outlet<ui::ActivityIndicatorView, &Page::activityIndicator0>(ops, "activityIndicator0");
        Outlet<ui::ActivityIndicatorView, &Page::activityIndicator1>(ops, "activityIndicator1");
        Outlet<ui::View, &Page::menuViewContainer>(ops, "menuViewContainer");
        Outlet<ui::View, &Page::updateInfoView>(ops, "updateInfoView");
        Outlet<ui::Switch, &Page::updateInfoSwitch>(ops, "updateInfoSwitch");
    });
    return cls;
}

// The menu controller and the episode store are made here and exist for the page's whole life, so
// replies may use them unchecked. The menu gets its delegate and movie later, in viewDidLoad.
MovieDetailViewController::MovieDetailViewController()
    : Subclass("MovieDetailView"),
      _menuViewController(std::make_shared<DetailMenuViewController>()),
      _episodes(std::make_shared<NSMutableDictionaryInteger>()) {
    // The page lays its own band under the status bar and its menu along the
    // screen's bottom: it takes the whole screen.
    setWantsFullScreenLayout(true);
}

MovieDetailViewController::~MovieDetailViewController() {
    // showLoading uses the two indicators and the loading view without testing them. The test on
    // loadingView covers the three, as viewDidUnload drops them together.
    if (loadingView) showLoading(false);
    // The grids are tested one by one, since the view may never have been loaded or may be
    // unloaded already, and a grid should not keep asking a page that is going away.
    if (playGridView) playGridView->setGridDataSource({}), playGridView->setGridDelegate({});
    if (similarGridView) similarGridView->setGridDataSource({}), similarGridView->setGridDelegate({});
    if (downloadGridView) downloadGridView->setGridDataSource({}), downloadGridView->setGridDelegate({});
    parent_.reset();
    // Set by initWithMovieData once the session exists. A page that was created but never given a
    // movie has no session to remove and no handlers to withdraw.
    if (_registered) {
        destroyDetailSession();
        unregisterHandlers();
    }
    // Drops delayed calls still queued for this object, such as the put-off start of playback,
    // which would otherwise reach a destroyed page.
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
}

// Prepares everything that needs no view, in a fixed order: the movie and its address, the module,
// the session id, then the handlers. The requests themselves wait for viewDidLoad.
void MovieDetailViewController::initWithMovieData(const std::shared_ptr<MovieData>& movie) {
    if (_registered) return;  // one movie a page; a switch goes through similarSelectMovie
    // The page overwrites this object's name, type and texts with replies, and its id when a
    // similar movie is chosen, so it works on what movieDataCopy returns and not on the caller's
    // object.
    _movieData = MovieData::movieDataCopy(movie.get());
    _movieData->setDetailUrl(fnd::UString(qn_constructDetailUrl(_movieData->movieId, _movieData->movieType)));
    // The session ids come from the detail module: without it every page would get 0 and hear the others.
    qn_loadLogicModule(kDetailModule);
    // Fetched before the handlers are registered, so the first reply to arrive can already be
    // compared with the right id in isOwnSession.
    _sessionId = qn_protoCallGet("getGeneratedSessionId:", Value()).int_value();
    registerHandlers();
    QNZV_LOG(PAGE_DETAIL, "detail page of movie %d, session %d", Value(_movieData->movieId), Value(_sessionId));
}

// Goes through the same list as unregisterHandlers, which keeps the two in step when a reply is
// added. The flag also blocks a second initWithMovieData.
void MovieDetailViewController::registerHandlers() {
    for (const char* name : kHandlers) qn_protoRegHandlerOf(*this, name);
    _registered = true;
}

void MovieDetailViewController::unregisterHandlers() {
    for (const char* name : kHandlers) qn_protoUnregHandlerOf(*this, name);
    _registered = false;
}

// Sends the id held at this moment, so a switch has to call it before _sessionId is overwritten.
void MovieDetailViewController::destroyDetailSession() { qn_protoCallReq("removeDetailSession:", Value(_sessionId)); }

// Needs the views to be connected already, since it uses them without tests. It can run again with
// new views after viewDidUnload, and then wires them and requests the data anew.
void MovieDetailViewController::viewDidLoad() {
    qn_loadLogicModule(kDetailModule);
    auto self = std::static_pointer_cast<MovieDetailViewController>(shared_from_this());
    for (QNGridView2* grid : {similarGridView.get(), playGridView.get()}) {
        grid->setGridDataSource(self);
        grid->setGridDelegate(self);
    }
    commentView->setDataSource(self);
    commentView->setDelegate(self);
    commentView->setSeparatorColor(ui::Color::clear());
    if (ui::NavigationController* navigation = navigationController()) navigation->setNavigationBarHidden(true, false);
    // The new views hold no data yet, even if an earlier view had been filled.
    _episodesLoaded = _commentsLoaded = false;

    // The image has to accept touches for the recognizer to fire; a tap opens the movie's mobile
    // page.
    noCopyrightImageView->setUserInteractionEnabled(true);
    noCopyrightImageView->addGestureRecognizer(std::make_shared<ui::TapGestureRecognizer>(self, "onNoCopyrightImageTap:"));

    // Types up to 100 ask for the detail, types from 101 for the episode list alone. Without a
    // movie nothing is requested, and the page shows its empty views.
    if (_movieData && _movieData->movieType < kEpisodeListOnly) reqDetailInfos();
    else if (_movieData) reqDetailEpisodes();

    initDetailSegment();
    _menuViewController->setDelegate(self);
    _menuViewController->setMovieData(_movieData);
    // The menu fills its container, which stays hidden until updateMenuBar or similarSelectMovie
    // reveals it; before that the download state is not known.
    _menuViewController->view().setFrame(menuViewContainer->bounds());
    menuViewContainer->addSubview(_menuViewController->viewRef());
    menuViewContainer->setHidden(true);
    // Shown later by enterTab, on the episode tab of a movie whose updates have not finished.
    updateInfoView->setHidden(true);
    // Draws the switch at three quarters of its size in both directions.
    updateInfoSwitch->setTransform(ui::AffineTransform::scaling(0.75f, 0.75f));

    SetStatusBarStyle(ui::StatusBarStyle::black_opaque);
    // From system 7.0 on the page reaches under the status bar. This black strip of 20 points is
    // added last, so it lies above the views already there.
    if (!qn_systemVersionBelow(7.0)) {
        auto band = std::make_shared<ui::View>(ui::Rect(0, 0, 320, 20));
        band->setBackgroundColor(ui::Color::black());
        view().addSubview(band);
    }
}

// The page name has to match the one in viewWillDisappear, so that the begin and the end of the
// visit belong together.
void MovieDetailViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    host::usage_analytics_begin_page("PageDetail");
}

void MovieDetailViewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    host::usage_analytics_end_page("PageDetail");
}

// Lets go of the views but keeps the session, the handlers and the movie. Replies can therefore
// still arrive without a view, which is why rspDetailInfos and rspDetailEpisodes test
// isViewLoaded.
void MovieDetailViewController::viewDidUnload() {
    for (QNGridView2* grid : {similarGridView.get(), playGridView.get()})
        if (grid) grid->setGridDataSource({}), grid->setGridDelegate({});
    introTitleLabel = label_1 = label_2 = label_3 = label_4 = label_5 = label_6 = loadingLabel = nullptr;
    scoreLabel = updateInfoLabel = nullptr;
    introScrollView = nullptr;
    introTextView = nullptr;
    commentView = nullptr;
    similarGridView = playGridView = nullptr;
    detailSegment = episodeSegment = nullptr;
    detailViewBackButton = nullptr;
    noCopyrightImageView = loadingBackgroundImageView = noCommentImageView = nullptr;
    loadingView = menuViewContainer = updateInfoView = nullptr;
    activityIndicator0 = activityIndicator1 = nullptr;
    updateInfoSwitch = nullptr;
    // These labels are made in code when they are needed and belong to the old view. Keeping them
    // would stop setIntroduction from making a new label inside the new view.
    noCommentTipLabel = noSimilarTipLabel = noIntroLabel = nullptr;
}

// The loading view is left out while the player is in its small full mode; without a player it is
// shown. The session id goes first in the request, and the reply is matched by it.
void MovieDetailViewController::reqDetailInfos() {
    PlayerLayer* player = appPlayerLayer();
    if (!player || !player->isInSmallFullMode()) showLoading(true);
    qn_protoCallReq("reqDetailInfos:",
                    Value::array({Value(_sessionId), fnd::text_value(_movieData->detailUrl), Value(1)}));
}

// Builds the address anew from the id and the type instead of reading detailUrl, and shows the
// loading view in any case. rspDetailEpisodes takes that view down.
void MovieDetailViewController::reqDetailEpisodes() {
    showLoading(true);
    qn_protoCallReq("reqDetailEpisodes:",
                    Value::array({Value(_sessionId),
                                  Value(qn_constructDetailUrl(_movieData->movieId, _movieData->movieType))}));
}

// Replies ----------------------------------------------------------------------------

void MovieDetailViewController::rspDetailInfos(const Value& info) {
    // A reply meant for another page, or for this page's session before a switch, is dropped here.
    // The second test matters because the labels below are null without a view.
    if (!isOwnSession(info) || !isViewLoaded()) return;
    if (info.at(1).int_value() != 0) {
        // The page is the alert's delegate, so the dismissal arrives in
        // alertViewDidDismissWithButtonIndex.
        auto self = std::static_pointer_cast<MovieDetailViewController>(shared_from_this());
        // No cancel button: dismissing the alert closes the page.
        ETRAlertView::showWithTitle(std::nullopt, fnd::UString("获取详细信息失败！"), self, 3, Value(), std::nullopt,
                                    {kOk});
        showLoading(false);
        ReportFailure("request movie id:%d detail jason failed", _movieData->movieId);
        return;
    }
    _movieData->name = fnd::optional_text(info.at(3));
    introTitleLabel->setText(_movieData->name);
    // The type from the reply replaces the one the page was opened with. It has to be stored
    // before the two header calls below, which choose their captions by it.
    _movieData->movieType = info.at(9).int_value();
    _displayType = info.at(10).int_value();
    _episodeCount = info.at(12).int_value();
    _totalEpisodeCount = info.at(13).int_value();
    _updateFinished = info.at(24).int_value() == 1;
    _isTrailer = info.at(25).int_value() == 1;
    _menuViewController->setDisplayType(_displayType);
    _menuViewController->setIsFinished(_updateFinished);
    // A finished series shows its total, a running one the episodes there are so far. With 12 in
    // slot 12 and 30 in slot 13 the menu gets 30 when finished and 12 otherwise.
    _menuViewController->setEpisodeCount(_updateFinished ? _totalEpisodeCount : _episodeCount);
    _menuViewController->setIsTrailer(_isTrailer);
    // The order of the next calls matters. This one fills the update line, setDetailBaseInfo
    // stacks the rows under it and places the introduction, and setIntroduction then measures from
    // that place.
    setUpateInfoAndScore(info);
    setDetailBaseInfo(info);
    _movieData->breif = fnd::optional_text(info.at(16));
    setIntroduction(fnd::optional_text(info.at(17)));
    // A first value; the episode reply sets it again from its own slot 7. The loading view also
    // stays up until that reply, since success does not close it here.
    _downloadEnabled = info.at(22).int_value() != 0;
    ReportManager::sharedInstance()->reportPV(kReportPageDetail, Value::array({Value("detail")}),
                                              Value(_movieData->movieId));
}

// Shows the text at its full height, or a label in its place when there is none. A text of nothing
// but white space counts as none.
void MovieDetailViewController::setIntroduction(const fnd::OptionalText& text) {
    if (text && !text->trimmed().empty()) {
        introTextView->setText(*text);
        // Below system 7.0 the content size gives the height of the text just set. From 7.0 on it
        // is measured with sizeThatFits, at the present width and with no limit on the height.
        float height = qn_systemVersionBelow(7.0)
                           ? introTextView->contentSize().height
                           : introTextView->sizeThatFits(ui::Size{width(introTextView.get()), FLT_MAX}).height;
        setHeight(introTextView.get(), height);
        // The outer scroll view does the scrolling, so the text view is grown to its whole text
        // and its own scrolling is switched off. With its top at 150 and a height of 400, the
        // content becomes 550 high.
        introTextView->setScrollEnabled(false);
        introScrollView->setContentSize(ui::Size{width(introScrollView.get()), top(introTextView.get()) + height});
        if (noIntroLabel) noIntroLabel->setHidden(true);
        return;
    }
    // Made once and used again for later movies; setIntroduction hides it when a text arrives.
    if (!noIntroLabel) {
        noIntroLabel = std::make_shared<ui::Label>(introTextView->frame());
        noIntroLabel->setText(fnd::UString("暂无简介"));
        noIntroLabel->setTextColor(ui::Color::gray());
        noIntroLabel->setFont(ui::Font::system(15));
        noIntroLabel->setTextAlignment(ui::TextAlignment::center);
        noIntroLabel->setBackgroundColor(ui::Color::clear());
        introTextView->superview()->addSubview(noIntroLabel);
    }
    // setDetailBaseInfo may have moved the text view since the label was made, so the frame is
    // taken over each time.
    noIntroLabel->setFrame(introTextView->frame());
    noIntroLabel->setHidden(false);
}

// Has to run before setDetailBaseInfo, which reads the frame and the visibility of updateInfoLabel
// to find where the rows begin.
void MovieDetailViewController::setUpateInfoAndScore(const Value& info) {
    DetailScore score = detailScore(info.at(26).float_value());
    applyDetailScore(*scoreLabel, score);
    // A provisional place: setDetailBaseInfo then lines the label's bottom up with label_2.
    setTop(scoreLabel.get(), 70);
    updateInfoLabel->setHidden(false);
    applyDetailUpdateLine(*updateInfoLabel,
                          detailUpdateLine(_displayType, _movieData->movieType, _updateFinished, info.at(13).int_value(),
                                           fnd::optional_text(info.at(11)), _episodeCount));
}

// Lays out the header from top to bottom, since every row takes its place from the one above. It
// then fills the captions by movie type and puts the introduction under the last visible row.
void MovieDetailViewController::setDetailBaseInfo(const Value& info) {
    // Fills the pattern with the named slots of the reply in the order given. For {4, 5} slot 4
    // supplies the caption itself and slot 5 its value.
    auto caption = [&](const char* pattern, std::initializer_list<int> at) {
        std::vector<Value> args;
        for (int i : at) args.push_back(info.at(i));
        return fnd::UString(fnd::format(pattern, args));
    };
    // The first row starts under the update line, or takes that line's place when it is hidden.
    // With the line ending at 90 the row begins at 97.
    const float first = updateInfoLabel->isHidden() ? top(updateInfoLabel.get()) : bottom(updateInfoLabel.get()) + kRowGap;
    PlaceRow(label_1.get(), label_2.get(), first);
    // label_2 was moved by the call above, so the score follows the first row; done earlier, it
    // would line up with the old position.
    setBottom(scoreLabel.get(), bottom(label_2.get()));
    PlaceRow(label_3.get(), label_4.get(), bottom(label_1.get()) + kRowGap);
    PlaceRow(label_5.get(), label_6.get(), bottom(label_3.get()) + kRowGap);
    const int type = _movieData->movieType;
    // Tracks the lowest label in use. It decides both which of the last labels are hidden and
    // where the introduction goes, so a new branch that fills label_5 or label_6 has to move it.
    const ui::View* last = label_4.get();
    if (type == 5) {
        label_1->setText(caption("类型：%@", {8}));
        label_3->setText(caption("年份：%@", {6}));
        label_4->setText(caption("地区：%@", {7}));
    } else {
        label_1->setText(caption("%@：%@", {4, 5}));
        // These two types use all three rows, with the caption of label_3 taken from the reply.
        // Other types fill two rows, and type 4 adds the year in label_5.
        if (type == 1 || type == 2) {
            label_3->setText(caption("%@：%@", {14, 15}));
            label_4->setText(caption("地区：%@", {7}));
            label_5->setText(caption("类型：%@", {8}));
            label_6->setText(caption("年份：%@", {6}));
            last = label_6.get();
        } else {
            label_3->setText(caption("类型：%@", {8}));
            label_4->setText(caption("地区：%@", {7}));
            if (type == 4) {
                label_5->setText(caption("年份：%@", {6}));
                last = label_5.get();
            }
        }
    }
    // label_5 is visible when it or label_6 is the last one. Type 1 ends at label_6 and shows
    // both, type 4 ends at label_5 and hides label_6, type 5 ends at label_4 and hides both.
    label_5->setHidden(last != label_5.get() && last != label_6.get());
    label_6->setHidden(last != label_6.get());
    PlaceBelow(introTextView.get(), last);
}

// Completes the page once the episodes are known: stores the counts and rights, sets the menu and
// the update switch, builds the episode tab, starts playback where allowed, picks the opening tab
// and asks for what the remaining tabs show.
void MovieDetailViewController::rspDetailEpisodes(const Value& info) {
    if (!isViewLoaded()) return;
    showLoading(false);
    if (!isOwnSession(info)) return;
    // A reply of two entries or fewer has no episode count, and is treated like an error code.
    if (info.at(1).int_value() != 0 || info.count() <= 2) {
        // This alert has no delegate, so the page stays open after it, unlike after a failed
        // detail request.
        ETRAlertView::showWithTitle(std::nullopt, fnd::UString("获取子集信息失败！"), kOk);
        ReportFailure("request movie id:%d sub_detail jason failed", _movieData->movieId);
        return;
    }
    _episodesLoaded = true;
    _episodeCount = info.at(2).int_value();
    _trailerCount = info.at(3).int_value();
    _hasWirelessCopyright = info.at(4).int_value() != 0;
    _downloadEnabled = info.at(7).int_value() != 0;
    // The name is usually known from the detail reply. Types from 101 on skip that request, so a
    // page opened without a name gets it here.
    if (fnd::is_empty_text(_movieData->name)) {
        _movieData->name = fnd::optional_text(info.at(5));
        introTitleLabel->setText(_movieData->name);
    }
    // True for type 1 when the trailers make up the whole list, for example 2 of 2; with 2 of 3
    // there is a real episode.
    _isTrailer = _movieData->movieType == 1 && _trailerCount == _episodeCount;
    // Comes after _downloadEnabled has been stored, because the button's state is worked out from
    // it.
    updateMenuBar();
    if (_updateFinished) {
        updateInfoView->setHidden(true);
    } else {
        // An index of 0 or more means that the history holds an update subscription for this
        // movie. Nil is ruled out first so that it is not read as a number.
        Value index = qn_protoCallGet("getMovieUpdateEpisodeIndex:", Value::array({Value(_movieData->movieId), Value(0)}));
        if (!index.is_nil() && index.int_value() >= 0) updateInfoSwitch->setOn(true);
    }
    // Has to be known before playback: beginPlayMovie starts with this episode, or with the first
    // in the list when the index is negative.
    _episodeSeenIndex = getPlayEpisodeIndex();
    initEpisodeSegment(*episodeSegment);
    setGridView(*playGridView);
    const bool playable = _hasWirelessCopyright || _movieData->movieType >= kClipTypes;
    noCopyrightImageView->setHidden(playable);
    if (playable) playAfterEpisodes();
    switchToProperTab(*episodeSegment);
    // A lone film has no list worth opening on, so its information tab comes first. It must be
    // below type 100, have display type 3, one episode and no trailer; with two episodes the
    // episode tab opens.
    const bool singleFilm =
        _movieData->movieType < kClipTypes && _displayType == 3 && _episodeCount == 1 && _trailerCount == 0;
    detailSegment->setSelectedSegmentIndex(singleFilm ? kInfoTab : kEpisodeTab);
    // Clips have no tab for similar movies, so that request is left out for them. Comments are
    // requested for both kinds.
    if (_movieData->movieType < kClipTypes) reqDetailSimilar();
    reqDetailComments();
}

// Tabs ---------------------------------------------------------------------------------

void MovieDetailViewController::initDetailSegment() {
    QNSegmentedControl& bar = *detailSegment;
    bar.setSegmentSizeIsEqual(true);
    bar.setSelectedTitleColor(ui::Color::white());
    bar.setTitleColor(ui::Color::rgba255(133, 133, 133));
    bar.setFontSize(18);
    bar.setTitlePadding(15);
    bar.setBackgroundColor(ui::Color::clear());
    struct Segment {
        const char* title;
        const char* image;
    };
    // The %@ is replaced by "normal" or "highlighted", so the left clip image is
    // "detail_tab_left_normal2" and the left movie image "detail_tab_left_normal".
    static const Segment kClipTabs[] = {{"评论", "detail_tab_left_%@2"}, {"相关", "detail_tab_right_%@2"}};
    // viewsOfTab takes a movie bar's index directly as a tab constant, so the order of these
    // entries has to agree with those constants.
    static const Segment kMovieTabs[] = {{"详情", "detail_tab_left_%@"},
                                         {"剧集", "detail_tab_middle_%@"},
                                         {"评论", "detail_tab_middle_%@"},
                                         {"相关", "detail_tab_right_%@"}};
    const bool clips = _movieData && _movieData->movieType > 99;
    const Segment* tabs = clips ? kClipTabs : kMovieTabs;
    const int count = clips ? 2 : 4;
    // Both bars come out equally wide: 2 times 148 and 4 times 74 are both 296.
    bar.setSegmentWidth(clips ? 148 : 74);
    bar.setNumberOfSegments(count);
    for (int i = 0; i < count; ++i)
        bar.setImage(qn_imageNamed(fnd::format(tabs[i].image, {Value("normal")})),
                     qn_imageNamed(fnd::format(tabs[i].image, {Value("highlighted")})), fnd::UString(tabs[i].title),
                     unsigned(i));
    bar.requestLayout();
    bar.setSelectedSegmentIndex(kEpisodeTab);
    // Recorded by hand so that the first change leaves the tab that is really showing.
    _lastSegmentIndex = kEpisodeTab;
    // Both events lead to the same handler, so it has to bear being called again for the tab that
    // is already open.
    bar.addTarget(shared_from_this(), "onDetailSegmentChanged:", ui::ControlEventValueChanged);
    bar.addTarget(shared_from_this(), "onDetailSegmentChanged:", ui::ControlEventTouchUpInside);
}

// Gives the views that one tab shows, as plain pointers the page still owns. leaveTab and enterTab
// both use it, so what one hides the other can show again.
std::vector<ui::View*> MovieDetailViewController::viewsOfTab(int index) const {
    const bool clips = _movieData && _movieData->movieType > 99;
    // A clip bar has other positions: its index 0 means the comments and 1 the play grid, which
    // serves there as the related list. Other indexes become -1 and yield no views.
    if (clips) index = index == 0 ? kCommentTab : index == 1 ? kEpisodeTab : -1;
    switch (index) {
        case kInfoTab: return {introScrollView.get()};
        case kEpisodeTab: return {playGridView.get(), episodeSegment.get()};
        case kCommentTab: return {commentView.get()};
        case kSimilarTab: return {similarGridView.get()};
        default: return {};
    }
}

void MovieDetailViewController::leaveTab(int index) {
    for (ui::View* v : viewsOfTab(index)) v->setHidden(true);
    const bool clips = _movieData && _movieData->movieType > 99;
    // For movies the update line goes away with the episode tab. For a clip that is not finished
    // it is left as it is, and enterTab, which returns early for clips, does not change it either.
    if (index == kEpisodeTab && (!clips || _updateFinished)) updateInfoView->setHidden(true);
}

void MovieDetailViewController::enterTab(int index) {
    for (ui::View* v : viewsOfTab(index)) v->setHidden(false);
    // A bar without segments stays out of sight.
    if (episodeSegment->numberOfSegments() == 0) episodeSegment->setHidden(true);
    const bool clips = _movieData && _movieData->movieType > 99;
    if (clips) return;
    // The line with the switch appears while updates are still expected, and stays hidden for a
    // finished movie.
    if (index == kEpisodeTab) updateInfoView->setHidden(_updateFinished);
    // Comments and similar movies can arrive while their tabs are hidden, so the lists are read
    // again on entering.
    if (index == kCommentTab) commentView->reloadData();
    if (index == kSimilarTab) similarGridView->reloadData();
}

// Leaves the old tab before entering the new one. When both are the same, its views are hidden and
// shown again, so the order keeps them visible in the end.
void MovieDetailViewController::onDetailSegmentChanged(QNSegmentedControl& segment) {
    const int index = segment.selectedSegmentIndex();
    // -1 means no segment is selected; the present tab stays open.
    if (index == -1) return;
    leaveTab(_lastSegmentIndex);
    enterTab(index);
    _lastSegmentIndex = index;
}

void MovieDetailViewController::onNaviTitleViewTapped() {
    ui::ScrollView* views[] = {introTextView.get(), playGridView.get(), commentView.get(), similarGridView.get()};
    // The test keeps the index inside the four entries, which follow the order of the movie tabs.
    if (_lastSegmentIndex >= 0 && _lastSegmentIndex < 4) qn_scrollToTopAnimated(views[_lastSegmentIndex], true);
}

// Turns the waiting display on or off. Repeated calls are fine in either direction, since every
// property is set outright and nothing is counted.
void MovieDetailViewController::showLoading(bool show) {
    if (!show) {
        activityIndicator0->stopAnimating();
        activityIndicator1->stopAnimating();
        loadingView->setHidden(true);
        return;
    }
    activityIndicator1->startAnimating();
    activityIndicator1->setHidden(false);
    const bool quiet = _playerLoaded;  // over a playing small player only the small indicator turns
    if (quiet) activityIndicator0->stopAnimating();
    else activityIndicator0->startAnimating();
    activityIndicator0->setHidden(quiet);
    loadingBackgroundImageView->setHidden(quiet);
    loadingLabel->setHidden(quiet);
    loadingView->setHidden(false);
}

// Switching and closing -----------------------------------------------------------------

void MovieDetailViewController::similarSelectMovie(const DetailSimilarData& movie) {
    // Tested before anything is changed, so without a network the page keeps the old movie
    // complete.
    if (NetworkStatus() == 0) {
        ETRAlertView::showWithTitle(std::nullopt, kNoNetwork, kOk);
        return;
    }
    // The fields of the chosen entry are read before _similarData is cleared below; a caller may
    // pass an entry of that very list.
    _movieData->name = movie.moviename;
    _movieData->movieId = movie.movieid;
    _movieData->movieType = movie.movietype;
    // The address follows the chosen movie's own type.
    _movieData->setDetailUrl(fnd::UString(qn_constructDetailUrl(movie.movieid, movie.movietype)));
    _movieData->thumbnailPath = fnd::UString();
    _episodes->removeAllObjects();
    _varietyPlaySegmentDic.clear();
    _varietyDownloadSegmentDic.clear();
    _episodesLoaded = _commentsLoaded = false;
    // No episode of the new movie plays yet. updateMenuBar and shareMenuClicked take -1 in that
    // sense, and the next player update will differ from it and select the right tab.
    _playingEpisodeIndex = -1;
    _definitionArray.reset();
    // The chooser shows the old movie's definitions: the next one is made anew.
    removeMovieProfilesView();
    movieProfilesView.reset();
    forgetDownloadView();
    _commentData.clear();
    _similarData.clear();
    // Comes after the list is emptied, so the grid drops the old movie's entries at once and does
    // not wait for the new reply.
    similarGridView->reloadData();
    // The old session is removed while its id is still held, and the new id is fetched afterwards.
    // Late replies for the old movie then fail isOwnSession and cannot fill the new page.
    destroyDetailSession();
    _sessionId = qn_protoCallGet("getGeneratedSessionId:", Value()).int_value();
    // The same choice as in viewDidLoad, made here with the new movie's type.
    if (_movieData->movieType < kEpisodeListOnly) reqDetailInfos();
    else reqDetailEpisodes();
    menuViewContainer->setHidden(false);
    _menuViewController->setMovieData(_movieData);
    _menuViewController->updateMovieFavInfo();
}

// Serves two buttons. The download sheet's button closes the sheet; the page's button ends an open
// player first, or closes the page when there is none.
void MovieDetailViewController::onBackButtonClick(ui::Button* sender) {
    // The test on sender keeps a null sender from matching a download button that is null as well.
    // The delayed close after a batch passes this button to take the same path.
    if (sender && sender == downloadViewBackButton.get()) {
        closeDownloadView();
        return;
    }
    // A running small player closes first (its end closes the page); a
    // closed one or none leaves the back button to close the page.
    if (_playerOpen) {
        if (PlayerLayer* player = appPlayerLayer()) player->removePlayer();
        return;
    }
    _playerLoaded = true;  // a late episode reply starts nothing
    // Closes without animation, whereas the way through a dismissed alert is animated.
    closePage(false);
}

// The way out for both the back button and the failure alert, so the status bar is restored on
// either path before the page goes.
void MovieDetailViewController::closePage(bool animated) {
    RestoreStatusBar();
    dismissViewControllerAnimated(animated);
}

// Answers the alert for a failed detail request. A cancel button would leave the page open, but
// that alert has none, so its button leads to closePage.
void MovieDetailViewController::alertViewDidDismissWithButtonIndex(ui::View& alertView, int buttonIndex) {
    auto* alert = dynamic_cast<ui::AlertView*>(&alertView);
    if (alert && buttonIndex == alert->cancelButtonIndex()) return;
    closePage(true);
}

// Makes the local helper available to the class's other sources; beginPlayMovie tests it before
// starting.
int MovieDetailViewController::networkStatus() { return NetworkStatus(); }

void MovieDetailViewController::onNoCopyrightImageTap() {
    fnd::Application::shared().open_url(detailMobilePageUrl(_movieData->movieId));
}
