// The UI layer's notices about the network and the service's decisions:
// the cellular question (with the paused downloads and an online movie),
// the Wi-Fi and no-network notices, the region page the service sends for
// a device abroad, the repeated region check, and the update prompts.
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/QNAlertView.h"
#include "QN/qnzv_log.h"
#include "host/foundation/app_life.h"
#include "host/foundation/defaults.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/run_loop.h"
#include "host/foundation/ustring.h"
#include "host/ui/screen.h"
#include "iVistelCommon/poster/PosterViewController.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/ETRAlertView.h"
#include "iVistelUI/Common/QNWebViewController.h"

namespace {

// A reply with this value, the largest 32 unsigned bits hold, is treated like 0: no tasks, so it
// never reaches the text of a question.
constexpr unsigned kNoTaskCount = 4294967295u;

const char* const k3GNotice = "您当前已切换到3G网络，在线播放或下载会产生流量（流量费由所属运营商收取）";
const char* const k3GOnlineAndTasks =
    "您当前已切换到3G网络，在线播放或下载会产生流量（流量费由所属运营商收取）。诺维维视检测到您正在使用在线播放服务，"
    "并且本地已有%u个下载任务，是否继续数据传输？";
const char* const k3GOnline =
    "您当前已切换到3G网络，在线播放或下载会产生流量（流量费由所属运营商收取）。诺维维视检测到您正在使用在线播放服务，"
    "是否继续播放？";
const char* const k3GTasks =
    "您当前已切换到3G网络，在线播放或下载会产生流量（流量费由所属运营商收取）。诺维维视检测到您在本地已创建了%u个下载任务，"
    "是否继续下载？";
const char* const kWifiNotice = "当前使用WIFI网络";
const char* const kNoNetworkNotice = "当前网络未连接，在线点播功能将不可用，您可以继续浏览本地视频";

// These are positions in the button list of the cellular question, {不继续, 继续}; reordering those
// buttons means changing these values too.
enum ThreeGAnswer { ThreeGAnswerStop = 0, ThreeGAnswerGoOn = 1 };

// Puts n in place of the first %u, so "已有%u个" with 3 becomes "已有3个". Pass only a format that has a
// %u: without one, find returns npos and replace throws std::out_of_range.
std::string WithCount(const char* format, unsigned n) {
    std::string text = format;
    text.replace(text.find("%u"), 2, std::to_string(n));
    return text;
}

fnd::UString U(const std::string& text) { return fnd::UString(text); }

// Dotted parts compared as numbers ("3.10" after "3.9"); a missing part is 0.
int CompareVersions(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        unsigned long x = 0, y = 0;
        while (i < a.size() && a[i] != '.') x = x * 10 + static_cast<unsigned long>(std::isdigit(a[i]) ? a[i] - '0' : 0), ++i;
        while (j < b.size() && b[j] != '.') y = y * 10 + static_cast<unsigned long>(std::isdigit(b[j]) ? b[j] - '0' : 0), ++j;
        if (x != y) return x < y ? -1 : 1;
        // Steps over the dot in both strings. An index may run past its end, where the size tests
        // stop any further reading: for "3" against "3.0.1" the parts compare 3 and 3, 0 and 0,
        // then 0 and 1, which gives -1.
        ++i, ++j;
    }
    return 0;
}

// Answers 0 when the delegate or its assist layer does not exist yet, the same code that brings up
// the no-network notice, so callers treat "unknown" as "offline".
int NetworkStatus() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

// Opens an update address in the browser: http(s) only, no shell.
void OpenUpdate(const std::string& url) {
    if (!url.empty()) fnd::Application::shared().open_url(url);
}

}  // namespace

