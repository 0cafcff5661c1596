// ZVProtoCenter(Poster): the launch sequence's door to the poster module
// (module 1: loading pictures, the launch-poster ad) and to the start-up
// facts of the application module.
#include <memory>

#include "QN/qnzv_log.h"
#include "host/foundation/reachability.h"
#include "iVistelLogic/App/AppConfig.h"
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/Poster/CPoster.h"
#include "iVistelLogic/ProtoCenter/ZVArrayKits.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "platform/zs_file.h"

namespace {

using fnd::Value;

CPoster* Poster() { return ZVModule<CPoster>(MODULE_POSTER); }

// Returned by reference so that ZVPosterUseInterfaceSource can replace the source. Being local to
// the function, it is created on first use, whatever the order in which other static objects are
// set up.
std::shared_ptr<fnd::InterfaceSource>& PosterInterfaces() {
    static std::shared_ptr<fnd::InterfaceSource> source;
    return source;
}

bool NetworkReachable() {
    // Every status other than not_reachable counts as up, Wi-Fi and cellular alike.
    return fnd::Reachability(PosterInterfaces()).status() != fnd::NetworkStatus::not_reachable;
}

// [0 action, 1 ad URL, 2 title, 3 monitor kind, 4 click report URL, 5 other
// click report URL, 6 other report URL, 7 local picture path, 8 end page
// view URL, 9 end link URL, 10 third-party click monitor URL, 11 hold
// seconds, 12 BOOL interval valid, 13 interval, 14 material delete time].
Value LaunchAdArray(const CPoster& poster, const _LaunchPosterAdsType& ad) {
    // The reader goes by position, so the order of these calls is the contract and there are
    // always 15 elements. The zv_assert version is essential: a title that is not valid UTF-8
    // becomes an empty text at 2 and the monitor kind stays at 3, whereas skipping it would move
    // everything after it down by one.
    Value::Array out;
    zv_assert::addObjectIfNotNil(out, Value(ad.action));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.adUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.title));
    zv_assert::addObjectIfNotNil(out, Value(ad.sdkProvider));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.clickReportUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.otherClickReportUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.otherReportUrl));
    // Derived from the URL without looking at the disk: the file may not have arrived yet, and the
    // text is empty when the URL gives no picture name.
    zv_assert::addObjectIfNotNil(out, ZVText(poster.GetLaunchAdPicturePath(ad.pictureUrl)));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.endPvUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.endLinkUrl));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.thirdClickMonitorUrl));
    zv_assert::addObjectIfNotNil(out, Value(ad.holdSeconds));
    zv_assert::addObjectIfNotNil(out, Value(ad.showAdsIntervalValid != 0));
    zv_assert::addObjectIfNotNil(out, Value(ad.showAdsInterval));
    zv_assert::addObjectIfNotNil(out, ZVText(ad.materialDelTime));
    return Value::array(std::move(out));
}

bool FileExists(const std::string& path) { return !path.empty() && zs_file_exists(path.c_str()) == 1; }

}  // namespace

void ZVPosterUseInterfaceSource(std::shared_ptr<fnd::InterfaceSource> source) {
    // Takes effect at the next reachability test, since NetworkReachable reads the source anew
    // each time.
    PosterInterfaces() = std::move(source);
}

// A selector ending in a colon belongs to a member taking one Value, one without a colon to a
// member taking none; keep the two in step when adding a row. The launch-ad answer is posted by
// name from CPoster, so renaming its row means changing the constant there too.
void ZVProtoCenter::addPosterOps(Ops& ops) {
    ops.def("isFirstLaunch:", &ZVProtoCenter::isFirstLaunch);
    ops.def("hasGotMainFrame:", &ZVProtoCenter::hasGotMainFrame);
    ops.def("useDefaultMainFrame:", &ZVProtoCenter::useDefaultMainFrame);
    ops.def("onAppEnterForeground:", &ZVProtoCenter::onAppEnterForeground);
    ops.def("rspStartPosterLoading:", &ZVProtoCenter::rspStartPosterLoading);
    ops.def("rspEndPosterLoading:", &ZVProtoCenter::rspEndPosterLoading);
    ops.def("getPosterInfo:", &ZVProtoCenter::getPosterInfo);
    ops.def("rspGotBigPosterAds:", &ZVProtoCenter::rspGotBigPosterAds);
    ops.def("reqLaunchPosterAds", &ZVProtoCenter::reqLaunchPosterAds);
    ops.def("rspGotLaunchPosterAds:", &ZVProtoCenter::rspGotLaunchPosterAds);
    ops.def("getLocalLaunchPosterAdsInfo", &ZVProtoCenter::getLocalLaunchPosterAdsInfo);
    ops.def("requestLoadingPics", &ZVProtoCenter::requestLoadingPics);
    ops.def("requestLaunchAdsPoster", &ZVProtoCenter::requestLaunchAdsPoster);
    ops.def("getAppInfo", &ZVProtoCenter::getAppInfo);
}

