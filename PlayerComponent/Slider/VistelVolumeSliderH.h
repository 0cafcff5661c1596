// The volume panel's toolkit slider in the player's volume images (tracks
// "volumeH_play_left" / "volumeH_play_right" with 6-point caps, thumb
// "volumeH_btn_normal" / "volumeH_btn_hover"), its thumb at y 16 and its
// inner image views brought to the panel's heights; and the panel's plain
// container view. Main thread only.
#pragma once

#include "host/ui/controls.h"

class VistelVolumeSliderH : public fnd::Subclass<VistelVolumeSliderH, ui::Slider> {
public:
    static const fnd::Class& class_info();  // "VistelVolumeSliderH"
    static constexpr float kThumbY = 16;
    static constexpr float kDirectHeight = 9, kInnerImageHeight = 8, kInnerHeight = 9;

    VistelVolumeSliderH() : VistelVolumeSliderH(ui::Rect()) {}
    explicit VistelVolumeSliderH(const ui::Rect& frame);

    ui::Rect thumbRectForBounds(const ui::Rect& bounds, const ui::Rect& track, float value) const override;
    ui::Rect maximumValueImageRectForBounds(const ui::Rect& bounds) const override;
    // An image view becomes 8 high (inner) or 9 (direct); origin and width stay; other views are left.
    void resizeImageView(ui::View& view, bool subView);
    // Direct subviews through resizeImageView (not inner); theirs 9 high, then through it as inner.
    void layoutSubviews() override;
};

class VistelVolumeView : public fnd::Subclass<VistelVolumeView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelVolumeView"
    VistelVolumeView() : VistelVolumeView(ui::Rect()) {}
    explicit VistelVolumeView(const ui::Rect& frame) : Subclass(frame) {}
};
