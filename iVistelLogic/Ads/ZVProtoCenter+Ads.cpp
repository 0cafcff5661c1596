// ZVProtoCenter(Ads): the player layer's door to the ads module (module 19).
#include "iVistelLogic/Ads/CAds.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"

void ZVProtoCenter::addAdsOps(Ops& ops) {
    ops.def("getAdsHandle:", &ZVProtoCenter::getAdsHandle);
    ops.def("rspGotBeforeBatchAds:", &ZVProtoCenter::rspGotBeforeBatchAds);
}

// The module's IMovieInfoHost as a handle, loading the module first; nil when it cannot be loaded.
fnd::Value ZVProtoCenter::getAdsHandle(const fnd::Value&) {
    if (!qn_loadLogicModule(MODULE_ADS)) return fnd::Value();
    return ZVHandleValue<IMovieInfoHost>(ZVModule<CAds>(MODULE_ADS));
}

// Hands the answer to the module, which gives it to its guest; frees it
// either way. Observers get nil.
fnd::Value ZVProtoCenter::rspGotBeforeBatchAds(const fnd::Value& payload) {
    std::unique_ptr<BeforeBatchParam> record = ZVTakePayload<BeforeBatchParam>(payload);
    if (CAds* ads = ZVModule<CAds>(MODULE_ADS)) ads->DeliverBeforeBatchAds(record.get());
    return fnd::Value();
}
