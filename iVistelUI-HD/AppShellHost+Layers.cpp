/*
 * Lets UI code reach the delegate's layers through the AppShellHost interface, without knowing the
 * delegate. The host holds no state: its methods look up the layer or delegate they need at call
 * time, and a missing one turns into null, false or no action. installAppShellHost has to run
 * before the interface can lead here.
 */
#include "iVistelUI-HD/AppShellHost+Layers.h"

#include "QN/QNServiceHosts.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"
#include "iVistelUI/Common/AppShellHost.h"

namespace {

class LayersShellHost : public AppShellHost {
public:
    std::shared_ptr<ui::ViewController> ctrlApp() override {
        UILayer* layer = appUILayer();
        return layer ? layer->ctrlApp() : nullptr;
    }
    bool isPlaying() override {
        // False covers both a player at rest and no player layer at all.
        PlayerLayer* player = appPlayerLayer();
        return player && player->isPlaying();
    }
    std::shared_ptr<ui::ViewController> ctrlPlayer() override {
        PlayerLayer* player = appPlayerLayer();
        return player ? player->ctrlPlayer() : nullptr;
    }
    bool pausePlayer() override {
        PlayerLayer* player = appPlayerLayer();
        return player && player->pausePlayer();
    }
    void resumePlayer() override {
        if (PlayerLayer* player = appPlayerLayer()) player->resumePlayer();
    }
    void presentModalFormSheetWith(std::shared_ptr<ui::ViewController> controller, bool animated) override {
        if (UILayer* layer = appUILayer()) layer->presentModalFormSheetWith(std::move(controller), animated);
    }
    void dismissModalFormSheetAnimated(bool animated) override {
        if (UILayer* layer = appUILayer()) layer->dismissModalFormSheetAnimated(animated);
    }
    std::shared_ptr<const ThemeLib> themeLib() override {
        AppDelegate* app = AppDelegate::shared();
        // The caller shares ownership of the table but sees it as const, so it can keep the table
        // and not change it.
        return app ? app->objThemeLib : nullptr;
    }
    bool playVideo(const fnd::Value& params, const fnd::Ref& callBackTarget) override {
        PlayerLayer* player = appPlayerLayer();
        return player && player->playVideo(params, callBackTarget);
    }
    void gotoLocalUIAnimated(bool animated) override {
        if (UILayer* layer = appUILayer()) layer->gotoLocalUIAnimated(animated);
    }
    // The setting, else the sample clip on the service's own host.
    std::string regionNoticeClip() override {
        std::string clip = QNLogicSetting(kRegionNoticeClipSetting);
        if (!clip.empty()) return clip;
        const std::string host = QNGetServiceHosts().api_host;
        return host.empty() ? std::string() : "http://" + host + kRegionNoticeClipPath;
    }
};

}  // namespace

void installAppShellHost() {
    // Only the address is handed over, so the object must outlive its users. Being static, it
    // lasts until the process exits, and a second call installs the same one.
    static LayersShellHost host;
    setAppShellHost(&host);
}
