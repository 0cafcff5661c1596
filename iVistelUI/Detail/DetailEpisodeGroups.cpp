/*
 * Splits long episode lists for the bars, by number into pages or by title into groups. Page
 * titles count from 1 while page indexes count from 0. The group key made here is the prefix that
 * the header's template compares later titles with.
 */
#include "iVistelUI/Detail/DetailEpisodeGroups.h"

#include <algorithm>
#include <string>

std::vector<fnd::UString> episodePageTitles(int count, int pageSize) {
    std::vector<fnd::UString> titles;
    if (pageSize <= 0 || count <= pageSize) return titles;
    // 45 episodes in pages of 20 give 1-20, 21-40 and 41-45.
    for (int first = 1; first <= count; first += pageSize)
        titles.emplace_back(std::to_string(first) + "-" + std::to_string(std::min(first + pageSize - 1, count)));
    return titles;
}

int episodePageOfNumber(int number, int pageSize) {
    if (pageSize <= 0 || number <= 0) return 0;
    // Subtracting 1 keeps a page's last episode on it: with pages of 20, number 20 is on page 0
    // and 21 on page 1.
    return (number - 1) / pageSize;
}

fnd::UString varietyKey(const fnd::UString& title) {
    if (title.length() <= kVarietyKeyLength) return title;
    // A cut after the first half of a surrogate pair keeps the whole character.
    const char16_t last = title.at(kVarietyKeyLength - 1);
    const bool splits_pair = last >= 0xD800 && last <= 0xDBFF;
    return title.substr(fnd::Range{0, splits_pair ? kVarietyKeyLength + 1 : kVarietyKeyLength});
}

std::vector<VarietyGroup> varietyGroups(const std::vector<fnd::UString>& titles) {
    return varietyGroups(titles, [](size_t) { return false; });
}
