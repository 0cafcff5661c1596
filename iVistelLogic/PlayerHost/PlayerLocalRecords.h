// The records the player control exchanges with the local library (module
// 6) through IMovieInfoHost: the play information of a downloaded VOD
// episode and of a download task, and one finished episode of a movie's
// folder. The caller owns each record; the module reads and fills its fields.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct LocalVodMovieInfo {
    uint32_t taskId = 0;  // in
    uint32_t movieId = 0;
    uint32_t episodeIndex = 0;
    uint32_t previousFinishedTaskId = 0;
    uint32_t nextFinishedTaskId = 0;
    std::string title;
    std::vector<std::map<int, std::string>> playUrls;  // appended
};

struct LocalTaskMovieInfo {
    uint32_t taskId = 0;  // in
    std::string path;
    std::string name;
    std::vector<std::map<int, std::string>> playUrls;  // appended
};

// One finished episode as the player receives it.
struct _VISTEL_LOCAL_DOWNLOAD_TASK_INFO {
    uint32_t movieId = 0;
    uint32_t episodeIndex = 0;
    uint32_t taskId = 0;
    uint32_t taskCount = 0;
    std::string name;
    std::string episodeTitle;
    std::string posterPath;
};
