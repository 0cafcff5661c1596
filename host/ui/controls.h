// The small controls: Switch (on/off, 79 x 27, a tap toggles it and sends
// value-changed), Slider (a value in a range, thumb and track images per
// state, continuous or at the lift), ActivityIndicatorView (three styles,
// hidden while stopped when asked, twelve spokes turning once a second on
// the clock), ProgressView (a track and its filled part) and PageControl
// (one dot per page; a tap on either side of the current dot moves one page).
#pragma once

#include <map>
#include <memory>
#include <optional>

#include "host/ui/application.h"
#include "host/ui/control.h"

namespace ui {

class Switch : public fnd::Subclass<Switch, Control> {
public:
    static const fnd::Class& class_info();  // "UISwitch"
    static constexpr Size kSize{79, 27};

    Switch() : Switch(Rect()) {}
    explicit Switch(const Rect& frame);  // always kSize

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    std::optional<Color> onTintColor() const { return on_tint_; }
    void setOnTintColor(std::optional<Color> c) { on_tint_ = std::move(c), setNeedsDisplay(); }

    void endTrackingWithTouch(Touch* touch, const Event* event) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string dumpDetails() const override;

private:
    bool on_ = false;
    std::optional<Color> on_tint_;
};

class Slider : public fnd::Subclass<Slider, Control> {
public:
    static const fnd::Class& class_info();  // "UISlider"
    static constexpr float kThumbSize = 23;
    static constexpr float kTrackHeight = 9;

    Slider() : Slider(Rect()) {}
    explicit Slider(const Rect& frame);

    float value() const { return value_; }
    void setValue(float v, bool animated = false);  // kept within the range
    float minimumValue() const { return min_; }
    void setMinimumValue(float v);
    float maximumValue() const { return max_; }
    void setMaximumValue(float v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }

    void setThumbImage(std::shared_ptr<const Image> image, unsigned state);
    void setMinimumTrackImage(std::shared_ptr<const Image> image, unsigned state);
    void setMaximumTrackImage(std::shared_ptr<const Image> image, unsigned state);
    std::shared_ptr<const Image> currentThumbImage() const;
    std::shared_ptr<const Image> currentMinimumTrackImage() const;
    std::shared_ptr<const Image> currentMaximumTrackImage() const;

    // Where the track and the thumb go; drawing and tracking ask these, so a subclass may move them.
    virtual Rect trackRectForBounds(const Rect& bounds) const;
    virtual Rect thumbRectForBounds(const Rect& bounds, const Rect& track, float value) const;
    // Where an image at the maximum end would go: none by default (this slider draws no end images).
    virtual Rect maximumValueImageRectForBounds(const Rect& bounds) const;

    bool beginTrackingWithTouch(Touch& touch, const Event* event) override;
    bool continueTrackingWithTouch(Touch& touch, const Event* event) override;
    void endTrackingWithTouch(Touch* touch, const Event* event) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string dumpDetails() const override;

protected:
    void stateChanged() override { setNeedsDisplay(); }

private:
    using Images = std::map<unsigned, std::shared_ptr<const Image>>;
    static std::shared_ptr<const Image> pick(const Images& images, unsigned state);
    Size thumb_size() const;
    // Follows the finger; answers whether the value changed.
    bool follow(Touch& touch);

    float value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    bool changed_while_tracking_ = false;
    float grab_offset_ = 0;  // the finger's distance from the thumb's centre when it came down
    Images thumbs_, min_tracks_, max_tracks_;
};

enum class ActivityIndicatorStyle { white_large, white, gray };

class ActivityIndicatorView : public fnd::Subclass<ActivityIndicatorView, View> {
public:
    static const fnd::Class& class_info();  // "UIActivityIndicatorView"

    ActivityIndicatorView() : ActivityIndicatorView(ActivityIndicatorStyle::white) {}
    explicit ActivityIndicatorView(ActivityIndicatorStyle style);
    explicit ActivityIndicatorView(const Rect& frame);
    ~ActivityIndicatorView() override;

