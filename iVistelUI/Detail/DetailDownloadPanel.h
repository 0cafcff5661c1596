// The rules of the episode download panel that the detail page and the
// local library's episode adding page share: the definitions (profiles 1-4)
// a movie offers on this device, the URL each part of an episode gives for
// a chosen definition (each page has its own fallback order when a part
// lacks it), the definition the bar's selection stands for, which segment
// the bar opens on, and what the disk-space bar and the start button show
// for the bytes the ticked episodes need. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/foundation/value.h"

// "流畅", "标清", "高清", "超清" for 1-4; "" for anything else.
std::string definitionName(int profile);

// Whose fallback a panel uses when a part lacks the chosen definition.
enum class DefinitionFallback {
    detailPage,  // 1: 2,3,4   2: 1,3,4   3: 2,1,4   4: 3,2,1
    localPage,   // 1: 2,3     2: 3,1     3: 2,1     4: none
};

// The URLs of an episode at profile, one per part at most, in part order.
// parts is the episode's answer of download URLs: one dictionary per part,
// decimal profile text -> URL. A part with neither the profile nor any of
// its fallbacks adds nothing. None for a nil or empty answer.
std::optional<std::vector<std::string>> preferredDownloadUrls(const fnd::Value& parts, int profile,
                                                              DefinitionFallback fallback);

// Adds to the ascending profiles those 1-4 that are keys of any part of one episode's answer.
void addProfilesOfDownloadUrls(std::vector<int>& profiles, const fnd::Value& parts);
// Profiles 1-4 found as keys of any part of the answers, ascending.
std::vector<int> profilesOfDownloadUrls(const std::vector<fnd::Value>& episodes);
// True once every profile 1-4 is in profiles (the search may stop).
bool allProfilesFound(const std::vector<int>& profiles);
// What a device of the model code (UIDeviceExtension) can play of the
// ascending profiles: older models lose 超清, the oldest 高清 too.
std::vector<int> limitDefinitionsForDevice(std::vector<int> profiles, int deviceModel);

// The definition the bar's selected segment stands for; the bar lists the
// definitions from the highest down. None when nothing valid is selected.
std::optional<int> currentDefinition(const std::vector<int>& definitions, int selectedSegment);
// The segment the detail page's bar opens on: the second highest of four
// definitions, otherwise the highest.
int detailDefaultDefinitionSegment(size_t definitionCount);

// Width of the space bar at a full disk.
inline constexpr float kSpaceBarWidth = 320;

struct DownloadSpaceInfo {
    float usedWidth = 0;  // the disk's used part
    float needWidth = 0;  // what the ticked episodes need, right after it
    std::string label;
    float labelX = 0;
    bool labelRed = false;
    std::string startTitle;
    bool startEnabled = false;
};
// The bar, label and start button for needed bytes over a disk of total
// bytes with remaining free; selected is the number of ticked episodes.
// A disk of 0 bytes draws empty bars; widths never exceed the full bar.
DownloadSpaceInfo downloadSpaceInfo(uint64_t total, uint64_t remaining, uint64_t needed, int selected);

// What the local library needs to create an episode's download task.
struct DownloadEpisodeTask {
    int movieId = 0;
    int episodeIndex = 0;
    std::string movieName;
    std::string episodeTitle;  // left out ("") for a movie of fewer than two episodes
    int episodeCount = 0;
    std::string thumbnailPath;
    std::vector<std::string> urls;
    bool fromDownloadView = false;
    int movieType = 0;
};
// The request's eight elements: [movie id, episode index, movie name,
// episode title, thumbnail path, URLs, from the download view, movie type].
fnd::Value downloadEpisodeRequest(const DownloadEpisodeTask& task);

// The outcome of starting a batch of ticked episodes.
struct DownloadBatchResult {
    std::vector<int> started;    // episode indexes whose tasks were created, in order
    bool failureAlert = false;   // one "下载失败！" for the whole batch
    bool successToast = false;   // "添加任务成功！" only when no task was refused
    std::vector<int> reportIds;  // the click report's ids: the definition, then the started episodes; empty for none
};
// Starts each episode in order by start(episodeIndex) -> task created.
template <class Start>
DownloadBatchResult startDownloadBatch(int definition, const std::vector<int>& episodeIndexes, Start start) {
    DownloadBatchResult result;
    for (int index : episodeIndexes) {
        if (start(index))
            result.started.push_back(index);
        else
            result.failureAlert = true;
    }
    result.successToast = !result.failureAlert;
    if (!result.started.empty()) {
        result.reportIds.push_back(definition);
        result.reportIds.insert(result.reportIds.end(), result.started.begin(), result.started.end());
    }
    return result;
}
