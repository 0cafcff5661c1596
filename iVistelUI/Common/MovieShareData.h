// MovieShareData: what the share sheet posts about a movie, built by the
// detail page when its share menu opens. All zero or nil when new.
#pragma once

#include "host/foundation/object.h"
#include "host/foundation/optional_text.h"

class MovieShareData : public fnd::Subclass<MovieShareData> {
public:
    static const fnd::Class& class_info();  // "MovieShareData"

    int movieId = 0;
    fnd::OptionalText title;       // the movie's name, or the episode's title for short videos and music
    fnd::OptionalText subTitle;    // the episode's title, or "" for short videos and music
    fnd::OptionalText breif;
    fnd::OptionalText playUrl;     // the movie's page on the service's site
    fnd::OptionalText posterPath;  // the poster file on the device
};
