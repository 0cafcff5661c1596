#include "host/foundation/resources.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace fnd {

namespace {

std::mutex main_mu;
std::unique_ptr<ResourceBundle> main_bundle;

bool safe_name(std::string_view name) {
    if (name.empty() || name.front() == '/') return false;
    size_t at = 0;
    while (at <= name.size()) {
        size_t slash = name.find('/', at);
        std::string_view part = name.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
        if (part == "..") return false;
        if (slash == std::string_view::npos) break;
        at = slash + 1;
    }
    return true;
}

bool exists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

// Width and height from a PNG's IHDR chunk; false when the file is no PNG.
bool png_size(const std::string& path, int& width, int& height) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    uint8_t head[24];
    bool ok = ::read(fd, head, sizeof head) == ssize_t(sizeof head);
    ::close(fd);
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!ok || std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) return false;
    auto be32 = [&](int at) {
        return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
    };
    if (be32(16) > INT32_MAX || be32(20) > INT32_MAX) return false;
    width = int(be32(16));
    height = int(be32(20));
    return true;
}

}  // namespace

ResourceBundle::ResourceBundle(std::string directory, int screen_scale)
    : directory_(std::move(directory)), screen_scale_(screen_scale) {}

const ResourceBundle& ResourceBundle::main() {
    std::lock_guard<std::mutex> lock(main_mu);
    if (!main_bundle) main_bundle = std::make_unique<ResourceBundle>("resources");
    return *main_bundle;
}

void ResourceBundle::set_main(std::string directory, int screen_scale) {
    std::lock_guard<std::mutex> lock(main_mu);
    main_bundle = std::make_unique<ResourceBundle>(std::move(directory), screen_scale);
}

std::string ResourceBundle::path_for(std::string_view name, std::string_view type) const {
    if (!safe_name(name) || type.find('/') != std::string_view::npos) return {};
    std::string path = directory_ + "/" + std::string(name);
    if (!type.empty()) path += "." + std::string(type);
    return exists(path) ? path : std::string();
}

std::optional<ImageInfo> ResourceBundle::image_named(std::string_view name) const {
    std::string base(name), type = "png";
    size_t dot = base.find_last_of('.');
    if (dot != std::string::npos && base.find('/', dot) == std::string::npos) {
        type = base.substr(dot + 1);
        base.resize(dot);
    }
    ImageInfo info;
    bool retina_name = base.size() > 3 && base.compare(base.size() - 3, 3, "@2x") == 0;
    if (!retina_name && screen_scale_ >= 2) info.path = path_for(base + "@2x", type);
    if (!info.path.empty() || retina_name) info.scale = 2;
    if (info.path.empty()) info.path = path_for(base, type);
    if (info.path.empty()) return std::nullopt;
    if (png_size(info.path, info.pixel_width, info.pixel_height)) {
        info.width = double(info.pixel_width) / info.scale;
        info.height = double(info.pixel_height) / info.scale;
    }
    return info;
}

NibRegistry& NibRegistry::shared() {
    static NibRegistry* registry = new NibRegistry();
    return *registry;
}

void NibRegistry::add(std::string name, Builder builder) {
    std::lock_guard<std::mutex> lock(mu_);
    builders_.insert_or_assign(std::move(name), std::move(builder));
}

bool NibRegistry::has(std::string_view name) const {
    std::lock_guard<std::mutex> lock(mu_);
    return builders_.find(name) != builders_.end();
}

Ref NibRegistry::load(std::string_view name, const Ref& owner) const {
    Builder builder;
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = builders_.find(name);
        if (it == builders_.end()) return nullptr;
        builder = it->second;
    }
    return builder ? builder(owner) : nullptr;
}

}  // namespace fnd
