// The recommendation-page ads: RcmmdAds is one ad of the ad-dispatch reply,
// owned by the ads module (module 19) in its list; IAdsTarget is the one
// operation through which the ads module tells the recommendation module
// that a new list has arrived, so it can place the ads in its tabs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RcmmdAds {
    // Also the empty record of a lookup that finds nothing.
    explicit RcmmdAds(bool carousel = true) : isCarousel(carousel) {}

    int32_t tabIndex = 0;              // the recommendation tab the ad belongs in, from 0
    uint64_t adId = 0;
    int32_t pos = 0;                   // its place in that tab
    int32_t action = 0;                // what a tap on it does
    std::string adUrl;
    std::string title;
    std::string shortIntro;
    std::string posterUrl;
    std::string clickReportUrl;        // reported on a tap
    std::string otherReportUrl;        // a monitor's impression URL
    std::string otherClickReportUrl;   // a monitor's tap URL
    bool isCarousel;                   // true: an ad of the rolling posters; false: a poster-row ad
};

class IAdsTarget {
public:
    // result 0 when the reply was read, else the transfer's or the parse's
    // code; ads is the ads module's list (its records stay the module's, and
    // stay valid until its next request).
    virtual int OnGotAds(int32_t result, std::vector<RcmmdAds*>* ads) = 0;

protected:
    ~IAdsTarget() = default;  // never deleted through this interface
};
