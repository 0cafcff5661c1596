// The app's resource bundle: a directory of files found by name and type,
// and images by name with their "@2x" variants. An "@2x" file has twice the
// pixels of its size in points; on a screen of scale 2 or more it is taken
// before the plain file of the same name.
//
// Interface files ("nibs") are not files here: a screen registers a builder
// of its view tree under the nib's name, and loading the nib runs it.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "host/foundation/object.h"

namespace fnd {

struct ImageInfo {
    std::string path;
    int scale = 1;           // 2 for an "@2x" file
    int pixel_width = 0;     // from the PNG header; 0 when it is not a PNG
    int pixel_height = 0;
    double width = 0;        // in points: pixels / scale
    double height = 0;
};

class ResourceBundle {
public:
    explicit ResourceBundle(std::string directory, int screen_scale = 2);

    // The process's bundle: the one set, else "resources" beside the working directory.
    static const ResourceBundle& main();
    static void set_main(std::string directory, int screen_scale = 2);

    const std::string& directory() const { return directory_; }
    // "<dir>/<name>.<type>" (or "<dir>/<name>" with an empty type) when the
    // file exists; "" when not, and for names that climb out ("..", a leading "/").
    std::string path_for(std::string_view name, std::string_view type) const;
    // The image of that name, ".png" added when it has no extension.
    std::optional<ImageInfo> image_named(std::string_view name) const;

private:
    std::string directory_;
    int screen_scale_;
};

class NibRegistry {
public:
    // Builds the nib's top-level object for its owner.
    using Builder = std::function<Ref(const Ref& owner)>;

    static NibRegistry& shared();

    void add(std::string name, Builder builder);  // a name added again replaces the first
    bool has(std::string_view name) const;
    // The builder's object; null for an unknown name.
    Ref load(std::string_view name, const Ref& owner = nullptr) const;

private:
    mutable std::mutex mu_;
    std::map<std::string, Builder, std::less<>> builders_;
};

}  // namespace fnd
