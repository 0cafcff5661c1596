#include "iVistelCommon/poster/PosterViewController.h"

#include <filesystem>
#include <string>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/UIDevice+QN.h"
#include "host/foundation/app_life.h"
#include "host/foundation/date_format.h"
#include "host/foundation/defaults.h"
#include "host/foundation/run_loop.h"
#include "host/foundation/ustring.h"
#include "iVistelLogic/Report/ReportManager.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/NSDate+Extension.h"
#include "iVistelUI/Common/QNWebViewController.h"
#include "iVistelUI/Common/SystemVersion.h"

namespace {

using fnd::Value;

constexpr int kPosterModule = 1;
const char* const kEvents[] = {"rspStartPosterLoading:", "rspGotLaunchPosterAds:"};

// The process-wide launch state.
double& LastAllowedTime() {
    static double seconds = 0;  // since the platform's reference date
    return seconds;
}
bool& StartUpPosterEnded() {
    static bool ended = false;
    return ended;
}

// Seconds from 1970 to the platform's reference date (2001-01-01).
constexpr double kReferenceDate = 978307200;

bool IsPad() {
    int model = UIDeviceQN::deviceModel();
    return model >= 11 && model <= 13;
}

std::shared_ptr<ui::Image> PictureAt(const std::string& path) {
    return path.empty() ? nullptr : ui::Image::imageWithContentsOfFile(path);
}

std::shared_ptr<LaunchAdInfo> AdOf(const Value& list) {
    auto ad = std::make_shared<LaunchAdInfo>();
    ad->action = list.at(0).int_value();
    ad->setActionUrl(fnd::UString(list.at(1).text()));
    ad->name = fnd::UString(list.at(2).text());
    ad->sdkProvider = list.at(3).int_value();
    ad->adsReportUrl = fnd::UString(list.at(4).text());
    ad->adsOtherClickReportUrl = fnd::UString(list.at(5).text());
    ad->adsOtherReportUrl = fnd::UString(list.at(6).text());
    ad->thumbnailPath = fnd::UString(list.at(7).text());
    ad->adsEndPvUrl = fnd::UString(list.at(8).text());
    ad->adsEndLinkUrl = fnd::UString(list.at(9).text());
    ad->thirdClickMonitorUrl = fnd::UString(list.at(10).text());
    ad->adsHoldSeconds = list.at(11).int_value();
    ad->bAdsShowAdsInterval = list.at(12).bool_value();
    ad->adsShowInternal = list.at(13).int_value();
    ad->adsMaterialDelTime = fnd::UString(list.at(14).text());
    return ad;
}

// A delete time as stored: whole milliseconds since 1970; 0 for none or no number.
long long StoredDeleteTime(const Value& stored) {
    if (stored.is_number()) return stored.int64_value();
    const std::string& text = stored.text();
    long long ms = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        ms = ms * 10 + (c - '0');
    }
    return ms;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

const fnd::Class& PosterViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<PosterViewController, ui::ViewController>("PosterViewController", [](auto& ops) {
            ops.def("rspStartPosterLoading:", &PosterViewController::rspStartPosterLoading);
            ops.def("rspGotLaunchPosterAds:", &PosterViewController::rspGotLaunchPosterAds);
            ops.def("delayEndShowingPoster:", [](PosterViewController& self, const Value& animated) {
                self.delayEndShowingPoster(animated.bool_value());
            });
            ops.def("tapOnLaunchAdPoster:", [](PosterViewController& self, const Value& gesture) {
                if (auto g = gesture.object_as<ui::GestureRecognizer>()) self.tapOnLaunchAdPoster(*g);
            });
            ops.def("dismissModalViewControllerAnimated:", [](PosterViewController& self, const Value& animated) {
                self.dismissModalViewControllerAnimated(animated.bool_value());
            });
            ops.def("setIvPoster:", [](PosterViewController& self, const Value& v) {
                self.ivPoster_ = v.object_as<ui::ImageView>();
            });
            ops.def("setIvLoadingAni:", [](PosterViewController& self, const Value& v) {
                self.ivLoadingAni_ = v.object_as<ui::ImageView>();
            });
        });
    return cls;
}

void PosterViewController::resetLaunchState() {
    LastAllowedTime() = 0;
    StartUpPosterEnded() = false;
}

