// ZVProtoCenter(WifiTrans): the Wi-Fi transfer module (module 5) for the
// transfer screen: start and stop of the server, its address or short code,
// the transfer list, deletion of a received file, the cancel prompt
// setting, and the module's answers: the list, a transfer's new state, the
// can-stop notice and the server's events, which are handed to the module
// here on the main loop.
//
// A parameter of another class answers nil or does nothing.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "QN/qnzv_log.h"
#include "host/foundation/ustring.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/WifiTrans/CWifiTrans.h"

using fnd::Value;

namespace {

#define WIFI_INFO_BUFFER 256

// Null while the module is not loaded, so it is asked for on each call and not kept.
CWifiTrans* WifiTrans() { return ZVModule<CWifiTrans>(MODULE_WIFITRANS); }

// The last non-empty address text given out; the screen asks from a background queue.
std::mutex g_lastInfoLock;
std::string g_lastInfo;

// Rows are read by position: name, size, state text, failed flag and, on request, the received
// size. A 1000-byte upload halfway through is {name, 1000, "50.00%", 0}.
Value ReportArray(const CWifiTrans& module, bool withReceived) {
    Value::Array rows;
    for (const _WifiReportDataType& entry : module.get_wifi_report()) {
        Value::Array row = {ZVText(entry.s_wifiFileName), Value(static_cast<unsigned long long>(entry.s_fileSize)),
                            ZVText(entry.s_transState), Value(static_cast<unsigned>(entry.s_isFailed))};
        if (withReceived) row.push_back(Value(static_cast<unsigned long long>(entry.s_recvedSize)));
        rows.push_back(Value::array(std::move(row)));
    }
    return Value::array(std::move(rows));
}

std::string FixedText(const char* field, size_t room) { return std::string(field, strnlen(field, room)); }

}  // namespace

// The names must match those given to qn_protoCallRsp_C letter by letter, as the module reaches
// the four rsp operations by these texts alone.
void ZVProtoCenter::addWifiTransOps(Ops& ops) {
    ops.def("startWifiServer:", &ZVProtoCenter::startWifiServer);
    ops.def("stopWifiServer:", &ZVProtoCenter::stopWifiServer);
    ops.def("getWifiServerInfo:", &ZVProtoCenter::getWifiServerInfo);
    ops.def("getWifiReport:", &ZVProtoCenter::getWifiReport);
    ops.def("deleteWifiFile:", &ZVProtoCenter::deleteWifiFile);
    ops.def("setWifiIsPrompt:", &ZVProtoCenter::setWifiIsPrompt);
    ops.def("getWifiIsPrompt:", &ZVProtoCenter::getWifiIsPrompt);
    ops.def("getIsTransfering:", &ZVProtoCenter::getIsTransfering);
    ops.def("rspWifiDataChanged:", &ZVProtoCenter::rspWifiDataChanged);
    ops.def("rspFreshState:", &ZVProtoCenter::rspFreshState);
    ops.def("rspCanStopWifiServer:", &ZVProtoCenter::rspCanStopWifiServer);
    ops.def("rspBoaHttpServerCallBack:", &ZVProtoCenter::rspBoaHttpServerCallBack);
}

fnd::Value ZVProtoCenter::startWifiServer(const fnd::Value&) {
    CWifiTrans* module = WifiTrans();
    if (!module) return Value();
    // Stopping first empties the list and deletes the partial files of uploads that are not raw,
    // so a second start begins afresh, with the interface and port settings read again.
    module->stop_wifi_server();
    return Value(module->start_wifi_server());
}

void ZVProtoCenter::stopWifiServer(const fnd::Value&) {
    if (CWifiTrans* module = WifiTrans()) module->stop_wifi_server();
}

fnd::Value ZVProtoCenter::getWifiServerInfo(const fnd::Value& param) {
    CWifiTrans* module = WifiTrans();
    if (!module || !param.is_number()) return Value();
    char buffer[WIFI_INFO_BUFFER] = {};
    module->get_wifi_server_info(param.int_value(), buffer, sizeof(buffer));
    // Taken after the module call, so the lock covers only the text. An empty buffer, as for a
    // port that has no short code, leaves the former text in place, and that one is answered.
    std::lock_guard<std::mutex> hold(g_lastInfoLock);
    if (buffer[0] != '\0') g_lastInfo = buffer;
    return Value::array({ZVText(g_lastInfo)});
}

fnd::Value ZVProtoCenter::getWifiReport(const fnd::Value&) {
    CWifiTrans* module = WifiTrans();
    return module ? ReportArray(*module, false) : Value();
}

fnd::Value ZVProtoCenter::deleteWifiFile(const fnd::Value& param) {
    CWifiTrans* module = WifiTrans();
    if (!module || param.type() != Value::Type::string) return Value();
    return Value(module->delete_wifi_file(param.text()));
}

void ZVProtoCenter::setWifiIsPrompt(const fnd::Value& param) {
    if (CWifiTrans* module = WifiTrans(); module && param.is_number()) module->set_wifi_is_prompt(param.int_value());
}

fnd::Value ZVProtoCenter::getWifiIsPrompt(const fnd::Value&) {
    CWifiTrans* module = WifiTrans();
    if (!module) return Value();
    int value = 0;
    // A setting that cannot be read gives 0, so the caller cannot tell it from a stored 0.
    module->get_wifi_is_prompt(value);
    return Value(value);
}

fnd::Value ZVProtoCenter::getIsTransfering(const fnd::Value&) {
    CWifiTrans* module = WifiTrans();
    if (!module) return Value();
    // The answer is 1 when no transfer is counted and 0 while one or more are; callers must read
    // it that way round.
    return Value(module->get_transfer_count() == 0 ? 1 : 0);
}

// The notice carries no data: the rows come from the list as it stands when the notice is handled,
// here with the received size.
fnd::Value ZVProtoCenter::rspWifiDataChanged(const fnd::Value&) {
    CWifiTrans* module = WifiTrans();
    return module ? ReportArray(*module, true) : Value();
}

fnd::Value ZVProtoCenter::rspFreshState(const fnd::Value& payload) {
    // Taken before any test, so the record is freed on the early returns as well.
    std::unique_ptr<_WifiFreshStateType> state = ZVTakePayload<_WifiFreshStateType>(payload);
    if (!state || !WifiTrans()) return Value();
    const std::string name = FixedText(state->fileName, sizeof(state->fileName));
    // PostFreshState cuts names at 1023 bytes, which can split a character; such a name answers an
    // empty array, not nil. Unlike in a list row, the received size comes before the state text.
    if (!fnd::UString::from_utf8(name)) return Value::array({});
    return Value::array({Value(name), Value(static_cast<unsigned long long>(state->fileSize)),
                         Value(static_cast<unsigned long long>(state->recvedSize)),
                         ZVText(FixedText(state->transState, sizeof(state->transState))),
                         Value(static_cast<int>(state->uploadKind))});
}

fnd::Value ZVProtoCenter::rspCanStopWifiServer(const fnd::Value&) { return Value(); }

fnd::Value ZVProtoCenter::rspBoaHttpServerCallBack(const fnd::Value& payload) {
    std::unique_ptr<WifiServerEvent> event = ZVTakePayload<WifiServerEvent>(payload);
    if (!event) return Value();
    // If the module was unloaded while the event was queued, the event is freed and nothing else
    // happens.
    if (CWifiTrans* module = WifiTrans()) module->HandleServerEvent(*event);
    return Value();
}
