// The kit's transient overlays.
//
// QNActivityIndicatorView: a rounded, semi-transparent box with a loading
// view (a toolkit spinner unless one is given) and an optional line of text
// under it. start fades it in and arms the time-out; stop (by the owner, or
// by the time-out, which then tells the delegate once) fades it out and
// removes it. Frozen: the view it lies in takes no touches meanwhile.
//
// QNToast: an image view with a stretchable background (the insets stay
// unstretched) and a centred white text; shown at a point of a view it fades
// in over 0.5 s, stays duration seconds and fades out over 0.5 s. Showing it
// again restarts the cycle. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "host/foundation/run_loop.h"
#include "host/foundation/ustring.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view.h"

class QNActivityIndicatorView;

class QNActivityIndicatorDelegate {
public:
    virtual ~QNActivityIndicatorDelegate() = default;
    // The indicator's time-out ran out and it has stopped: from the kit's
    // indicator, or from one of another kind (the player component's). A
    // delegate overrides the one its indicators send; the other is unheard.
    virtual void activityIndicatorLoadingTimeout(QNActivityIndicatorView& indicator, double timeout) {
        (void)indicator, (void)timeout;
    }
    virtual void activityIndicatorLoadingTimeout(ui::View& indicator, double timeout) { (void)indicator, (void)timeout; }
};

class QNActivityIndicatorView : public fnd::Subclass<QNActivityIndicatorView, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNActivityIndicatorView"
    static constexpr double kFadeDuration = 0.3;

    QNActivityIndicatorView() : QNActivityIndicatorView(ui::Rect()) {}
    explicit QNActivityIndicatorView(const ui::Rect& frame);
    ~QNActivityIndicatorView() override;

    int style() const { return style_; }  // 1: dark box, white spinner; else light box, grey spinner
    void setStyle(int s) { style_ = s, setNeedsDisplay(); }
    const std::shared_ptr<ui::View>& loadingView() const { return loadingView_; }
    // Places the view (and the text) in the box and keeps it.
    void setLoadingView(std::shared_ptr<ui::View> v);
    const std::optional<fnd::UString>& text() const { return text_; }
    // Shows once setLoadingView runs again.
    void setText(std::optional<fnd::UString> t) { text_ = std::move(t); }
    float backgroundRadius() const { return backgroundRadius_; }
    void setBackgroundRadius(float r) { backgroundRadius_ = r, setNeedsDisplay(); }
    float backgroundAlpha() const { return backgroundAlpha_; }
    void setBackgroundAlpha(float a) { backgroundAlpha_ = a, setNeedsDisplay(); }
    bool frozen() const { return frozen_; }
    void setFrozen(bool f);
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }
    bool transitionEnabled() const { return transitionEnabled_; }
    void setTransitionEnabled(bool e) { transitionEnabled_ = e; }
    std::shared_ptr<QNActivityIndicatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QNActivityIndicatorDelegate>& d) { delegate_ = d; }
    const std::shared_ptr<ui::Label>& textLabel() const { return _textLabel; }
    bool hasPendingTimeout() const { return _timer != 0; }

    void start();
    void stop();
    void dismissIfTimeout();

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;

private:
    void cancelTimer();

    int style_ = 1;
    std::shared_ptr<ui::View> loadingView_;
    std::optional<fnd::UString> text_;
    float backgroundRadius_ = 10;
    float backgroundAlpha_ = 0.5f;
    bool frozen_ = false;
    double timeout_ = 0;
    bool transitionEnabled_ = true;
    std::weak_ptr<QNActivityIndicatorDelegate> delegate_;
    fnd::TimerId _timer = 0;
    std::shared_ptr<ui::Label> _textLabel;
};

class QNToast : public fnd::Subclass<QNToast, ui::ImageView> {
public:
    static const fnd::Class& class_info();  // "QNToast"
    static constexpr double kFadeDuration = 0.5;

    explicit QNToast(std::shared_ptr<const ui::Image> image) : Subclass(std::move(image)) {}
    ~QNToast() override;

    const std::shared_ptr<ui::Label>& textLabel() const { return textLabel_; }
    // The first call makes the label (white, clear, system font 13, any lines, centred).
    void setText(const fnd::UString& text);
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    ui::EdgeInsets textInsets() const { return textInsets_; }
    void setTextInsets(ui::EdgeInsets insets) { textInsets_ = insets; }
    // Width and least height; (0, 0): the frame's size at the first layout.
    ui::Size preferredSize() const { return preferredSize_; }
    void setPreferredSize(ui::Size s) { preferredSize_ = s; }

    void layoutText();
    // Top-left corner at location in view.
    void showAbove(ui::View* view, ui::Point location);
    void disappear();

private:
    std::shared_ptr<ui::Label> textLabel_;
    double duration_ = 0;
    ui::EdgeInsets textInsets_{};
    ui::Size preferredSize_{};
};

// The steps every loading indicator of the app takes, whatever its look.
// A toolkit spinner of the style's colour (1: white, else grey).
std::shared_ptr<ui::View> qn_indicatorSpinner(int style);
// Spins a spinner loading view, fades the indicator in from alpha 0 over
// 0.3 s when transition is on, and re-arms the time-out: a running timer
// goes; above 0 seconds, fire runs once on the main run loop then.
void qn_startIndicator(ui::View& indicator, ui::View* loadingView, bool transition, fnd::TimerId& timer,
                       double timeout, std::function<void()> fire);
// Gives the superview its touches back when frozen, takes the indicator off
// (after a 0.3 s fade to alpha 0 when transition is on, at alpha 1 again
// then) and drops the timer.
void qn_stopIndicator(ui::View& indicator, bool frozen, bool transition, fnd::TimerId& timer);
void qn_cancelIndicatorTimer(fnd::TimerId& timer);

// The steps every toast of the app takes, whatever its label.
// Lays the text out in a toast of width and least height `size`: the
// background stretches only inside the insets (a toast of zero width or
// height stretches nothing), the label fits its text into the width less
// the side insets, the toast grows to hold it and the label fills the
// inside. A null label counts 0 high.
void qn_layoutToastText(ui::ImageView& toast, ui::Label* label, ui::EdgeInsets insets, ui::Size size);
// Cancels a pending "disappear:" of the toast, lays it out, puts its
// top-left corner at location, adds it to view at alpha 0 and fades it in
// over 0.5 s; duration seconds later the toast hears "disappear:".
void qn_showToastAbove(ui::ImageView& toast, ui::View* view, ui::Point location, double duration,
                       const std::function<void()>& layoutText);
// Fades the toast out over 0.5 s, then takes it down at alpha 1 again.
void qn_disappearToast(ui::ImageView& toast);