// Pauses the downloads before anything is asked, so they stand still until answer3GQuestion
// resumes or abandons them. With no tasks and no online movie there is nothing to decide, and a
// plain notice is enough.
void UILayer::onGot3GNetworkProc() {
    unsigned n = qn_protoCallGet("pauseAllTasks:", fnd::Value()).uint_value();
    const bool tasks = n != 0 && n != kNoTaskCount;
    PlayerLayer* player = appPlayerLayer();
    // Kept in a member because the answer comes later: answer3GQuestion must act on what was
    // playing when the question was put, not on what plays at the tap.
    bIsPlayingOnlineVideo_ = player && player->isPlayingOnlineVideo();
    if (!bIsPlayingOnlineVideo_ && !tasks) {
        ETRAlertView::showWithTitle(std::nullopt, U(k3GNotice), U("知道了"));
        return;
    }
    // Three tasks and an online movie give the combined text with "3"; the movie alone gives the
    // text without a count, which must bypass WithCount. The last case is reached only with tasks,
    // as the early return took the rest.
    std::string message = bIsPlayingOnlineVideo_ ? (tasks ? WithCount(k3GOnlineAndTasks, n) : k3GOnline)
                                                 : WithCount(k3GTasks, n);
    // The alert's handler holds the layer weakly, so an open question does not keep it alive and
    // an answer after its end is dropped.
    std::weak_ptr<UILayer> weak = std::static_pointer_cast<UILayer>(shared_from_this());
    ETRAlertView::showWithTitle(
        std::nullopt, U(message),
        [weak](int index) {
            auto self = weak.lock();
            if (self) self->answer3GQuestion(index);
        },
        0, fnd::Value(), std::nullopt, {U("不继续"), U("继续")});
}

// Takes the button index from the question. Only index 1 goes on; any other index counts as a
// refusal. The player is looked up again here, since it may have gone while the question was open.
void UILayer::answer3GQuestion(int index) {
    PlayerLayer* player = appPlayerLayer();
    if (index == ThreeGAnswerGoOn) {
        if (player) player->resumePlayerWhen3G(true);
        qn_protoCallGet("resumeAllTasks:", fnd::Value());
        fnd::NotificationCenter::default_center().post("GOT3GNOTIFICATION", nullptr,
                                                       fnd::Value::dictionary({{"RESUMETASKKEY", true}}));
        return;
    }
    // The player is closed only if an online movie was part of the question, so refusing the
    // downloads alone leaves a player as it is.
    if (bIsPlayingOnlineVideo_ && player) {
        player->resumePlayerWhen3G(false);
        player->quitPlayerAnimated(true);
    }
    qn_protoCallGet("abandonToResumeAllTasks:", fnd::Value());
}

// Handles a network change, with the new status code as the first item of the argument, and hands
// the argument back unchanged.
fnd::Value UILayer::onNetworkChanged(const fnd::Value& status) {
    std::shared_ptr<QNAlertView> box = QNCommonKits::getCurrentMessageBox();
    // Closes only a box with a single button and no delegate. One that offers a choice, or has a
    // delegate waiting for its answer, stays open.
    if (box && box->numberOfButtons() == 1 && !box->delegate()) QNCommonKits::killCurrentMessageBox();
    PlayerLayer* player = appPlayerLayer();
    // A movie played from local files does not need the network, so codes 1 and 0 then bring up no
    // notice. Code 2 is handled even so, because downloads may have to be paused.
    const bool localPlay = player && player->isPlaying() && !player->isPlayingOnlineVideo();
    switch (status.at(0).int_value()) {
        case 2: onGot3GNetworkProc(); break;
        case 1:
            if (!localPlay) ETRAlertView::showWithTitle(std::nullopt, U(kWifiNotice), U("确定"));
            break;
        case 0:
            if (!localPlay) ETRAlertView::showWithTitle(std::nullopt, U(kNoNetworkNotice), U("确定"));
            break;
        default: break;
    }
    return status;
}

void UILayer::rspGotAbroadURL(const fnd::Value& value) {
    strAbroadURL_ = value.text();
    qnzv_log_info(PAGE_APP, "rspGotAbroadURL: %s", strAbroadURL_.c_str());
    bIsInAbroad_ = true;
    if (ctrlPoster_) {
        ctrlPoster_->endShowingPoster(false);
        qnzv_log_info(PAGE_APP, "this:%p start, poster ctrl%p.", static_cast<void*>(this),
                      static_cast<void*>(ctrlPoster_.get()));
        dropPoster();
    }
    // Touches are switched off until showAbroadUI runs after the delay, so nothing else can be
    // opened in between.
    window_->setUserInteractionEnabled(false);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) {
        std::weak_ptr<UILayer> weak = std::static_pointer_cast<UILayer>(shared_from_this());
        // The last argument makes the layer the owner of the call, by which the destructor cancels
        // it.
        loop->call_after(kAbroadPageDelay, [weak] {
            if (auto self = weak.lock()) self->showAbroadUI();
        }, this);
    }
}

