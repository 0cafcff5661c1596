// Control: a view with states (highlighted, disabled, selected) that
// tracks its own touches and sends its events to targets, in the order
// they were added, through the application (a null target goes up the
// responder chain from the first responder). Tracking: down highlights and
// sends touch-down (touch-down-repeat from the second tap on); a move sends
// drag-inside or drag-outside, and drag-enter or drag-exit when it crosses
// the edge, with "inside" meaning within 70 points of the bounds; the lift
// sends touch-up-inside or touch-up-outside; a cancel sends touch-cancel.
// A disabled control takes no touch at all.
//
// Button: a custom or rounded button with a title, title colour, title
// shadow colour, image and background image per state, each falling back
// to the normal state's; a background image view, an image view and a
// title label as subviews, laid out by the content, image and title insets
// and the content alignment. Highlighted without an image of its own, the
// normal image shows dimmed.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/ustring.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/view.h"

namespace ui {

enum ControlState : unsigned {
    ControlStateNormal = 0,
    ControlStateHighlighted = 1 << 0,
    ControlStateDisabled = 1 << 1,
    ControlStateSelected = 1 << 2,
};

enum ControlEvents : unsigned {
    ControlEventTouchDown = 1 << 0,
    ControlEventTouchDownRepeat = 1 << 1,
    ControlEventTouchDragInside = 1 << 2,
    ControlEventTouchDragOutside = 1 << 3,
    ControlEventTouchDragEnter = 1 << 4,
    ControlEventTouchDragExit = 1 << 5,
    ControlEventTouchUpInside = 1 << 6,
    ControlEventTouchUpOutside = 1 << 7,
    ControlEventTouchCancel = 1 << 8,
    ControlEventValueChanged = 1 << 12,
    ControlEventEditingDidBegin = 1 << 16,
    ControlEventEditingChanged = 1 << 17,
    ControlEventEditingDidEnd = 1 << 18,
    ControlEventEditingDidEndOnExit = 1 << 19,
    ControlEventAllTouchEvents = 0x00000FFF,
    ControlEventAllEditingEvents = 0x000F0000,
    ControlEventAllEvents = 0xFFFFFFFF,
};
// "touchUpInside" and the like, for logs and dumps.
std::string control_events_text(unsigned events);

enum class ContentHorizontalAlignment { center, left, right, fill };
enum class ContentVerticalAlignment { center, top, bottom, fill };

class Control : public fnd::Subclass<Control, View> {
public:
    static const fnd::Class& class_info();  // "UIControl"

    Control() : Control(Rect()) {}
    explicit Control(const Rect& frame) : Subclass(frame) {}

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h);
    unsigned state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touch_inside_; }
    ContentHorizontalAlignment contentHorizontalAlignment() const { return h_align_; }
    void setContentHorizontalAlignment(ContentHorizontalAlignment a) { h_align_ = a, setNeedsLayout(); }
    ContentVerticalAlignment contentVerticalAlignment() const { return v_align_; }
    void setContentVerticalAlignment(ContentVerticalAlignment a) { v_align_ = a, setNeedsLayout(); }

    // Targets: each (target, action) pair once per event mask; held weakly.
    void addTarget(const fnd::Ref& target, std::string action, unsigned events);
    // Null target or empty action: all of them, for those events.
    void removeTarget(const fnd::Object* target, const std::string& action, unsigned events);
    std::vector<std::string> actionsForTarget(const fnd::Object* target, unsigned event) const;
    void sendActionsForControlEvents(unsigned events);
    // The events some target listens for.
    unsigned allControlEvents() const;

    // Tracking hooks for subclasses; begin answers whether to go on tracking.
    virtual bool beginTrackingWithTouch(Touch& touch, const Event* event);
    virtual bool continueTrackingWithTouch(Touch& touch, const Event* event);
    virtual void endTrackingWithTouch(Touch* touch, const Event* event);
    virtual void cancelTrackingWithEvent(const Event* event);

    View* hitTest(Point p, const Event* event) override;
    void touchesBegan(const TouchSet& touches, const Event* event) override;
    void touchesMoved(const TouchSet& touches, const Event* event) override;
    void touchesEnded(const TouchSet& touches, const Event* event) override;
    void touchesCancelled(const TouchSet& touches, const Event* event) override;
    std::string dumpDetails() const override;

    static constexpr float kTouchInsideMargin = 70;

protected:
    // A state flag changed: subclasses redo their look.
    virtual void stateChanged() {}