std::shared_ptr<PosterViewController> PosterViewController::initWithNibName(const std::string&) {
    static const bool registered = (registerPosterLayouts(), true);
    (void)registered;
    auto poster = std::make_shared<PosterViewController>(IsPad() ? "PosterViewController"
                                                                 : "PosterViewController_iPhone");
    for (const char* event : kEvents) qn_protoRegHandlerOf(*poster, event);
    poster->registered_ = true;
    return poster;
}

PosterViewController::PosterViewController(std::string layout) : Subclass(std::move(layout)) {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    adsDictionary_ = defaults.dictionary_for_key(kAdsIndexKey).entries();
    adsShowCountsDictionary_ = defaults.dictionary_for_key(kAdsShowCountsKey).entries();
    auto today = adsShowCountsDictionary_.find(qn_stringFromCurrentDate());
    if (today != adsShowCountsDictionary_.end()) adsCurrentShowCounts_ = today->second.int_value();
}

PosterViewController::~PosterViewController() {
    if (registered_)
        for (const char* event : kEvents) qn_protoUnregHandlerOf(*this, event);
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->cancel_calls(this);
    saveDictionaries();
}

void PosterViewController::saveDictionaries() {
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.set_object(kAdsIndexKey, Value::dictionary(adsDictionary_));
    adsShowCountsDictionary_[qn_stringFromCurrentDate()] = Value(adsCurrentShowCounts_);
    defaults.set_object(kAdsShowCountsKey, Value::dictionary(adsShowCountsDictionary_));
    defaults.synchronize();
}

void PosterViewController::moveUnderStatusBar() {
    if (!ivPoster_ || !qn_systemVersionBelow(7.0)) return;
    ui::Rect f = ivPoster_->frame();
    ivPoster_->setFrame(ui::Rect(f.origin.x, -20, f.size.width, f.size.height + 20));
}

void PosterViewController::reportPage() {
    ReportManager::sharedInstance()->reportPV(kPosterPageType, Value(), Value());
}

void PosterViewController::viewDidLoad() {
    qn_loadLogicModule(kPosterModule);
    moveUnderStatusBar();
    if (fetchedAdsWhenForground_)
        foregroundPicture();
    else
        startUpPicture();
}

void PosterViewController::startUpPicture() {
    qn_protoCallReq("reqLaunchPosterAds", Value());
    Value info = qn_protoCallGet("getPosterInfo:", Value());
    std::shared_ptr<ui::Image> picture;
    if (!info.at(0).text().empty()) {
        picture = qn_adjustImageOfSize(PictureAt(info.at(0).text()).get(), view().bounds().size);
        reportPage();
    }
    if (picture) {
        if (ivPoster_) ivPoster_->setImage(picture);
        if (info.at(4).bool_value()) {
            auto gif = std::make_shared<ui::ImageView>(PictureAt(info.at(1).text()));
            ui::Size size = gif->image() ? gif->image()->size() : ui::Size();
            gif->setFrame(ui::Rect(info.at(2).float_value(), info.at(3).float_value(), size.width, size.height));
            view().addSubview(gif);
        }
    } else {
        if (ivPoster_)
            ivPoster_->setImage(IsPad() ? qn_imageNamed("Default-Landscape") : qn_autoLayoutImageNamed("Default", "png"));
        std::shared_ptr<ui::ImageView> loading = QNCommonKits::createWhiteLoadingAniImageView();
        if (loading && ivLoadingAni_) {
            loading->setFrame(ivLoadingAni_->frame());
            view().addSubview(loading);
        }
        if (ivLoadingAni_) ivLoadingAni_->removeFromSuperview();
        if (info.at(0).text().empty()) reportPage();
    }
    if (info.count() > 5) nPosterMaxShowingTime_ = info.at(5).int_value();
    if (launchAdInfo_ && launchAdInfo_->adsHoldSeconds > 0) nPosterMaxShowingTime_ = launchAdInfo_->adsHoldSeconds;
}

void PosterViewController::foregroundPicture() {
    std::shared_ptr<ui::Image> picture = launchAdInfo_ ? PictureAt(fnd::utf8_of(launchAdInfo_->thumbnailPath)) : nullptr;
    if (!picture) return;
    if (ivPoster_) ivPoster_->setImage(picture);
    reportPage();
}

void PosterViewController::rspStartPosterLoading(const Value&) {
    fnd::RunLoop::main()->perform_after(shared_from_this(), "delayEndShowingPoster:", Value(true),
                                        nPosterMaxShowingTime_);
}

