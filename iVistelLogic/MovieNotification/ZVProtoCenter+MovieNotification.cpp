// ZVProtoCenter(MovieNotification): the detail page's movie-update
// subscriptions (module 20). The movie id is the parameter's (a number, or
// an array's item 0), else the service's default id.
#include "iVistelLogic/MovieNotification/CMovieNotification.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"

namespace {

// Callers test the result for null, so an operation does nothing when the module is not available.
CMovieNotification* Notification() { return ZVModule<CMovieNotification>(MODULE_MOVIENOTIFICATION); }

int MovieIdOf(const fnd::Value& param) {
    // A number is taken as it is; item 0 is read only when the count is above 0, so an empty
    // parameter is never indexed.
    const fnd::Value& id = param.count() > 0 && !param.is_number() ? param.at(0) : param;
    // An id of 0 counts as missing: 42 and [42, 7] both give 42, while 0, an empty array or a text
    // gives the default 10000.
    return id.is_number() && id.int_value() != 0 ? id.int_value() : MOVIE_NOTIFICATION_DEFAULT_MOVIE;
}

}  // namespace

// The trailing colon is part of each registered name, so a lookup has to include it.
void ZVProtoCenter::addMovieNotificationOps(Ops& ops) {
    ops.def("subscribeItem:", &ZVProtoCenter::subscribeItem);
    ops.def("queryItem:", &ZVProtoCenter::queryItem);
    ops.def("deleteItem:", &ZVProtoCenter::deleteItem);
    ops.def("clearItems:", &ZVProtoCenter::clearItems);
    ops.def("reportItem:", &ZVProtoCenter::reportItem);
    ops.def("rspSubscribeItem:", &ZVProtoCenter::rspSubscribeItem);
    ops.def("rspQueryItem:", &ZVProtoCenter::rspQueryItem);
    ops.def("rspDeleteItem:", &ZVProtoCenter::rspDeleteItem);
    ops.def("rspClearItems:", &ZVProtoCenter::rspClearItems);
    ops.def("rspReportItem:", &ZVProtoCenter::rspReportItem);
}

// This returns once the request is handed over; the reply comes later to the module's callback,
// and its outcome is not passed back here.
void ZVProtoCenter::subscribeItem(const fnd::Value& param) {
    if (CMovieNotification* module = Notification()) module->subscribe(MovieIdOf(param));
}

void ZVProtoCenter::queryItem(const fnd::Value&) {
    if (CMovieNotification* module = Notification()) module->query();
}

// The sub id is fixed at 0 on this path, so a parameter of 42 sends "&movieid=42&subid=0".
void ZVProtoCenter::deleteItem(const fnd::Value& param) {
    if (CMovieNotification* module = Notification()) module->deleteItem(MovieIdOf(param), 0);
}

void ZVProtoCenter::clearItems(const fnd::Value&) {
    if (CMovieNotification* module = Notification()) module->clearItems();
}

void ZVProtoCenter::reportItem(const fnd::Value&) {}

// The module handles replies in ReqDownloadDoneProc, so this takes no part in that and returns a
// default value whatever the parameter.
fnd::Value ZVProtoCenter::rspSubscribeItem(const fnd::Value&) { return fnd::Value(); }

fnd::Value ZVProtoCenter::rspQueryItem(const fnd::Value&) { return fnd::Value(); }

fnd::Value ZVProtoCenter::rspDeleteItem(const fnd::Value&) { return fnd::Value(); }

fnd::Value ZVProtoCenter::rspClearItems(const fnd::Value&) { return fnd::Value(); }

fnd::Value ZVProtoCenter::rspReportItem(const fnd::Value&) { return fnd::Value(); }
