// The objects the history screens and the player layer exchange with the
// protocol centre's history operations: the two play-history models of the
// history screen, and the player's play records handed to
// "setMovieInfoToHistory:" as owned objects. All fields are zero or empty
// after creation.
#pragma once

#include <string>

#include "host/foundation/object.h"

// One device play-history entry of the history screen.
class HistoryData : public fnd::Object {
public:
    int movieId = 0;
    int episodeIndex = 0;
};

// One cloud play-history entry; the fields in the order the history screen
// fills them from a cloud record array.
class ServerHistoryData : public fnd::Object {
public:
    int movieId = 0;
    int subId = 0;
    int episodeId = 0;
    int partIndex = 0;
    int videoId = 0;
    int charge = 0;
    int albumId = 0;
    int movieTiming = 0;
    int movieLength = 0;
    int copyright = 0;
    int playTime = 0;
    std::string movieTitle;
    std::string movieType;
    std::string viewType;
    std::string chapterName;
    std::string screenshot;
    std::string deviceType;
    std::string vodAddress;
    std::string resolution;
    std::string posterName;
};

// Play kind 0: an online VOD movie.
struct HistoryVodPlay {
    int movieId = 0;
    int episodeIndex = 0;
    int partIndex = 0;
    int playSecond = 0;
    int playState = 0;
    int displayLevel = 0;
    int skipHeader = 0;
    std::string title;
};

// Play kind 1: a downloaded VOD episode.
struct HistoryLocalPlay {
    int movieId = 0;
    int episodeIndex = 0;
    int partIndex = 0;
    int playSecond = 0;
    int playState = 0;
    std::string filePath;
};

// Play kind 2: a local file.
struct HistoryFilePlay {
    std::string filePath;
    int playSecond = 0;
    int playState = 0;
    int subtitleOption = 0;
    std::string subtitlePath;
};

// A play record as the player hands it over: an object owning a copy.
template <class T>
class HistoryPlayValue : public fnd::Object {
public:
    explicit HistoryPlayValue(T play) : record(std::move(play)) {}
    T record;
};
