// Layouts: named builders that stand in for stored interface files. A
// builder makes the objects of one layout through their from-layout
// constructors (which take the LayoutCoder), connects the owner's outlets
// and names the top-level objects. A controller with a layout name loads
// its view this way; anything else may load a layout by name (the first
// top-level object of a "QNTabBar" layout, say).
//
// An outlet is set through the owner's operation "set<Outlet>:" (a
// controller's "view" outlet included); objects made by the loader that
// answer "awakeFromNib" hear it once every outlet is set.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/object.h"

namespace ui {

// What a from-layout constructor gets: the layout being loaded.
struct LayoutCoder {
    std::string layout;
};

class LayoutLoader {
public:
    LayoutLoader(std::string name, fnd::Ref owner) : coder_{std::move(name)}, owner_(std::move(owner)) {}

    const LayoutCoder& coder() const { return coder_; }
    const fnd::Ref& owner() const { return owner_; }
    // An object of the layout, made with its from-layout constructor T(coder, args...).
    template <class T, class... A>
    std::shared_ptr<T> make(A&&... args) {
        auto object = std::make_shared<T>(coder_, std::forward<A>(args)...);
        made_.push_back(object);
        return object;
    }
    // Sets the owner's outlet; false when the owner has no such outlet.
    bool connect(std::string_view outlet, const fnd::Ref& object);
    void addTopLevel(fnd::Ref object) { top_level_.push_back(std::move(object)); }

private:
    friend std::optional<std::vector<fnd::Ref>> loadLayout(std::string_view name, const fnd::Ref& owner);
    LayoutCoder coder_;
    fnd::Ref owner_;
    std::vector<fnd::Ref> made_;
    std::vector<fnd::Ref> top_level_;
};

using LayoutBuilder = std::function<void(LayoutLoader& loader)>;

// A builder under a name; a second one under the same name replaces it.
void registerLayout(std::string name, LayoutBuilder builder);
void unregisterLayout(std::string_view name);
bool hasLayout(std::string_view name);
// Builds the layout for owner (may be null): its top-level objects; none
// when no builder has that name.
std::optional<std::vector<fnd::Ref>> loadLayout(std::string_view name, const fnd::Ref& owner);

}  // namespace ui
