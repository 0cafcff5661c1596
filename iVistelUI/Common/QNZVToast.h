// The app's widgets drawn from images.
//
// imageNamed_ZV: the main bundle's "<name>.png" read from its file, not
// cached; otherwise the cached named lookup (the kit's image loading).
// QNZVProgressView: a bar drawn from a track and a progress image, each
// cut into two end caps and a stretched middle (the kit's bar drawing);
// the progress is kept at most 1.
// QNZVToast: a timed message on a stretchable background: shown at a point
// of a view it fades in over 0.5 s, stays duration seconds and fades out
// over 0.5 s (the kit's toast steps). Its frame's width, set before it is
// shown, is its width; it grows to hold its text. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "host/foundation/ustring.h"
#include "host/ui/image.h"
#include "host/ui/image_view.h"
#include "host/ui/view.h"
#include "iVistelUI/Common/QNZVLabel.h"

std::shared_ptr<ui::Image> imageNamed_ZV(std::string_view name);

class QNZVProgressView : public fnd::Subclass<QNZVProgressView, ui::View> {
public:
    static const fnd::Class& class_info();  // "QNZVProgressView"
    QNZVProgressView() : QNZVProgressView(ui::Rect()) {}
    explicit QNZVProgressView(const ui::Rect& frame);

    float progress() const { return progress_; }
    // At most 1 (no lower bound); redraws.
    void setProgress(float p);
    // Stored only: the owner sets the progress afterwards or asks for a redraw.
    float cap() const { return cap_; }
    void setCap(float c) { cap_ = c; }
    const std::shared_ptr<const ui::Image>& trackImage() const { return trackImage_; }
    void setTrackImage(std::shared_ptr<const ui::Image> i) { trackImage_ = std::move(i); }
    const std::shared_ptr<const ui::Image>& progressImage() const { return progressImage_; }
    void setProgressImage(std::shared_ptr<const ui::Image> i) { progressImage_ = std::move(i); }

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;

private:
    float progress_ = 0, cap_ = 0;
    std::shared_ptr<const ui::Image> trackImage_, progressImage_;
};

class QNZVToast : public fnd::Subclass<QNZVToast, ui::ImageView> {
public:
    static const fnd::Class& class_info();  // "QNZVToast", "disappear:"

    QNZVToast() : QNZVToast(ui::Rect()) {}
    explicit QNZVToast(const ui::Rect& frame) : Subclass(frame) {}
    explicit QNZVToast(std::shared_ptr<const ui::Image> image) : Subclass(std::move(image)) {}

    // Made by the first text: white, clear, any number of lines, centred.
    const std::shared_ptr<QNZVLabel>& textLabel() const { return textLabel_; }
    const std::optional<fnd::UString>& text() const { return text_; }
    void setText(const std::optional<fnd::UString>& text);
    double duration() const { return duration_; }
    void setDuration(double seconds) { duration_ = seconds; }
    ui::EdgeInsets textInsets() const { return textInsets_; }
    void setTextInsets(ui::EdgeInsets insets) { textInsets_ = insets; }

    // The stretch inside the insets, the label fitted, the toast grown to hold it.
    void layoutText();
    // Top-left corner at location in view.
    void showAbove(ui::View* view, ui::Point location);
    void disappear();

private:
    std::shared_ptr<QNZVLabel> textLabel_;
    std::optional<fnd::UString> text_;
    double duration_ = 0;
    ui::EdgeInsets textInsets_{};
};
