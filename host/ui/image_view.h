// ImageView: shows an image in its layer, placed by the content mode. An
// animated image (a GIF) plays by itself from when it is set, until
// stopAnimating (which shows its first frame); startAnimating plays it again
// from the start. animationImages play while
// animating, each for animationDuration / count (1/30 s when the duration is
// 0), animationRepeatCount times (0: for ever), speed times as fast. Frames
// follow the main run loop's clock: the frame due now is the one drawn.
#pragma once

#include <memory>
#include <vector>

#include "host/ui/image.h"
#include "host/ui/view.h"

namespace ui {

class ImageView : public fnd::Subclass<ImageView, View> {
public:
    static const fnd::Class& class_info();  // "UIImageView"

    ImageView() : ImageView(Rect()) {}
    explicit ImageView(const Rect& frame);
    // A view the size of the image, at the origin.
    explicit ImageView(std::shared_ptr<const Image> image);

    const std::shared_ptr<const Image>& image() const { return image_; }
    void setImage(std::shared_ptr<const Image> image);
    const std::shared_ptr<const Image>& highlightedImage() const { return highlighted_image_; }
    void setHighlightedImage(std::shared_ptr<const Image> image) { highlighted_image_ = std::move(image); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; }

    const std::vector<std::shared_ptr<const Image>>& animationImages() const { return frames_; }
    void setAnimationImages(std::vector<std::shared_ptr<const Image>> images) { frames_ = std::move(images); }
    double animationDuration() const { return duration_; }
    void setAnimationDuration(double d) { duration_ = d; }
    int animationRepeatCount() const { return repeat_count_; }
    void setAnimationRepeatCount(int n) { repeat_count_ = n; }
    double speed() const { return speed_; }
    void setSpeed(double s) { speed_ = s > 0 ? s : 1; }
    void startAnimating();
    void stopAnimating();
    // True from startAnimating until stopAnimating or the last repeat ended;
    // for an animated image, while it plays.
    bool isAnimating() const;

    // The image and its frame due now, as drawing shows them.
    const Image* displayedImage(size_t* frame = nullptr) const;

    Size sizeThatFits(Size size) const override;
    void willDisplay() override;
    std::string dumpDetails() const override;

private:
    double now() const;
    double elapsed() const { return (now() - started_) * speed_; }

    std::shared_ptr<const Image> image_;
    std::shared_ptr<const Image> highlighted_image_;
    bool highlighted_ = false;
    std::vector<std::shared_ptr<const Image>> frames_;
    double duration_ = 0;
    int repeat_count_ = 0;
    double speed_ = 1;
    bool animating_ = false;
    double started_ = 0;      // clock time of startAnimating
    double image_set_at_ = 0; // clock time an animated image was set or restarted
    bool image_stopped_ = false;  // an animated image stopped on its first frame
};

}  // namespace ui
