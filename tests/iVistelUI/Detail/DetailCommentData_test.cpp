// The comment and similar-movie rows read from the module's arrays: the
// fields from their places (the unused ones skipped), nil for an empty or
// non-array answer, a short or mistyped array leaving fields empty rather
// than taking a neighbour's, the seen mark from the bookmark check; comment
// row heights (the floor, text + 40, character wrapping).
#include <gtest/gtest.h>

#include <vector>

#include "host/ui/text.h"
#include "iVistelUI/Detail/DetailCommentData.h"

namespace {

using fnd::UString;
using fnd::Value;

TEST(DetailRows, ACommentTakesItsFieldsFromTheirPlaces) {
    auto row = DetailCommentData::detailCommentDataInfo(
        Value::array({Value("t1"), Value("好看"), Value("小王"), Value("2014-01-02"), Value(3),
                      Value("http://127.0.0.1/a.jpg"), Value(int64_t(4000000001))}));
    ASSERT_TRUE(row);
    EXPECT_EQ(UString("好看"), row->commentcontent);
    EXPECT_EQ(UString("小王"), row->usename);
    EXPECT_EQ(UString("2014-01-02"), row->commenttime);
    EXPECT_EQ(UString("http://127.0.0.1/a.jpg"), row->thumbnailUrl);
    EXPECT_EQ(int64_t(4000000001), row->useid);
    EXPECT_FALSE(row->thumbnailPath);
    EXPECT_FALSE(row->thumbnailImage);

    // Short: the missing avatar and user stay empty.
    auto shortRow = DetailCommentData::detailCommentDataInfo(Value::array({Value("t1"), Value("好看")}));
    ASSERT_TRUE(shortRow);
    EXPECT_EQ(UString("好看"), shortRow->commentcontent);
    EXPECT_FALSE(shortRow->usename);
    EXPECT_FALSE(shortRow->thumbnailUrl);
    EXPECT_EQ(0, shortRow->useid);
}

TEST(DetailRows, EmptyOrNonArrayAnswersGiveNoRow) {
    for (const Value& v : {Value(), Value::array({}), Value("x"), Value::dictionary({{"a", Value(1)}})}) {
        EXPECT_FALSE(DetailCommentData::detailCommentDataInfo(v)) << v.description();
        EXPECT_FALSE(DetailSimilarData::detailSimilarDataInfo(v, nullptr)) << v.description();
    }
}

TEST(DetailRows, ASimilarMovieTakesItsFieldsAndItsSeenMark) {
    std::vector<int> asked;
    auto bookmarked = [&](int id) {
        asked.push_back(id);
        return id == 77;
    };
    auto row = DetailSimilarData::detailSimilarDataInfo(
        Value::array({Value(77), Value(2), Value("电影"), Value(8.46f), Value("http://127.0.0.1/p.jpg")}), bookmarked);
    ASSERT_TRUE(row);
    EXPECT_EQ(77, row->movieid);
    EXPECT_EQ(2, row->movietype);
    EXPECT_EQ(UString("电影"), row->moviename);
    EXPECT_FLOAT_EQ(8.46f, row->score);
    EXPECT_EQ(UString("http://127.0.0.1/p.jpg"), row->thumbnailUrl);
    EXPECT_TRUE(row->seen);
    auto other = DetailSimilarData::detailSimilarDataInfo(Value::array({Value(78), Value(1)}), bookmarked);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->seen);
    EXPECT_FALSE(other->moviename);
    EXPECT_EQ((std::vector<int>{77, 78}), asked);
    // A mistyped name is no name.
    auto mistyped = DetailSimilarData::detailSimilarDataInfo(Value::array({Value(5), Value(1), Value(3)}), nullptr);
    ASSERT_TRUE(mistyped);
    EXPECT_FALSE(mistyped->moviename);
    EXPECT_FALSE(mistyped->seen);
}

}  // namespace

namespace {

// One line of the comment font, measured on its own.
float one_line() { return ui::line_height(ui::Font::system(kDetailCommentFontSize)); }

TEST(DetailCommentRows, AShortCommentGetsTheFloorALongOneItsTextPlusForty) {
    EXPECT_EQ(68.f, detailCommentRowHeight(fnd::UString("好看")));
    EXPECT_EQ(68.f, detailCommentRowHeight(std::nullopt));
    EXPECT_EQ(0.f, detailCommentTextHeight(fnd::UString("")));

    // 14-point ideographs are 14 wide: 15 fit a 220 line, so 60 make four lines.
    std::string long_text;
    for (int i = 0; i < 60; ++i) long_text += "好";
    const float four = detailCommentTextHeight(fnd::UString(long_text));
    EXPECT_NEAR(4 * one_line(), four, 1.0);
    EXPECT_FLOAT_EQ(four + 40, detailCommentRowHeight(fnd::UString(long_text)));

    // Character wrapping: one long word of Latin letters still breaks into lines.
    std::string word(200, 'w');
    EXPECT_GT(detailCommentTextHeight(fnd::UString(word)), 3 * one_line());
}

}  // namespace
