// QNZVNavigationController: a navigation controller from the layout
// "QNZVNavigationBar" whose bar stays visible: the kit's stack guard, back
// buttons, title hot-spot and delegate forwarding, with the themed back
// buttons of QNZVNavigationBar. Portrait only, landscape right while a
// video plays.
// QNZVNavigationBar: the bar drawn from the theme's stretched background;
// its class operations build themed back, text and image buttons whose width
// follows the title (measured in the system font of 18). Theme numbers come
// from the application delegate's theme table, read each time. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QN/QNUI/QNNavigationController.h"
#include "host/ui/device.h"

class QNZVNavigationController : public fnd::Subclass<QNZVNavigationController, QNNavigationController> {
public:
    static const fnd::Class& class_info();  // "QNZVNavigationController"
    using Subclass::Subclass;

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return ui::InterfaceOrientationMaskPortrait; }
    bool shouldAutorotateToInterfaceOrientation(ui::InterfaceOrientation orientation) const;

protected:
    std::shared_ptr<ui::BarButtonItem> createBackButton(const fnd::UString& title) override;
    void setBackButtonTitle(const fnd::UString& title, ui::BarButtonItem* item) override;
};

// The kit bar's drawing and fitting on the theme's background and height;
// its image-button factory is the kit's (no theme value enters it).
class QNZVNavigationBar : public fnd::Subclass<QNZVNavigationBar, QNNavigationBar> {
public:
    static const fnd::Class& class_info();  // "QNZVNavigationBar"
    static constexpr float kTitleFontSize = 18;
    QNZVNavigationBar();

    float barHeight() const override;

    // The first object of the theme's layout (a QNZVNavigationController on this bar).
    static std::shared_ptr<QNZVNavigationController> createControllerForMe();
    // Null for a missing or empty title. The action goes to target on touch-up-inside.
    static std::shared_ptr<ui::BarButtonItem> createBackButtonForMe(const std::optional<fnd::UString>& title,
                                                                    const fnd::Ref& target, const std::string& action);
    static void setBackButtonTitle(const fnd::UString& title, ui::BarButtonItem* item);
    static std::shared_ptr<ui::BarButtonItem> createBarButtonForMe(const std::optional<fnd::UString>& title,
                                                                   const std::string& iconNor, const std::string& iconDown,
                                                                   const std::string& iconDisabled, const fnd::Ref& target,
                                                                   const std::string& action);
    static void setBarButtonTitle(const fnd::UString& title, const std::string& iconNor, const std::string& iconDown,
                                  ui::BarButtonItem* item);
    static void adjustBackItemWidth(ui::BarButtonItem* item);
    static void adjustBarItemWidth(ui::BarButtonItem* item);
};

// The layout "QNZVNavigationBar" (once; later calls change nothing).
void registerQNZVNavigationBarLayout();
