// VistelPlayerPlugin: the five logic-module handles the app hands to the
// player: the local, history, ads and detail modules as IMovieInfoHost, the
// report module as IReportHost. The player does not own them; they stay
// valid while their modules live.
#pragma once

#include "host/foundation/object.h"

class IMovieInfoHost;
class IReportHost;

class VistelPlayerPlugin : public fnd::Subclass<VistelPlayerPlugin> {
public:
    static const fnd::Class& class_info();

    IMovieInfoHost* localHandle = nullptr;
    IMovieInfoHost* historyHandle = nullptr;
    IMovieInfoHost* adsHandle = nullptr;
    IMovieInfoHost* detailHandle = nullptr;
    IReportHost* reportHandle = nullptr;

    // Fills the handles from the protocol centre's getters (getLocalHandle:,
    // getHistoryHandle:, getDetailHandle:, getAdsHandle:, getReportHandle:);
    // a getter the centre lacks, or a nil answer, leaves its handle null.
    void fillFrom(const fnd::Ref& protoCenter);
};
