// The view share of QNCommonKits: the boxes, loading animations, image tips,
// table footers and the parent-controller question.
#include <string>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNUI/QNAlertView.h"
#include "QN/QNUI/QNMessageBox.h"
#include "QN/QNUI/QNModalViewControl.h"
#include "QN/QNUI/UIView+QNUI.h"
#include "QN/qnzv_log.h"
#include "host/foundation/resources.h"
#include "host/ui/image_view.h"
#include "host/ui/navigation.h"
#include "host/ui/table_view.h"
#include "host/ui/view_controller.h"

namespace {

// The singleton's service of that type as its kit class; null (with a line
// in the log) when it was not made or is not the kit's.
template <class Service>
std::shared_ptr<Service> service(const fnd::Ref& made, const char* name) {
    auto typed = std::dynamic_pointer_cast<Service>(made);
    if (!typed) QNZV_LOG(PAGE_APP, "the framework has no %@: the call does nothing", fnd::Value(name));
    return typed;
}

std::shared_ptr<QNMessageBox> message_box() {
    return service<QNMessageBox>(QNFramework::getObj().messageBox(), "message box");
}

std::shared_ptr<QNProcMsgBox> proc_box() {
    return service<QNProcMsgBox>(QNFramework::getObj().procMsgBox(), "progress box");
}

// The main bundle's GIF of that name playing at the speed.
std::shared_ptr<ui::ImageView> loading_animation(const std::string& name, double speed) {
    std::shared_ptr<ui::Image> gif;
    if (!name.empty())
        if (std::string path = fnd::ResourceBundle::main().path_for(name, "gif"); !path.empty())
            gif = ui::Image::imageWithContentsOfFile(path);
    auto view = std::make_shared<ui::ImageView>(gif);
    view->setSpeed(speed);
    view->startAnimating();
    return view;
}

}  // namespace

void QNCommonKits::MessageBox(Text message, Text title, int tag, const Delegate& delegate, const Buttons& buttons,
                              ui::Point offset, double timeOut) {
    if (auto box = message_box()) box->MessageBox(std::move(message), std::move(title), tag, delegate, buttons, offset, timeOut);
}

void QNCommonKits::MessageBox(Text title, const std::shared_ptr<ui::View>& customView, int tag,
                              const Delegate& delegate, const Buttons& buttons) {
    if (auto box = message_box()) box->MessageBox(std::move(title), customView, tag, delegate, buttons);
}

std::shared_ptr<QNAlertView> QNCommonKits::getCurrentMessageBox() {
    auto box = std::dynamic_pointer_cast<QNMessageBox>(QNFramework::getObj().messageBox());
    return box ? box->getCurrentMessageBox() : nullptr;
}

void QNCommonKits::killCurrentMessageBox() {
    if (auto box = message_box()) box->killCurrentMessageBox();
}

void QNCommonKits::letCurrentMessageBoxResign() {
    if (auto box = message_box()) box->letCurrentMessageBoxResign();
}

void QNCommonKits::showProcMsgBox(const fnd::UString& text) {
    if (auto box = proc_box()) box->showProcMsgBox(text);
}

bool QNCommonKits::isProcMsgBoxShowing() {
    auto box = proc_box();
    return box && box->isProcMsgBoxShowing();
}

void QNCommonKits::hideProcMsgBox() {
    if (auto box = proc_box()) box->hideProcMsgBox();
}

void QNCommonKits::letProcMsgBoxResign() {
    if (auto box = proc_box()) box->letProcMsgBoxResign();
}

std::shared_ptr<ui::ImageView> QNCommonKits::createLogoLoadingAniImageView() {
    return loading_animation(QNFramework::getConfig()->imgLoadingAnimateLogo, 0.5);
}

std::shared_ptr<ui::ImageView> QNCommonKits::createGrayLoadingAniImageView() {
    return loading_animation(QNFramework::getConfig()->imgLoadingAnimateGray, 2.0);
}

std::shared_ptr<ui::ImageView> QNCommonKits::createWhiteLoadingAniImageView() {
    return loading_animation(QNFramework::getConfig()->imgLoadingAnimateWhite, 2.0);
}

std::shared_ptr<ui::View> QNCommonKits::appendImageTip(const std::shared_ptr<ui::View>& tip, ui::View* host) {
    if (!tip) return nullptr;
    removeImageTip(tip.get());
    if (!host) return nullptr;
    ui::Size size = host->frame().size;
    auto container = std::make_shared<ui::View>(ui::Rect(0, 0, size.width, 2 * size.height));
    container->setBackgroundColor(ui::Color::clear());
    container->addSubview(tip);
    host->addSubview(container);
    return container;
}

