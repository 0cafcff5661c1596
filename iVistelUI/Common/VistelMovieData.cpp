/*
 * Fills the two player models from positional arrays and packs a movie back into such an array for
 * playing. Each factory starts from a fresh object and sets a few fields, so the rest keep their
 * defaults. The array positions are a contract with whoever builds or reads the arrays and must
 * change on both sides together.
 */
#include "iVistelUI/Common/VistelMovieData.h"

#include "host/ui/image.h"

const fnd::Class& VistelMovieData::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelMovieData>("VistelMovieData");
    return cls;
}

const fnd::Class& VistelEpisodeData::class_info() {
    static const fnd::Class cls = fnd::Class::make<VistelEpisodeData>("VistelEpisodeData");
    return cls;
}

VistelMovieData::VistelMovieData() : name(""), breif(""), longBreif(""), thumbnailPath("") {}

std::shared_ptr<VistelMovieData> VistelMovieData::forPlayback(int movieId, fnd::OptionalText detailUrl, int sessionId,
                                                              int episodeIndex) {
    auto movie = std::make_shared<VistelMovieData>();
    movie->movieId = movieId;
    movie->detailUrl = std::move(detailUrl);
    movie->sessionId = sessionId;
    movie->episodeIndex = episodeIndex;
    return movie;
}

std::shared_ptr<VistelMovieData> VistelMovieData::fromRelatedMovie(const fnd::Value& info) {
    auto movie = std::make_shared<VistelMovieData>();
    movie->movieId = info.at(0).int_value();
    movie->name = fnd::optional_text(info.at(1));
    // Replaces the "" set by the constructor, so name and breif follow the array here while
    // longBreif and thumbnailPath stay "".
    movie->breif = fnd::optional_text(info.at(2));
    movie->detailUrl = fnd::optional_text(info.at(3));
    movie->score = info.at(4).float_value();
    return movie;
}

fnd::Value VistelMovieData::playParams() const {
    // A movie made by forPlayback(12, url, 3, 0) gives [0, 12, 0, url, "", "", "", 3]: the episode
    // comes third and the session last.
    return fnd::Value::array({fnd::Value(0), fnd::Value(movieId), fnd::Value(episodeIndex), fnd::text_value(detailUrl),
                              fnd::Value(""), fnd::Value(""), fnd::Value(""), fnd::Value(sessionId)});
}

const fnd::OptionalText& VistelMovieData::actionUrl() const {
    // Chosen anew at each call, so a later change of detailUrl shows through while no action URL
    // is set. The result refers to a member and must not outlive the movie.
    return fnd::is_empty_text(actionUrl_) ? detailUrl : actionUrl_;
}

std::shared_ptr<VistelEpisodeData> VistelEpisodeData::fromOnlineEpisode(int movieId, const fnd::Value& info,
                                                                        bool withLabel) {
    auto episode = std::make_shared<VistelEpisodeData>();
    episode->movieId = movieId;
    episode->episodeIndex = info.at(0).int_value();
    episode->title = fnd::optional_text(info.at(1));
    episode->breif = fnd::optional_text(info.at(2));
    // Positions 3 and 4 are read only on request; without them lable stays nil and chapterType 0.
    if (withLabel) {
        episode->lable = fnd::optional_text(info.at(3));
        episode->chapterType = info.at(4).int_value();
    }
    return episode;
}

std::shared_ptr<VistelEpisodeData> VistelEpisodeData::fromLocalEpisode(const fnd::Value& info) {
    auto episode = std::make_shared<VistelEpisodeData>();
    episode->movieId = info.at(0).int_value();
    episode->episodeIndex = info.at(1).int_value();
    episode->localTaskId = info.at(2).int_value();
    // Positions 3 and 4 are skipped, and breif stays nil.
    episode->title = fnd::optional_text(info.at(5));
    return episode;
}