    ActivityIndicatorStyle activityIndicatorViewStyle() const { return style_; }
    void setActivityIndicatorViewStyle(ActivityIndicatorStyle s);
    std::optional<Color> color() const { return color_; }
    void setColor(std::optional<Color> c) { color_ = std::move(c), setNeedsDisplay(); }
    bool hidesWhenStopped() const { return hides_; }
    void setHidesWhenStopped(bool h);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    // The spoke drawn brightest now, 0..11: one turn a second from the start.
    int phase() const;

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string dumpDetails() const override;

private:
    ActivityIndicatorStyle style_;
    std::optional<Color> color_;
    bool hides_ = true;
    bool animating_ = false;
    double started_ = 0;
    DisplayLink::Id link_ = 0;
    int drawn_phase_ = -1;
};

enum class ProgressViewStyle { standard, bar };

class ProgressView : public fnd::Subclass<ProgressView, View> {
public:
    static const fnd::Class& class_info();  // "UIProgressView"

    ProgressView() : ProgressView(ProgressViewStyle::standard) {}
    explicit ProgressView(ProgressViewStyle style);
    explicit ProgressView(const Rect& frame);

    ProgressViewStyle progressViewStyle() const { return style_; }
    float progress() const { return progress_; }
    void setProgress(float p, bool animated = false);  // kept within 0..1
    std::optional<Color> progressTintColor() const { return progress_tint_; }
    void setProgressTintColor(std::optional<Color> c) { progress_tint_ = std::move(c), setNeedsDisplay(); }
    std::optional<Color> trackTintColor() const { return track_tint_; }
    void setTrackTintColor(std::optional<Color> c) { track_tint_ = std::move(c), setNeedsDisplay(); }
    void setProgressImage(std::shared_ptr<const Image> i) { progress_image_ = std::move(i), setNeedsDisplay(); }
    void setTrackImage(std::shared_ptr<const Image> i) { track_image_ = std::move(i), setNeedsDisplay(); }

    Size sizeThatFits(Size size) const override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string dumpDetails() const override;

private:
    ProgressViewStyle style_;
    float progress_ = 0;
    std::optional<Color> progress_tint_, track_tint_;
    std::shared_ptr<const Image> progress_image_, track_image_;
};

class PageControl : public fnd::Subclass<PageControl, Control> {
public:
    static const fnd::Class& class_info();  // "UIPageControl"
    static constexpr float kDot = 7;
    static constexpr float kPitch = 16;  // from one dot's centre to the next

    PageControl() : PageControl(Rect()) {}
    explicit PageControl(const Rect& frame);

    int numberOfPages() const { return pages_; }
    void setNumberOfPages(int n);
    int currentPage() const { return current_; }
    void setCurrentPage(int p);  // kept within the pages
    bool hidesForSinglePage() const { return hides_single_; }
    void setHidesForSinglePage(bool h) { hides_single_ = h, setNeedsDisplay(); }
    std::optional<Color> pageIndicatorTintColor() const { return dot_tint_; }
    void setPageIndicatorTintColor(std::optional<Color> c) { dot_tint_ = std::move(c), setNeedsDisplay(); }
    std::optional<Color> currentPageIndicatorTintColor() const { return current_tint_; }
    void setCurrentPageIndicatorTintColor(std::optional<Color> c) { current_tint_ = std::move(c), setNeedsDisplay(); }
    Size sizeForNumberOfPages(int pages) const;

    void endTrackingWithTouch(Touch* touch, const Event* event) override;
    void drawRect(GraphicsContext& context, const Rect& rect) override;
    std::string dumpDetails() const override;

private:
    int pages_ = 0;
    int current_ = 0;
    bool hides_single_ = false;
    std::optional<Color> dot_tint_, current_tint_;
};

}  // namespace ui