void QNCommonKits::removeImageTip(ui::View* tip) {
    if (!tip) return;
    std::shared_ptr<ui::View> container = tip->superview();
    if (!container) return;
    container->removeFromSuperview();
    tip->removeFromSuperview();
}

float QNCommonKits::calcTableCellTotalHeight(ui::TableViewDataSource* dataSource, ui::TableView& tableView) {
    if (!dataSource) return 0;
    auto* heights = dynamic_cast<ui::TableViewDelegate*>(dataSource);
    int sections = dataSource->numberOfSectionsInTableView(tableView);
    float total = 0;
    for (int section = 0; section < sections; ++section) {
        if (heights)
            if (std::optional<float> header = heights->tableViewHeightForHeaderInSection(tableView, section)) total += *header;
        int rows = dataSource->tableViewNumberOfRowsInSection(tableView, section);
        for (int row = 0; row < rows; ++row) {
            std::optional<float> height;
            if (heights) height = heights->tableViewHeightForRowAtIndexPath(tableView, ui::IndexPath{section, row});
            total += height.value_or(tableView.rowHeight());
        }
    }
    return total;
}

void QNCommonKits::checkToAppendFooterView(ui::TableViewDataSource* dataSource, ui::TableView& tableView,
                                           const std::shared_ptr<ui::View>& footerView) {
    ui::Rect frame = tableView.frame();
    if (footerView && calcTableCellTotalHeight(dataSource, tableView) < frame.size.height) {
        qn_applyBarShadow(footerView.get());
        footerView->setFrame(ui::Rect(frame.origin.x, frame.origin.y, frame.size.width, 0));
        tableView.setTableFooterView(footerView);
    } else {
        tableView.setTableFooterView(nullptr);
    }
}

std::shared_ptr<ui::View> QNCommonKits::createDoubleHeightFooterForTableView(ui::TableView& tableView) {
    ui::Rect bounds = tableView.bounds();
    auto footer = std::make_shared<ui::View>(bounds);
    footer->setClipsToBounds(false);
    auto white = std::make_shared<ui::View>(ui::Rect(bounds.origin, ui::Size{bounds.size.width, 2 * bounds.size.height}));
    white->setBackgroundColor(ui::Color::white());
    footer->addSubview(white);
    return footer;
}

ui::ViewController* QNCommonKits::getParentViewControllerOf(ui::ViewController* controller) {
    if (!controller) return nullptr;
    return iosVersionBelow5() ? controller->parentViewController() : controller->presentingViewController();
}

namespace {

std::shared_ptr<QNModalViewControl> modal_control() {
    return std::dynamic_pointer_cast<QNModalViewControl>(QNFramework::getObj().modalViewControl());
}

}  // namespace

std::shared_ptr<ui::NavigationController> QNCommonKits::presentModalViewController(
    const Controller& controller, const std::string& dismissCallBack, bool customDismiss, const Controller& parent,
    bool animated) {
    auto control = modal_control();
    return control ? control->presentModalViewController(controller, dismissCallBack, customDismiss, parent, animated)
                   : nullptr;
}

std::shared_ptr<ui::NavigationController> QNCommonKits::presentModalViewController1(
    const Controller& controller, const std::string& dismissCallBack, bool customDismiss, const Controller& parent,
    bool animated) {
    auto control = modal_control();
    return control ? control->presentModalViewController(controller, std::nullopt, dismissCallBack, customDismiss,
                                                         parent, animated, animated)
                   : nullptr;
}

std::shared_ptr<ui::NavigationController> QNCommonKits::presentModalViewControllerNoAnimated(
    const Controller& controller, const std::string& dismissCallBack, bool customDismiss, const Controller& parent,
    bool animateAtDismiss) {
    auto control = modal_control();
    return control ? control->presentModalViewControllerNoAnimated(controller, dismissCallBack, customDismiss, parent,
                                                                   animateAtDismiss)
                   : nullptr;
}

void QNCommonKits::dismissModalViewController(ui::ViewController* controller) {
    if (auto control = modal_control()) control->dismissModalViewController(controller);
}

void QNCommonKits::dismissModalViewControllerNoAnimated(ui::ViewController* controller) {
    if (auto control = modal_control()) control->dismissModalViewControllerNoAnimated(controller);
}

void QNCommonKits::dismissAllModalViewControllerAnimated(bool animated) {
    if (auto control = modal_control()) control->dismissAllModalViewControllerAnimated(animated);
}

ui::ViewController* QNCommonKits::getParentViewControllerOfCKModal(ui::ViewController* controller) {
    auto control = modal_control();
    return control ? control->getParentViewControllerOfCKModal(controller) : nullptr;
}
