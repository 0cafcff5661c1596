#include "iVistelUI/Common/MovieData.h"

const fnd::Class& MovieData::class_info() {
    static const fnd::Class cls = fnd::Class::make<MovieData>("MovieData");
    return cls;
}

const fnd::Class& LaunchAdInfo::class_info() {
    static const fnd::Class cls = fnd::Class::make<LaunchAdInfo, MovieData>("LaunchAdInfo");
    return cls;
}

std::shared_ptr<MovieData> MovieData::movieDataCopy(const MovieData* movie) {
    if (!movie) return nullptr;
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
