// SecretStore: the app's secrets (sign-in tokens, account password digests,
// the passwords of shared computers) as named items in one file of mode 0600
// (a property list, rewritten atomically on every change). The items never
// reach a log: nothing here prints them, and errors name only the file.
//
// A file that cannot be read is left in place untouched and the store stays
// empty and read-only (every set fails), so a damaged file is never
// overwritten with less. A file that others can read is narrowed to 0600.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace fnd {

class SecretStore {
public:
    explicit SecretStore(std::string path);
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;

    // The process's store: "secrets.plist" in the current data root's Library.
    static SecretStore& standard();

    const std::string& error() const { return error_; }  // why the file could not be read

    std::optional<std::string> get(std::string_view item) const;
    // Stored at once; false when the file could not be written (nothing changed then).
    bool set(std::string_view item, std::string_view secret);
    bool remove(std::string_view item);

private:
    bool store_locked(const std::map<std::string, std::string, std::less<>>& items);

    std::string path_;
    mutable std::mutex mu_;
    std::map<std::string, std::string, std::less<>> items_;
    bool writable_ = true;
    std::string error_;
};

}  // namespace fnd
