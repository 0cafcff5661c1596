/*
 * Turns one positional service answer into a filled episode record and supplies the record's
 * runtime class.
 */
#include "iVistelUI/Common/EpisodeData.h"

const fnd::Class& EpisodeData::class_info() {
    static const fnd::Class cls = fnd::Class::make<EpisodeData>("EpisodeData");
    return cls;
}

std::shared_ptr<EpisodeData> EpisodeData::fromEpisodeInfo(int movieId, const fnd::Value& info, bool downloaded) {
    if (info.type() != fnd::Value::Type::array) return nullptr;
    auto episode = std::make_shared<EpisodeData>();
    episode->movieId = movieId;
    episode->episodeIndex = info.at(0).int_value();
    episode->title = fnd::optional_text(info.at(1));
    episode->breif = fnd::optional_text(info.at(2));
    episode->label = fnd::optional_text(info.at(3));
    // A kind of 0 or 1 gives false, 2 and up gives true; the kind number itself is not kept.
    episode->isTrailer = info.at(4).int_value() > 1;
    episode->subid = info.at(5).int_value();
    episode->downloaded = downloaded;
    return episode;
}
