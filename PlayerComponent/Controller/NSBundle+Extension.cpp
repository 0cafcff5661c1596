#include "PlayerComponent/Controller/NSBundle+Extension.h"

#include <memory>
#include <mutex>
#include <string>

#include "host/device_info.h"

const char* playerBundleName() {
    return host::is_pad(host::device_info()) ? "VistelPlayer" : "VistelPlayer_iPhone";
}

const fnd::ResourceBundle* myResourcesBundle() {
    static std::once_flag once;
    static std::unique_ptr<fnd::ResourceBundle> bundle;
    std::call_once(once, [] {
        const fnd::ResourceBundle& main = fnd::ResourceBundle::main();
        std::string path = main.path_for(playerBundleName(), "bundle");
        if (!path.empty()) bundle = std::make_unique<fnd::ResourceBundle>(path);
    });
    return bundle.get();
}
