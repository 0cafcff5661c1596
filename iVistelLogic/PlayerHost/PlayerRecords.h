// The records the player control exchanges with the history module through
// IMovieInfoHost: play positions of the four kinds of source, the favourite,
// the player configuration entry and a played pre-roll ad. Integers are
// 32-bit; finished is one byte, 1 when the item was played to its end. The
// caller owns each record; the history module reads and fills its fields.
#pragma once

#include <cstdint>
#include <string>

// An online VOD movie.
struct _PlayerVodRecord {
    int movieId = 0;
    int episodeIndex = 0;  // -1 in a lookup: the episode played last
    int subId = 0;
    int partIndex = 0;
    int playSecond = 0;
    int lengthSeconds = 0;
    bool finished = false;
    int displayLevel = 0;
    int skipHeader = 0;
    int movieType = 0;
    std::string title;
    std::string playUrl;  // the episode list's address
    std::string shortIntro;
    std::string posterPath;
};

// A downloaded VOD episode.
struct _PlayerLocalRecord {
    int movieId = 0;
    int episodeIndex = 0;
    int partIndex = 0;
    int playSecond = 0;
    bool finished = false;
};

// A local file, or the file of a download task.
struct _PlayerFileRecord {
    std::string filePath;  // absolute
    int playSecond = 0;
    int subtitleOption = 0;
    std::string subtitlePath;  // absolute
    bool finished = false;
};

// The file of a web-local download task; the history keys it by the task's
// source address.
struct _PlayerWebLocalRecord {
    uint32_t taskId = 0;
    std::string filePath;  // the task's file, as the player control fills it; not read here
    int playSecond = 0;
    int subtitleOption = 0;
    std::string subtitlePath;
    bool finished = false;
};

// A favourite as the favourites screen and the player control hand it in.
struct _HISTORY_FAVORITE_ITEM {
    int movieId = 0;
    int movieType = 0;
    int episodeIndex = 0;
    int episodeTotal = 0;
    int episodeCount = 0;
    int displayType = 0;
    int partIndex = 0;
    int playSecond = 0;
    bool finished = false;
    int displayLevel = 0;
    int skipHeader = 0;
    std::string title;
    std::string playUrl;
    std::string shortIntro;
    std::string posterPath;
    double score = 0;
};

// One player setting; key 1 holds the preferred display level.
struct _PLayerConfigRecord {
    int key = 0;
    int value = 0;
};

// A pre-roll ad that was played; matched by ad id and kind.
struct _AdRecord {
    uint32_t adId = 0;
    uint32_t kind = 0;  // 3: played before a movie
    uint32_t taskId = 0;
    uint32_t reserved1 = 0;
    uint32_t reserved2 = 0;
};

// The player control's names of the same records.
using VodPlayRecord = _PlayerVodRecord;
using LocalPlayRecord = _PlayerLocalRecord;
using FilePlayRecord = _PlayerFileRecord;
using TaskPlayRecord = _PlayerFileRecord;
using WebLocalPlayRecord = _PlayerWebLocalRecord;
using FavoriteRecord = _HISTORY_FAVORITE_ITEM;
using PlayerConfigRecord = _PLayerConfigRecord;
using AdPlayRecord = _AdRecord;
