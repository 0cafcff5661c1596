#include "host/foundation/secret_store.h"

#include <cerrno>
#include <sys/stat.h>

#include "host/foundation/data_root.h"
#include "host/foundation/plist.h"

namespace fnd {

SecretStore::SecretStore(std::string path) : path_(std::move(path)) {
    struct stat st;
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error_ = "cannot read the secret store " + path_;
            writable_ = false;
        }
        return;
    }
    if ((st.st_mode & 077) != 0) ::chmod(path_.c_str(), 0600);
    std::string why;
    auto v = plist::read_file(path_, &why);
    if (!v || v->type() != Value::Type::dictionary) {
        error_ = "the secret store " + path_ + " is unreadable; it is kept as it is";
        writable_ = false;
        return;
    }
    for (const auto& [item, secret] : v->entries()) {
        if (secret.type() == Value::Type::bytes)
            items_.emplace(item, std::string(secret.data().begin(), secret.data().end()));
    }
}

SecretStore& SecretStore::standard() {
    static SecretStore* store = new SecretStore(DataRoot::current().library() + "/secrets.plist");
    return *store;
}

std::optional<std::string> SecretStore::get(std::string_view item) const {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = items_.find(item);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

bool SecretStore::set(std::string_view item, std::string_view secret) {
    std::lock_guard<std::mutex> lock(mu_);
    auto next = items_;
    next.insert_or_assign(std::string(item), std::string(secret));
    return store_locked(next);
}

bool SecretStore::remove(std::string_view item) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = items_.find(item);
    if (it == items_.end()) return true;
    auto next = items_;
    next.erase(std::string(item));
    return store_locked(next);
}

bool SecretStore::store_locked(const std::map<std::string, std::string, std::less<>>& items) {
    if (!writable_) return false;
    Value::Dictionary doc;
    for (const auto& [item, secret] : items) doc.emplace(item, Value::bytes(secret.data(), secret.size()));
    // The item names are plain texts and may be refused by the writer; the error text names no secret.
    if (!plist::write_file(path_, Value::dictionary(std::move(doc)), nullptr, 0600)) return false;
    items_ = items;
    return true;
}

}  // namespace fnd