// [0 loading picture path, 1 GIF path (both "" while the picture is not on
// disk), 2 GIF left, 3 GIF top, 4 BOOL GIF visible, 5 longest wait].
fnd::Value ZVProtoCenter::getPosterInfo(const fnd::Value&) {
    CPoster* poster = Poster();
    if (!poster) return Value();
    PosterInfo info = poster->GetPosterInfo();
    // The background picture decides for both paths: while it is missing, the GIF path is blanked
    // as well, even if the GIF has already been downloaded.
    bool onDisk = FileExists(info.loadingPicturePath);
    return Value::array({ZVText(onDisk ? info.loadingPicturePath : std::string()),
                         ZVText(onDisk ? info.loadingGifPath : std::string()), Value(info.gifLeft),
                         Value(info.gifTop), Value(info.gifVisible != 0), Value(info.loadingMaxTimeout)});
}

void ZVProtoCenter::rspGotBigPosterAds(const fnd::Value&) {}

void ZVProtoCenter::reqLaunchPosterAds() {
    // The returned request id or error code is dropped; a screen learns the outcome through
    // rspGotLaunchPosterAds:.
    if (CPoster* poster = Poster()) poster->requestLaunchPosterAds();
}

void ZVProtoCenter::requestLoadingPics() {
    if (CPoster* poster = Poster()) poster->requestLoadingPics();
}

void ZVProtoCenter::requestLaunchAdsPoster() {
    // The module also starts this download itself after each successful parse, so this asks for
    // the current ad's picture once more; without an ad or a picture URL it does nothing.
    if (CPoster* poster = Poster()) poster->RequestLaunchAdPicture();
}

fnd::Value ZVProtoCenter::isFirstLaunch(const fnd::Value&) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    // Nil means that the application module is not loaded, which is different from a false answer.
    return app ? fnd::Value(app->isFirstLaunch()) : fnd::Value();
}

fnd::Value ZVProtoCenter::hasGotMainFrame(const fnd::Value&) {
    qnzv_log_debug(PAGE_APP, "this:%p", static_cast<void*>(this));
    CApp* app = ZVModule<CApp>(MODULE_APP);
    if (!app) return fnd::Value();
    bool got = app->hasGotMainFrame();
    qnzv_log_debug(PAGE_APP, "this:%p bRet:%d", static_cast<void*>(this), got ? 1 : 0);
    return fnd::Value(got);
}

fnd::Value ZVProtoCenter::useDefaultMainFrame(const fnd::Value&) {
    qnzv_log_debug(PAGE_APP, "this:%p", static_cast<void*>(this));
    CApp* app = ZVModule<CApp>(MODULE_APP);
    if (!app) return fnd::Value();
    // The default is applied only when no main frame has been obtained, so it does not replace one
    // that has. The answer is true in both cases.
    if (!app->hasGotMainFrame()) app->useDefaultMainFrame();
    return fnd::Value(true);
}

fnd::Value ZVProtoCenter::onAppEnterForeground(const fnd::Value&) { return fnd::Value(false); }

void ZVProtoCenter::rspStartPosterLoading(const fnd::Value&) {
    if (CApp* app = ZVModule<CApp>(MODULE_APP)) app->onMainThreadStartShowPoster();
}

void ZVProtoCenter::rspEndPosterLoading(const fnd::Value&) {}

// A failed request with the network up drops the old picture and gives nil;
// offline the screen still gets the record with its failed result.
fnd::Value ZVProtoCenter::rspGotLaunchPosterAds(const fnd::Value&) {
    CPoster* poster = Poster();
    _LaunchPosterAdsType* ad = poster ? poster->GetLaunchAd() : nullptr;
    // This one test covers a missing module as well as a missing ad, so poster can be used freely
    // below it.
    if (!ad) return Value();
    // The network is looked at only after a failure. With a result of -1 and Wi-Fi up, the picture
    // of the ad last read from the cache is deleted and the answer is nil; with the same result
    // offline, the file is kept and the array is returned.
    if (ad->result != 0 && NetworkReachable()) {
        poster->DeleteLaunchAdPicture();
        return Value();
    }
    return LaunchAdArray(*poster, *ad);
}

fnd::Value ZVProtoCenter::getLocalLaunchPosterAdsInfo() {
    CPoster* poster = Poster();
    // The caller gets the ad directly as the return value, and the module also posts
    // rspGotLaunchPosterAds: for the same read, so a screen handling both sees it twice. A missing
    // or unreadable cache file gives nil here.
    _LaunchPosterAdsType* ad = poster ? poster->GetLocalLaunchPosterAds() : nullptr;
    return ad ? LaunchAdArray(*poster, *ad) : Value();
}

// [0 ads shown per day, 1 ad fetch time-out].
fnd::Value ZVProtoCenter::getAppInfo() {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    // Nil rather than zeros, so that a missing module is not mistaken for a configured limit of 0.
    if (!app) return Value();
    _APP_CONFIG_DATA config = *app->GetAppConfigData();
    return Value::array({Value(config.ads_show_counts), Value(config.ads_fetched_timeout)});
}
