/*
 * Manages the app's directory tree and the file operations used on it. One process-wide root is
 * made on first use or installed by set_current(), both guarded by a mutex, and its directories
 * are created through make_directories(). Files are read whole, and written to a temporary file
 * that then replaces the target.
 */
#include "host/foundation/data_root.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {

namespace {

void set_error(std::string* error, const std::string& what, const std::string& path, int err) {
    if (error) *error = what + " " + path + ": " + std::strerror(err);
}

std::mutex current_mu;
std::unique_ptr<DataRoot> current_root;

std::string default_root() {
    const char* home = std::getenv("HOME");
    // Testing for an empty HOME as well as an unset one avoids the path "/.vod_client" at the file
    // system's root.
    return std::string(home && *home ? home : "/tmp") + "/.vod_client";
}

}  // namespace

DataRoot::DataRoot(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

bool DataRoot::create(std::string* error) const {
    for (const std::string& dir : {documents(), caches(), preferences(), tmp()}) {
        if (!make_directories(dir)) {
            set_error(error, "cannot make", dir, errno);
            return false;
        }
    }
    return true;
}

const DataRoot& DataRoot::current() {
    std::lock_guard<std::mutex> lock(current_mu);
    if (!current_root) {
        current_root = std::make_unique<DataRoot>(default_root());
        current_root->create();
    }
    return *current_root;
}

bool DataRoot::set_current(std::string root, std::string* error) {
    auto next = std::make_unique<DataRoot>(std::move(root));
    // The directories are made before the switch, so a failure leaves the current root in place.
    if (!next->create(error)) return false;
    std::lock_guard<std::mutex> lock(current_mu);
    // This destroys the former root, so a reference obtained from current() must not be used past
    // this call.
    current_root = std::move(next);
    return true;
}

bool make_directories(const std::string& path, mode_t mode) {
    if (path.empty()) return false;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    size_t slash = path.find_last_of('/');
    // Parents come first: for "/a/b/c" with only "/a" present, the recursion makes "/a/b" and then
    // "/a/b/c". It ends at an existing path, at a leading slash or at a relative name without one.
    if (slash != std::string::npos && slash > 0 && !make_directories(path.substr(0, slash), mode))
        return false;
    // EEXIST arises when another process makes the directory after the first stat, or when "a/"
    // follows its just-made parent "a"; the second stat rejects anything that is not a directory.
    if (::mkdir(path.c_str(), mode) == 0 || errno == EEXIST) {
        return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    return false;
}

bool read_file(const std::string& path, std::string& out, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        set_error(error, "cannot open", path, errno);
        return false;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            set_error(error, "cannot read", path, errno);
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        data.append(buf, size_t(n));
    }
    ::close(fd);
    // Assigned only after a complete read, so out keeps its old content on failure.
    out = std::move(data);
    return true;
}

bool write_file_atomically(const std::string& path, std::string_view bytes, mode_t mode,
                           std::string* error) {
    // Placed beside the target because rename cannot cross file systems. mkostemp writes the
    // chosen name over the X characters in this string.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        set_error(error, "cannot create", temp, errno);
        return false;
    }
    // mkostemp creates the file with mode 0600; fchmod sets the wanted mode regardless of the
    // umask.
    bool ok = ::fchmod(fd, mode) == 0;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += size_t(n);
    }
    // Flushed before the rename, so that a crash cannot leave the final name on data that never
    // reached the disk.
    ok = ok && ::fsync(fd) == 0;
    // Saved now because close and unlink may overwrite errno.
    int err = errno;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        set_error(error, "cannot write", path, err);
    }
    return ok;
}

}  // namespace fnd
