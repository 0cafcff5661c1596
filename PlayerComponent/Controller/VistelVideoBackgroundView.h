// VistelVideoBackgroundView: the picture behind the video while a movie
// loads. A black content view (tag 999) fills the view; on it a large
// picture, centred 20 points above the middle, and a small one laid over
// it. Passing no picture at all hides the content view and keeps the old
// pictures. Main thread.
#pragma once

#include <memory>

#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/layout.h"
#include "host/ui/view.h"

class VistelVideoBackgroundView : public fnd::Subclass<VistelVideoBackgroundView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelVideoBackgroundView"
    static constexpr int kContentTag = 999;

    // initWithFrame: the view with its content view.
    static std::shared_ptr<VistelVideoBackgroundView> initWithFrame(const ui::Rect& frame);
    // From a layout: the content view is made when the layout is loaded ("awakeFromNib").
    explicit VistelVideoBackgroundView(const ui::LayoutCoder& coder);
    explicit VistelVideoBackgroundView(const ui::Rect& frame) : Subclass(frame) {}
    void awakeFromNib() { setUp(); }

    void setBackgroundImage(std::shared_ptr<const ui::Image> image);
    // small: the small window's layout (the small picture centred at 160, 90).
    void setBackgroundImageWithLargeImage(std::shared_ptr<const ui::Image> large, std::shared_ptr<const ui::Image> small,
                                          bool isInSmall);
    void layoutSubviews() override;

    const std::shared_ptr<ui::View>& contentView() const { return _contentView; }
    const std::shared_ptr<ui::ImageView>& imageView() const { return _imageView; }
    const std::shared_ptr<ui::ImageView>& imageView2() const { return _imageView2; }

private:
    void setUp();
    // A new image view of half the picture's size on the content view.
    std::shared_ptr<ui::ImageView> addHalfSizeImageView(std::shared_ptr<const ui::Image> image);
    void centreLarge(float raise);

    std::shared_ptr<ui::ImageView> _imageView;
    std::shared_ptr<ui::ImageView> _imageView2;
    std::shared_ptr<ui::View> _contentView;
};
