// Layer: what the renderer draws. Every view has one (its delegate); free
// layers sit beside them in the same tree. Geometry in points: bounds
// (origin shifts the sublayers), position of the anchor point in the
// superlayer, a 2-D affine transform about the anchor; the frame follows.
//
// Drawn in this order: shadow, background (rounded by the corner radius),
// contents (an image placed by its gravity, cut by the contents rectangle,
// stretched around the contents centre), the view's own drawing, sublayers
// (clipped when masking to bounds), border; then the mask layer's alpha cuts
// the whole. Opacity applies to the layer and its sublayers as one group.
//
// Animations are kept by key as data; the model changes at once.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/foundation/object.h"
#include "host/foundation/value.h"
#include "host/ui/color.h"
#include "host/ui/geometry.h"
#include "host/ui/image.h"

namespace ui {

class View;

enum class ContentsGravity {
    center, top, bottom, left, right, top_left, top_right, bottom_left, bottom_right,
    resize, resize_aspect, resize_aspect_fill
};

// What an animation moves: a number (opacity), a point (position), a
// rectangle (bounds), a transform or a colour; empty: the model value.
using AnimatedValue = std::variant<std::monostate, float, Point, Rect, AffineTransform, Color>;

enum class TimingCurve { linear, ease_in, ease_out, ease_in_out };

// A quadratic curve from start to end bent towards control: the path a
// key-frame "position" animation follows in place of the straight line.
struct QuadraticPath {
    Point start, control, end;
    // The point at fraction t of the way (t in [0, 1]).
    Point at(float t) const {
        float u = 1 - t;
        return Point{u * u * start.x + 2 * u * t * control.x + t * t * end.x,
                     u * u * start.y + 2 * u * t * control.y + t * t * end.y};
    }
};
// Transitions: fade crossfades; push, move-in and reveal slide (flips and
// curls draw as a crossfade).
enum class TransitionType { none, fade, push, move_in, reveal };
enum class TransitionSubtype { from_left, from_right, from_top, from_bottom };

// One animation as data: the property it moves, between which values,
// when, with which curve; or a transition from how the layer looked.
struct Animation {
    std::string keyPath;
    AnimatedValue fromValue, toValue;
    double duration = 0.25;
    double delay = 0;
    double beginTime = 0;  // clock time it was added
    TimingCurve curve = TimingCurve::linear;
    bool allowsUserInteraction = false;  // the view takes touches while it runs
    TransitionType transition = TransitionType::none;
    TransitionSubtype subtype = TransitionSubtype::from_left;
    // A "position" animation along this path instead of from -> to.
    std::optional<QuadraticPath> path;
    std::shared_ptr<const Image> transitionFrom;  // the layer as it was (made when added, if none)
    // Called once: finished true at begin + delay + duration, false when
    // replaced or removed before.
    std::function<void(bool finished)> didStop;

    // Whether the animation still runs at clock time now.
    bool inFlight(double now) const { return now < beginTime + delay + duration; }
    // 0 until the delay is over, then along the curve to 1.
    float progress(double now) const;
};

class Layer : public fnd::Subclass<Layer> {
public:
    static const fnd::Class& class_info();  // "CALayer"

    static std::shared_ptr<Layer> layer() { return std::make_shared<Layer>(); }

    // Geometry.
    Rect bounds() const { return bounds_; }
    void setBounds(const Rect& r);
    Point position() const { return position_; }
    void setPosition(Point p);
    Point anchorPoint() const { return anchor_; }
    void setAnchorPoint(Point p) { anchor_ = p; }
    AffineTransform affineTransform() const { return transform_; }
    void setAffineTransform(const AffineTransform& t);
    // The bounding box of the transformed bounds in the superlayer.
    Rect frame() const;
    // Size and position from a frame; under a transform only the position follows.
    void setFrame(const Rect& f);

