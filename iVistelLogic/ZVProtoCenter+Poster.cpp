// ZVProtoCenter(Poster): the launch sequence's facts of the application module.
#include "QN/qnzv_log.h"
#include "iVistelLogic/CApp.h"
#include "iVistelLogic/ZVProtoCenter.h"
#include "iVistelLogic/ZVProtoCenterKits.h"

void ZVProtoCenter::addPosterOps(Ops& ops) {
    ops.def("isFirstLaunch:", &ZVProtoCenter::isFirstLaunch);
    ops.def("hasGotMainFrame:", &ZVProtoCenter::hasGotMainFrame);
    ops.def("useDefaultMainFrame:", &ZVProtoCenter::useDefaultMainFrame);
    ops.def("onAppEnterForeground:", &ZVProtoCenter::onAppEnterForeground);
    ops.def("rspStartPosterLoading:", &ZVProtoCenter::rspStartPosterLoading);
    ops.def("rspEndPosterLoading:", &ZVProtoCenter::rspEndPosterLoading);
}

// A caller can tell three answers apart: nil when the application module is not there, otherwise
// true or false from the module.
fnd::Value ZVProtoCenter::isFirstLaunch(const fnd::Value&) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    return app ? fnd::Value(app->isFirstLaunch()) : fnd::Value();
}

// As in isFirstLaunch, nil means that there was no module to ask, which is not the same as false.
fnd::Value ZVProtoCenter::hasGotMainFrame(const fnd::Value&) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    if (!app) return fnd::Value();
    bool got = app->hasGotMainFrame();
    qnzv_log_debug(PAGE_APP, "this:%p bRet:%d", static_cast<void*>(this), got ? 1 : 0);
    return fnd::Value(got);
}

fnd::Value ZVProtoCenter::useDefaultMainFrame(const fnd::Value&) {
    CApp* app = ZVModule<CApp>(MODULE_APP);
    if (!app) return fnd::Value();
    // The default is put in only when no main frame has been got, so one already there is not
    // replaced. The answer is true either way; nil is kept for a missing module.
    if (!app->hasGotMainFrame()) app->useDefaultMainFrame();
    return fnd::Value(true);
}

fnd::Value ZVProtoCenter::onAppEnterForeground(const fnd::Value&) { return fnd::Value(false); }

// Runs on the caller's thread, with no hop to another one here. Without the module the call does
// nothing.
void ZVProtoCenter::rspStartPosterLoading(const fnd::Value&) {
    if (CApp* app = ZVModule<CApp>(MODULE_APP)) app->onMainThreadStartShowPoster();
}

void ZVProtoCenter::rspEndPosterLoading(const fnd::Value&) {}
