/*
 * Gives the movie item its partial copy, its address fallback and its archiving. encode_with and
 * init_with are a pair that must use the same keys, and reading passes through two helpers that
 * turn a missing or mismatched value into 0 or nil. LaunchAdInfo adds no fields and archives
 * through the inherited methods. Both classes are registered with the archive while this unit's
 * statics are initialised.
 */
#include "iVistelUI/Common/MovieData.h"

#include <utility>

#include "host/ui/image.h"
#include "host/ui/image_view.h"

namespace {

// A number field as archived; 0 when the key is missing or holds no number.
fnd::Value ArchivedNumber(const fnd::KeyedUnarchiver& unarchiver, std::string_view key) {
    // The kind is checked before any conversion, so a text such as "12" under a number's key reads
    // as 0, not 12.
    fnd::Value v = unarchiver.decode_object(key);
    return v.is_number() ? v : fnd::Value(0);
}

fnd::OptionalText ArchivedText(const fnd::KeyedUnarchiver& unarchiver, std::string_view key) {
    return fnd::optional_text(unarchiver.decode_object(key));
}

// Known to the archive before any archive is read.
[[maybe_unused]] const bool kArchivable = [] {
    // class_info() builds its class in a function-local static on the first call, so calling it
    // this early does not depend on the order in which other statics are set up.
    fnd::register_codable(MovieData::class_info());
    fnd::register_codable(LaunchAdInfo::class_info());
    return true;
}();

}  // namespace

int MovieTypeOfCloudWord(const fnd::OptionalText& word) {
    static const std::pair<std::string_view, int> kWords[] = {
        {"movie", MOVIE_TYPE_MOVIE},
        {"teleplay", MOVIE_TYPE_TELEPLAY},
        {"tv", MOVIE_TYPE_TV},
        {"anime", MOVIE_TYPE_ANIME},
        {"documentary", MOVIE_TYPE_DOCUMENTARY},
        {"lesson", MOVIE_TYPE_LESSON},
        {"vmovie", MOVIE_TYPE_VMOVIE},
        {"entertainment", MOVIE_TYPE_ENTERTAINMENT},
        {"mtv", MOVIE_TYPE_MUSIC},
    };
    // The match is exact and case-sensitive: "anime" gives 4, while "Anime" falls through to 1.
    // The news and VIP codes have no word in the table, so they do not come out of this function.
    for (const auto& [text, code] : kWords)
        if (fnd::utf8_of(word) == text) return code;
    return MOVIE_TYPE_MOVIE;
}

const fnd::Class& MovieData::class_info() {
    static const fnd::Class cls = fnd::Class::make<MovieData>("MovieData");
    return cls;
}

const fnd::Class& LaunchAdInfo::class_info() {
    static const fnd::Class cls = fnd::Class::make<LaunchAdInfo, MovieData>("LaunchAdInfo");
    return cls;
}

MovieData::MovieData() : name(""), breif(""), longBreif(""), thumbnailPath("") {}

std::shared_ptr<MovieData> MovieData::movieDataCopy(const MovieData* movie) {
    if (!movie) return nullptr;
    // The other fields keep a new item's defaults: longBreif is "", and the action address,
    // detailUrl and the ad fields are nil or zero. A field added to the class is not carried over
    // unless it is added here too.
    auto copy = std::make_shared<MovieData>();
    copy->movieId = movie->movieId;
    copy->movieType = movie->movieType;
    copy->tv_subid = movie->tv_subid;
    copy->name = movie->name;
    copy->breif = movie->breif;
    copy->thumbnailPath = movie->thumbnailPath;
    copy->thumbnailURL = movie->thumbnailURL;
    copy->score = movie->score;
    return copy;
}

const fnd::OptionalText& MovieData::actionUrl() const {
    // The result refers to a field of this item, so it is valid only while the item lives and can
    // change with the setters. When both texts are empty the caller gets detailUrl as it is, nil
    // or "".
    return fnd::is_empty_text(actionUrl_) ? detailUrl : actionUrl_;
}

void MovieData::encode_with(fnd::KeyedArchiver& a) const {
    a.encode_int("movieId", movieId);
    a.encode_int("action", action);
    // Archives the stored field and not actionUrl(). Otherwise the fallback would be saved as a
    // stored address, and a later setDetailUrl would no longer show through.
    a.encode_object("actionUrl", fnd::text_value(actionUrl_));
    a.encode_object("name", fnd::text_value(name));
    a.encode_object("breif", fnd::text_value(breif));
    a.encode_object("date", fnd::text_value(date));
    a.encode_object("director", fnd::text_value(director));
    a.encode_object("actors", fnd::text_value(actors));
    a.encode_object("longBreif", fnd::text_value(longBreif));
    a.encode_object("detailUrl", fnd::text_value(detailUrl));
    a.encode_object("versionTag", fnd::text_value(versionTag));
    a.encode_float("score", score);
    a.encode_int("payType", payType);
    a.encode_object("versionInfo", fnd::text_value(versionInfo));
    a.encode_int("autoplay", autoplay);
    a.encode_int("movieType", movieType);
    a.encode_object("thumbnailURL", fnd::text_value(thumbnailURL));
    a.encode_bool("seen", seen);
    a.encode_object("thumbnailPath", fnd::text_value(thumbnailPath));
}

// Straight into the fields: a missing name is nil, not a fresh item's "".
void MovieData::init_with(const fnd::KeyedUnarchiver& u) {
    // Values are looked up by key, so the order is free, but the spelling must match encode_with
    // to the letter, "breif" included. Fields without a key, such as tv_subid and pid, are not
    // touched here.
    movieId = ArchivedNumber(u, "movieId").int_value();
    action = ArchivedNumber(u, "action").int_value();
    actionUrl_ = ArchivedText(u, "actionUrl");
    name = ArchivedText(u, "name");
    breif = ArchivedText(u, "breif");
    date = ArchivedText(u, "date");
    director = ArchivedText(u, "director");
    actors = ArchivedText(u, "actors");
    longBreif = ArchivedText(u, "longBreif");
    detailUrl = ArchivedText(u, "detailUrl");
    versionTag = ArchivedText(u, "versionTag");
    score = ArchivedNumber(u, "score").float_value();
    payType = ArchivedNumber(u, "payType").int_value();
    versionInfo = ArchivedText(u, "versionInfo");
    autoplay = ArchivedNumber(u, "autoplay").int_value();
    movieType = ArchivedNumber(u, "movieType").int_value();
    thumbnailURL = ArchivedText(u, "thumbnailURL");
    // Written with encode_bool but read through the number helper, so this depends on an archived
    // boolean counting as a number.
    seen = ArchivedNumber(u, "seen").bool_value();
    thumbnailPath = ArchivedText(u, "thumbnailPath");
}
