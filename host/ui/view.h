// View: a node of the view tree. A superview owns its subviews (shared_ptr);
// the superview link is weak. Each view has one layer, which holds the
// geometry: frame follows center, bounds size, anchor and transform; the
// bounds origin shifts the content. Main thread only.
//
// When a view's bounds size changes its subviews are resized at once by
// their autoresizing masks (a change shared among the flexible parts in
// proportion to their sizes); layoutSubviews of views marked with
// setNeedsLayout runs in the layout pass, from the window down: a task the
// window posts to the main run loop (once per pass), and before any drawing
// or dump.
//
// Own drawing: a subclass overrides drawRect; what it draws is kept as the
// layer's backing image until setNeedsDisplay.
//
// Observers of "frame", "bounds", "center", "transform", "hidden" and
// "alpha" (subclasses add their own keys) get the old and the new value
// after each change; an observer is held weakly and dropped once gone.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/color.h"
#include "host/ui/geometry.h"
#include "host/ui/layer.h"
#include "host/ui/responder.h"

namespace ui {

class GraphicsContext;
class GestureRecognizer;
class Window;

enum Autoresizing : unsigned {
    AutoresizingNone = 0,
    FlexibleLeftMargin = 1 << 0,
    FlexibleWidth = 1 << 1,
    FlexibleRightMargin = 1 << 2,
    FlexibleTopMargin = 1 << 3,
    FlexibleHeight = 1 << 4,
    FlexibleBottomMargin = 1 << 5,
};

enum class ContentMode {
    scale_to_fill, scale_aspect_fit, scale_aspect_fill, redraw, center, top, bottom, left, right,
    top_left, top_right, bottom_left, bottom_right
};
// The layer gravity that shows contents as the mode places them.
ContentsGravity gravity_for(ContentMode mode);

enum AnimationOptions : unsigned {
    AnimationOptionLayoutSubviews = 1 << 0,  // the layout pass runs at the end of the turn anyway
    AnimationOptionAllowUserInteraction = 1 << 1,
    AnimationOptionBeginFromCurrentState = 1 << 2,
    AnimationOptionCurveEaseInOut = 0 << 16,
    AnimationOptionCurveEaseIn = 1 << 16,
    AnimationOptionCurveEaseOut = 2 << 16,
    AnimationOptionCurveLinear = 3 << 16,
    AnimationOptionTransitionNone = 0 << 20,
    AnimationOptionTransitionFlipFromLeft = 1 << 20,
    AnimationOptionTransitionFlipFromRight = 2 << 20,
    AnimationOptionTransitionCurlUp = 3 << 20,
    AnimationOptionTransitionCurlDown = 4 << 20,
    AnimationOptionTransitionCrossDissolve = 5 << 20,
    AnimationOptionTransitionFlipFromTop = 6 << 20,
    AnimationOptionTransitionFlipFromBottom = 7 << 20,
};

using Observed = std::variant<bool, float, Point, Size, Rect, AffineTransform>;
using ObserverCall = std::function<void(View& view, const std::string& key, const Observed& old_value,
                                        const Observed& new_value)>;

class View : public fnd::Subclass<View, Responder> {
public:
    static const fnd::Class& class_info();  // "UIView"

    View();
    explicit View(const Rect& frame);
    ~View() override;
    // Makes a view of class T with a frame: std::make_shared<T>(frame).
    template <class T = View>
    static std::shared_ptr<T> make(const Rect& frame) { return std::make_shared<T>(frame); }

    // Geometry.
    Rect frame() const { return layer_->frame(); }
    // Subclasses that place parts by their frame override it (and call this one).
    virtual void setFrame(const Rect& f);
    Rect bounds() const { return layer_->bounds(); }
    void setBounds(const Rect& b);
    Point center() const { return layer_->position(); }
    void setCenter(Point c);
    AffineTransform transform() const { return layer_->affineTransform(); }
    void setTransform(const AffineTransform& t);

