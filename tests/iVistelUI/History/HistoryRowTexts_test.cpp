// The texts and device picture of a cloud row of the play history.
#include "iVistelUI/History/HistoryRowTexts.h"

#include <gtest/gtest.h>

namespace {

// Equal watched and length count as finished, even 0 of 0. Otherwise whole minutes are kept and
// seconds dropped: 3725 is 1 hour 2 minutes, with 5 seconds lost. Division truncates toward zero,
// so -59 still reads as under a minute and -3725 gives -1 and -2. The hour part appears at 3600
// even with 0 minutes.
TEST(HistoryRowTexts, ProgressTexts) {
    const struct {
        int watched, length;
        const char* text;
    } cases[] = {
        {0, 0, "已播完"},          {5400, 5400, "已播完"},      {59, 5400, "观看少于1分钟"},
        {-59, 5400, "观看少于1分钟"}, {3725, 5400, "观看至1小时2分钟"}, {125, 5400, "观看至2分钟"},
        {-3725, 5400, "观看至-1小时-2分钟"}, {3600, 7200, "观看至1小时0分钟"}, {60, 5400, "观看至1分钟"},
    };
    for (const auto& c : cases) EXPECT_EQ(history_rows::progressText(c.watched, c.length), c.text) << c.watched;
}

// Letter case matters for "pc", as "Pc" gets no picture, yet "IPHONE" still finds the phone one. A
// type without a picture gives an empty name.
TEST(HistoryRowTexts, DeviceIcons) {
    const struct {
        const char* type;
        const char* icon;
    } cases[] = {{"pc", "pc.png"},   {"Pc", ""},         {"iPad", "ipad.png"}, {"pad", "ipad.png"},
                 {"IPHONE", "phone.png"}, {"phone", "phone.png"}, {"tv", ""},         {"", ""}};
    for (const auto& c : cases) EXPECT_EQ(history_rows::deviceIcon(c.type), c.icon) << c.type;
}

// The chapter joins only a typed record's title, and only when it has a name.
TEST(HistoryRowTexts, CloudTitles) {
    const struct {
        const char* type;
        const char* chapter;
        const char* title;
    } cases[] = {{"teleplay", "第3集", "老友 第3集"}, {"teleplay", "", "老友"}, {"", "第3集", "老友"}};
    for (const auto& c : cases) {
        ServerHistoryData record;
        record.movieTitle = fnd::UString("老友");
        record.movieType = fnd::UString(c.type);
        record.chapterName = fnd::UString(c.chapter);
        // Type and chapter each repeat across the cases, so only the pair identifies a failing
        // one.
        EXPECT_EQ(history_rows::cloudTitle(record), c.title) << c.type << "/" << c.chapter;
    }
}

}  // namespace
