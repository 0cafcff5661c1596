// Replies of the application module: its configuration, the version check
// and the main frame's tabs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "fuzz_logic_home.h"
#include "iVistelLogic/App/AppConfig.h"
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/App/MainFrame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::logic_home();
    // Lives across inputs, so whatever parseAppUpdate leaves in the module is still there for the
    // next input.
    static CApp* app = new CApp();
    const std::string text(reinterpret_cast<const char*>(data), size);
    _APP_CONFIG_DATA config{};
    // The defaults go in before the text is parsed, so the parser starts from a filled config, not
    // a zeroed one.
    SetDefaultAppConfig(config, AppServiceBases{});
    ParseAppConfigText(text, config);
    app->parseAppUpdate(text, 0);
    const std::string path = fuzz::write_file("main_frame.xml", data, size);
    // The same file is read once per base, each time into a new list that is freed within its
    // round.
    for (const char* base : {"", "http://127.0.0.1:1"}) {
        MainFrameTabList tabs;
        ParseAppMainFrameFile(path, tabs, base);
        FreeMainFrameTabs(tabs);
    }
    return 0;
}
