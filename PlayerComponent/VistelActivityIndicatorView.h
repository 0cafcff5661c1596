// The player component's loading indicators.
//
// VistelActivityIndicatorView: a background image, a loading view (a
// toolkit spinner unless one is given, for example a GIF view) and a
// one-line white text over it. start fades it in (0.3 s) and arms the
// time-out; stop (by the caller, or by the time-out, which then tells the
// delegate) fades it out and takes it off its superview. Frozen: the
// superview takes no touches while it shows. It may be started again after
// a stop; each start re-arms the time-out.
//
// VistelActivityIndicatorView2: the loading view and the text side by
// side, centred as a pair (the player's buffering indicator).
//
// Made through make (a view gets its subviews once it is owned). Main
// thread only; the time-out runs on the main run loop.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "QN/QNUI/QNActivityIndicatorView.h"
#include "host/foundation/run_loop.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view.h"

class VistelActivityIndicatorView : public fnd::Subclass<VistelActivityIndicatorView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelActivityIndicatorView"
    static constexpr float kGifSize = 54;
    static constexpr double kGifSpeed = 1.5;

    // An indicator of that frame (an empty one: 110 x 111) with its delegate
    // and time-out (0: none); with a GIF path, a view playing that file
    // becomes its loading view (none when no image can be read from it).
    template <class T = VistelActivityIndicatorView>
    static std::shared_ptr<T> make(const ui::Rect& frame = ui::Rect(),
                                   const std::shared_ptr<QNActivityIndicatorDelegate>& delegate = nullptr,
                                   double timeout = 0, const std::string& gifPath = std::string()) {
        auto indicator = std::make_shared<T>(frame);
        indicator->_init();
        indicator->setDelegate(delegate);
        indicator->setTimeout(timeout);
        if (!gifPath.empty()) indicator->setGifLoadingView(gifPath);
        return indicator;
    }

    using Subclass::Subclass;  // use make
    ~VistelActivityIndicatorView() override;

    const std::shared_ptr<ui::View>& loadingView() const { return loadingView_; }
    // The old loading view goes; the new one is centred and in front.
    virtual void setLoadingView(std::shared_ptr<ui::View> view);
    void start();
    void stop();
    // The time-out: stop, then the delegate hears it.
    void dismissIfTimeout();

    virtual void updateActivityViewText(const fnd::UString& text);
    const fnd::UString& getTitle() const { return _progressLabel->text(); }
    void setFont(const ui::Font& font) { _progressLabel->setFont(font); }
    void setBackgroundWithImage(std::shared_ptr<const ui::Image> image) { _backgroundImageView->setImage(std::move(image)); }

    int style() const { return style_; }  // 1: white spinner, else grey
    void setStyle(int style) { style_ = style; }
    float backgroundRadius() const { return backgroundRadius_; }
    void setBackgroundRadius(float r) { backgroundRadius_ = r; }
    float backgroundAlpha() const { return backgroundAlpha_; }
    void setBackgroundAlpha(float a) { backgroundAlpha_ = a; }
    bool frozen() const { return frozen_; }
    // The superview takes no touches while true.
    void setFrozen(bool frozen);
    double timeout() const { return timeout_; }
    void setTimeout(double seconds) { timeout_ = seconds; }
    const std::optional<fnd::UString>& title() const { return title_; }
    void setTitle(std::optional<fnd::UString> title) { title_ = std::move(title); }
    const std::optional<ui::Font>& font() const { return font_; }
    bool transitionEnabled() const { return transitionEnabled_; }
    void setTransitionEnabled(bool enabled) { transitionEnabled_ = enabled; }
    std::shared_ptr<QNActivityIndicatorDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QNActivityIndicatorDelegate>& d) { delegate_ = d; }

    ui::Label& progressLabel() const { return *_progressLabel; }
    ui::ImageView& backgroundImageView() const { return *_backgroundImageView; }
    bool hasPendingTimeout() const { return _timer != 0; }

protected:
    // The defaults, the frame of an empty one, the background and the label.
    void _init();
    void setGifLoadingView(const std::string& path);
    // Takes the old loading view off and puts the new one in front, centred at center.
    void placeLoadingView(std::shared_ptr<ui::View> view, ui::Point center);
    void cancelTimer();

    fnd::TimerId _timer = 0;
    std::shared_ptr<ui::Label> _progressLabel;
    std::shared_ptr<ui::ImageView> _backgroundImageView;
    std::shared_ptr<ui::View> loadingView_;
    bool frozen_ = false;
    bool transitionEnabled_ = true;
    int style_ = 1;
    float backgroundRadius_ = 10;
    float backgroundAlpha_ = 1.0f;
    std::optional<fnd::UString> title_;
    std::optional<ui::Font> font_;
    std::weak_ptr<QNActivityIndicatorDelegate> delegate_;
    double timeout_ = 0;
};

class VistelActivityIndicatorView2 : public fnd::Subclass<VistelActivityIndicatorView2, VistelActivityIndicatorView> {
public:
    static const fnd::Class& class_info();  // "VistelActivityIndicatorView2"
    static constexpr float kLabelGap = 4;  // after the loading view, before a text is set
    static constexpr float kPairGap = 6;   // between the loading view and the text

    using Subclass::Subclass;  // use make<VistelActivityIndicatorView2>

    // At the left edge, the label (left-aligned) after it.
    void setLoadingView(std::shared_ptr<ui::View> view) override;
    // The loading view and the text centred as a pair, then the text.
    void updateActivityViewText(const fnd::UString& text) override;
};
