#include "iVistelLogic/Kits/CQNLogicKits.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/device_info.h"
#include "host/foundation/data_root.h"
#include "host/foundation/resources.h"
#include "manager/dxe_interface.h"
#include "platform/zs_file.h"
#include "platform/zs_memory.h"
#include "platform/zs_network.h"

namespace {

// A fresh heap copy of text; false when memory runs out.
bool copy_field(char*& field, const std::string& text) {
    std::free(field);
    field = static_cast<char*>(std::malloc(text.size() + 1));
    if (field == nullptr) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

bool screen_is(const host::DeviceInfo& info, int a, int b) {
    return (info.frame_width == a && info.frame_height == b) || (info.frame_width == b && info.frame_height == a);
}

// -1, 0 or 1 as the dotted version text lies before, at or after major.minor.patch.
int compare_version(const char* text, int major, int minor, int patch) {
    int parts[3] = {0, 0, 0};
    std::sscanf(text != nullptr ? text : "", "%d.%d.%d", &parts[0], &parts[1], &parts[2]);
    const int wanted[3] = {major, minor, patch};
    for (int i = 0; i < 3; ++i)
        if (parts[i] != wanted[i]) return parts[i] < wanted[i] ? -1 : 1;
    return 0;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool needs_escape(unsigned char c) {
    return c <= 0x20 || c >= 0x7F || std::strchr("\"#<>[\\]^`{|}~", c) != nullptr;
}

uint64_t tree_size(int dir_fd) {
    DIR* dir = fdopendir(dir_fd);
    if (dir == nullptr) {
        close(dir_fd);
        return 0;
    }
    uint64_t total = 0;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            int child = openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) total += tree_size(child);
        } else {
            total += static_cast<uint64_t>(st.st_size);
        }
    }
    closedir(dir);
    return total;
}

}  // namespace

CQNLogicKits* CQNLogicKits::getOBJ() {
    static CQNLogicKits* instance = new CQNLogicKits();
    return instance;
}

int CQNLogicKits::initLogicKits() { return getOBJ()->init_resource_path(); }

int CQNLogicKits::uninitLogicKits() {
    getOBJ()->uninit_resource_path();
    return 0;
}

const char* CQNLogicKits::getResourceDir() { return getOBJ()->resource_dir_; }
const char* CQNLogicKits::getConfigDir() { return getOBJ()->config_dir_; }
const char* CQNLogicKits::getCacheDir() { return getOBJ()->cache_dir_; }
const char* CQNLogicKits::getOSVersion() { return getOBJ()->os_version_; }
const char* CQNLogicKits::getBundleResourceDir() { return getOBJ()->bundle_resource_dir_; }
const char* CQNLogicKits::getDocumentsDir() { return getOBJ()->documents_dir_; }

int CQNLogicKits::init_resource_path() {
    const fnd::DataRoot& root = fnd::DataRoot::current();
    std::string bundle = fnd::ResourceBundle::main().directory();
    host::DeviceInfo info = host::device_info();
    std::string resources = bundle + "/Resource/";
    if (zs_get_device_type() == 3 || screen_is(info, 2048, 1536))
        resources += "retina/";
    else if (screen_is(info, 960, 640))
        resources += "640/";
    if (!copy_field(resource_dir_, resources)) return -1;
    if (!copy_field(documents_dir_, root.documents())) return -1;
    if (!copy_field(config_dir_, root.documents() + "/.config/")) return -1;
    if (!copy_field(cache_dir_, root.library() + "/Caches/tmp/")) return -1;
    if (!copy_field(fonts_cache_dir_, "/System/Library/Fonts/Cache/")) return -1;
    if (!copy_field(os_version_, info.system_version)) return -1;
    if (!copy_field(bundle_resource_dir_, bundle + "/Resource/")) return -1;
    addSkipBackupAttributeToItemAtURL();
    return 0;
}

void CQNLogicKits::uninit_resource_path() {
    for (char** field : {&resource_dir_, &config_dir_, &fonts_cache_dir_, &cache_dir_, &os_version_,
                         &bundle_resource_dir_, &documents_dir_}) {
        std::free(*field);
        *field = nullptr;
    }
}

bool CQNLogicKits::addSkipBackupAttributeToItemAtURL(const char* path) {
    std::string target = path != nullptr ? path : fnd::DataRoot::current().documents() + "/.config";
    host::DeviceInfo info = host::device_info();
    if (compare_version(info.system_version, 5, 0, 1) < 0) return false;
    const unsigned char excluded = 1;
    return setxattr(target.c_str(), "user.com.apple.MobileBackup", &excluded, 1, 0) == 0;
}

