// The logic layer's directories in a temporary data root, set up once for a
// fuzz target whose readers ask for the cache or home directory.
#pragma once

#include <filesystem>
#include <string>

#include "fuzz_input.h"
#include "host/foundation/data_root.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"

namespace fuzz {

inline void logic_home() {
    static const bool ready = [] {
        const std::string root = scratch_dir() + "/home";
        std::filesystem::create_directories(root);
        if (!fnd::DataRoot::set_current(root) || CQNLogicKits::initLogicKits() != 0) abort();
        if (const char* cache = CQNLogicKits::getCacheDir()) std::filesystem::create_directories(cache);
        return true;
    }();
    (void)ready;
}

}  // namespace fuzz
