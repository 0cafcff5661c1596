// ZVProtoCenter(Report): the player's report handle, the framework's report
// hooks, the version check's answer and the feedback form.
#include "iVistelLogic/App/CApp.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/Report/CFeedback.h"
#include "iVistelLogic/Report/CReport.h"

void ZVProtoCenter::addReportOps(Ops& ops) {
    ops.def("getReportHandle:", &ZVProtoCenter::getReportHandle);
    ops.def("switchReportTypeFromUI:", &ZVProtoCenter::switchReportTypeFromUI);
    ops.def("qn_reportAction:", &ZVProtoCenter::qn_reportAction);
    ops.def("qn_reportActionOnAds:", &ZVProtoCenter::qn_reportActionOnAds);
    ops.def("rspGotUpdateVersion:", &ZVProtoCenter::rspGotUpdateVersion);
    ops.def("reqSubmitFeedback:", &ZVProtoCenter::reqSubmitFeedback);
    ops.def("rspEndRequestResult:", &ZVProtoCenter::rspEndRequestResult);
}

// The module's IReportHost as a handle; nil when module 12 cannot be loaded.
fnd::Value ZVProtoCenter::getReportHandle(const fnd::Value&) {
    if (!qn_loadLogicModule(MODULE_REPORT)) return fnd::Value();
    CReport* report = ZVModule<CReport>(MODULE_REPORT);
    return ZVHandleValue<IReportHost>(report);
}

fnd::Value ZVProtoCenter::switchReportTypeFromUI(const fnd::Value&) { return fnd::Value(0); }

void ZVProtoCenter::qn_reportAction(const fnd::Value&) {}

void ZVProtoCenter::qn_reportActionOnAds(const fnd::Value&) {}

// [latest version, value, message, latest URL].
fnd::Value ZVProtoCenter::rspGotUpdateVersion(const fnd::Value&) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    if (!app) return fnd::Value();
    const AppUpdateInfo& info = app->GetUpdateVersionInfo();
    return fnd::Value::array(
        {ZVText(info.latestVersion), fnd::Value(info.value), ZVText(info.message), ZVText(info.latestUrl)});
}

// [type, description, QQ number, e-mail]; nothing when module 11 is not loaded.
void ZVProtoCenter::reqSubmitFeedback(const fnd::Value& param) {
    CFeedback* feedback = ZVModule<CFeedback>(MODULE_FEEDBACK);
    if (!feedback) return;
    FeedbackForm form;
    form.type = param.at(0).int_value();
    form.description = param.at(1).text();
    form.qq = param.at(2).text();
    form.mail = param.at(3).text();
    feedback->SubmitFeedback(form);
}

// The answer as a number: 0 accepted, -1 not.
fnd::Value ZVProtoCenter::rspEndRequestResult(const fnd::Value& payload) {
    std::unique_ptr<int32_t> answer = ZVTakePayload<int32_t>(payload);
    return answer ? fnd::Value(*answer) : fnd::Value();
}
