// A tab's navigation stack as the tab container makes it: an
// IZVNavigationController, whose bar is hidden, with the tab's page at its
// root. Every page pushed on it has to bring its own title and way back;
// ExpectTitleAndWayBack checks both on the top page, as a user sees it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/ui/driver.h"
#include "host/ui/label.h"
#include "host/ui/view_dump.h"
#include "host/ui/view_controller.h"
#include "iVistelUI/Common/IZVNavigationController.h"

namespace screen_test {

// The stack with root at its bottom, as the window's root.
inline std::shared_ptr<IZVNavigationController> MakeTabStack(ui::Window& window, std::shared_ptr<ui::ViewController> root) {
    std::shared_ptr<IZVNavigationController> nav = IZVNavigationController::initWithRootViewController(std::move(root));
    ui::setRootViewController(window, nav);
    return nav;
}

// The view and every view above it shown, and its centre inside the window.
inline bool ShownInWindow(ui::View& v, ui::Window& window) {
    for (ui::View* p = &v; p; p = p->superview().get())
        if (p->isHidden() || p->alpha() <= 0.01f) return false;
    const ui::Point mid = v.convertPointToView(ui::Point{v.bounds().mid_x(), v.bounds().mid_y()}, nullptr);
    return window.bounds().contains(mid);
}

// A shown view of the top page reading text; null when none.
inline ui::View* ShownText(ui::NavigationController& nav, ui::Window& window, const std::string& text) {
    ui::ViewController* top = nav.topViewController();
    if (!top) return nullptr;
    for (ui::View* v : ui::findViewsByText(top->view(), text))
        if (ShownInWindow(*v, window)) return v;
    return nullptr;
}

// A shown label of the view reading text within its own ("共3条播放记录").
inline ui::Label* ShownLabelWith(ui::View& root, ui::Window& window, const std::string& text) {
    if (auto* label = dynamic_cast<ui::Label*>(&root);
        label && label->text().utf8().find(text) != std::string::npos && ShownInWindow(*label, window))
        return label;
    for (const auto& sub : root.subviews())
        if (ui::Label* found = ShownLabelWith(*sub, window, text)) return found;
    return nullptr;
}

// The top page shows the title (within a label's text) in its bar (the top 44 points) and a "返回"
// whose tap takes it off, leaving the page that was under it on top.
inline void ExpectTitleAndWayBack(ui::Driver& driver, ui::NavigationController& nav, ui::Window& window,
                                  const std::string& title) {
    SCOPED_TRACE("title and way back of " + title);
    window.layoutPass();
    ASSERT_GE(nav.viewControllers().size(), 2u);
    ui::ViewController* under = nav.viewControllers()[nav.viewControllers().size() - 2].get();
    ui::View* shownTitle = ShownLabelWith(nav.topViewController()->view(), window, title);
    ASSERT_NE(nullptr, shownTitle) << "no title shown";
    EXPECT_LT(shownTitle->convertPointToView(ui::Point{0, shownTitle->bounds().mid_y()}, nullptr).y, 20 + 44);
    ui::View* back = ShownText(nav, window, "返回");
    ASSERT_NE(nullptr, back) << "no way back shown";
    driver.tap(back->convertPointToView(ui::Point{back->bounds().mid_x(), back->bounds().mid_y()}, nullptr));
    driver.settle();
    EXPECT_EQ(under, nav.topViewController());
}

}  // namespace screen_test
