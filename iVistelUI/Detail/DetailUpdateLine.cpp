/*
 * Turns the facts of the detail reply into what two header labels show, and puts that on them.
 * Choosing and applying are separate steps: detailUpdateLine and detailScore return plain structs
 * without touching a label, and the two apply functions copy such a struct to the label. The small
 * builders in the unnamed namespace each make one form of the line, with the text and the label's
 * tag chosen together, since the tag tells the label how to draw that text.
 */
#include "iVistelUI/Detail/DetailUpdateLine.h"

#include <cstdio>
#include <string>

#include "iVistelUI/Detail/QNiPhoneCoreTextLabel.h"

namespace {

std::string number(int n) { return std::to_string(n); }

// "%@" of the version: a nil version reads as empty, not as "(null)".
std::string text_of(const fnd::OptionalText& v) { return v ? v->utf8() : std::string(); }

DetailUpdateLine plain(const std::string& text) {
    DetailUpdateLine line;
    line.text = fnd::UString(text);
    line.tag = QNiPhoneCoreTextLabel::kPlain;
    return line;
}

// Wraps a finished line, taken by value, so the calls can be nested. An empty or nil version is
// still passed on, which replaces a number left on the label by an earlier movie.
DetailUpdateLine with_version(DetailUpdateLine line, const fnd::OptionalText& v) {
    line.setsVersion = true;
    line.version = v;
    return line;
}

DetailUpdateLine with_total(DetailUpdateLine line, int total) {
    line.setsTotal = true;
    line.total = fnd::UString(number(total));
    return line;
}

std::string all_of(int total) { return number(total) + "集全"; }

// "更新至第V集" (or E when there is no V), the version highlighted.
DetailUpdateLine updated_to(const fnd::OptionalText& v, bool hasV, int episodes) {
    DetailUpdateLine line;
    // The dereference relies on hasV, which the caller derives from the same v. With no version
    // and 12 episodes the text is "更新至第12集", while the line still carries the empty v.
    line.text = fnd::UString("更新至第" + (hasV ? v->utf8() : number(episodes)) + "集");
    line.tag = QNiPhoneCoreTextLabel::kUpdatedTo;
    return with_version(line, v);
}

// "更新至第V集  共T集", both numbers highlighted.
DetailUpdateLine updated_to_of(const fnd::OptionalText& v, int total) {
    DetailUpdateLine line;
    line.text = fnd::UString("更新至第" + text_of(v) + "集  共" + number(total) + "集");
    line.tag = QNiPhoneCoreTextLabel::kUpdatedToOfTotal;
    return with_total(with_version(line, v), total);
}

}  // namespace

DetailUpdateLine detailUpdateLine(int displayType, int movieType, bool finished, int total,
                                  const fnd::OptionalText& version, int episodeCount) {
    const bool hasV = version && !version->empty();
    switch (displayType) {
        case 3:
            if (movieType != 5) {
                DetailUpdateLine hidden;
                hidden.hidden = true;
                return hidden;
            }
            if (finished) return plain(all_of(total));
            if (total <= 0) return updated_to(version, hasV, episodeCount);
            if (hasV) return updated_to_of(version, total);
            // An unfinished series without a version reads as complete in plain mode: total 40
            // gives "40集全". Both numbers are still set on the label.
            return with_total(with_version(plain(all_of(total)), version), total);
        case 2: {
            DetailUpdateLine line;
            line.text = fnd::UString("更新至第" + text_of(version) + "期");
            line.tag = QNiPhoneCoreTextLabel::kIssueUpdatedTo;
            return with_version(line, version);
        }
        case 1:
            if (finished) return plain(total <= 0 ? text_of(version) + "集全" : all_of(total));
            if (total <= 0) return updated_to(version, hasV, episodeCount);
            if (hasV) return updated_to_of(version, total);
            // With 12 of 40 episodes this gives "更新至第12集  共40集"; with 40 of 40 it falls through to
            // "40集全".
            if (episodeCount < total)
                return plain("更新至第" + number(episodeCount) + "集  共" + number(total) + "集");
            return plain(all_of(total));
        default: {
            DetailUpdateLine line;
            line.unchanged = true;
            return line;
        }
    }
}

void applyDetailUpdateLine(QNiPhoneCoreTextLabel& label, const DetailUpdateLine& line) {
    label.setHidden(line.hidden);
    // An unchanged line stops here after setHidden(false), so the label is shown with its former
    // text, tag and numbers.
    if (line.hidden || line.unchanged) return;
    label.setSsdrawText(line.text);
    label.setText(line.text);
    label.setTag(line.tag);
    if (line.setsVersion) label.setVersion_info(line.version);
    if (line.setsTotal) label.setTotalEposideCount(line.total);
}

DetailScore detailScore(float score) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0.1f", double(score));
    // The negated comparison hides a NaN score too. The text is filled in even when the label is
    // hidden.
    return DetailScore{!(score > 0.1f), fnd::UString(buf)};
}

void applyDetailScore(QNiPhoneCoreTextLabel& label, const DetailScore& score) {
    label.setHidden(score.hidden);
    label.setSsdrawText(score.text);
    label.setText(score.text);
    label.setTag(QNiPhoneCoreTextLabel::kScore);
}
