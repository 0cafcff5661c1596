// How the detail page's episode bars split a long list: numbered series in
// pages of P episodes titled "first-last" (no bar when all fit one page),
// variety shows in groups of consecutive episodes whose titles begin with
// the same key, the first 7 characters of the group's first title (the
// whole title when shorter; a character outside the basic plane is never
// cut in half). Titles of fewer than 5 characters join no group. Any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "host/foundation/ustring.h"

inline constexpr size_t kVarietyKeyLength = 7;
inline constexpr size_t kVarietyShortestTitle = 5;

// The bar's page titles for count episodes in pages of pageSize; none when count <= pageSize.
std::vector<fnd::UString> episodePageTitles(int count, int pageSize);
// The page that holds the episode numbered number (1-based).
int episodePageOfNumber(int number, int pageSize);

fnd::UString varietyKey(const fnd::UString& title);

struct VarietyGroup {
    fnd::UString key;
    std::vector<size_t> positions;  // list positions of the group's episodes, in order
};
// titles[i] is the title of list position i; skip(i) leaves a position out (a trailer on the download bar).
template <class Skip>
std::vector<VarietyGroup> varietyGroups(const std::vector<fnd::UString>& titles, Skip skip);
std::vector<VarietyGroup> varietyGroups(const std::vector<fnd::UString>& titles);

template <class Skip>
std::vector<VarietyGroup> varietyGroups(const std::vector<fnd::UString>& titles, Skip skip) {
    std::vector<VarietyGroup> groups;
    for (size_t i = 0; i < titles.size(); ++i) {
        const fnd::UString& title = titles[i];
        if (title.length() < kVarietyShortestTitle || skip(i)) continue;
        if (groups.empty() || !title.has_prefix(groups.back().key)) groups.push_back({varietyKey(title), {}});
        groups.back().positions.push_back(i);
    }
    return groups;
}
