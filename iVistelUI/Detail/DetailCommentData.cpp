/*
 * Turns the detail module's positional arrays into comment rows and similar-movie rows, and
 * measures how high a comment is drawn. Both factories answer null for an empty array and
 * otherwise fill a new row by fixed index, so the indexes must follow the sender's layout. The row
 * height builds on the text height, so the two stay in step.
 */
#include "iVistelUI/Detail/DetailCommentData.h"

#include <algorithm>
#include <cfloat>

#include "host/ui/text.h"

const fnd::Class& DetailCommentData::class_info() {
    static const fnd::Class cls = fnd::Class::make<DetailCommentData>("DetailCommentData");
    return cls;
}

std::shared_ptr<DetailCommentData> DetailCommentData::detailCommentDataInfo(const fnd::Value& info) {
    if (info.items().empty()) return nullptr;
    auto row = std::make_shared<DetailCommentData>();
    row->commentcontent = fnd::optional_text(info.at(1));
    row->usename = fnd::optional_text(info.at(2));
    row->commenttime = fnd::optional_text(info.at(3));
    row->thumbnailUrl = fnd::optional_text(info.at(5));
    row->useid = info.at(6).int64_value();
    return row;
}

float detailCommentTextHeight(const fnd::OptionalText& text) {
    if (!text || text->empty()) return 0;
    return ui::sizeWithFont(*text, ui::Font::system(kDetailCommentFontSize), ui::Size{kDetailCommentTextWidth, FLT_MAX},
                            ui::LineBreak::char_wrap)
        .height;
}

float detailCommentRowHeight(const fnd::OptionalText& text) {
    // Text 20 high gives 60, which the floor raises to 68; text 50 high gives 90. No text also
    // ends at 68.
    return std::max(kDetailCommentRowMinimum, detailCommentTextHeight(text) + kDetailCommentRowExtra);
}

const fnd::Class& DetailSimilarData::class_info() {
    static const fnd::Class cls = fnd::Class::make<DetailSimilarData>("DetailSimilarData");
    return cls;
}

std::shared_ptr<DetailSimilarData> DetailSimilarData::detailSimilarDataInfo(
    const fnd::Value& info, const std::function<bool(int)>& hasBookmark) {
    if (info.items().empty()) return nullptr;
    auto row = std::make_shared<DetailSimilarData>();
    row->movieid = info.at(0).int_value();
    row->movietype = info.at(1).int_value();
    row->moviename = fnd::optional_text(info.at(2));
    row->score = info.at(3).float_value();
    row->thumbnailUrl = fnd::optional_text(info.at(4));
    // An empty function is tested first, because calling one would throw; the row then counts as
    // not seen.
    row->seen = hasBookmark && hasBookmark(row->movieid);
    return row;
}
