// PendingPageViewController: stands in for a page whose screen class is not
// registered yet; its one label names the awaited class.
#pragma once

#include <string>

#include "host/ui/view_controller.h"

class PendingPageViewController : public fnd::Subclass<PendingPageViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "PendingPageViewController"
    static constexpr int kLabelTag = 1;

    explicit PendingPageViewController(std::string awaitedClass) : awaitedClass_(std::move(awaitedClass)) {}
    const std::string& awaitedClass() const { return awaitedClass_; }
    void loadView() override;

private:
    std::string awaitedClass_;
};

// A new page of the class registered under that name, or a stand-in naming it.
std::shared_ptr<ui::ViewController> makePageOfClass(const std::string& className);
