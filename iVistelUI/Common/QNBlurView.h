// The app's translucent backdrops. From system version 7.0 a view gets the
// toolbar's material: a toolbar of the view's bounds at set-up, held as the
// background view, its layer the view's backmost (the toolbar is no
// subview, so it keeps the frame it had at set-up). Before 7.0 a named
// image stands in, where the view has one.
//
// QNTitleCommonView (a title bar's background, no image) and
// QNBottomBlurView (a bottom bar's, "app_bottom_background" reaching 13
// points above the bar) set up only when loaded from a layout; QNBlurView
// ("channel_type_background") and QNShareBlurView
// ("detail_share_background") from code as well, once. Main thread.
#pragma once

#include <memory>
#include <optional>

#include "host/ui/control.h"
#include "host/ui/layout.h"
#include "host/ui/view.h"

// The backdrop set-up shared by the four views: the toolbar from 7.0, else
// an image view of the named image (none without a name) in the image frame,
// added to the view. The view's background becomes clear; answers the backdrop.
std::shared_ptr<ui::View> qn_installBlurBackdrop(ui::View& view, const char* imageName, const ui::Rect& imageFrame);

class QNTitleCommonView : public fnd::Subclass<QNTitleCommonView, ui::Control> {
public:
    static const fnd::Class& class_info();  // "QNTitleCommonView", "awakeFromNib"
    QNTitleCommonView() : QNTitleCommonView(ui::Rect()) {}
    explicit QNTitleCommonView(const ui::Rect& frame) : Subclass(frame) {}
    explicit QNTitleCommonView(const ui::LayoutCoder& coder) : Subclass(ui::Rect()) { (void)coder; }
    // Backdrop; clear, and no user interaction.
    void _init();
    const std::shared_ptr<ui::View>& backgroundView() const { return _backgroundView; }

private:
    std::shared_ptr<ui::View> _backgroundView;
};

class QNBottomBlurView : public fnd::Subclass<QNBottomBlurView, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNBottomBlurView", "awakeFromNib"
    static constexpr float kImageOverhang = 13;
    QNBottomBlurView() : QNBottomBlurView(ui::Rect()) {}
    explicit QNBottomBlurView(const ui::Rect& frame) : Subclass(frame) {}
    explicit QNBottomBlurView(const ui::LayoutCoder& coder) : Subclass(ui::Rect()) { (void)coder; }
    void _init();
    const std::shared_ptr<ui::View>& backgroundView() const { return _backgroundView; }

private:
    std::shared_ptr<ui::View> _backgroundView;
};

// A toolbar backdrop gets the platform toolbar's light translucent material
// (the host toolbar alone is the opaque bar of older systems, on which the
// panels' dark grey titles do not read); other backdrops stay as they are.
void qn_useLightToolbarMaterial(ui::View* backdrop);

// The two blur views made in code or from a layout; the set-up runs once.
template <class T>
class QNBlurBase : public fnd::Subclass<T, ui::View> {
public:
    using fnd::Subclass<T, ui::View>::Subclass;
    // Made in code: set up at once.
    static std::shared_ptr<T> initWithFrame(const ui::Rect& frame) {
        auto view = std::make_shared<T>(frame);
        view->setUp();
        return view;
    }
    const std::shared_ptr<ui::View>& backgroundView() const { return backgroundView_; }
    void setUp() {
        if (setUp_) return;
        setUp_ = true;
        backgroundView_ = qn_installBlurBackdrop(*this, T::kImageName, this->bounds());
        qn_useLightToolbarMaterial(backgroundView_.get());
    }

private:
    bool setUp_ = false;
    std::shared_ptr<ui::View> backgroundView_;
};

class QNBlurView : public QNBlurBase<QNBlurView> {
public:
    static const fnd::Class& class_info();  // "QNBlurView", "awakeFromNib"
    static constexpr const char* kImageName = "channel_type_background.png";
    explicit QNBlurView(const ui::Rect& frame) : QNBlurBase(frame) {}
    explicit QNBlurView(const ui::LayoutCoder& coder) : QNBlurBase(ui::Rect()) { (void)coder; }
};

class QNShareBlurView : public QNBlurBase<QNShareBlurView> {
public:
    static const fnd::Class& class_info();  // "QNShareBlurView", "awakeFromNib"
    static constexpr const char* kImageName = "detail_share_background.png";
    explicit QNShareBlurView(const ui::Rect& frame) : QNBlurBase(frame) {}
    explicit QNShareBlurView(const ui::LayoutCoder& coder) : QNBlurBase(ui::Rect()) { (void)coder; }
};