    // Look.
    float alpha() const { return layer_->opacity(); }
    void setAlpha(float a);
    bool isHidden() const { return layer_->isHidden(); }
    void setHidden(bool h);
    const std::optional<Color>& backgroundColor() const { return layer_->backgroundColor(); }
    void setBackgroundColor(std::optional<Color> c);
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool c) { layer_->setMasksToBounds(c); }
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    bool isUserInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool e) { interaction_ = e; }
    ContentMode contentMode() const { return content_mode_; }
    virtual void setContentMode(ContentMode m);
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned m) { autoresizing_ = m; }
    bool autoresizesSubviews() const { return autoresizes_; }
    void setAutoresizesSubviews(bool a) { autoresizes_ = a; }
    Layer& layer() const { return *layer_; }
    const std::shared_ptr<Layer>& layerRef() const { return layer_; }

    // Tree.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    // The window the view is in; null when it is in none.
    Window* window() const;
    void addSubview(std::shared_ptr<View> view);
    void insertSubviewAtIndex(std::shared_ptr<View> view, size_t index);
    void insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling);
    void insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling);
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    void exchangeSubviewAtIndex(size_t a, size_t b);
    void removeFromSuperview();
    bool isDescendantOfView(const View* view) const;
    // Self when the tag matches, else the first match depth first; null when none.
    View* viewWithTag(int tag);

    // Objects the view owns under a key (the companions callers attach);
    // dropped with the view. Setting null removes the key.
    fnd::Ref ownedObject(std::string_view key) const;
    void setOwnedObject(std::string key, fnd::Ref object);

    // Layout.
    void setNeedsLayout();
    bool needsLayout() const { return needs_layout_; }
    void layoutIfNeeded();  // this view and those below it
    virtual void layoutSubviews() {}
    virtual Size sizeThatFits(Size size) const { (void)size; return bounds().size; }
    void sizeToFit();

    // Own drawing; marking it schedules the window's layout-and-display pass.
    void setNeedsDisplay();
    virtual void drawRect(GraphicsContext& context, const Rect& rect);
    // Draws into the layer's backing image at scale when marked; false when
    // the view has no drawing of its own.
    bool displayIfNeeded(float scale);

    // Points and rectangles between this view's bounds space and another
    // view's (null: the window's).
    Point convertPointToView(Point p, const View* view) const;
    Point convertPointFromView(Point p, const View* view) const;
    Rect convertRectToView(const Rect& r, const View* view) const;
    Rect convertRectFromView(const Rect& r, const View* view) const;

    // Touches. Hit-testing finds the deepest view, front to back, that is
    // shown (alpha above 0.01), takes interaction, is not in an animation
    // that keeps touches out, and contains the point; a point outside a
    // view's bounds never reaches its subviews.
    virtual View* hitTest(Point p, const Event* event);
    virtual bool pointInside(Point p, const Event* event) const;
    bool isExclusiveTouch() const { return exclusive_touch_; }
    void setExclusiveTouch(bool e) { exclusive_touch_ = e; }
    bool isMultipleTouchEnabled() const { return multiple_touch_; }
    void setMultipleTouchEnabled(bool m) { multiple_touch_ = m; }
    // Recognisers see the touches of this view and of those below it first; the view owns them.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Resigns the first responder when it is this view or below it (force: even if it would refuse).
    bool endEditing(bool force);
    // The controller whose view this is: the next responder before the superview.
    void setControllerResponder(std::weak_ptr<Responder> controller) { controller_ = std::move(controller); }
    Responder* nextResponder() const override;

    // View animations. Inside a block, changes of the frame, bounds,
    // center, transform, alpha and background colour animate with the
    // block's duration, delay, curve and options; the model changes at
    // once. A key animated again replaces the animation there (which stops
    // with finished false); from its model value, or with
    // BeginFromCurrentState from what shows now. The completion (or the
    // delegate's did-stop selector, sent [animation id, finished]) runs when
    // the block's last animation stops, at the next turn when it made none.
    static void animateWithDuration(double duration, double delay, unsigned options,
                                    const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = nullptr);
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool finished)> completion = nullptr) {
        animateWithDuration(duration, 0, 0, animations, std::move(completion));
    }
    static void beginAnimations(std::string animation_id = "");
    static void setAnimationDuration(double seconds);
    static void setAnimationDelay(double seconds);
    static void setAnimationCurve(TimingCurve curve);
    static void setAnimationBeginsFromCurrentState(bool from_current);
    static void setAnimationDelegate(const fnd::Ref& delegate);
    static void setAnimationDidStopSelector(std::string selector);
    // The view's content changes through a transition of the block's duration.
    static void setAnimationTransition(TransitionType type, View* view, TransitionSubtype subtype = TransitionSubtype::from_left);
    static void commitAnimations();
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // The view's content changes inside animations through a transition
    // (the options' transition; cross dissolve, flips and curls crossfade).
    static void transitionWithView(View& view, double duration, unsigned options,
                                   const std::function<void()>& animations,
                                   std::function<void(bool finished)> completion = nullptr);
    // from leaves its superview and to takes its place, through a transition of the superview.
    static void transitionFromView(View& from, std::shared_ptr<View> to, double duration, unsigned options,
                                   std::function<void(bool finished)> completion = nullptr);

    // Observers.
    void addObserver(const fnd::Ref& observer, std::string key, ObserverCall call);
    void removeObserver(const fnd::Object* observer, const std::string& key = "");

    // Called by the renderer before it draws the layer (image views pick the frame due now).
    virtual void willDisplay() {}
    // What dump prints after the geometry (text, image, states); empty when nothing.
    virtual std::string dumpDetails() const { return ""; }
    // The text a finder matches; none for views without text.
    virtual std::optional<std::string> findableText() const { return std::nullopt; }

