// ZVProtoCenter(AppMisc): disk space, the play-ads parameters and the region check.
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "manager/dxe_interface.h"

namespace {
constexpr uint64_t kDownloadReserve = 104857600;  // 100 MiB kept free beside what downloads still need
}

void ZVProtoCenter::addAppMiscOps(Ops& ops) {
    ops.def("getRemainSpaceSize:", &ZVProtoCenter::getRemainSpaceSize);
    ops.def("getTotalSpaceSize:", &ZVProtoCenter::getTotalSpaceSize);
    ops.def("getPlayAdsParams:", &ZVProtoCenter::getPlayAdsParams);
    ops.def("getIsAboardIp:", &ZVProtoCenter::getIsAboardIp);
    ops.def("requestCheckAbroadIP:", &ZVProtoCenter::requestCheckAbroadIP);
    ops.def("rspCheckAbroadIP:", &ZVProtoCenter::rspCheckAbroadIP);
    ops.def("rspGotAbroadURL:", &ZVProtoCenter::rspGotAbroadURL);
}

// With 1000000000 bytes free and 500000000 pending, need is 604857600 and the answer is 395142400.
// When free does not exceed need the answer is 0, because the unsigned difference would wrap to a
// huge number. Without the local module the plain free size is returned.
fnd::Value ZVProtoCenter::getRemainSpaceSize(const fnd::Value&) {
    uint64_t free = qn_get_disk_free_size();
    if (!QNWX::CQNModuleManager::GetInstance().GetModule(MODULE_LOCAL)) return fnd::Value(free);
    uint64_t need = dxe_get_pending_download_size() + kDownloadReserve;
    return fnd::Value(free > need ? free - need : uint64_t{0});
}

fnd::Value ZVProtoCenter::getTotalSpaceSize(const fnd::Value&) { return fnd::Value(qn_get_disk_total_size()); }

fnd::Value ZVProtoCenter::getPlayAdsParams(const fnd::Value&) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    // Without the application module the span is 1.
    uint32_t span = app ? static_cast<uint32_t>(app->GetPlayVideoAdsSpan()) : 1u;
    return fnd::Value::array({fnd::Value(span)});
}

fnd::Value ZVProtoCenter::getIsAboardIp(const fnd::Value&) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    // Without the application module the answer is an empty value, which a caller can tell from
    // false.
    return app ? fnd::Value(app->isAbroad()) : fnd::Value();
}

void ZVProtoCenter::requestCheckAbroadIP(const fnd::Value&) {
    if (CApp* app = ZVModule<CApp>(MODULE_APP)) app->checkAbroadIp();
}

fnd::Value ZVProtoCenter::rspCheckAbroadIP(const fnd::Value& payload) {
    std::unique_ptr<ChannelTitlePosterReq> record = ZVTakePayload<ChannelTitlePosterReq>(payload);
    if (!record) return fnd::Value();
    // The answer is a pair, abroad and failed: result 0 with selected set gives true and false,
    // result -1 gives false and true, and a positive result gives false twice.
    bool abroad = record->result == 0 && record->selected;
    return fnd::Value::array({fnd::Value(abroad), fnd::Value(record->result < 0)});
}

fnd::Value ZVProtoCenter::rspGotAbroadURL(const fnd::Value& payload) {
    const fnd::Value::Bytes& bytes = payload.data();
    std::string text(bytes.begin(), bytes.end());
    // Keeps the bytes before the first NUL; without one, find returns npos and substr keeps the
    // whole text.
    text = text.substr(0, text.find('\0'));
    return ZVText(text);
}
