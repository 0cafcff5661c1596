// The page of a form screen (login, feedback): a root view of the
// application frame; across its top the title bar with "返回" sending
// "backBtnClicked:" to the owner (the tab's own bar is hidden); under it a
// scroll view that holds the form, and at the bottom of the scroll view a
// control as large as the page that sends "backgroundPressed:" to the owner
// when the user taps outside the inputs.
#pragma once

#include <memory>

#include "host/ui/control.h"
#include "host/ui/navigation.h"
#include "host/ui/screen.h"
#include "host/ui/scroll_view.h"
#include "iVistelUI/Common/TitleBarPage.h"

struct FormPage {
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<ui::Control> background;
    std::shared_ptr<ui::Label> title;  // in the bar; the screen gives it its title
};

// Before the page shows: its bar (the title's) only on a stack whose own
// bar is hidden, the form under it or filling the page.
inline void placeFormBar(ui::ViewController& page, ui::Label* title, ui::ScrollView* scroll) {
    std::shared_ptr<ui::View> bar = title ? title->superview() : nullptr;
    if (!bar || !scroll) return;
    ui::NavigationController* nav = page.navigationController();
    const bool own = nav && nav->isNavigationBarHidden();
    bar->setHidden(!own);
    const ui::Rect bounds = page.view().bounds();
    const float top = own ? title_bar_page::kBarHeight : 0;
    scroll->setFrame(ui::Rect(0, top, bounds.size.width, bounds.size.height - top));
}

inline FormPage makeFormPage(const fnd::Ref& owner) {
    const ui::Rect app = ui::Screen::main().applicationFrame();
    const float w = app.size.width, h = app.size.height;
    const float below = h - title_bar_page::kBarHeight;
    FormPage page{std::make_shared<ui::View>(ui::Rect(0, 0, w, h)), nullptr, nullptr, nullptr};
    page.root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    page.scroll = std::make_shared<ui::ScrollView>(ui::Rect(0, title_bar_page::kBarHeight, w, below));
    page.scroll->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    page.root->addSubview(page.scroll);
    title_bar_page::TitleBar bar = title_bar_page::makeTitleBarWithBack(w, owner);
    page.root->addSubview(bar.bar);
    page.title = bar.title;
    page.background = std::make_shared<ui::Control>(ui::Rect(0, 0, w, below));
    page.background->addTarget(owner, "backgroundPressed:", ui::ControlEventTouchUpInside);
    page.scroll->addSubview(page.background);
    return page;
}
