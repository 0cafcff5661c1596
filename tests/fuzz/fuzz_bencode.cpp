// Torrent files from outside: the first byte picks the encoding mode, the
// rest is the file, read by the torrent reader (both passes, every name rule).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "manager/links/dxe_torrent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = dxe_torrent_init() == 0;
    static const int fd = memfd_create("fuzz_torrent", 0);
    static char path[64];
    if (!ready || fd < 0 || size < 1) return 0;
    if (path[0] == '\0') std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data + 1, size - 1, 0) != static_cast<ssize_t>(size - 1)) return 0;
    DXE_TORRENT_INFO* info = nullptr;
    if (dxe_torrent_open(path, data[0] % 7, &info) == 0) {
        for (uint32_t i = 0; i < info->file_count; ++i)
            if (info->files[i].file_name == nullptr || info->files[i].path == nullptr) __builtin_trap();
    }
    dxe_torrent_close(info);
    return 0;
}
