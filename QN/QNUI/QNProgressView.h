// The kit's image-drawn indicators.
//
// QNProgressView: a bar drawn from a track image and a progress image, each
// cut into two end caps of `cap` and a stretched middle; the progress image
// shows over the filled share. The pieces are cut from the bitmaps (the
// image's size in points times its scale) and drawn with the context's
// bitmap drawing, as they always were: no compensation for the flipped
// space.
// QNTwoProgressView: two levels over a background from nine image views
// (left cap, middle, right cap of the first level, the second level and
// the background); the level arithmetic takes each cap as 7 points. The
// download panel shows the disk with it.
// QNRatingView: a row of stars in half steps, changed by a drag when
// allowed, reporting each change to its delegate. Main thread.
#pragma once

#include <memory>
#include <vector>

#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/view.h"

class QNProgressView : public fnd::Subclass<QNProgressView, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNProgressView"
    QNProgressView() : QNProgressView(ui::Rect()) {}
    explicit QNProgressView(const ui::Rect& frame);

    float progress() const { return progress_; }
    // Stores at most 1 and redraws.
    void setProgress(float p);
    float cap() const { return cap_; }
    void setCap(float c) { cap_ = c, setNeedsDisplay(); }
    const std::shared_ptr<ui::Image>& progressImage() const { return progressImage_; }
    void setProgressImage(std::shared_ptr<ui::Image> i) { progressImage_ = std::move(i), setNeedsDisplay(); }
    const std::shared_ptr<ui::Image>& trackImage() const { return trackImage_; }
    void setTrackImage(std::shared_ptr<ui::Image> i) { trackImage_ = std::move(i), setNeedsDisplay(); }

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;

private:
    float progress_ = 0, cap_ = 0;
    std::shared_ptr<ui::Image> progressImage_, trackImage_;
};

// The bar of every image-drawn progress view, into (0, 0, size): the track
// image's end caps (cap wide in the image, scaled to the height) and its
// stretched middle, then the progress image's same pieces clipped to the
// share progress of the width (none when that is 0 or less).
void qn_drawProgressBar(ui::GraphicsContext& context, const ui::Image* trackImage, const ui::Image* progressImage,
                        float cap, ui::Size size, float progress);

class QNTwoProgressView : public fnd::Subclass<QNTwoProgressView, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNTwoProgressView"
    static constexpr float kCap = 7;
    using Pieces = std::vector<std::shared_ptr<ui::ImageView>>;

    // Clipping, nine empty pieces, both levels 0, corner radius 4.
    QNTwoProgressView();
    // Nine empty pieces.
    explicit QNTwoProgressView(const ui::Rect& frame);
    // Both levels 0, the nine pieces (in the field order) adopted, the view
    // as wide as half the background pieces together and half the
    // background middle's height, the pieces placed.
    static std::shared_ptr<QNTwoProgressView> initWithImages(Pieces images);

    // Halves the nine pieces and lays them out anew: the background across the whole view.
    void setImages(Pieces images);
    void setProgress(float first, float second);
    void setProgress(float p);
    void setSecondProgress(float s);
    float progress() const { return progress_; }
    float secondProgress() const { return secondProgress_; }
    // The two levels differ by less than 0.0001.
    bool isEqual() const;
    // Adds the pieces of each group with a left piece, each after its left neighbour.
    void drawElements();

    // Fields in order: the first level, the second, the background; each left, middle, right.
    ui::ImageView* progressLeftImage() const { return pieces_[0].get(); }
    ui::ImageView* progressMiddleImage() const { return pieces_[1].get(); }
    ui::ImageView* progressRightImage() const { return pieces_[2].get(); }
    ui::ImageView* secondProgressLeftImage() const { return pieces_[3].get(); }
    ui::ImageView* secondProgressMiddleImage() const { return pieces_[4].get(); }
    ui::ImageView* secondProgressRightImage() const { return pieces_[5].get(); }
    ui::ImageView* backgroundLeftImage() const { return pieces_[6].get(); }
    ui::ImageView* backgroundMiddleImage() const { return pieces_[7].get(); }
    ui::ImageView* backgroundRightImage() const { return pieces_[8].get(); }

private:
    enum Group { first = 0, second = 3, background = 6 };
    ui::ImageView* piece(Group g, int k) const { return pieces_[size_t(g + k)].get(); }
    // Adds the group's pieces, the middle right after the left, the right after the middle; widths kept.
    void place_after(Group g);
    // A level's middle after its left piece's width, w - 2 caps wide (not below 0), the right after it.
    void place_level(Group g, float w, float right_width);

    Pieces pieces_;
    float progress_ = 0, secondProgress_ = 0;
};

class QNRatingView;

// Both sent without asking: a delegate implements both.
class QNRatingViewDelegate {
public:
    virtual ~QNRatingViewDelegate() = default;
    virtual void onRatingChanged(QNRatingView& view) = 0;
    virtual void onRatingChangeFinished(QNRatingView& view) = 0;
};

class QNRatingView : public fnd::Subclass<QNRatingView, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNRatingView"
    QNRatingView() : QNRatingView(ui::Rect()) {}
    explicit QNRatingView(const ui::Rect& frame) : Subclass(frame) {}

    const std::shared_ptr<ui::Image>& imageOne() const { return imageOne_; }
    void setImageOne(std::shared_ptr<ui::Image> i) { imageOne_ = std::move(i); }
    const std::shared_ptr<ui::Image>& imageHalf() const { return imageHalf_; }
    void setImageHalf(std::shared_ptr<ui::Image> i) { imageHalf_ = std::move(i); }
    const std::shared_ptr<ui::Image>& imageZero() const { return imageZero_; }
    void setImageZero(std::shared_ptr<ui::Image> i) { imageZero_ = std::move(i); }
    float gap() const { return gap_; }
    void setGap(float g) { gap_ = g; }
    int number() const { return number_; }
    // Rebuilds the stars, all empty; the rating stays.
    void setNumber(int n);
    float rating() const { return rating_; }
    // Capped at number; a negative value changes nothing. Reported in every case.
    void setRating(float x);
    bool canRating() const { return canRating_; }
    void setCanRating(bool c) { canRating_ = c; }
    std::shared_ptr<QNRatingViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QNRatingViewDelegate> d) { delegate_ = std::move(d); }

    void layoutSubviews() override;
    // Half imageOne's width per star with the gaps between, half its height.
    ui::Size sizeThatFits(ui::Size size) const override;
    void touchesMoved(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;

private:
    void rate_at_touch(const ui::TouchSet& touches);

    std::shared_ptr<ui::Image> imageOne_, imageHalf_, imageZero_;
    float gap_ = 0;
    int number_ = 0;
    float rating_ = 0;
    bool canRating_ = false;
    std::weak_ptr<QNRatingViewDelegate> delegate_;
};
