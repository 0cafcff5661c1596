// ZVProtoCenter(Farcel): the cloud screens' reach of the cloud module's
// process-wide lists (module 14). The lists are read under the module's lock.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/foundation/ustring.h"
#include "iVistelLogic/Farcel/CFarcel.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"

namespace {

using fnd::Value;

// An id as the screens get it: "" for an all-zero one.
Value IdText(const uint8_t* id) {
    // A single non-zero byte is enough to return the full hex text, so leading zero bytes are kept
    // in it.
    for (int i = 0; i < DXE_FARCEL_ID_SIZE; ++i)
        if (id[i] != 0) return Value(FarcelIdHex(id));
    return Value(std::string());
}

// uint64_t is unsigned long on some platforms and unsigned long long on others; the cast settles
// which Value constructor is used.
Value U64(uint64_t v) { return Value(static_cast<unsigned long long>(v)); }

// N is deduced from the array, so this takes fixed fields and not pointers. strnlen stops at the
// field's end even if no NUL is found.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// [result, 0] and, on success, the ids.
Value ListAnswer(int result, const std::vector<uint64_t>& ids) {
    // Ids 7 and 9 with result 0 give [0, 0, [7, 9]], while result 5 gives [5, 0]. A receiver has
    // to check the first item before it reads the third.
    std::vector<Value> items = {Value(result), Value(0)};
    if (result == 0) {
        std::vector<Value> list;
        for (uint64_t id : ids) list.push_back(U64(id));
        items.push_back(Value::array(std::move(list)));
    }
    return Value::array(std::move(items));
}

}  // namespace

// The "rsp" names for lists, posters and URLs are the strings CFarcel.cpp posts under. Both sides
// have to be changed together, or an answer finds no handler.
void ZVProtoCenter::addFarcelOps(Ops& ops) {
    ops.def("reqFarcelTaskList:", &ZVProtoCenter::reqFarcelTaskList);
    ops.def("reqFarcelFileList:", &ZVProtoCenter::reqFarcelFileList);
    ops.def("reqFarcelFilePicture:", &ZVProtoCenter::reqFarcelFilePicture);
    ops.def("getFarcelTaskInfo:", &ZVProtoCenter::getFarcelTaskInfo);
    ops.def("reqFarcelUrl:", &ZVProtoCenter::reqFarcelUrl);
    ops.def("reqFarcelDownloadFile:", &ZVProtoCenter::reqFarcelDownloadFile);
    ops.def("requestRealFarcelInfo:", &ZVProtoCenter::requestRealFarcelInfo);
    ops.def("rspRequestFarcelTaskList:", &ZVProtoCenter::rspRequestFarcelTaskList);
    ops.def("rspRequestFarcelFileList:", &ZVProtoCenter::rspRequestFarcelFileList);
    ops.def("rspGetFarcelFilePoster:", &ZVProtoCenter::rspGetFarcelFilePoster);
    ops.def("rspReqFarcelUrl:", &ZVProtoCenter::rspReqFarcelUrl);
    ops.def("rspReqFarcelDownloadFile:", &ZVProtoCenter::rspReqFarcelDownloadFile);
}

void ZVProtoCenter::reqFarcelTaskList(const Value&) { CFarcel::reqFarcelTaskList(); }

void ZVProtoCenter::reqFarcelFileList(const Value& id) { CFarcel::reqFarcelFileList(id.uint64_value()); }

// [cell index, task id]
void ZVProtoCenter::reqFarcelFilePicture(const Value& param) {
    if (param.count() < 2) return;
    // The screens send the cell index first, while the module takes the task id first, so the two
    // are swapped here.
    CFarcel::reqFarcelDownloadFilePicture(param.at(1).uint64_value(), param.at(0).int_value());
}

// [name, type, size, content id, gcid]; nil for an id neither list holds.
Value ZVProtoCenter::getFarcelTaskInfo(const Value& id) {
    std::optional<_FarcelFileListItemType> entry = CFarcel::getFarcelTaskInfo(id.uint64_value());
    if (!entry) return Value();
    const std::string name = FieldText(entry->name);
    // A name that from_utf8 turns down is answered as a single space, so the name item is always a
    // text.
    return Value::array({fnd::UString::from_utf8(name) ? Value(name) : Value(" "), Value(entry->type), U64(entry->size),
                         IdText(entry->cid), IdText(entry->s_gcid)});
}

void ZVProtoCenter::reqFarcelUrl(const Value& id) { CFarcel::reqFarcelUrl(id.uint64_value()); }