private:
    struct Target {
        fnd::WeakRef target;
        bool has_target = false;  // false: the responder chain
        std::string action;
        unsigned events = 0;
    };
    bool inside(Point p) const;

    bool enabled_ = true;
    bool selected_ = false;
    bool highlighted_ = false;
    bool tracking_ = false;
    bool touch_inside_ = false;
    ContentHorizontalAlignment h_align_ = ContentHorizontalAlignment::center;
    ContentVerticalAlignment v_align_ = ContentVerticalAlignment::center;
    std::vector<Target> targets_;
};

enum class ButtonType { custom, rounded_rect };

class Button : public fnd::Subclass<Button, Control> {
public:
    static const fnd::Class& class_info();  // "UIButton"

    Button() : Button(Rect()) {}
    explicit Button(const Rect& frame, ButtonType type = ButtonType::custom);
    static std::shared_ptr<Button> buttonWithType(ButtonType type) { return std::make_shared<Button>(Rect(), type); }

    ButtonType buttonType() const { return type_; }

    void setTitle(std::optional<fnd::UString> title, unsigned state);
    void setTitleColor(std::optional<Color> color, unsigned state);
    void setTitleShadowColor(std::optional<Color> color, unsigned state);
    void setImage(std::shared_ptr<const Image> image, unsigned state);
    void setBackgroundImage(std::shared_ptr<const Image> image, unsigned state);
    // What was set for exactly that state; none when nothing was.
    std::optional<fnd::UString> titleForState(unsigned state) const;
    std::optional<Color> titleColorForState(unsigned state) const;
    std::shared_ptr<const Image> imageForState(unsigned state) const;
    std::shared_ptr<const Image> backgroundImageForState(unsigned state) const;
    // What shows now: the current state's, else the normal state's.
    std::optional<fnd::UString> currentTitle() const;
    Color currentTitleColor() const;
    std::optional<Color> currentTitleShadowColor() const;
    std::shared_ptr<const Image> currentImage() const;
    std::shared_ptr<const Image> currentBackgroundImage() const;

    // The parts join the button's subviews once it is owned (a view cannot
    // take subviews while it is being made).
    Label& titleLabel() const { return attached(*title_label_); }
    ImageView& imageView() const { return attached(*image_view_); }
    ImageView& backgroundImageView() const { return attached(*background_view_); }

    EdgeInsets contentEdgeInsets() const { return content_insets_; }
    void setContentEdgeInsets(EdgeInsets e) { content_insets_ = e, setNeedsLayout(); }
    EdgeInsets titleEdgeInsets() const { return title_insets_; }
    void setTitleEdgeInsets(EdgeInsets e) { title_insets_ = e, setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return image_insets_; }
    void setImageEdgeInsets(EdgeInsets e) { image_insets_ = e, setNeedsLayout(); }
    bool adjustsImageWhenHighlighted() const { return adjusts_image_; }
    void setAdjustsImageWhenHighlighted(bool a) { adjusts_image_ = a, refresh(); }

    // The layout goes through these four; subclasses place the parts by overriding them.
    virtual Rect backgroundRectForBounds(const Rect& bounds) const { return bounds; }
    virtual Rect contentRectForBounds(const Rect& bounds) const;
    virtual Rect titleRectForContentRect(const Rect& content) const;
    virtual Rect imageRectForContentRect(const Rect& content) const;

    void layoutSubviews() override;
    Size sizeThatFits(Size size) const override;
    std::string dumpDetails() const override;
    std::optional<std::string> findableText() const override;

protected:
    void stateChanged() override { refresh(); }
    void didMoveToSuperview() override { attach_parts(); }

private:
    template <class V>
    V& attached(V& part) const {
        const_cast<Button*>(this)->attach_parts();
        return part;
    }
    void attach_parts();
    template <class T>
    using PerState = std::map<unsigned, T>;
    template <class T>
    static const T* lookup(const PerState<T>& table, unsigned state);
    void refresh();
    Size title_size() const;
    Size image_size() const;
    // The title and image laid side by side in the content rectangle.
    void place(const Rect& content, Rect* image, Rect* title) const;

    ButtonType type_;
    PerState<fnd::UString> titles_;
    PerState<Color> title_colors_;
    PerState<Color> shadow_colors_;
    PerState<std::shared_ptr<const Image>> images_;
    PerState<std::shared_ptr<const Image>> backgrounds_;
    std::shared_ptr<ImageView> background_view_;
    std::shared_ptr<ImageView> image_view_;
    std::shared_ptr<Label> title_label_;
    EdgeInsets content_insets_, title_insets_, image_insets_;
    bool adjusts_image_ = true;
    bool parts_attached_ = false;
    std::shared_ptr<const Image> dimmed_;      // the dimmed normal image
    const Image* dimmed_from_ = nullptr;       // the image it was made from
};

// A copy of the image darkened as a highlighted button shows it.
std::shared_ptr<Image> dimmed_image(const Image& image);

}  // namespace ui
