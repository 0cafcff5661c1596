// The player control's own records: the twelve play types, the display
// levels, the play request the adapter builds (PlayerLoadRequest) and the
// record of the movie being loaded or played (_PlayerMovieInfo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "PlayerControl/PlayerSupport.h"  // PlayerPartUrls

enum PlayerMovieType : int32_t {
    PLAY_TYPE_VOD = 0,
    PLAY_TYPE_VOD_LOCAL = 1,
    PLAY_TYPE_LOCAL_FILE = 2,
    PLAY_TYPE_SHARE_FILE = 3,
    PLAY_TYPE_TASK_LOCAL = 4,
    PLAY_TYPE_CAROUSEL_CHART = 5,
    PLAY_TYPE_FARCEL = 6,
    PLAY_TYPE_FARCEL_HELP = 7,
    PLAY_TYPE_UNSUPPORTED = 8,
    PLAY_TYPE_WEB = 9,
    PLAY_TYPE_WEB_LOCAL = 10,
    PLAY_TYPE_VOD2 = 11,
};

// 2 is the default wherever no other level is known; a one-URL source offers
// its URL as 2.
enum DisplayLevel : uint32_t {
    DISPLAY_LEVEL_SMOOTH = 1,
    DISPLAY_LEVEL_STANDARD = 2,
    DISPLAY_LEVEL_HIGH = 3,
    DISPLAY_LEVEL_SUPER = 4,
};

#define PLAYER_TEXT_SIZE 1024

// The play request: zero-filled, the play type, then the fields of its type.
// Texts are UTF-8 in fixed fields; one without a terminator is read up to
// the field's end.
struct PlayerLoadRequest {
    int32_t playType;
    union {
        struct {  // 0, 11
            uint32_t movieId;
            uint32_t episodeIndex;
            char episodeListUrl[PLAYER_TEXT_SIZE];
            char title[PLAYER_TEXT_SIZE];
            char description[PLAYER_TEXT_SIZE];
            char posterPath[PLAYER_TEXT_SIZE];
            int32_t detailSessionId;  // 0 none
            uint32_t adSpan;          // the configuration's ad span value
        } vod;
        struct {  // 1
            uint32_t localId;
            char title[PLAYER_TEXT_SIZE];
        } vodLocal;
        struct {  // 2
            char path[PLAYER_TEXT_SIZE];
            char name[PLAYER_TEXT_SIZE];
        } localFile;
        struct {  // 3, 5, 7, 9
            char url[PLAYER_TEXT_SIZE];
            char title[PLAYER_TEXT_SIZE];
        } link;
        struct {  // 4, 10
            int32_t taskId;
            char title[PLAYER_TEXT_SIZE];
        } task;
        struct {  // 6
            char url[PLAYER_TEXT_SIZE];   // level 2
            char url2[PLAYER_TEXT_SIZE];  // level 3
            char title[PLAYER_TEXT_SIZE];
            char cookie[PLAYER_TEXT_SIZE];
        } farcel;
    };
};

// One movie being played. Numbers start at 0 and strings empty, but for
// prevLocalId, nextLocalId and subtitleOption (-1: not asked, none recorded).
struct _PlayerMovieInfo {
    int32_t playType = 0;  // as handled: 11 is kept as 0
    int32_t requestedPlayType = 0;
    uint32_t movieId = 0;
    uint32_t episodeCount = 0;
    uint32_t listedEpisodeCount = 0;  // more than 1 marks a series
    uint32_t displayType = 0;
    uint32_t episodeIndex = 0;
    uint32_t partIndex = 0;
    uint32_t skipHeader = 0;
    uint32_t movieType = 0;
    uint32_t localId = 0;  // local movie id (1) or download task id (4, 10)
    uint32_t prevLocalId = static_cast<uint32_t>(-1);
    uint32_t nextLocalId = static_cast<uint32_t>(-1);
    uint32_t subId = 0;
    uint32_t resumeSecond = 0;
    uint32_t trailerTime = 0;
    uint32_t subtitleOption = static_cast<uint32_t>(-1);
    std::string filePath;
    std::string fileName;
    std::string spareText1, spareText2;  // copied with the record, written by nothing
    std::string subtitlePath;
    std::string sourceUrl;
    std::string sourceUrl2;
    std::string cookie;
    std::string movieTitle;
    std::string episodeTitle;
    std::string adEndReportUrl;
    std::string adClickReportUrl;
    std::string adEndMonitorUrl;
    std::string adStartReportUrl;
    std::string adStartMonitorUrl;
    std::string adClickMonitorUrl;
    std::string episodeListUrl;
    std::string shortIntro;
    std::string posterPath;
    int32_t nextEpisodeHold = 0;
    int32_t copyright = 0;
    int32_t downloadable = 0;
    uint32_t adLength = 0;
    uint32_t adLinkKind = 0;
    uint32_t adId = 0;
    uint32_t adSdkProvider = 0;
    std::string adMediaUrl;
    std::string adLinkUrl;
    uint32_t displayLevel = 0;
    uint32_t recordDisplayLevel = 0;
    uint32_t preferredDisplayLevel = 0;
    uint32_t detailSessionId = 0;
    PlayerPartUrls partUrls;
};

// What the download command of the screen needs of the playing movie.
struct DownloadParams {
    uint32_t detailSessionId = 0;
    uint32_t movieId = 0;
    uint32_t episodeIndex = 0;
    uint32_t displayLevel = 0;
    uint32_t movieType = 0;
    uint8_t series = 0;  // the detail module's episode count is above 1
    std::string posterPath;
};

// A text field of a request, up to its terminator or the field's end.
inline std::string player_request_text(const char (&field)[PLAYER_TEXT_SIZE]) {
    size_t n = 0;
    while (n < PLAYER_TEXT_SIZE && field[n] != '\0') ++n;
    return std::string(field, n);
}