void UILayer::showAbroadUI() {
    // Must come before the checks below: each early return would otherwise leave the window deaf
    // to touches after rspGotAbroadURL.
    window_->setUserInteractionEnabled(true);
    if (strAbroadURL_.empty() || playerIsPlaying() || !ctrlApp_) return;
    // Form sheets and message boxes are cleared first so that the page is presented over the bare
    // tab container.
    dismissModalFormSheetAnimated(false);
    QNCommonKits::killCurrentMessageBox();
    std::shared_ptr<QNWebViewController> page = QNWebViewController::initWithURL(strAbroadURL_);
    page->setBackBtnHidden(true);
    page->setCanGoBack(false);
    ui::Rect screen = ui::Screen::main().bounds();
    // The frame is always landscape, whichever way the bounds are reported: 768 by 1024 gives a
    // page 1024 wide and 768 high.
    float longer = std::max(screen.size.width, screen.size.height);
    float shorter = std::min(screen.size.width, screen.size.height);
    page->view().setFrame(ui::Rect(0, 0, longer, shorter));
    ctrlApp_->presentModalViewController(page, false);
}

// The first item says whether the device is abroad, the second whether the check failed. The first
// is stored in the user defaults on each reply, even a failed one, and is announced only while an
// online movie plays.
void UILayer::rspCheckAbroadIP(const fnd::Value& value) {
    const bool abroad = value.at(0).bool_value();
    const bool failed = value.at(1).bool_value();
    qnzv_log_info(PAGE_APP, "this: %p", static_cast<void*>(this));
    fnd::UserDefaults::standard().set_bool("QNZVISABROADIP", abroad);
    fnd::UserDefaults::standard().synchronize();
    PlayerLayer* player = appPlayerLayer();
    if (abroad && player && player->isPlayingOnlineVideo())
        fnd::NotificationCenter::default_center().post("QNZVCHECKAAROADIPNOTIFICATION", nullptr,
                                                       fnd::Value::dictionary({{"QNZVISABROADIP", abroad}}));
    // A failed check is asked for again after kAbroadRecheckDelay. The chain ends with the first
    // check that succeeds or with a failure that finds no network.
    if (failed && NetworkStatus() != 0)
        if (fnd::RunLoop* loop = fnd::RunLoop::main())
            loop->call_after(kAbroadRecheckDelay, [] { qn_protoCallGet("requestCheckAbroadIP:", fnd::Value()); }, this);
}

// The items are version, type, message and address, in that order. Type 3 forces the update and is
// remembered, so that showVersionForceUpdateIfNeed can repeat it; types 1 and 2 offer it with a
// way out.
fnd::Value UILayer::rspGotUpdateVersion(const fnd::Value& value) {
    const int type = value.at(1).int_value();
    if (type == 3) {
        latestVersion_ = value.at(0).text();
        strAppUpdateURL_ = value.at(3).text();
        uptVersionMessage_ = value.at(2).text();
        showForcedUpdate();
    } else if (type == 1 || type == 2) {
        strAppUpdateURL_ = value.at(3).text();
        std::weak_ptr<UILayer> weak = std::static_pointer_cast<UILayer>(shared_from_this());
        ETRAlertView::showWithTitle(
            std::nullopt, U(value.at(2).text()),
            [weak](int index) {
                // Index 1 is 升级 and index 0 is 取消. The address is read from the layer at the tap,
                // so a later reply's address is the one opened.
                auto self = weak.lock();
                if (self && index == 1) OpenUpdate(self->strAppUpdateURL());
            },
            0, fnd::Value(), std::nullopt, {U("取消"), U("升级")});
    } else {
        // With no address, showVersionForceUpdateIfNeed also stays silent, even if an earlier
        // reply left a version in latestVersion_.
        strAppUpdateURL_.clear();
    }
    return value;
}

void UILayer::showForcedUpdate() {
    std::weak_ptr<UILayer> weak = std::static_pointer_cast<UILayer>(shared_from_this());
    ETRAlertView::showWithTitle(
        std::nullopt, U(uptVersionMessage_),
        [weak](int) {
            if (auto self = weak.lock()) OpenUpdate(self->strAppUpdateURL());
        },
        0, fnd::Value(), std::nullopt, {U("升级")});
}

void UILayer::showVersionForceUpdateIfNeed() {
    // Only an installed build older than the one asked for is told again: a
    // newer build (a tester's, or after an update) is let through.
    if (latestVersion_.empty() || strAppUpdateURL_.empty()) return;
    // Installed "3.9" against "3.10" gives -1 and prompts; equal versions give 0 and do not.
    if (CompareVersions(QNCommonKits::getAppVersion(), latestVersion_) < 0) showForcedUpdate();
}
