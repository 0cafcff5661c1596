/*
 * Drives the end-of-film page: the buttons arrive as named actions, the outlets as named setters,
 * and a repeating timer can press close by itself. Both exits stop the timer, tell the delegate
 * and then go through leave(), in that order. The timer and the delegate are the shared state, so
 * any new way out has to settle both.
 */
#include "PlayerComponent/VistelCloseViewController.h"

#include "PlayerComponent/Controller/PlayerReportCallbacks.h"
#include "PlayerComponent/VistelAdWebPage.h"
#include "host/foundation/format.h"
#include "host/ui/device.h"

namespace {

const char* layoutForDevice() {
    return ui::Device::currentDevice().userInterfaceIdiom() == ui::UserInterfaceIdiom::phone
               ? "VistelCloseViewController_iPhone"
               : "VistelCloseViewController";
}

}  // namespace

const fnd::Class& VistelCloseView::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelCloseView, ui::View>("VistelCloseView");
    return cls;
}

const fnd::Class& VistelCloseViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<VistelCloseViewController, ui::ViewController>("VistelCloseViewController", [](auto& ops) {
            ops.def("close:", [](VistelCloseViewController& c) { c.close(); });
            ops.def("gotoAppStore:", [](VistelCloseViewController& c) { c.gotoAppStore(); });
            ops.def("setCloseButton:", [](VistelCloseViewController& c, const fnd::Value& v) {
                c.closeButton_ = v.object_as<ui::Button>();
            });
            ops.def("setBackgroundView:", [](VistelCloseViewController& c, const fnd::Value& v) {
                c.backgroundView_ = v.object_as<ui::View>();
            });
        });
    return cls;
}

VistelCloseViewController::VistelCloseViewController() : Subclass(layoutForDevice()) {
    registerPlayerOverlayLayouts();
}

VistelCloseViewController::~VistelCloseViewController() {
    stopCloseTimer();
    delegate_.reset();
}

void VistelCloseViewController::viewDidLoad() {
    if (backgroundView_) backgroundView_->layer().setCornerRadius(kCornerRadius);
}

void VistelCloseViewController::setDelegate(VistelViewControllerDelegateRef d) {
    // An expired reference counts as nil, so passing one also ends the countdown.
    if (d.expired()) stopCloseTimer();
    delegate_ = std::move(d);
}

void VistelCloseViewController::close() {
    stopCloseTimer();
    // The delegate may drop the last reference to this page while it is being told; this one keeps
    // the object alive until leave() has finished.
    auto keep = shared_from_this();
    if (vistel_tellDidClose(delegate_, *this)) delegate_.reset();
    leave("eof_dialog_close_button");
}

void VistelCloseViewController::gotoAppStore() {
    stopCloseTimer();
    auto keep = shared_from_this();
    vistel_tellDidGotoAppStore(delegate_, *this);
    leave("eof_dialog_goto_appstore_button");
}

void VistelCloseViewController::leave(const char* clickId) {
    // The loaded check matters because asking for the view could otherwise build it just to remove
    // it.
    if (isViewLoaded()) view().removeFromSuperview();
    if (auto report = player_report_callbacks().click_report) report(fnd::Value(), fnd::Value(), fnd::Value(clickId));
}

void VistelCloseViewController::startCloseTimer(double interval) {
    stopCloseTimer();
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return;
    std::weak_ptr<VistelCloseViewController> weak =
        std::static_pointer_cast<VistelCloseViewController>(shared_from_this());
    // The run loop keeps the callback, so it holds the page weakly; a tick after the page has gone
    // does nothing.
    closeTimer_ = loop->schedule_timer(interval, true, [weak](fnd::TimerId) {
        if (auto self = weak.lock()) self->timerProc();
    });
}

void VistelCloseViewController::timerProc() {
    ++repeatCount_;
    if (repeatCount_ < kCloseTicks) {
        // The first tick shows 11 - 1 - 1 = 9 and the tenth shows 0. The branch condition keeps
        // the unsigned subtraction from wrapping.
        const fnd::UString title(fnd::format("%@(%d)", {fnd::Value("返回列表"), fnd::Value(int(kCloseTicks - 1 - repeatCount_))}));
        if (closeButton_) {
            closeButton_->setTitle(title, ui::ControlStateNormal);
            closeButton_->setTitle(title, ui::ControlStateHighlighted);
        }
        return;
    }
    stopCloseTimer();
    close();
}

void VistelCloseViewController::stopCloseTimer() {
    // Zero means no timer, which makes repeated stops harmless: the last tick stops here and
    // close() stops again.
    if (closeTimer_ == 0) return;
    if (fnd::RunLoop* loop = fnd::RunLoop::main()) loop->invalidate(closeTimer_);
    closeTimer_ = 0;
}