    // Look.
    float opacity() const { return opacity_; }
    void setOpacity(float o);
    bool isHidden() const { return hidden_; }
    void setHidden(bool h) { hidden_ = h; }
    const std::optional<Color>& backgroundColor() const { return background_; }
    void setBackgroundColor(std::optional<Color> c);
    float cornerRadius() const { return corner_radius_; }
    void setCornerRadius(float r) { corner_radius_ = r; }
    float borderWidth() const { return border_width_; }
    void setBorderWidth(float w) { border_width_ = w; }
    Color borderColor() const { return border_color_; }
    void setBorderColor(const Color& c) { border_color_ = c; }
    bool masksToBounds() const { return masks_to_bounds_; }
    void setMasksToBounds(bool m) { masks_to_bounds_ = m; }
    // Shadow: colour, offset (0, -3), opacity 0 (none), blur radius 3.
    Color shadowColor() const { return shadow_color_; }
    void setShadowColor(const Color& c) { shadow_color_ = c; }
    Size shadowOffset() const { return shadow_offset_; }
    void setShadowOffset(Size s) { shadow_offset_ = s; }
    float shadowOpacity() const { return shadow_opacity_; }
    void setShadowOpacity(float o) { shadow_opacity_ = o; }
    float shadowRadius() const { return shadow_radius_; }
    void setShadowRadius(float r) { shadow_radius_ = r; }
    const std::shared_ptr<Layer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<Layer> m) { mask_ = std::move(m); }
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // Contents.
    const std::shared_ptr<const Image>& contents() const { return contents_; }
    void setContents(std::shared_ptr<const Image> image) { contents_ = std::move(image); }
    // A raw buffer of premultiplied ARGB32 pixels as the contents (copied).
    void setContentsPixels(int width, int height, int stride, const uint8_t* pixels);
    ContentsGravity contentsGravity() const { return gravity_; }
    void setContentsGravity(ContentsGravity g) { gravity_ = g; }
    Rect contentsRect() const { return contents_rect_; }  // unit rectangle of the image shown
    void setContentsRect(const Rect& r) { contents_rect_ = r; }
    Rect contentsCenter() const { return contents_center_; }  // unit rectangle that stretches
    void setContentsCenter(const Rect& r) { contents_center_ = r; }
    float contentsScale() const { return contents_scale_; }
    void setContentsScale(float s) { contents_scale_ = s > 0 ? s : 1; }

    // Tree.
    Layer* superlayer() const { return superlayer_; }
    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    void addSublayer(std::shared_ptr<Layer> layer);
    void insertSublayer(std::shared_ptr<Layer> layer, size_t index);  // at most at the end
    void insertSublayerBelow(std::shared_ptr<Layer> layer, const Layer* sibling);
    void insertSublayerAbove(std::shared_ptr<Layer> layer, const Layer* sibling);
    void removeFromSuperlayer();
    // The view whose layer this is; null for a free layer.
    View* delegate() const { return delegate_; }

    // Own drawing: kept until marked again.
    void setNeedsDisplay() { needs_display_ = true; }
    bool needsDisplay() const { return needs_display_; }
    // The view's own drawing as last drawn; null before.
    const std::shared_ptr<const Image>& backingImage() const { return backing_; }

    // Points between this layer's bounds space and another's (null: the root's).
    Point convertPointToLayer(Point p, const Layer* other) const;
    Point convertPointFromLayer(Point p, const Layer* other) const;

    // Animations by key; adding under a key replaces the one there.
    void addAnimation(Animation animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    const Animation* animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // An animation in flight at clock time now keeps touches out of the view.
    bool animationBlocksTouches(double now) const;

    // What drawing shows at clock time now: the model with the animations
    // in flight applied.
    struct Presentation {
        Point position;
        Rect bounds;
        float opacity = 1;
        AffineTransform transform;
        std::optional<Color> background;
    };
    Presentation presentation(double now) const;
    // The transition in flight at now; null when none.
    const Animation* transitionInFlight(double now) const;

    ~Layer() override;

private:
    friend class View;
    friend class Renderer;
    Point to_super(Point p) const;
    Point from_super(Point p) const;
    void detach(Layer* child);

    Rect bounds_;
    Point position_;
    Point anchor_{0.5f, 0.5f};
    AffineTransform transform_;
    float opacity_ = 1;
    bool hidden_ = false;
    std::optional<Color> background_;
    float corner_radius_ = 0;
    float border_width_ = 0;
    Color border_color_ = Color::black();
    bool masks_to_bounds_ = false;
    Color shadow_color_ = Color::black();
    Size shadow_offset_{0, -3};
    float shadow_opacity_ = 0;
    float shadow_radius_ = 3;
    std::shared_ptr<Layer> mask_;
    std::string name_;
    std::shared_ptr<const Image> contents_;
    ContentsGravity gravity_ = ContentsGravity::resize;
    Rect contents_rect_{0, 0, 1, 1};
    Rect contents_center_{0, 0, 1, 1};
    float contents_scale_ = 1;
    Layer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    View* delegate_ = nullptr;
    bool needs_display_ = true;
    std::shared_ptr<const Image> backing_;  // the view's own drawing, at the scale it was drawn
    float blank_scale_ = 0;  // the own drawing at this scale left every pixel clear: no backing kept
    // A free layer's change inside an open transaction animates (see animation.h).
    void implicit(const char* key, AnimatedValue from, AnimatedValue to);
    void finished(const std::string& key, uint64_t serial);

    std::map<std::string, Animation> animations_;
    std::map<std::string, uint64_t> serials_;  // which addition each key holds
    std::vector<std::string> animation_order_;
};

}  // namespace ui
