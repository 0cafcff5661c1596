// Helpers of the fuzz targets whose readers take a file: each input is
// written to one file of a temporary directory that goes at exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzz {

class Scratch {
public:
    Scratch() {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) abort();
        dir_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// The directory, made on the first call.
inline const std::string& scratch_dir() {
    static Scratch scratch;
    return scratch.dir();
}

// Writes bytes to the file (replacing it) and returns its path.
inline std::string write_path(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    const bool written = f != nullptr && (size == 0 || std::fwrite(data, 1, size, f) == size);
    if (f == nullptr || std::fclose(f) != 0 || !written) {
        // Not a fault of the reader: the run cannot go on (a full disk, say).
        std::fprintf(stderr, "fuzz input not written to %s: %s\n", path.c_str(), std::strerror(errno));
        abort();
    }
    return path;
}

// The same for <scratch>/<name>.
inline std::string write_file(const std::string& name, const uint8_t* data, size_t size) {
    return write_path(scratch_dir() + "/" + name, data, size);
}

}  // namespace fuzz
