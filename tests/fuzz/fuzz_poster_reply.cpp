// The poster module's launch ads, read from the cache as at a launch.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include "fuzz_input.h"
#include "fuzz_logic_home.h"
#include "iVistelLogic/Poster/CPoster.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::logic_home();
    static CPoster* poster = [] {
        auto* module = new CPoster();
        module->initModule();
        std::filesystem::create_directories(std::string(CQNLogicKits::getCacheDir()) + "ads");
        return module;
    }();
    fuzz::write_path(std::string(CQNLogicKits::getCacheDir()) + "ads/" POSTER_ADS_FILE_NAME, data, size);
    poster->GetLocalLaunchPosterAds();
    return 0;
}
