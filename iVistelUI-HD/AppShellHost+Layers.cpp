#include "iVistelUI-HD/AppShellHost+Layers.h"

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
        return app ? app->objThemeLib : nullptr;
    }
};

}  // namespace

void installAppShellHost() {
    static LayersShellHost host;
    setAppShellHost(&host);
}
