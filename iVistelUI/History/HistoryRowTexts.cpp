/*
 * Turns a cloud record's fields into the title, progress text and picture name of its row, with
 * functions that keep no state.
 */
#include "iVistelUI/History/HistoryRowTexts.h"

#include <algorithm>
#include <cctype>

#include "host/foundation/optional_text.h"

namespace history_rows {

std::string cloudTitle(const ServerHistoryData& record) {
    const std::string& title = fnd::utf8_of(record.movieTitle);
    const std::string& chapter = fnd::utf8_of(record.chapterName);
    if (fnd::utf8_of(record.movieType).empty() || chapter.empty()) return title;
    return title + " " + chapter;
}

std::string progressText(int watched, int length) {
    if (watched == length) return "已播完";
    const int minutes = watched % 3600 / 60;
    // Hours are tested first because the test below sees only the remainder: 3605 seconds leaves 5
    // and would read as under a minute. 3725 seconds gives 1 hour and 125 / 60 = 2 minutes.
    if (watched >= 3600 || watched <= -3600) return "观看至" + std::to_string(watched / 3600) + "小时" +
                                                      std::to_string(minutes) + "分钟";
    if (watched % 3600 > -60 && watched % 3600 < 60) return "观看少于1分钟";
    return "观看至" + std::to_string(minutes) + "分钟";
}

std::string deviceIcon(const std::string& deviceType) {
    if (deviceType == "pc") return "pc.png";
    std::string upper = deviceType;
    // The unsigned char parameter matters: toupper is undefined for the negative values a plain
    // char can hold.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    if (upper == "IPAD" || upper == "PAD") return "ipad.png";
    if (upper == "IPHONE" || upper == "PHONE") return "phone.png";
    return "";
}

}  // namespace history_rows
