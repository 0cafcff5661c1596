/*
 * Keeps a table of builders by name and runs one on request: the builder fills a LayoutLoader, its
 * objects then hear "awakeFromNib" in the order they were made, and the loader's top-level list is
 * handed back.
 */
#include "host/ui/layout.h"

#include <cctype>
#include <map>

namespace ui {
namespace {

// Made on first use and not freed, so builders can register during static initialisation and the
// table outlasts static destructors.
std::map<std::string, LayoutBuilder, std::less<>>& builders() {
    static auto* table = new std::map<std::string, LayoutBuilder, std::less<>>();
    return *table;
}

}  // namespace

bool LayoutLoader::connect(std::string_view outlet, const fnd::Ref& object) {
    if (!owner_ || outlet.empty()) return false;
    std::string selector = "set" + std::string(outlet) + ":";
    // "title" becomes "setTitle:". The cast matters because toupper is undefined for a negative
    // char.
    selector[3] = char(std::toupper(static_cast<unsigned char>(selector[3])));
    return owner_->perform(selector, fnd::Value(object)).implemented();
}

void registerLayout(std::string name, LayoutBuilder builder) { builders().insert_or_assign(std::move(name), std::move(builder)); }

void unregisterLayout(std::string_view name) {
    auto it = builders().find(name);
    if (it != builders().end()) builders().erase(it);
}

bool hasLayout(std::string_view name) { return builders().find(name) != builders().end(); }

std::optional<std::vector<fnd::Ref>> loadLayout(std::string_view name, const fnd::Ref& owner) {
    auto it = builders().find(name);
    if (it == builders().end()) return std::nullopt;
    LayoutBuilder builder = it->second;  // the builder may register others
    LayoutLoader loader{std::string(name), owner};
    builder(loader);
    for (const fnd::Ref& object : loader.made_)
        if (object->responds_to("awakeFromNib")) object->perform("awakeFromNib");
    return std::move(loader.top_level_);
}

}  // namespace ui