void PosterViewController::delayEndShowingPoster(bool animated) {
    if (qn_protoCallGet("hasGotMainFrame:", Value()).bool_value())
        endShowingPoster(animated);
    else
        qn_protoCallGet("useDefaultMainFrame:", Value());
}

void PosterViewController::endShowingPoster(bool animated) {
    fnd::RunLoop::main()->cancel_calls(this);
    if (launchAdShowing_) {
        endShowingPoster_ = true;
        return;
    }
    if (hasGotRealAds_ && !endShowingPoster_) reportLaunchAdsWhenShowEnd(true);
    if (StartUpPosterEnded()) return;
    StartUpPosterEnded() = true;
    if (ivPoster_) ivPoster_->setImage(nullptr);
    UILayer* layer = appUILayer();
    if (!layer) return;
    layer->ctrlApp()->appInit();
    AppDelegate* app = AppDelegate::shared();
    PlayerLayer* player = appPlayerLayer();
    bool playingFromURL = app && app->bIsLaunchWithURL && player && player->isPlaying();
    if (!playingFromURL) layer->switchToViewCtrl(layer->ctrlApp(), animated, UISwitchAnimationFade, 0.5f, true);
    qn_protoCallReq("requestLoadingPics", Value());
}

void PosterViewController::rspGotLaunchPosterAds(const Value& list) {
    if (list.is_nil()) {
        fetchedAdsWhenForground_ = false;
        return;
    }
    Value appInfo = qn_protoCallGet("getAppInfo", Value());
    if (!appInfo.is_nil()) adsShowCounts_ = appInfo.at(0).int_value();
    if (adsShowCounts_ < adsCurrentShowCounts_) {
        fetchedAdsWhenForground_ = false;
        return;
    }
    std::shared_ptr<ui::Image> image = loadLaunchAds(list);
    auto known = [this] { return launchAdInfo_ && adsDictionary_.count(fnd::utf8_of(launchAdInfo_->thumbnailPath)) > 0; };
    if (ivPoster_ && known() && image) {
        ivPoster_->setImage(image);
        ++adsCurrentShowCounts_;
        reportLaunchAds(1);
    }
    if (!fetchedAdsWhenForground_) return;
    std::weak_ptr<PosterViewController> weak = std::static_pointer_cast<PosterViewController>(shared_from_this());
    fnd::RunLoop::main()->post([weak, known] {
        auto self = weak.lock();
        if (!self) return;
        UILayer* layer = appUILayer();
        if (known()) {
            if (layer && layer->showLoadingPosterAfterFetchedAds()) {
                ++self->adsCurrentShowCounts_;
                layer->dismissLoadingPosterAfterActiveApplication();
            }
        } else {
            qn_protoCallReq("requestLaunchAdsPoster", Value());
        }
        self->fetchedAdsWhenForground_ = false;
    });
}

