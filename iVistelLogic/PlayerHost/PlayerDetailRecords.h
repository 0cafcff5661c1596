// The records the player control exchanges with the detail module (module
// 10) through IMovieInfoHost: the movie's detail and its episodes as the
// module keeps them, the related movies, the play information of an
// episode, the request for an online movie with its answer, and the
// module's request owner that carries the answers. The caller owns each
// record; the module reads and fills its fields.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "iVistelLogic/DataProxy/Destructable.h"

struct DetailEpisodePart {
    int32_t index = 0;
    int32_t id = 0;
    std::map<int32_t, std::string> downloadUrls;  // by display level (definition)
    std::map<int32_t, std::string> playUrls;
};

struct DetailEpisode {
    int32_t index = 0;        // the episode's number as the service gives it
    double trailerTime = 0;   // where the opening titles end
    std::string title;
    std::string label;
    std::string attract;
    std::string text6;
    int32_t unset1 = 0;       // filled by nothing
    int32_t unset2 = 0;
    uint16_t nextEpisode = 0;
    int32_t chapterType = 1;  // 1 an episode proper, above 1 trailers and clips
    std::string smallPicture;
    std::string largePicture;
    std::vector<DetailEpisodePart> parts;
    int32_t vid = 0;
};

struct DetailInfo {
    int32_t displayType = 0;  // 2: episodes titled by date
    int32_t movieId = 0;
    int32_t finished = 0;
    int32_t contentType = 0;  // below 100 movie kinds; 101, 102 video, 103 music, 104
    int32_t trailer = 0;
    int32_t totalEpisodes = 0;
    int32_t episodeCount = 0;
    std::string title;
    std::string versionInfo;
    std::string text1;
    std::vector<std::string> tags;  // one joined text per detail reply
    std::string directorName;
    std::vector<std::string> directors;
    std::string actorName;
    std::vector<std::string> actors;
    std::string year;
    std::string posterUrl;
    std::string hPosterUrl;
    std::string text2;
    std::string intro;
    std::string singIntro;
    std::string area;
    float score = 0;
    std::string text3;
    std::string text4;
    int32_t copyright = 0;
    int32_t extraInt1 = 0;
    int32_t downloadable = 0;
    std::string commentListUrl;
    std::string text6;
    int32_t extraInt2 = 0;
    std::string relatedListUrl;
    int32_t episodeListCopyright = 1;
};

// One movie of the player's related list, made from a similar movie.
struct DetailRelative {
    int32_t movieId = 0;
    int32_t contentType = 0;
    int32_t number = 0;
    std::string title;
    std::string text1;
    std::string posterUrl;
    std::string largePosterUrl;  // filled by nothing: the poster URL serves every screen
    std::string text2;
    float score = 0;
};

// The play URLs of one part, by display level.
using DetailPlayUrls = std::map<int32_t, std::string>;

// The player's request for an online movie (ReqVodMovieInfo) and the
// module's answer to it (RspVodMovieInfoFromDetail).
struct DetailVodMovieInfo {
    int32_t result = 0;          // answer: 0, or -1 when the episode list was not read
    int32_t guestId = 0;
    std::string episodeListUrl;  // request only
    int32_t sessionId = 0;
    int32_t movieId = 0;         // request only
    int32_t episodeIndex = 0;    // the episode's index field, not its position
    int32_t episodeCount = 0;    // episodes in the list
    int32_t totalEpisodes = 0;
    int32_t displayType = 0;
    uint64_t trailerTime = 0;    // seconds, whole
    int32_t copyright = 0;
    int32_t downloadable = 0;
    int32_t nextEpisode = 0;
    int32_t contentType = 0;
    int32_t number = 0;
    std::string movieTitle;
    std::string episodeTitle;
    std::vector<DetailPlayUrls> playUrls;  // one map per part of the episode, in part order
};

// What the player reads of an episode at once (GetVodPlayInfo).
struct DetailVodPlayInfo {
    int32_t sessionId = 0;     // in
    int32_t movieId = 0;
    int32_t firstPartId = 0;
    int32_t episodeIndex = 0;  // in
    uint64_t trailerTime = 0;
    int32_t episodeCount = 0;
    int32_t totalEpisodes = 0;
    int32_t displayType = 0;
    int32_t copyright = 0;
    int32_t downloadable = 0;  // 1 for a downloadable episode proper (chapter type 1)
    int32_t number = 0;        // not written
    int32_t contentType = 0;
    std::string movieTitle;
    std::string episodeTitle;
    std::vector<DetailPlayUrls> playUrls;  // appended to
};

// Owner of every request of the module and payload of its answers.
struct DetailReqParams : public Destructable {
    uint8_t forPlayer = 0;
    int32_t episodesAfterDetail = 0;
    int32_t guestId = 0;
    int32_t result = 0;
    int32_t sessionId = 0;
    int32_t movieId = 0;
    int32_t episodeIndex = 0;
    int64_t userId = 0;
    int32_t count = 0;
    std::string filePath;
};