// [id, download URL, size]: answered by "rspReqFarcelDownloadFile:" unless the id is not listed.
void ZVProtoCenter::reqFarcelDownloadFile(const Value& param) {
    if (param.count() < 3) return;
    std::optional<int> result =
        CFarcel::downloadFile(param.at(0).uint64_value(), param.at(1).text(), param.at(2).uint64_value());
    // The result goes back through the same posting route as the other answers. An empty optional,
    // meaning an unlisted id or no local library, posts nothing.
    if (result) qn_protoCallRsp_C("rspReqFarcelDownloadFile:", Value(*result));
}

void ZVProtoCenter::requestRealFarcelInfo(const Value&) {}

// The task ids, a task skipped when both its gcid and its name were seen already.
Value ZVProtoCenter::rspRequestFarcelTaskList(const Value& payload) {
    // Takes the record out of the payload into a unique_ptr, so it is freed when the handler
    // returns.
    std::unique_ptr<_FARCEL_LIST_RESULT> record = ZVTakePayload<_FARCEL_LIST_RESULT>(payload);
    if (!record) return Value();
    std::vector<uint64_t> ids;
    if (record->s_nSuccess == 0) {
        // Held over the whole walk, since a reply on the manager thread may clear and refill the
        // same vector.
        std::lock_guard<std::recursive_mutex> hold(CFarcel::FarcelLock());
        // The two values are remembered separately, so they need not have come from the same
        // earlier task. After (G1, "a") and (G2, "b"), a task (G1, "b") is skipped, while (G1,
        // "c") is kept because its name is new.
        std::vector<std::string> gcids, names;
        for (const _FarcelFileListItemType& entry : CFarcel::getFarcelTaskList()) {
            const std::string gcid = FarcelIdHex(entry.s_gcid);
            const std::string name = FieldText(entry.name);
            const bool seenGcid = std::find(gcids.begin(), gcids.end(), gcid) != gcids.end();
            const bool seenName = std::find(names.begin(), names.end(), name) != names.end();
            if (seenGcid && seenName) continue;
            gcids.push_back(gcid);
            names.push_back(name);
            ids.push_back(entry.s_taskId);
        }
    }
    return ListAnswer(record->s_nSuccess, ids);
}

Value ZVProtoCenter::rspRequestFarcelFileList(const Value& payload) {
    std::unique_ptr<_FARCEL_LIST_RESULT> record = ZVTakePayload<_FARCEL_LIST_RESULT>(payload);
    if (!record) return Value();
    std::vector<uint64_t> ids;
    if (record->s_nSuccess == 0) {
        std::lock_guard<std::recursive_mutex> hold(CFarcel::FarcelLock());
        // Unlike the task list, files are passed on without dropping repeats, in the order of the
        // reply.
        for (const _FarcelFileListItemType& entry : CFarcel::getFarcelFileList()) ids.push_back(entry.s_taskId);
    }
    return ListAnswer(record->s_nSuccess, ids);
}

Value ZVProtoCenter::rspGetFarcelFilePoster(const Value& payload) {
    std::unique_ptr<_FARCEL_POSTER_RESULT> record = ZVTakePayload<_FARCEL_POSTER_RESULT>(payload);
    if (!record) return Value();
    // The two leading zeros are fixed: the module posts a poster record only after a successful
    // screenshot, so there is no error to pass on.
    return Value::array({Value(0), Value(0), Value(record->s_cellIndex), U64(record->taskId),
                         Value(FarcelIdHex(record->gcid)), ZVText(FieldText(record->path))});
}

Value ZVProtoCenter::rspReqFarcelUrl(const Value& payload) {
    std::unique_ptr<_FARCEL_URL_RESULT> record = ZVTakePayload<_FARCEL_URL_RESULT>(payload);
    if (!record) return Value();
    std::vector<Value> items = {Value(record->result), Value(0), U64(record->taskId)};
    if (record->result == 0) {
        // On success seven items follow the first three, ten in all; on failure the answer stops
        // after the task id. The cookie is built now, from the member signed in when the answer is
        // made.
        for (Value v : {Value(FarcelIdHex(record->cid)), ZVText(FieldText(record->title)),
                        ZVText(FieldText(record->normalUrl)), ZVText(FieldText(record->highUrl)),
                        U64(record->normalSize), U64(record->highSize), Value(FarcelCookieHeader())})
            items.push_back(v);
    }
    return Value::array(std::move(items));
}

// The payload is the plain number posted by reqFarcelDownloadFile, not a record, so there is
// nothing to take over or free.
Value ZVProtoCenter::rspReqFarcelDownloadFile(const Value& payload) { return Value(payload.int_value()); }
