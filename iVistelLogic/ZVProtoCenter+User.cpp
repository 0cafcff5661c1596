// ZVProtoCenter(User): the user centre's background picture, fetched by the application module.
#include "iVistelLogic/CApp.h"
#include "iVistelLogic/ZVProtoCenter.h"
#include "iVistelLogic/ZVProtoCenterKits.h"

void ZVProtoCenter::addUserOps(Ops& ops) {
    ops.def("rspUserBackgroundPoster:", &ZVProtoCenter::rspUserBackgroundPoster);
}

// The local path on success, else nil.
fnd::Value ZVProtoCenter::rspUserBackgroundPoster(const fnd::Value& payload) {
    std::unique_ptr<ChannelTitlePosterReq> record = ZVTakePayload<ChannelTitlePosterReq>(payload);
    if (!record || record->result != 0) return fnd::Value();
    return ZVText(record->localPath);
}
