// VistelMovieData and VistelEpisodeData: the player's own movie and episode
// models, lighter cousins of MovieData and EpisodeData (fields of the same
// name mean the same), never archived. The detail page hands an open player
// a VistelMovieData; the player's panels build both from the positional
// arrays of the protocol centre. Plain public fields; only actionUrl has
// logic.
#pragma once

#include <cstdint>
#include <memory>

#include "host/foundation/object.h"
#include "host/foundation/optional_text.h"

namespace ui {
class Image;
}

class VistelMovieData : public fnd::Subclass<VistelMovieData> {
public:
    static const fnd::Class& class_info();  // "VistelMovieData"

    // name, breif, longBreif and thumbnailPath "", everything else zero or nil.
    VistelMovieData();

    // What the detail page hands an open player: the movie, its episode data,
    // the page's detail session and the episode to play; nothing else set.
    static std::shared_ptr<VistelMovieData> forPlayback(int movieId, fnd::OptionalText detailUrl, int sessionId,
                                                        int episodeIndex);
    // A related movie of the player's panel: [id, name, brief, detail URL, score].
    static std::shared_ptr<VistelMovieData> fromRelatedMovie(const fnd::Value& info);

    // The player's play parameters for this movie:
    // [0, movieId, episodeIndex, detailUrl, "", "", "", sessionId].
    fnd::Value playParams() const;

    // The stored actionUrl; detailUrl when that is nil or "".
    const fnd::OptionalText& actionUrl() const;
    void setActionUrl(fnd::OptionalText url) { actionUrl_ = std::move(url); }

    int movieId = 0;
    int movieType = 0;
    fnd::OptionalText name;
    fnd::OptionalText breif;
    fnd::OptionalText longBreif;
    fnd::OptionalText date;
    fnd::OptionalText director;
    fnd::OptionalText actors;
    fnd::OptionalText pid;
    int action = 0;
    fnd::OptionalText detailUrl;  // the movie's episode data on the service
    fnd::OptionalText versionTag;
    float score = 0;
    int payType = 0;
    bool reqThumbnail = false;
    fnd::OptionalText thumbnailPath;
    std::shared_ptr<ui::Image> thumbnailImage;
    bool isAds = false;
    fnd::OptionalText adsReportUrl;
    fnd::OptionalText adsOtherReportUrl;
    fnd::OptionalText adsOtherClickReportUrl;
    fnd::OptionalText adsEndPvUrl;
    fnd::OptionalText adsEndLinkUrl;
    int adsHoldSeconds = 0;
    int soukan = 0;
    bool seen = false;
    int autoplay = 0;
    fnd::OptionalText thumbnailURL;
    int sessionId = 0;     // the detail session holding the movie's detail record
    int episodeIndex = 0;  // the episode to play, from 0

private:
    fnd::OptionalText actionUrl_;
};

class VistelEpisodeData : public fnd::Subclass<VistelEpisodeData> {
public:
    static const fnd::Class& class_info();  // "VistelEpisodeData"

    // An online episode of movieId: [index, title, brief] and, when withLabel
    // (the phone's panel), [.., label, chapter type].
    static std::shared_ptr<VistelEpisodeData> fromOnlineEpisode(int movieId, const fnd::Value& info, bool withLabel);
    // An episode of a downloaded movie: [movie id, index, local task id, _, _, title].
    static std::shared_ptr<VistelEpisodeData> fromLocalEpisode(const fnd::Value& info);

    int movieId = 0;
    int localTaskId = 0;   // the local download task of a downloaded episode
    int episodeIndex = 0;
    fnd::OptionalText title;
    fnd::OptionalText breif;
    bool reqThumbnail = false;
    fnd::OptionalText thumbnailPath;
    uint64_t fileSize = 0;
    bool downloaded = false;
    bool seen = false;
    fnd::OptionalText lable;  // the short label of the grids ("0" on a trailer without a number)
    int chapterType = 0;      // 1 a regular episode, above 1 trailers and extras
};
