// The objects the history screens and the player layer exchange with the
// protocol centre's history operations: the two play-history models of the
// history screen, and the player's play records handed to
// "setMovieInfoToHistory:" as owned objects. All fields are zero or empty
// after creation.
#pragma once

#include <memory>
#include <string>

#include "host/foundation/object.h"
#include "host/foundation/optional_text.h"

// One device play-history entry of the history screen.
class HistoryData : public fnd::Subclass<HistoryData> {
public:
    static const fnd::Class& class_info();  // "HistoryData"

    // The entry of a listed id from what "getPlayHistoryInfo:" answers for it:
    // [movie id, episode index, name, status, finished, movie type, .., time
    // last]; null when the answer is no array.
    static std::shared_ptr<HistoryData> fromPlayHistoryInfo(int historyId, const fnd::Value& info);

    int historyId = 0;
    int movieId = 0;
    int movieType = 0;
    int episodeIndex = 0;     // from 0
    fnd::OptionalText name;
    fnd::OptionalText status;  // the progress text of the history cell
    bool finished = false;     // played to the end
    fnd::OptionalText url;
    int time = 0;              // the last play, seconds since 1970
};

// One cloud play-history entry; the fields in the order of a cloud record
// array, 0 to 10 numbers and 11 to 19 texts.
class ServerHistoryData : public fnd::Subclass<ServerHistoryData> {
public:
    static const fnd::Class& class_info();  // "ServerHistoryData"

    // The entry of a record array of "rspHistoryInfos:"; null when it is no array.
    static std::shared_ptr<ServerHistoryData> fromCloudRecord(const fnd::Value& record);

    // Played to the end: the time watched is the movie's length.
    bool playedToEnd() const { return movieTiming == movieLength; }

    int movieId = 0;
    int subId = 0;         // the episode watched; a TV show opens at it
    int episodeId = 0;     // from 1
    int partIndex = 0;
    int videoId = 0;       // identifies a "short" record
    int charge = 0;
    int albumId = 0;       // identifies a "music" record
    int movieTiming = 0;   // seconds watched
    int movieLength = 0;   // seconds
    int copyright = 0;
    int playTime = 0;      // the last play, seconds since 1970
    fnd::OptionalText movieTitle;
    fnd::OptionalText movieType;  // the service's type word
    fnd::OptionalText viewType;
    fnd::OptionalText chapterName;
    fnd::OptionalText screenshot;
    fnd::OptionalText deviceType;  // "pc", "IPAD" or "PAD", "IPHONE" or "PHONE"
    fnd::OptionalText vodAddress;
    fnd::OptionalText resolution;
    fnd::OptionalText posterName;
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
