// The detail page's one-line label of the score and of the update line: it
// draws a text of its own (not the label's text) as a single line, 2 points
// from the left and its baseline 5 points above the bottom, neither wrapped
// nor cut (what passes the right edge is not seen), coloured by the mode
// its owner puts in the view's tag:
//   0 score: all orange, its last two characters in the 13-point system font;
//   1 "更新至第N集", 4 "更新至第N期": grey, the version_info after the
//     four-character prefix orange;
//   2 "更新至第N集  共M集": grey, the version_info and the totalEposideCount
//     (8 units after the version) orange;
//   3 a line without highlights: grey; any other: no colour of its own.
// Ranges count UTF-16 units and are clipped to the text; a version or total
// not set counts as empty. Setting the version or the total does not redraw;
// setSsdrawText does. Main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "host/foundation/ustring.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/text.h"

class QNiPhoneCoreTextLabel : public fnd::Subclass<QNiPhoneCoreTextLabel, ui::Label> {
public:
    static const fnd::Class& class_info();  // "QNiPhoneCoreTextLabel"
    enum Mode : int32_t { kScore = 0, kUpdatedTo = 1, kUpdatedToOfTotal = 2, kPlain = 3, kIssueUpdatedTo = 4 };
    static constexpr float kLineX = 2;
    static constexpr float kBaselineAboveBottom = 5;
    static constexpr float kScoreTailFontSize = 13;
    static ui::Color grey() { return ui::Color::rgba255(143, 143, 143); }
    static ui::Color orange() { return ui::Color::rgba255(236, 150, 0); }

    QNiPhoneCoreTextLabel() : QNiPhoneCoreTextLabel(ui::Rect()) {}
    // Made in code: no version and no total yet.
    explicit QNiPhoneCoreTextLabel(const ui::Rect& frame) : Subclass(frame) {}
    // From a layout: an empty version and total.
    explicit QNiPhoneCoreTextLabel(const ui::LayoutCoder& coder);

    const fnd::UString& ssdrawText() const { return ssdrawText_; }
    // Stores the text and asks for a redraw.
    void setSsdrawText(const fnd::UString& text);
    const std::optional<fnd::UString>& version_info() const { return version_info_; }
    void setVersion_info(std::optional<fnd::UString> v) { version_info_ = std::move(v); }
    const std::optional<fnd::UString>& totalEposideCount() const { return totalEposideCount_; }
    void setTotalEposideCount(std::optional<fnd::UString> t) { totalEposideCount_ = std::move(t); }

    // The line the present text, mode, version and total give.
    ui::AttributedString line() const;
    // The line as the last drawing drew it; none when it drew nothing.
    const std::optional<ui::AttributedString>& drawnLine() const { return drawnLine_; }

    void drawRect(ui::GraphicsContext& context, const ui::Rect& rect) override;

private:
    fnd::UString ssdrawText_;
    std::optional<fnd::UString> version_info_, totalEposideCount_;
    std::optional<ui::AttributedString> drawnLine_;
};
