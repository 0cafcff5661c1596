// A gzip member as a server may send it: its header, then the whole member
// inflated from a file with a bounded output.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/zs_gzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zs_gzip_header_len(data, static_cast<uint32_t>(size));
    static const std::string path = "/tmp/fuzz_gzip_" + std::to_string(getpid()) + ".gz";
    static const std::string target = path + ".out";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    zs_gunzip_file_to(path.c_str(), target.c_str(), 1 << 20);
    std::remove(target.c_str());
    std::remove(path.c_str());
    return 0;
}