protected:
    // A view drawn by a layer of its own class (the layer class of the
    // phone's toolkit): the view's layer from the start.
    explicit View(std::shared_ptr<Layer> layer);

    // Move hooks, called around a change of superview or window.
    virtual void willMoveToSuperview(View* superview) { (void)superview; }
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* window) { (void)window; }
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* subview) { (void)subview; }
    virtual void willRemoveSubview(View* subview) { (void)subview; }
    void notifyObservers(const std::string& key, const Observed& old_value, const Observed& new_value);

private:
    friend class Window;
    struct Observer {
        fnd::WeakRef who;
        std::string key;
        ObserverCall call;
    };
    struct GeometryBefore {
        Rect frame, bounds;
        Point center;
        AffineTransform transform;
    };
    GeometryBefore geometry() const;
    void geometry_changed(const GeometryBefore& before);
    // Inside a view-animation block: animates key from the old value to the new.
    void animate_change(const char* key, AnimatedValue from, AnimatedValue to);
    void resize_subviews(Size old_size);
    void insert_at(std::shared_ptr<View> view, size_t index);
    void detach_from_superview();
    void window_will_change(Window* to);
    void window_did_change();
    void layout_pass();

    std::shared_ptr<Layer> layer_;
    std::weak_ptr<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    int tag_ = 0;
    bool interaction_ = true;
    ContentMode content_mode_ = ContentMode::scale_to_fill;
    unsigned autoresizing_ = AutoresizingNone;
    bool autoresizes_ = true;
    bool needs_layout_ = true;
    bool draws_nothing_ = false;  // the default drawRect ran: no backing needed
    std::vector<Observer> observers_;
    bool exclusive_touch_ = false;
    bool multiple_touch_ = false;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;
    std::weak_ptr<Responder> controller_;
    std::vector<std::pair<std::string, fnd::Ref>> owned_;
};

// Window levels: a window shown at the alert level or above lies over the
// main window, takes every touch and is dumped and drawn after it.
inline constexpr float WindowLevelNormal = 0;
inline constexpr float WindowLevelStatusBar = 1000;
inline constexpr float WindowLevelAlert = 2000;

// The window: the root of a tree on a screen, its frame the screen's bounds.
// The root view fills it; the 20-point status bar band is drawn over its top
// unless hidden.
class Window : public fnd::Subclass<Window, View> {
public:
    static const fnd::Class& class_info();  // "UIWindow"

    Window();
    explicit Window(const Rect& frame);

    void setRootView(std::shared_ptr<View> view);
    const std::shared_ptr<View>& rootView() const { return root_; }
    bool statusBarHidden() const { return status_bar_hidden_; }
    void setStatusBarHidden(bool h) { status_bar_hidden_ = h; }
    static constexpr float kStatusBarHeight = 20;
    float windowLevel() const { return level_; }
    void setWindowLevel(float level) { level_ = level; }
    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

    // Runs layoutSubviews of every marked view, from the window down.
    void layoutPass() { layout_pass(); }
    // Lays out, then draws the own drawing of every marked view shown.
    void displayPass();
    // Posts one layout-and-display pass to the main run loop (when there is one).
    void scheduleLayout();

    // Delivers the touches of an event: to the recognisers of the view each
    // touch began on and its ancestors, then (unless a recogniser took it)
    // to that view, which passes what it does not handle up the responder
    // chain. A touch that begins while an exclusive-touch view tracks one,
    // or on an exclusive-touch view while others are down, goes nowhere; a
    // second touch on a view without multiple touch goes to its recognisers only.
    void sendEvent(const Event& event);
    Responder* nextResponder() const override;

private:
    std::shared_ptr<View> root_;
    bool status_bar_hidden_ = false;
    bool layout_posted_ = false;
    float level_ = WindowLevelNormal;
};

}  // namespace ui
