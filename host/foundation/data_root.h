// DataRoot: the directories the app keeps its files in, all under one root:
// Documents/, Library/ (with Caches/ and Preferences/) and tmp/. The root is
// a setting (a temporary directory in tests); the process's root is the one
// installed with set_current, else "$HOME/.vod_client".
//
// Files here are replaced atomically: written to a temporary beside the
// target, flushed to disk, then renamed over it, so a reader sees the old
// file or the new one, never a half-written one.
#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>

namespace fnd {

class DataRoot {
public:
    explicit DataRoot(std::string root);

    const std::string& root() const { return root_; }
    std::string documents() const { return root_ + "/Documents"; }
    std::string library() const { return root_ + "/Library"; }
    std::string caches() const { return root_ + "/Library/Caches"; }
    std::string preferences() const { return root_ + "/Library/Preferences"; }
    std::string tmp() const { return root_ + "/tmp"; }

    // Makes the root and its directories (mode 0700 for new ones); false with
    // error set when one cannot be made.
    bool create(std::string* error = nullptr) const;

    // The process's root; made by create() when installed.
    static const DataRoot& current();
    static bool set_current(std::string root, std::string* error = nullptr);

private:
    std::string root_;
};

// Makes a directory and its parents; true when it exists afterwards.
bool make_directories(const std::string& path, mode_t mode = 0700);

// The whole file; false (error set, out untouched) when it cannot be read.
bool read_file(const std::string& path, std::string& out, std::string* error = nullptr);

// Writes bytes to path atomically with the given mode; on failure the old
// file stays as it was and the temporary is removed.
bool write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode = 0644,
                           std::string* error = nullptr);

}  // namespace fnd
