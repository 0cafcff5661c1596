/*
 * Builds one coloured line from the label's text, font, tag and two highlight strings, and draws
 * it. The setters only store their values; line() works the whole line out afresh at each drawing,
 * and drawRect keeps the result for drawnLine(). So the version and total should be set before the
 * text, whose setter asks for the redraw.
 */
#include "iVistelUI/Detail/QNiPhoneCoreTextLabel.h"

#include <algorithm>
#include <string>

#include "QN/qnzv_log.h"
#include "host/ui/graphics.h"

namespace {

// The part of [location, location + length) that lies inside a text of n units.
fnd::Range clipped(size_t location, size_t length, size_t n) {
    // Testing the start first keeps n - location, an unsigned difference, from wrapping. With n =
    // 7, (4, 12) gives {4, 3} and (9, 2) gives {7, 0}.
    if (location >= n) return fnd::Range{n, 0};
    return fnd::Range{location, std::min(length, n - location)};
}

size_t length_of(const std::optional<fnd::UString>& s) { return s ? s->length() : 0; }

// A font's family: its name before the style suffix.
std::string family_of(const ui::Font& font) { return font.name.substr(0, font.name.find('-')); }

}  // namespace

const fnd::Class& QNiPhoneCoreTextLabel::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNiPhoneCoreTextLabel, ui::Label>("QNiPhoneCoreTextLabel");
    return cls;
}

QNiPhoneCoreTextLabel::QNiPhoneCoreTextLabel(const ui::LayoutCoder& coder)
    : Subclass(ui::Rect()), version_info_(fnd::UString()), totalEposideCount_(fnd::UString()) {
    (void)coder;
}

void QNiPhoneCoreTextLabel::setSsdrawText(const fnd::UString& text) {
    ssdrawText_ = text;
    setNeedsDisplay();
}

ui::AttributedString QNiPhoneCoreTextLabel::line() const {
    ui::AttributedString line;
    line.text = ssdrawText_;
    line.font = font();
    line.color = textColor();
    line.line_break = ui::LineBreak::clip;
    const size_t n = ssdrawText_.length();
    const fnd::Range all{0, n};
    const size_t version = length_of(version_info_);
    switch (tag()) {
        case kScore:
            line.set_color(all, orange());
            // The test on n keeps n - 2 from wrapping for a text of one unit or none. "8.5" has n
            // = 3, so ".5" gets the small font.
            line.set_font(clipped(n < 2 ? 0 : n - 2, 2, n), ui::Font::system(kScoreTailFontSize));
            break;
        case kUpdatedTo:
        case kIssueUpdatedTo:
            line.set_color(all, grey());
            line.set_color(clipped(4, version, n), orange());
            break;
        case kUpdatedToOfTotal:
            line.set_color(all, grey());
            line.set_color(clipped(4, version, n), orange());
            // 8 is the four-unit prefix plus the four units between the numbers. In "更新至第12集
            // 共30集" the version is 2 long, so the total starts at 10.
            line.set_color(clipped(version + 8, length_of(totalEposideCount_), n), orange());
            break;
        case kPlain: line.set_color(all, grey()); break;
        default: break;
    }
    return line;
}

void QNiPhoneCoreTextLabel::drawRect(ui::GraphicsContext& context, const ui::Rect&) {
    const ui::Font& f = font();
    QNZV_LOG(PAGE_FARCEL, "%@ %@ line:%f point:%f", fnd::Value(family_of(f)), fnd::Value(f.name),
             fnd::Value(double(ui::line_height(f))), fnd::Value(double(f.size)));
    // Cleared before the test for an empty text, so that no earlier line is left behind when
    // nothing is drawn.
    drawnLine_.reset();
    if (ssdrawText_.empty()) return;
    drawnLine_ = line();
    ui::draw_attributed_line(context.cairo(), *drawnLine_,
                             ui::Point{kLineX, bounds().size.height - kBaselineAboveBottom});
}
