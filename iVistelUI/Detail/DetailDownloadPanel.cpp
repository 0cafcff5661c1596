/*
 * Works out what the download panel offers and shows, without keeping any state of its own.
 * Profiles are gathered from the episodes' answers into an ascending list without duplicates,
 * trimmed for the device, and then read from the back by the bar's segments. The chosen profile
 * picks one URL per part, with a fallback order that depends on the page. The remaining functions
 * size the space bar and pack a task into the array the request carries.
 */
#include "iVistelUI/Detail/DetailDownloadPanel.h"

#include <algorithm>
#include <span>

#include "QN/QNTextUtil.h"
#include "host/foundation/format.h"

namespace {

constexpr int kFirstProfile = 1, kLastProfile = 4;

// The profiles tried, in order, when a part lacks the chosen one.
std::span<const int> fallbackOrder(int profile, DefinitionFallback fallback) {
    // Static, since the returned span points into these tables after the call ends. Row profile -
    // 1 holds the order for that profile.
    static constexpr int detail[4][3] = {{2, 3, 4}, {1, 3, 4}, {2, 1, 4}, {3, 2, 1}};
    static constexpr int local[3][2] = {{2, 3}, {3, 1}, {2, 1}};
    if (fallback == DefinitionFallback::detailPage) {
        if (profile >= 1 && profile <= 4) return detail[profile - 1];
    } else if (profile >= 1 && profile <= 3) {
        return local[profile - 1];
    }
    // Profile 4 on the local page and numbers outside the tables get no fallback, so only the
    // chosen key is tried.
    return {};
}

const fnd::Value& urlOf(const fnd::Value& part, int profile) { return part[std::to_string(profile)]; }

}  // namespace

std::string definitionName(int profile) {
    static const char* const names[] = {"流畅", "标清", "高清", "超清"};
    return profile >= kFirstProfile && profile <= kLastProfile ? names[profile - 1] : "";
}

std::optional<std::vector<std::string>> preferredDownloadUrls(const fnd::Value& parts, int profile,
                                                              DefinitionFallback fallback) {
    // No value means there was no usable answer; an answer whose parts all lack a URL gives an
    // empty list instead.
    if (parts.count() == 0 || parts.type() != fnd::Value::Type::array) return std::nullopt;
    std::vector<std::string> urls;
    for (const fnd::Value& part : parts.items()) {
        if (part.count() == 0) continue;
        // Each part chooses for itself, so one episode may mix definitions. On the detail page,
        // profile 3 with a part holding only 1 and 4 tries 2, then takes 1.
        const fnd::Value* url = &urlOf(part, profile);
        for (int other : fallbackOrder(profile, fallback)) {
            if (!url->is_nil()) break;
            url = &urlOf(part, other);
        }
        if (!url->is_nil()) urls.push_back(url->text());
    }
    return urls;
}

void addProfilesOfDownloadUrls(std::vector<int>& profiles, const fnd::Value& parts) {
    for (const fnd::Value& part : parts.items())
        for (int p = kFirstProfile; p <= kLastProfile; ++p) {
            // Searched anew for each p, as an insert invalidates the iterator. With {1, 4} and p =
            // 2 it points at 4, giving {1, 2, 4}; a profile already there is not added again.
            auto at = std::lower_bound(profiles.begin(), profiles.end(), p);
            if (!urlOf(part, p).is_nil() && (at == profiles.end() || *at != p)) profiles.insert(at, p);
        }
}

std::vector<int> profilesOfDownloadUrls(const std::vector<fnd::Value>& episodes) {
    std::vector<int> found;
    for (const fnd::Value& parts : episodes) addProfilesOfDownloadUrls(found, parts);
    return found;
}

bool allProfilesFound(const std::vector<int>& profiles) {
    // Compares only the size with 4, which is enough while the list holds no duplicates and
    // nothing outside 1-4.
    return profiles.size() >= size_t(kLastProfile - kFirstProfile + 1);
}

std::vector<int> limitDefinitionsForDevice(std::vector<int> profiles, int deviceModel) {
    auto dropAbove = [&](int highest) {
        // Removes one entry at most, so the list must be ascending without duplicates and the
        // limits must go downwards: {1, 2, 3, 4} loses 4 at limit 3, then 3 at limit 2.
        if (!profiles.empty() && profiles.back() > highest) profiles.pop_back();
    };
    switch (deviceModel) {
    case 0: case 1: case 2: case 5: case 6: case 7: case 11:
        dropAbove(3);
        dropAbove(2);
        break;
    case 8: case 9:
        dropAbove(3);
        break;
    default:
        break;
    }
    return profiles;
}

std::optional<int> currentDefinition(const std::vector<int>& definitions, int selectedSegment) {
    const int count = int(definitions.size());
    if (selectedSegment < 0 || selectedSegment >= count) return std::nullopt;
    // The list ascends while the bar descends: for {1, 2, 4}, segment 0 reads index 2, profile 4,
    // and segment 2 reads profile 1.
    return definitions[size_t(count - selectedSegment - 1)];
}

int detailDefaultDefinitionSegment(size_t definitionCount) { return definitionCount == 4 ? 1 : 0; }

DownloadSpaceInfo downloadSpaceInfo(uint64_t total, uint64_t remaining, uint64_t needed, int selected) {
    DownloadSpaceInfo info;
    auto width = [total](uint64_t bytes) {
        if (total == 0) return 0.0f;
        return float(std::min(double(bytes) / double(total), 1.0) * kSpaceBarWidth);
    };
    // Capping remaining at total keeps the unsigned subtraction from wrapping. With total 1000,
    // remaining 250 and needed 500, the used part is 240 wide and the need is cut from 160 to 80.
    info.usedWidth = width(total - std::min(remaining, total));
    info.needWidth = std::min(width(needed), kSpaceBarWidth - info.usedWidth);
    const std::string free = qn_stringWithFileSize(remaining);
    if (selected > 0) {
        info.label = fnd::format("当前下载所需:%@,剩余空间:%@", {qn_stringWithFileSize(needed), free});
        info.labelX = 20;
        // Needing exactly the free space still allows the start.
        info.labelRed = needed > remaining;
        info.startTitle = fnd::format("开始下载(%d)", {selected});
        info.startEnabled = !info.labelRed;
    } else {
        info.label = "剩余空间:" + free;
        info.labelX = 100;
        // With nothing ticked, startEnabled keeps its default of false.
        info.startTitle = "开始下载";
    }
    return info;
}

fnd::Value downloadEpisodeRequest(const DownloadEpisodeTask& task) {
    fnd::Value::Array urls(task.urls.begin(), task.urls.end());
    return fnd::Value::array({task.movieId, task.episodeIndex, task.movieName,
                              task.episodeCount < 2 ? std::string() : task.episodeTitle, task.thumbnailPath,
                              fnd::Value::array(std::move(urls)), task.fromDownloadView, task.movieType});
}
