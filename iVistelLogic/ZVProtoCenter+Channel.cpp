// ZVProtoCenter(Channel): the channel bar's title pictures, downloaded by the application module.
#include "iVistelLogic/CApp.h"
#include "iVistelLogic/ZVProtoCenter.h"
#include "iVistelLogic/ZVProtoCenterKits.h"

void ZVProtoCenter::addChannelOps(Ops& ops) {
    ops.def("requestChannelTitlePoster:", &ZVProtoCenter::requestChannelTitlePoster);
    ops.def("rspChannelTitlePoster:", &ZVProtoCenter::rspChannelTitlePoster);
}

// [0 picture URL, 1 file name, 2 tab index, 3 BOOL selected picture].
void ZVProtoCenter::requestChannelTitlePoster(const fnd::Value& param) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    if (!app) return;
    app->requestChannelTitlePoster(param.at(2).int_value(), param.at(3).bool_value(), param.at(0).text(),
                                   param.at(1).text());
}

// [0 tab index, 1 BOOL selected, 2 result, 3 local path].
fnd::Value ZVProtoCenter::rspChannelTitlePoster(const fnd::Value& payload) {
    std::unique_ptr<ChannelTitlePosterReq> record = ZVTakePayload<ChannelTitlePosterReq>(payload);
    if (!record) return fnd::Value();
    return fnd::Value::array({fnd::Value(record->tabIndex), fnd::Value(record->selected), fnd::Value(record->result),
                              ZVText(record->localPath)});
}
