// MovieData: the screens' movie model, one catalogue item (a movie, a series,
// an ad item or a launch ad), and LaunchAdInfo, the launch ad of the poster
// screen. Plain public fields; only actionUrl has logic. A new item has
// name, breif, longBreif and thumbnailPath "" and everything else zero, NO
// or nil.
//
// MovieData is archived under 19 fixed keys (the channel grid keeps its
// first pages so in the temporary folder): movieId, action, actionUrl (the
// stored value), name, breif, date, director, actors, longBreif, detailUrl,
// versionTag, score (real), payType, versionInfo, autoplay, movieType,
// thumbnailURL, seen (boolean), thumbnailPath. A nil text is left out. On
// reading, a missing key, or one holding another kind of value, gives nil or
// 0, and no other field survives.
#pragma once

#include <memory>
#include <string_view>

#include "host/foundation/archive.h"
#include "host/foundation/object.h"
#include "host/foundation/optional_text.h"
#include "host/ui/geometry.h"

namespace ui {
class Image;
class ImageView;
}  // namespace ui

// Catalogue type codes (movieType).
enum MovieTypeCode {
    MOVIE_TYPE_MOVIE = 1,
    MOVIE_TYPE_TELEPLAY = 2,
    MOVIE_TYPE_TV = 3,
    MOVIE_TYPE_ANIME = 4,
    MOVIE_TYPE_DOCUMENTARY = 5,
    MOVIE_TYPE_LESSON = 6,
    MOVIE_TYPE_VMOVIE = 7,
    MOVIE_TYPE_ENTERTAINMENT = 101,
    MOVIE_TYPE_NEWS = 102,
    MOVIE_TYPE_MUSIC = 103,
    MOVIE_TYPE_VIP = 104,
};

// The type code of a cloud play-history type word ("movie", "teleplay", "tv",
// "anime", "documentary", "lesson", "vmovie", "entertainment", "mtv");
// MOVIE_TYPE_MOVIE for any other word and for nil.
int MovieTypeOfCloudWord(const fnd::OptionalText& word);

class MovieData : public fnd::Subclass<MovieData>, public fnd::Codable {
public:
    static const fnd::Class& class_info();  // "MovieData", known to the archive

    MovieData();

    // A new item with movieId, movieType, tv_subid, name, breif,
    // thumbnailPath, thumbnailURL and score of movie (texts shared); null for null.
    static std::shared_ptr<MovieData> movieDataCopy(const MovieData* movie);

    // The stored actionUrl; detailUrl when that is nil or "".
    const fnd::OptionalText& actionUrl() const;
    void setActionUrl(fnd::OptionalText url) { actionUrl_ = std::move(url); }
    void setDetailUrl(fnd::OptionalText url) { detailUrl = std::move(url); }

    void encode_with(fnd::KeyedArchiver& archiver) const override;
    void init_with(const fnd::KeyedUnarchiver& unarchiver) override;

    int movieId = 0;
    int tv_subid = 0;              // episode sub id of a TV show opened from the cloud history
    int movieType = 0;             // MovieTypeCode
    fnd::OptionalText name;
    fnd::OptionalText breif;
    fnd::OptionalText longBreif;
    fnd::OptionalText date;
    fnd::OptionalText director;
    fnd::OptionalText actors;
    fnd::OptionalText pid;
    int action = 0;                // a tap: 1 web page, 2 and 3 outside the app, 4 play at once
    fnd::OptionalText detailUrl;   // the item's episode data on the service
    fnd::OptionalText versionInfo;
    fnd::OptionalText versionTag;
    float score = 0;
    int payType = 0;
    fnd::OptionalText area;
    fnd::OptionalText genres;
    bool reqThumbnail = false;     // the poster was asked for
    fnd::OptionalText thumbnailPath;  // the poster on the device
    std::shared_ptr<ui::Image> thumbnailImage;
    bool isAds = false;
    int sdkProvider = 0;           // monitor kind of the ad's outside click URL
    fnd::OptionalText adsReportUrl;   // impression
    fnd::OptionalText adsOtherReportUrl;
    fnd::OptionalText adsOtherClickReportUrl;
    fnd::OptionalText adsEndPvUrl;    // launch ad: its end page
    fnd::OptionalText adsEndLinkUrl;
    fnd::OptionalText thirdClickMonitorUrl;
    int adsHoldSeconds = 0;
    int adsShowInternal = 0;       // seconds between two foreground posters
    fnd::OptionalText adsMaterialDelTime;  // milliseconds since 1970, as text
    bool bAdsShowAdsInterval = false;
    int soukan = 0;
    bool seen = false;             // watched, by the play history
    int autoplay = 0;              // 1: a tap plays at once
    fnd::OptionalText thumbnailURL;
    ui::Rect thumbnailRect;
    fnd::OptionalText cornerInfo;  // the poster's corner label
    int pic_mode = 0;              // 0 portrait, 1 landscape poster
    std::shared_ptr<ui::ImageView> thumbImageView;  // where a late poster goes
    int type = 0;                  // entry kind set by its screen (3: a search result)
    fnd::OptionalText introduction;
    bool paid = false;
    bool loaded = false;           // a search result's full information is in
    fnd::OptionalText duration;

private:
    fnd::OptionalText actionUrl_;
};

class LaunchAdInfo : public fnd::Subclass<LaunchAdInfo, MovieData> {
public:
    static const fnd::Class& class_info();  // "LaunchAdInfo"
};
