// PosterViewController: the full-screen picture the app shows while it
// starts (the service's loading picture, with its GIF, or the built-in
// default with a loading animation; a launch ad once one is ready), and
// again for a launch ad when the app returns to the foreground, presented
// over the tab container. Its end has the tab container build its pages and
// switches the window to it, once per process. Ads are tapped open in the
// in-app web page (action 1), outside the app (2 and 3) or as a video (4).
//
// Kept as they stand: up to N + 1 ad shows a day for an allowance of N (a
// show is refused only once today's count exceeds it); counts keyed by
// "MM-dd" only; an ad picture without a stored delete time is deleted the
// first time it is loaded (and shown that once). Main thread.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/value.h"
#include "host/ui/gesture.h"
#include "host/ui/image_view.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Common/MovieData.h"

class QNWebViewController;

class PosterViewController : public fnd::Subclass<PosterViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "PosterViewController"
    static constexpr const char* kAdsIndexKey = "VISTEL_ADS_INDEX_KEY";
    static constexpr const char* kAdsShowCountsKey = "VISTEL_ADS_SHOW_COUNTS_INDEX_KEY";
    static constexpr int kPosterPageType = 16;

    // The name is ignored: the layout is "PosterViewController" on an iPad,
    // "PosterViewController_iPhone" on a phone. Registers for the poster events.
    static std::shared_ptr<PosterViewController> initWithNibName(const std::string& name);
    explicit PosterViewController(std::string layout);
    ~PosterViewController() override;  // unregisters, saves the ad dictionaries

    // The process's launch state afresh (a start-up poster not ended, no
    // foreground poster allowed yet): for a new launch in the same process.
    static void resetLaunchState();

    void viewDidLoad() override;
    void rspStartPosterLoading(const fnd::Value& value);
    void delayEndShowingPoster(bool animated);
    void endShowingPoster(bool animated);
    void rspGotLaunchPosterAds(const fnd::Value& list);
    std::shared_ptr<ui::Image> loadLaunchAds(const fnd::Value& list);
    void tapOnLaunchAdPoster(ui::GestureRecognizer& gesture);
    void reportLaunchAds(int kind);
    void reportLaunchAdsWhenShowEnd(bool);
    void presentModalViewController(std::shared_ptr<ui::ViewController> controller, bool animated);
    void dismissModalViewControllerAnimated(bool animated);
    void requestLaunchAds();
    bool canShowBigPoster(bool);

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }

    ui::ImageView* ivPoster() const { return ivPoster_.get(); }
    const std::shared_ptr<LaunchAdInfo>& launchAdInfo() const { return launchAdInfo_; }
    int nPosterMaxShowingTime() const { return nPosterMaxShowingTime_; }
    bool launchAdShowing() const { return launchAdShowing_; }
    void setLaunchAdShowing(bool showing) { launchAdShowing_ = showing; }
    bool endShowingPosterFlag() const { return endShowingPoster_; }
    void setEndShowingPoster(bool end) { endShowingPoster_ = end; }
    bool hasGotRealAds() const { return hasGotRealAds_; }
    int holdSeconds() const { return holdSeconds_; }
    void setHoldSeconds(int seconds) { holdSeconds_ = seconds; }
    bool showLoadingPosterWhenActivieApp() const { return showLoadingPosterWhenActivieApp_; }
    void setShowLoadingPosterWhenActivieApp(bool shown) { showLoadingPosterWhenActivieApp_ = shown; }
    bool fetchedAdsWhenForground() const { return fetchedAdsWhenForground_; }
    void setFetchedAdsWhenForground(bool fetching) { fetchedAdsWhenForground_ = fetching; }
    const std::shared_ptr<QNWebViewController>& launchAdCtrl() const { return launchAdCtrl_; }
    const fnd::Value::Dictionary& adsDictionary() const { return adsDictionary_; }
    const fnd::Value::Dictionary& adsShowCountsDictionary() const { return adsShowCountsDictionary_; }
    int adsShowCounts() const { return adsShowCounts_; }
    int adsCurrentShowCounts() const { return adsCurrentShowCounts_; }

private:
    void startUpPicture();
    void foregroundPicture();
    void moveUnderStatusBar();
    void reportPage();
    void makePosterTappable();
    void saveDictionaries();

    std::shared_ptr<ui::ImageView> ivPoster_;
    std::shared_ptr<ui::ImageView> ivLoadingAni_;
    std::shared_ptr<LaunchAdInfo> launchAdInfo_;
    int nPosterMaxShowingTime_ = 10;
    bool launchAdShowing_ = false;
    bool endShowingPoster_ = false;
    bool hasGotRealAds_ = false;
    bool tappable_ = false;
    std::shared_ptr<QNWebViewController> launchAdCtrl_;
    int holdSeconds_ = 0;
    fnd::Value::Dictionary adsDictionary_;
    fnd::Value::Dictionary adsShowCountsDictionary_;
    int adsShowCounts_ = 0;
    int adsCurrentShowCounts_ = 0;
    bool showLoadingPosterWhenActivieApp_ = false;
    bool fetchedAdsWhenForground_ = false;
    bool registered_ = false;
};

// The layouts "PosterViewController" and "PosterViewController_iPhone".
void registerPosterLayouts();
