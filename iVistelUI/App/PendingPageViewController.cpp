/*
 * Creates pages by class name and builds the view of the placeholder used when that fails.
 * makePageOfClass asks the class registry first and falls back to the placeholder, whose loadView
 * later shows the name it was given.
 */
#include "iVistelUI/App/PendingPageViewController.h"

#include "host/ui/device.h"
#include "host/ui/label.h"
#include "host/ui/screen.h"

const fnd::Class& PendingPageViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<PendingPageViewController, ui::ViewController>("PendingPageViewController");
    return cls;
}

void PendingPageViewController::loadView() {
    ui::Size size = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, size.height));
    root->setBackgroundColor(ui::Color::white(0.94f));
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    // The label spans the width less 10 points a side and ends at mid-height: on a 480-point
    // screen it runs from 200 to 240.
    auto label = std::make_shared<ui::Label>(ui::Rect(10, size.height / 2 - 40, size.width - 20, 40));
    label->setTag(kLabelTag);
    label->setTextAlignment(ui::TextAlignment::center);
    label->setFont(ui::Font::system(14));
    label->setTextColor(ui::Color::dark_gray());
    label->setText(fnd::UString(awaitedClass_ + " — not built yet"));
    label->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleTopMargin | ui::FlexibleBottomMargin);
    root->addSubview(label);
    setView(root);
}

std::shared_ptr<ui::ViewController> makePageOfClass(const std::string& className) {
    if (const fnd::Class* cls = ui::classNamed(className))
        if (auto page = std::dynamic_pointer_cast<ui::ViewController>(cls->create())) {
            if (page->responds_to("init")) page->perform("init");  // a page's plain init, once it is shared
            return page;
        }
    return std::make_shared<PendingPageViewController>(className);
}
