// Helpers the share screens have in common: theme names, the network
// status, tagged subviews of rows, the rows made from their layouts and the
// tab container's following of a list's scrolling.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/ui/layout.h"
#include "host/ui/table_view.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/LogicLayer.h"
#include "iVistelUI-HD/ThemeLib.h"
#include "iVistelUI-HD/UILayer.h"
#include "iVistelUI/App/iPhoneAppViewController.h"

namespace share_kits {

// The theme's name for a part, or the fallback when there is no theme or it names none.
inline std::string ThemeName(const std::string& (ThemeLib::*name)() const, const char* fallback) {
    AppDelegate* app = AppDelegate::shared();
    std::shared_ptr<const ThemeLib> theme = app ? app->objThemeLib : nullptr;
    return theme && !(theme.get()->*name)().empty() ? (theme.get()->*name)() : fallback;
}

// 0 none, 1 Wi-Fi, 2 cellular.
inline int NetworkStatus() {
    AppDelegate* app = AppDelegate::shared();
    return app && app->objAssistLayer ? app->objAssistLayer->getNetworkStatus() : 0;
}

template <class T>
T* Tagged(ui::View* in, int tag) {
    return in ? dynamic_cast<T*>(in->viewWithTag(tag)) : nullptr;
}

// A reused row, else the first object of the layout (a plain row when it
// makes none) with the grey selected background.
inline std::shared_ptr<ui::TableViewCell> RowCell(ui::TableView& table, const std::string& layout,
                                                  const char* identifier) {
    std::shared_ptr<ui::TableViewCell> cell = table.dequeueReusableCellWithIdentifier(identifier);
    if (cell) return cell;
    std::optional<std::vector<fnd::Ref>> objects = ui::loadLayout(layout, nullptr);
    if (objects && !objects->empty()) cell = std::dynamic_pointer_cast<ui::TableViewCell>(objects->front());
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, identifier);
    auto selected = std::make_shared<ui::View>(cell->bounds());
    selected->setBackgroundColor(ui::Color::rgba255(216, 216, 216));
    cell->setSelectedBackgroundView(selected);
    return cell;
}

// The root tab container follows the table's "contentOffset" (a list dragged
// to its end gives up the tab bar); the container, kept weakly, for
// StopFollowingOffset when the list goes. Nothing without a container.
inline std::weak_ptr<fnd::Object> FollowOffset(ui::TableView& table) {
    AppDelegate* app = AppDelegate::shared();
    if (!app || !app->objUILayer || !app->objUILayer->ctrlApp()) return {};
    iPhoneAppViewController& tabs = *app->objUILayer->ctrlApp();
    table.addObserver(tabs.shared_from_this(), "contentOffset", tabs.contentOffsetObserver());
    return tabs.shared_from_this();
}

inline void StopFollowingOffset(ui::TableView& table, const std::weak_ptr<fnd::Object>& tabs) {
    if (std::shared_ptr<fnd::Object> observer = tabs.lock()) table.removeObserver(observer.get(), "contentOffset");
}

}  // namespace share_kits
