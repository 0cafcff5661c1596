// A block map as found beside a partial download: decoded, then continued
// from as a task would, with its data file beside it; the name and size the
// task then holds must be ones it may trust.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "kernel/data/dk_block_map.h"
#include "kernel/data/dk_file_info.h"
#include "platform/zs_range.h"
#include "platform/zs_settings.h"

namespace {
struct Files {
    std::string dir, cfg, data;
    Files() {
        char tmpl[] = "/tmp/fuzz_block_map_XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "/tmp";
        cfg = dir + "/movie.mp4.rw.cfg";
        data = dir + "/movie.mp4.rw";
        zs_range_create_pools();
        zs_settings_init();
        FILE* f = std::fopen(data.c_str(), "wb");
        if (f) std::fclose(f);
    }
    ~Files() {
        std::remove(cfg.c_str());
        std::remove(data.c_str());
        std::remove(dir.c_str());
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Files files;
    DK_BLOCK_MAP map{};
    if (dk_block_map_decode(data, static_cast<uint32_t>(size), &map) != 0) return 0;
    dk_block_map_free(&map);
    FILE* f = std::fopen(files.cfg.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    DK_FILE_INFO fi;
    dk_file_info_init(&fi, nullptr);
    dk_file_info_continue(&fi, files.cfg.c_str());
    // What a map may never make a task do: name a file outside its folder or
    // with a control byte, or size it beyond the bound.
    for (const char* c = fi.name; *c != '\0'; ++c)
        if (*c == '/' || static_cast<unsigned char>(*c) < 0x20) __builtin_trap();
    if (fi.file_size > dk_file_size_limit()) __builtin_trap();
    dk_file_info_uninit(&fi);
    return 0;
}
