// The rows of the detail page's comments tab and similar-movies grid, as the
// detail module gives them one row a call.
//
// DetailCommentData::detailCommentDataInfo: [1 text, 2 user name, 3 time,
// 5 avatar URL, 6 user id] (0 and 4 unused); nil for an empty array.
// DetailSimilarData::detailSimilarDataInfo: [0 movie id, 1 type, 2 name,
// 3 score, 4 poster URL], seen from the bookmark check; nil for an empty
// array. A missing or mistyped element leaves its field empty or 0. The
// local path and image are set once the avatar or poster has loaded.
// Comment rows are as high as their text needs, with a floor.
// Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "host/foundation/object.h"
#include "host/foundation/optional_text.h"
#include "host/foundation/value.h"
#include "host/ui/image.h"

class DetailCommentData : public fnd::Subclass<DetailCommentData> {
public:
    static const fnd::Class& class_info();  // "DetailCommentData"
    static std::shared_ptr<DetailCommentData> detailCommentDataInfo(const fnd::Value& info);

    int64_t useid = 0;
    fnd::OptionalText usename;
    fnd::OptionalText commentcontent;
    fnd::OptionalText commenttime;
    fnd::OptionalText thumbnailUrl;
    fnd::OptionalText thumbnailPath;
    std::shared_ptr<ui::Image> thumbnailImage;
};

// The height a comment's text takes in its row: the 14-point system font in
// a width of 220, wrapped by character, no line limit (0 for none).
float detailCommentTextHeight(const fnd::OptionalText& text);
// The row: that height + 40, at least 68.
float detailCommentRowHeight(const fnd::OptionalText& text);
inline constexpr float kDetailCommentTextWidth = 220;
inline constexpr float kDetailCommentFontSize = 14;
inline constexpr float kDetailCommentRowExtra = 40;
inline constexpr float kDetailCommentRowMinimum = 68;

class DetailSimilarData : public fnd::Subclass<DetailSimilarData> {
public:
    static const fnd::Class& class_info();  // "DetailSimilarData"
    // hasBookmark(movie id): whether that movie has a play bookmark.
    static std::shared_ptr<DetailSimilarData> detailSimilarDataInfo(const fnd::Value& info,
                                                                    const std::function<bool(int)>& hasBookmark);

    int movieid = 0;
    int movietype = 0;
    fnd::OptionalText moviename;
    float score = 0;
    fnd::OptionalText thumbnailUrl;
    fnd::OptionalText thumbnailPath;
    std::shared_ptr<ui::Image> thumbnailImage;
    bool seen = false;
};
