#include "QN/QNUI/QNModalViewControl.h"

#include "QN/QNFramework.h"
#include "QN/QNUI/QNNavigationController.h"
#include "host/foundation/notification_center.h"
#include "host/ui/control.h"
#include "host/ui/navigation.h"
#include "host/ui/view.h"
#include "host/ui/view_controller.h"

namespace {

// One running number for every presentation of the program.
int presentation_counter = 0;

constexpr const char* kBackAction = "onModalNaviBackBtnPressed:";

ui::View* back_button_of(ui::ViewController* controller) {
    if (!controller) return nullptr;
    const auto& item = controller->navigationItem().leftBarButtonItem();
    return item ? item->customView().get() : nullptr;
}

void post(const char* name) { fnd::NotificationCenter::default_center().post(name); }

}  // namespace

const fnd::Class& QNModalViewControl::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNModalViewControl>("QNModalViewControl", [](auto& ops) {
        ops.def("onModalNaviBackBtnPressed:", [](QNModalViewControl& control, const fnd::Value& sender) {
            control.onModalNaviBackBtnPressed(sender.object_as<ui::View>().get());
        });
    });
    return cls;
}

std::shared_ptr<ui::NavigationController> QNModalViewControl::presentModalViewController(
    const std::shared_ptr<ui::ViewController>& controller, const std::optional<std::string>& className,
    const std::string& dismissCallBack, bool customDismiss, std::shared_ptr<ui::ViewController> parent,
    bool animateAtBegin, bool animateAtEnd) {
    return present(
        controller, [&] { return QNNavigationBar::createControllerWithRootViewController(controller); },
        className.value_or(""), dismissCallBack, customDismiss, std::move(parent), animateAtBegin, animateAtEnd);
}

std::shared_ptr<ui::NavigationController> QNModalViewControl::presentModalViewController(
    const std::shared_ptr<ui::ViewController>& controller, const std::string& dismissCallBack, bool customDismiss,
    std::shared_ptr<ui::ViewController> parent, bool animateAtBegin, bool animateAtEnd) {
    return present(
        controller,
        [&]() -> std::shared_ptr<ui::NavigationController> {
            std::shared_ptr<QNNavigationController> nav = QNNavigationBar::createControllerForMe();
            if (nav) nav->setViewControllers({controller});
            return nav;
        },
        QNNavigationBar::class_info().name(), dismissCallBack, customDismiss, std::move(parent), animateAtBegin,
        animateAtEnd);
}

std::shared_ptr<ui::NavigationController> QNModalViewControl::present(
    const std::shared_ptr<ui::ViewController>& controller,
    const std::function<std::shared_ptr<ui::NavigationController>()>& make, std::string_view className,
    const std::string& dismissCallBack, bool customDismiss, std::shared_ptr<ui::ViewController> parent,
    bool animateAtBegin, bool animateAtEnd) {
    if (!controller) return nullptr;
    if (!_dictNaviModal) _dictNaviModal.emplace();
    if (!parent) {
        if (auto window = std::dynamic_pointer_cast<ui::Window>(QNFramework::getObj().window()))
            if (ui::ViewController* root = ui::rootViewController(*window))
                parent = std::static_pointer_cast<ui::ViewController>(root->shared_from_this());
    }
    // Nothing to present from: nothing shown, nothing registered.
    if (!parent) return nullptr;
    Entry entry{parent, customDismiss, animateAtEnd};
    std::shared_ptr<ui::NavigationController> nav = make();
    if (!nav) return nullptr;
    nav->view().setAutoresizesSubviews(true);
    std::shared_ptr<ui::BarButtonItem> back;
    if (QNBackButtonFactory factory = qn_backButtonFactoryOfClass(className))
        back = factory(fnd::UString("返回"), shared_from_this(), kBackAction);
    controller->navigationItem().setLeftBarButtonItem(back);
    ++presentation_counter;
    if (back && back->customView()) back->customView()->setTag(presentation_counter);
    (*_dictNaviModal)[std::to_string(presentation_counter)] = entry;
    post(kQNNavigationControllerShow);
    parent->presentViewController(nav, animateAtBegin);
    if (!dismissCallBack.empty())
        if (auto button = std::dynamic_pointer_cast<ui::Button>(back ? back->customView() : nullptr))
            button->addTarget(controller, dismissCallBack, ui::ControlEventTouchUpInside);
    return nav;
}

// A press without a sender (a presentation made without a back button) has
// no number of its own, so it finds no entry and only carries out an armed
// dismissal; numbers start at 1.
void QNModalViewControl::onModalNaviBackBtnPressed(const ui::View* sender) { dismissWithKey(sender ? sender->tag() : 0); }

void QNModalViewControl::dismissWithKey(int tag) {
    if (!_dictNaviModal) return;
    auto it = _dictNaviModal->find(std::to_string(tag));
    if (it != _dictNaviModal->end()) {
        Entry entry = std::move(it->second);
        _dictNaviModal->erase(it);
        if (entry.customDismiss) {
            _ctrlParentLast = entry.parent;
            _bAnimatedLast = entry.animateAtEnd;
            return;
        }
        post(kQNNavigationControllerDismiss);
        if (entry.parent) entry.parent->dismissViewControllerAnimated(entry.animateAtEnd);
        return;
    }
    if (std::shared_ptr<ui::ViewController> parent = std::move(_ctrlParentLast)) {
        post(kQNNavigationControllerDismiss);
        parent->dismissViewControllerAnimated(_bAnimatedLast);
        _ctrlParentLast = nullptr;
        _bAnimatedLast = true;
    }
}

void QNModalViewControl::dismissModalViewController(ui::ViewController* controller) {
    if (controller) onModalNaviBackBtnPressed(back_button_of(controller));
}

void QNModalViewControl::dismissModalViewControllerNoAnimated(ui::ViewController* controller) {
    if (!controller) return;
    ui::View* back = back_button_of(controller);
    if (back && _dictNaviModal)
        if (auto it = _dictNaviModal->find(std::to_string(back->tag())); it != _dictNaviModal->end())
            it->second.animateAtEnd = false;
    onModalNaviBackBtnPressed(back);
}

void QNModalViewControl::dismissAllModalViewControllerAnimated(bool animated) {
    if (!_dictNaviModal || _dictNaviModal->empty()) return;
    std::vector<std::string> keys;
    for (const auto& [key, entry] : *_dictNaviModal) keys.push_back(key);
    for (size_t i = 0; i < keys.size(); ++i) {
        Entry& entry = (*_dictNaviModal)[keys[i]];
        entry.customDismiss = false;
        entry.animateAtEnd = i + 1 == keys.size() ? animated : false;
        dismissWithKey(std::stoi(keys[i]));
    }
}

ui::ViewController* QNModalViewControl::getParentViewControllerOfCKModal(ui::ViewController* controller) {
    ui::View* back = back_button_of(controller);
    if (!back || !_dictNaviModal) return nullptr;
    auto it = _dictNaviModal->find(std::to_string(back->tag()));
    return it == _dictNaviModal->end() ? nullptr : it->second.parent.get();
}