int qn_buffer_set(qn_buffer* buffer, const char* text, uint32_t length) {
    if (buffer == nullptr) return 0;
    buffer->data = nullptr;
    buffer->length = 0;
    if (text == nullptr || length < 1 || length > QN_BUFFER_MAX) return 0;
    void* block = nullptr;
    int result = zs_malloc(length + 1, &block);
    if (result != 0) return result;
    char* data = static_cast<char*>(block);
    uint32_t n = 0;
    while (n < length && text[n] != '\0') {
        data[n] = text[n];
        ++n;
    }
    data[n] = '\0';
    buffer->data = data;
    buffer->length = length;
    return 0;
}

static bool consistent(const qn_buffer* buffer) {
    return (buffer->data == nullptr && buffer->length == 0) ||
           (buffer->data != nullptr && buffer->length >= 1 && buffer->length <= QN_BUFFER_MAX);
}

int qn_buffer_assign(qn_buffer* buffer, const char* text, uint32_t length) {
    if (buffer == nullptr || !consistent(buffer) || length > QN_BUFFER_MAX) return -1;
    if ((text != nullptr) != (length != 0)) return -1;
    qn_buffer_free(buffer);
    return qn_buffer_set(buffer, text, length);
}

const char* qn_buffer_get(const qn_buffer* buffer) {
    if (buffer == nullptr || !consistent(buffer)) return nullptr;
    return buffer->data;
}

void qn_buffer_free(qn_buffer* buffer) {
    if (buffer == nullptr) return;
    if (buffer->data != nullptr) zs_free(buffer->data);
    buffer->data = nullptr;
    buffer->length = 0;
}

int qn_url_escape(const char* text, char* output, uint32_t output_size) {
    if (text == nullptr || output == nullptr) return -1;
    size_t length = std::strlen(text);
    if (output_size < length || output_size == 0) return -1;
    static const char kHex[] = "0123456789ABCDEF";
    uint32_t used = 0;
    // Each piece is written only when it fits with the closing NUL.
    auto put = [&](const char* piece, uint32_t n) {
        if (used + n >= output_size) return false;
        std::memcpy(output + used, piece, n);
        used += n;
        return true;
    };
    std::memset(output, 0, output_size);
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        bool fits;
        if (c == '%' && i + 2 < length && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            fits = put(text + i, 3);
            i += 2;
        } else if (c == '%' || needs_escape(c)) {
            const char piece[3] = {'%', kHex[c >> 4], kHex[c & 0xF]};
            fits = put(piece, 3);
        } else {
            fits = put(text + i, 1);
        }
        if (!fits) {
            std::memset(output, 0, output_size);
            return -1;
        }
    }
    return static_cast<int>(used);
}

uint64_t qn_get_dir_size(const char* path) {
    if (path == nullptr) return 0;
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    return tree_size(fd);
}

void GetJsonArrayText(std::string& out, const Json::Value& array) {
    out.clear();
    if (!array.isArray()) return;
    for (const Json::Value& element : array) {
        // An object or array has no text; it is left out rather than thrown over.
        if (!element.isConvertibleTo(Json::stringValue)) continue;
        out += element.asString();
        out += " ";
    }
}

std::string QNLogicSetting(const char* key, const char* preset) {
    char value[256] = {};
    std::snprintf(value, sizeof value, "%s", preset);
    if (dxe_settings_get_str(key, value) != 0) return preset;
    return value;
}

std::string qn_buffer_text(const qn_buffer& buffer) {
    const char* text = qn_buffer_get(&buffer);
    return text ? text : "";
}

bool qn_read_tree_children(const std::string& path, QNTreeEntries* out) {
    int tree = 0;
    if (dxe_tree_open(path.c_str(), ZS_OPEN_CREATE, &tree) != 0) return false;
    uint32_t count = 0;
    int rc = dxe_tree_get_children(tree, static_cast<uint32_t>(tree), nullptr, &count);
    std::vector<uint32_t> ids(count);
    if ((rc == 0 || rc == DXE_ERR_BUFFER_TOO_SMALL) && count > 0)
        rc = dxe_tree_get_children(tree, static_cast<uint32_t>(tree), ids.data(), &count);
    for (size_t i = 0; rc == 0 && i < count; ++i) {
        uint32_t length = 0;
        rc = dxe_tree_get_node_data(tree, ids[i], nullptr, &length);
        if (rc != 0 && rc != DXE_ERR_BUFFER_TOO_SMALL) break;
        std::string blob(length, '\0');
        rc = length == 0 ? 0 : dxe_tree_get_node_data(tree, ids[i], blob.data(), &length);
        const char* name = dxe_tree_get_node_name(tree, ids[i]);
        out->emplace_back(name ? name : "", std::move(blob));
    }
    dxe_tree_close(tree);
    return rc == 0;
}

bool qn_move_legacy_tree(const std::string& path, const std::function<bool(const QNTreeEntries&)>& move) {
    if (dxe_tree_exist(path.c_str()) != 1) return true;
    QNTreeEntries entries;
    if (!qn_read_tree_children(path, &entries) || !move(entries)) return false;
    dxe_tree_destroy(path.c_str());
    return true;
}
