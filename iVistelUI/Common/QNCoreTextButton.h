// One line of a title and a smaller, differently coloured subtitle, drawn
// through the toolkit's attributed frames, the font fitted to the bounds
// when asked.
//
// QNCoreTextButton: the line centred, the middle cut with an ellipsis, its
// top 8 points below the view's top; the subtitle 6 points smaller (8 with
// fitting); drawn in the 0.6-alpha colours while a finger is down.
// QNSingleLineTwoLabel: a label with the same line, aligned as asked, the
// end cut with an ellipsis; the subtitle subFontSizeDelta points smaller.
//
// Both draw nothing while both texts are empty. Fitting changes the view's
// font: a line that does not fit shrinks in 0.5-point steps down to the
// smallest size, one that fits grows to the last size at which it still
// fits. Main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "host/foundation/ustring.h"
#include "host/ui/control.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/text.h"

class QNCoreTextButton : public fnd::Subclass<QNCoreTextButton, ui::Control> {
public:
    static const fnd::Class& class_info();  // "QNCoreTextButton"
    static constexpr float kSubtitleShrink = 6;
    static constexpr float kFittedSubtitleShrink = 8;
    static constexpr float kLineTop = 8;

    QNCoreTextButton() : QNCoreTextButton(ui::Rect()) {}
    explicit QNCoreTextButton(const ui::Rect& frame);
    explicit QNCoreTextButton(const ui::LayoutCoder& coder) : QNCoreTextButton(ui::Rect()) { (void)coder; }

    const fnd::UString& title() const { return title_; }
    void setTitle(const fnd::UString& t) { title_ = t; }
    const fnd::UString& subTitle() const { return subTitle_; }
    void setSubTitle(const fnd::UString& t) { subTitle_ = t; }
    // Both, and a redraw.
    void setTitle(const fnd::UString& title, const fnd::UString& subTitle);
    // The whole line as last drawn; none before.
    const std::optional<fnd::UString>& text() const { return text_; }
    const ui::Font& font() const { return font_; }
    void setFont(const ui::Font& f) { font_ = f; }
    const ui::Color& textColor() const { return textColor_; }
    void setTextColor(const ui::Color& c) { textColor_ = c; }
    const ui::Color& subtextColor() const { return subtextColor_; }
    void setSubtextColor(const ui::Color& c) { subtextColor_ = c; }
    const ui::Color& textSelectedColor() const { return textSelectedColor_; }
    void setTextSelectedColor(const ui::Color& c) { textSelectedColor_ = c; }
    const ui::Color& subtextSelectedColor() const { return subtextSelectedColor_; }
    void setSubtextSelectedColor(const ui::Color& c) { subtextSelectedColor_ = c; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjustsFontSizeToFitWidth_ = a; }
    int32_t minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(int32_t s) { minimumFontSize_ = s; }
    // Stores the flag and redraws.
    void setSelected(bool selected) override;

    // The line as the last drawing set it; none when it drew nothing.
    const std::optional<ui::AttributedString>& drawnLine() const { return drawnLine_; }

    void touchesBegan(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesEnded(const ui::TouchSet& touches, const ui::Event* event) override;
    void touchesCancelled(const ui::TouchSet& touches, const ui::Event* event) override;
    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;

private:
    fnd::UString title_{"biao"}, subTitle_{"min"};
    std::optional<fnd::UString> text_;
    ui::Font font_ = ui::Font::system(16);
    ui::Color textColor_, subtextColor_, textSelectedColor_, subtextSelectedColor_;
    bool adjustsFontSizeToFitWidth_ = false;
    int32_t minimumFontSize_ = 10;
    std::optional<ui::AttributedString> drawnLine_;
};

class QNSingleLineTwoLabel : public fnd::Subclass<QNSingleLineTwoLabel, ui::Label> {
public:
    static const fnd::Class& class_info();  // "QNSingleLineTwoLabel"

    QNSingleLineTwoLabel() : QNSingleLineTwoLabel(ui::Rect()) {}
    explicit QNSingleLineTwoLabel(const ui::Rect& frame);
    explicit QNSingleLineTwoLabel(const ui::LayoutCoder& coder) : QNSingleLineTwoLabel(ui::Rect()) { (void)coder; }

    const std::optional<fnd::UString>& title() const { return title_; }
    void setTitle(const std::optional<fnd::UString>& t) { title_ = t, setNeedsDisplay(); }
    const std::optional<fnd::UString>& subTitle() const { return subTitle_; }
    void setSubTitle(const std::optional<fnd::UString>& t) { subTitle_ = t, setNeedsDisplay(); }
    void setTitle(const std::optional<fnd::UString>& title, const std::optional<fnd::UString>& subTitle) {
        title_ = title, subTitle_ = subTitle, setNeedsDisplay();
    }
    // 0 left, 1 right, 2 centre, 3 justified, 4 natural.
    uint8_t textAlignmentMode() const { return textAlignmentMode_; }
    void setTextAlignmentMode(uint8_t m) { textAlignmentMode_ = m; }
    uint8_t subFontSizeDelta() const { return subFontSizeDelta_; }
    void setSubFontSizeDelta(uint8_t d) { subFontSizeDelta_ = d; }
    const ui::Color& titleColor() const { return titleColor_; }
    void setTitleColor(const ui::Color& c) { titleColor_ = c; }
    const ui::Color& subtitleColor() const { return subtitleColor_; }
    void setSubtitleColor(const ui::Color& c) { subtitleColor_ = c; }

    const std::optional<ui::AttributedString>& drawnLine() const { return drawnLine_; }
    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;

protected:
    // Draws the line in that look (the label's own drawing, and its subclasses').
    void drawLine(ui::GraphicsContext& context, ui::TextAlignment alignment, ui::LineBreak lineBreak,
                  const ui::Color& titleColour, const ui::Color& subtitleColour, float subtitleDelta);

private:
    std::optional<fnd::UString> title_, subTitle_;
    uint8_t textAlignmentMode_ = 0;
    uint8_t subFontSizeDelta_ = 3;
    ui::Color titleColor_ = ui::Color::white(0.8f), subtitleColor_ = ui::Color::white(0.6f);
    std::optional<ui::AttributedString> drawnLine_;
};
