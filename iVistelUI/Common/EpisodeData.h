// EpisodeData: one episode of a series on the detail page and its download
// variant. Plain public fields, all zero, NO or nil when new.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/foundation/object.h"
#include "host/foundation/optional_text.h"
#include "iVistelUI/Common/NSMutableDictionary+Integer.h"

class EpisodeData : public fnd::Subclass<EpisodeData> {
public:
    static const fnd::Class& class_info();  // "EpisodeData"

    // An episode of movieId from the six elements that "getEpisodeData:"
    // answers: [index, title, brief, label, kind, sub id]; a kind above 1 is a
    // trailer or extra. downloaded as the local library says; null when the
    // answer is no array.
    static std::shared_ptr<EpisodeData> fromEpisodeInfo(int movieId, const fnd::Value& info, bool downloaded);

    int movieId = 0;
    int episodeIndex = 0;   // in the catalogue's episode list, from 0
    int subid = 0;          // the episode's sub id on the service
    fnd::OptionalText title;
    fnd::OptionalText breif;
    fnd::OptionalText label;
    bool reqThumbnail = false;
    fnd::OptionalText thumbnailPath;
    uint64_t fileSize = 0;  // of the definition chosen for download
    bool downloaded = false;
    bool seen = false;
    bool isTrailer = false;
    std::vector<fnd::UString> urls;  // play addresses of the definition chosen for download
    std::shared_ptr<NSMutableDictionaryInteger> profileSize;  // sizes by definition
};
