/*
 * Picks the resource folder for the device, opens it once and builds paths inside a bundle.
 * myResourcesBundle finds the folder under the name from playerBundleName and keeps it for the
 * life of the process, so callers borrow the pointer and must not delete it.
 */
#include "PlayerComponent/Controller/NSBundle+Extension.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "QN/UIDevice+QN.h"
#include "host/ui/device.h"

const char* playerBundleName() {
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::pad ? "VistelPlayer"
                                                                                          : "VistelPlayer_iPhone";
}

const fnd::ResourceBundle* myResourcesBundle() {
    static std::once_flag once;
    static std::unique_ptr<fnd::ResourceBundle> bundle;
    // An empty path uses up the one run too: bundle stays null and later calls do not search
    // again.
    std::call_once(once, [] {
        const fnd::ResourceBundle& main = fnd::ResourceBundle::main();
        std::string path = main.path_for(playerBundleName(), "bundle");
        if (!path.empty()) bundle = std::make_unique<fnd::ResourceBundle>(path);
    });
    return bundle.get();
}

std::string qn_pathForResource(const fnd::ResourceBundle& bundle, std::string_view name, std::string_view type) {
    std::string path = bundle.path_for(name, type);
    if (path.empty() || !UIDeviceQN::isIphone5()) return path;
    const std::string dir = std::filesystem::path(path).parent_path().string();
    return dir + "/" + std::string(name) + "-568h." + std::string(type);
}
