// The page of a form screen (login, feedback): a root view of the
// application frame, a scroll view filling it that holds the form, and at
// the bottom of the scroll view a control as large as the page that sends
// "backgroundPressed:" to the owner when the user taps outside the inputs.
#pragma once

#include <memory>

#include "host/ui/control.h"
#include "host/ui/screen.h"
#include "host/ui/scroll_view.h"

struct FormPage {
    std::shared_ptr<ui::View> root;
    std::shared_ptr<ui::ScrollView> scroll;
    std::shared_ptr<ui::Control> background;
};

inline FormPage makeFormPage(const fnd::Ref& owner) {
    const ui::Rect app = ui::Screen::main().applicationFrame();
    const float w = app.size.width, h = app.size.height;
    FormPage page{std::make_shared<ui::View>(ui::Rect(0, 0, w, h)), nullptr, nullptr};
    page.root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    page.scroll = std::make_shared<ui::ScrollView>(page.root->bounds());
    page.scroll->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    page.root->addSubview(page.scroll);
    page.background = std::make_shared<ui::Control>(ui::Rect(0, 0, w, h));
    page.background->addTarget(owner, "backgroundPressed:", ui::ControlEventTouchUpInside);
    page.scroll->addSubview(page.background);
    return page;
}
