/*
 * Works out which image, and which frame of it, is due at the main run loop's clock, and hands
 * that to the layer just before drawing. No timer runs here: starting or setting an image only
 * records a time, and displayedImage derives the frame from the time passed since. willDisplay,
 * isAnimating and the dump all read that same state.
 */
#include "host/ui/image_view.h"

#include <cmath>
#include <cstdio>

#include "host/foundation/run_loop.h"

namespace ui {

const fnd::Class& ImageView::class_info() {
    static const fnd::Class cls = fnd::Class::make<ImageView, View>("UIImageView");
    return cls;
}

ImageView::ImageView(const Rect& frame) : Subclass(frame) {
    setUserInteractionEnabled(false);
}

ImageView::ImageView(std::shared_ptr<const Image> image) : ImageView(Rect()) {
    // Runs before the move below, which leaves image empty.
    if (image) setFrame(Rect(Point{}, image->size()));
    setImage(std::move(image));
}

double ImageView::now() const {
    fnd::RunLoop* loop = fnd::RunLoop::main();
    return loop ? loop->clock().now() : 0;
}

void ImageView::setImage(std::shared_ptr<const Image> image) {
    image_ = std::move(image);
    image_set_at_ = now();
    image_stopped_ = false;
}

void ImageView::startAnimating() {
    if (frames_.empty()) {
        // An animated image that is already playing keeps its place; the clock restarts only after
        // a stop. The animation images below restart on each call.
        if (image_stopped_) image_set_at_ = now();
        image_stopped_ = false;
        return;
    }
    animating_ = true;
    started_ = now();
}

void ImageView::stopAnimating() {
    animating_ = false;
    image_stopped_ = true;
}

bool ImageView::isAnimating() const {
    if (frames_.empty()) return image_ && image_->frame_count() > 1 && !image_stopped_;
    if (!animating_) return false;
    if (repeat_count_ <= 0) return true;
    // With 60 images, no duration and a repeat count of 2, a pass lasts 60 / 30 = 2 s and the
    // animation ends after 4 s. The clock alone ends it; animating_ stays true.
    double each = duration_ > 0 ? duration_ : frames_.size() / 30.0;
    return elapsed() < each * repeat_count_;
}

const Image* ImageView::displayedImage(size_t* frame) const {
    if (frame) *frame = 0;
    if (!frames_.empty() && isAnimating()) {
        double each = (duration_ > 0 ? duration_ : frames_.size() / 30.0) / double(frames_.size());
        // The small addition keeps a time right on a frame boundary from rounding down to the
        // frame before. Four images over 2 s take 0.5 s each, so at 2.6 s the index is 5 % 4 = 1.
        size_t i = size_t(std::floor(elapsed() / each + 1e-9)) % frames_.size();
        return frames_[i].get();
    }
    const Image* shown = highlighted_ && highlighted_image_ ? highlighted_image_.get() : image_.get();
    if (shown && shown->frame_count() > 1 && frame && !image_stopped_) {
        // An animated image loops through its frames at their delays.
        double total = shown->duration();
        // With delays of 0.1 and 0.2 s, 0.45 s wraps to 0.15; the loop takes off 0.1 and stops at
        // frame 1.
        double t = total > 0 ? std::fmod((now() - image_set_at_) * speed_, total) : 0;
        size_t i = 0;
        while (i + 1 < shown->frame_count() && t >= shown->delays()[i] - 1e-9) t -= shown->delays()[i++];
        *frame = i;
    }
    return shown;
}

void ImageView::willDisplay() {
    size_t frame = 0;
    const Image* shown = displayedImage(&frame);
    if (!shown) {
        layer().setContents(nullptr);
        return;
    }
    std::shared_ptr<const Image> contents;
    // displayedImage gives a plain pointer, so the shared pointer that owns the image is looked up
    // again for the layer to hold.
    if (frame == 0 && shown == image_.get())
        contents = image_;
    else if (frame == 0 && shown == highlighted_image_.get())
        contents = highlighted_image_;
    else if (frame == 0) {
        for (const auto& f : frames_)
            if (f.get() == shown) contents = f;
    } else {
        // A later frame has no Image of its own, so its pixels are wrapped in one at the same
        // scale.
        contents = Image::with_bitmap(shown->frame(frame), shown->scale());
    }
    layer().setContents(contents);
    layer().setContentsScale(shown->scale());
}

Size ImageView::sizeThatFits(Size) const {
    const Image* shown = image_.get();
    return shown ? shown->size() : Size{};
}

std::string ImageView::dumpDetails() const {
    if (!image_) return "";
    char buf[64];
    std::snprintf(buf, sizeof buf, "image=%gx%g@%gx", double(image_->size().width), double(image_->size().height),
                  double(image_->scale()));
    std::string s = buf;
    if (isAnimating()) s += " animating";
    return s;
}

}  // namespace ui