std::shared_ptr<ui::Image> PosterViewController::loadLaunchAds(const Value& given) {
    Value list = given.count() ? given : qn_protoCallGet("getLocalLaunchPosterAdsInfo", Value());
    std::string path;
    if (list.count() >= 15) {
        launchAdInfo_ = AdOf(list);
        path = fnd::utf8_of(launchAdInfo_->thumbnailPath);
    }
    std::shared_ptr<ui::Image> image = PictureAt(path);
    if (!image) return nullptr;
    makePosterTappable();
    hasGotRealAds_ = true;
    if (!fnd::is_empty_text(launchAdInfo_->adsMaterialDelTime)) adsDictionary_[path] = Value(fnd::utf8_of(launchAdInfo_->adsMaterialDelTime));
    auto stored = adsDictionary_.find(path);
    long long deleteAt = stored == adsDictionary_.end() ? 0 : StoredDeleteTime(stored->second);
    auto nowMs = static_cast<long long>(fnd::date_now().seconds * 1000);
    if (nowMs > deleteAt) {
        if (stored != adsDictionary_.end()) adsDictionary_.erase(stored);
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return image;
}

void PosterViewController::makePosterTappable() {
    if (!ivPoster_ || tappable_) return;
    auto tap = std::make_shared<ui::TapGestureRecognizer>(shared_from_this(), "tapOnLaunchAdPoster:");
    ivPoster_->addGestureRecognizer(tap);
    ivPoster_->setUserInteractionEnabled(true);
    tappable_ = true;
}

void PosterViewController::tapOnLaunchAdPoster(ui::GestureRecognizer& gesture) {
    if (gesture.state() != ui::GestureState::ended || !launchAdInfo_) return;
    std::string url = fnd::UString(fnd::utf8_of(launchAdInfo_->actionUrl())).trimmed().utf8();
    if (url.empty()) return;
    if (!StartsWith(url, "http://") && !StartsWith(url, "https://")) url = "http://" + url;
    switch (launchAdInfo_->action) {
    case 2:
    case 3:
        reportLaunchAds(0);
        fnd::Application::shared().open_url(url);
        break;
    case 4:
        launchAdShowing_ = true;
        if (PlayerLayer* player = appPlayerLayer())
            player->playVideo(Value::array({Value(PLAY_TYPE_CAROUSEL_CHART), Value(url), fnd::text_value(launchAdInfo_->name)}),
                              nullptr, this, true);
        reportLaunchAds(0);
        break;
    case 1: {
        launchAdShowing_ = true;
        auto page = QNWebViewController::initWithURL(url);
        page->setNeedLoading(true);
        page->setTopBarStyle(2);
        page->setCanGoBack(false);
        page->setTitle(launchAdInfo_->name);
        page->setParentDelegate(shared_from_this());
        presentModalViewController(page, true);
        launchAdCtrl_ = page;
        reportLaunchAds(0);
        break;
    }
    default:
        break;
    }
}

void PosterViewController::reportLaunchAds(int kind) {
    if (endShowingPoster_ || !launchAdInfo_) return;
    std::shared_ptr<ReportManager> reports = ReportManager::sharedInstance();
    if (kind == 1) {
        reports->reportAdManually(fnd::utf8_of(launchAdInfo_->adsReportUrl), 0);
        reports->reportAdUrl(fnd::utf8_of(launchAdInfo_->adsOtherReportUrl), launchAdInfo_->sdkProvider);
    } else if (kind == 0) {
        reports->reportAdManually(fnd::utf8_of(launchAdInfo_->adsOtherClickReportUrl), 0);
        reports->reportAdUrl(fnd::utf8_of(launchAdInfo_->thirdClickMonitorUrl), launchAdInfo_->sdkProvider);
    }
}

void PosterViewController::reportLaunchAdsWhenShowEnd(bool) {
    if (!launchAdInfo_) return;
    std::shared_ptr<ReportManager> reports = ReportManager::sharedInstance();
    reports->reportAdManually(fnd::utf8_of(launchAdInfo_->adsEndPvUrl), 0);
    reports->reportAdUrl(fnd::utf8_of(launchAdInfo_->adsEndLinkUrl), launchAdInfo_->sdkProvider);
}

void PosterViewController::presentModalViewController(std::shared_ptr<ui::ViewController> controller, bool animated) {
    if (controller.get() != presentedViewController()) ViewController::dismissViewControllerAnimated(false);
    if (!showLoadingPosterWhenActivieApp_) presentViewController(std::move(controller), animated);
    launchAdShowing_ = true;
}

void PosterViewController::dismissModalViewControllerAnimated(bool animated) {
    if (!showLoadingPosterWhenActivieApp_) ViewController::dismissViewControllerAnimated(false);
    launchAdShowing_ = false;
    showLoadingPosterWhenActivieApp_ = false;
    if (!endShowingPoster_) return;
    endShowingPoster(animated);
    if (UILayer* layer = appUILayer()) layer->removeLoadingPoster();
}

void PosterViewController::requestLaunchAds() {
    if (fetchedAdsWhenForground_) return;
    fetchedAdsWhenForground_ = true;
    fnd::RunLoop::main()->post([] { qn_protoCallReq("reqLaunchPosterAds", Value()); });
}

bool PosterViewController::canShowBigPoster(bool) {
    if (!launchAdInfo_ || !launchAdInfo_->bAdsShowAdsInterval) return false;
    double now = fnd::date_now().seconds - kReferenceDate;
    if (now - LastAllowedTime() <= launchAdInfo_->adsShowInternal) return false;
    if (!PictureAt(fnd::utf8_of(launchAdInfo_->thumbnailPath))) return false;
    holdSeconds_ = launchAdInfo_->adsHoldSeconds;
    LastAllowedTime() = now;
    return true;
}
