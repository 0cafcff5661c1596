// ZVProtoCenter(Share): the share screens' door to the LAN share module
// (module 4): host search, host facts, password checks, file lists, file
// facts, pictures, play locations and downloads (through the local library,
// module 6, as kind 6), and the answers of module 4 turned into arrays.
//
// A parameter array shorter than the operation reads, or an element of
// another class, answers nil (an empty array where the screens expect one)
// or does nothing.
#include <memory>
#include <string>
#include <vector>

#include "QN/QNResultMessages.h"
#include "QN/qnzv_log.h"
#include "iVistelLogic/History/ZVProtoCenterHistoryKits.h"
#include "iVistelLogic/Local/CFileDownloadLocal.h"
#include "iVistelLogic/Local/CLocal.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenter.h"
#include "iVistelLogic/ProtoCenter/ZVProtoCenterKits.h"
#include "iVistelLogic/Share/CShare.h"
#include "manager/tasks/dt_task_list.h"

#define SHARE_RENAME_MAX 99  // name(1) .. name(99) are tried for a taken file name

using fnd::Value;

namespace {

CShare* Share() { return ZVModule<CShare>(MODULE_SHARE); }

Value ErrorText(int errorId) {
    std::string text;
    GetLogicErrorMessage(text, errorId);
    return ZVText(text);
}

// [0 address, 1 CID] of a parameter array.
bool AddressAndCid(const Value& param, std::string* ip, std::string* cid) {
    return ZVTextAt(param, 0, ip) && ZVTextAt(param, 1, cid);
}

// The file at the index of [0 address, 1 index]; false when there is none.
bool FileAtIndex(const Value& param, _FileListItemType* out) {
    CShare* share = Share();
    std::string ip;
    int index = 0;
    std::vector<_FileListItemType> files;
    if (!share || !ZVTextAt(param, 0, &ip) || !ZVIntAt(param, 1, &index) || index < 0) return false;
    if (!share->getHostFileList(ip, &files) || static_cast<size_t>(index) >= files.size()) return false;
    *out = files[static_cast<size_t>(index)];
    return true;
}

// Splits a name at its last "." that is not its first character.
void SplitExtension(const std::string& name, std::string* base, std::string* extension) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        *base = name;
        extension->clear();
        return;
    }
    *base = name.substr(0, dot);
    *extension = name.substr(dot);
}

// Adds the kind-6 task, trying name(1).ext .. name(99).ext while the name is taken.
int AddShareTask(CLocal* local, _LOCAL_FILE_TASK_PARAM request) {
    int result = local->AddLocalTask(LOCAL_KIND_SHARE_FILE, &request);
    if (result != DT_ERR_NAME_TAKEN) return result;
    std::string base, extension;
    SplitExtension(request.fileName, &base, &extension);
    for (int n = 1; n <= SHARE_RENAME_MAX && result == DT_ERR_NAME_TAKEN; ++n) {
        request.fileName = base + "(" + std::to_string(n) + ")" + extension;
        QNZV_LOG(PAGE_SHARE, "reFileName = %s", ZVText(request.fileName));
        result = local->AddLocalTask(LOCAL_KIND_SHARE_FILE, &request);
    }
    return result;
}

}  // namespace

void ZVProtoCenter::addShareOps(Ops& ops) {
    ops.def("reqSearchShareHost:", &ZVProtoCenter::reqSearchShareHost);
    ops.def("stopSearchShareHost:", &ZVProtoCenter::stopSearchShareHost);
    ops.def("clearShareHost:", &ZVProtoCenter::clearShareHost);
    ops.def("reqAddShareHost:", &ZVProtoCenter::reqAddShareHost);
    ops.def("getShareHostInfo:", &ZVProtoCenter::getShareHostInfo);
    ops.def("reqConnectToShareHost:", &ZVProtoCenter::reqConnectToShareHost);
    ops.def("reqShareHostFileList:", &ZVProtoCenter::reqShareHostFileList);
    ops.def("getShareHostFileListCID:", &ZVProtoCenter::getShareHostFileListCID);
    ops.def("getShareHostFileListNameAndCID:", &ZVProtoCenter::getShareHostFileListNameAndCID);
    ops.def("getShareHostFileListNameByIndex:", &ZVProtoCenter::getShareHostFileListNameByIndex);
    ops.def("getShareHostFileListCIDByIndex:", &ZVProtoCenter::getShareHostFileListCIDByIndex);
    ops.def("getShareHostFileInfo:", &ZVProtoCenter::getShareHostFileInfo);
    ops.def("getFileStatusByFileCID:", &ZVProtoCenter::getFileStatusByFileCID);
    ops.def("getDownloadShareHostFile:", &ZVProtoCenter::getDownloadShareHostFile);
    ops.def("reqDownloadShareHostFilePicture:", &ZVProtoCenter::reqDownloadShareHostFilePicture);
    ops.def("playShareHostFile:", &ZVProtoCenter::playShareHostFile);

    // Responses.
    ops.def("rspSearchShareHosts:", &ZVProtoCenter::rspSearchShareHosts);
    ops.def("rspSearchShareFinished:", &ZVProtoCenter::rspSearchShareFinished);
    ops.def("rspCheckSharePass:", &ZVProtoCenter::rspCheckSharePass);
    ops.def("rspShareHostFileList:", &ZVProtoCenter::rspShareHostFileList);
    ops.def("rspGotShareFilePoster:", &ZVProtoCenter::rspGotShareFilePoster);
    ops.def("rspRequestFileDown:", &ZVProtoCenter::rspRequestFileDown);
    ops.def("rspDownloadShareHostFile:", &ZVProtoCenter::rspDownloadShareHostFile);
}

void ZVProtoCenter::reqSearchShareHost(const fnd::Value&) {
    QNZV_LOG(PAGE_SHARE, "reqSearchShareHost");
    if (CShare* share = Share()) share->reqSearchShareHosts();
}

void ZVProtoCenter::stopSearchShareHost(const fnd::Value&) {
    if (CShare* share = Share()) share->stopSearchShareHosts();
}

void ZVProtoCenter::clearShareHost(const fnd::Value&) {
    if (CShare* share = Share()) share->clearHostList();
}

void ZVProtoCenter::reqAddShareHost(const fnd::Value& param) {
    QNZV_LOG(PAGE_SHARE, "reqAddShareHost %@", param);
    CShare* share = Share();
    if (share && param.type() == Value::Type::string) share->addShareHost(param.text());
}

fnd::Value ZVProtoCenter::getShareHostInfo(const fnd::Value& param) {
    CShare* share = Share();
    _ShareHostType host;
    if (!share || param.type() != Value::Type::string || !share->findShareHost(param.text(), &host))
        return Value::array({});
    return Value::array({ZVText(host.name), ZVText(host.password), Value(host.passwordState), Value(host.fileNum)});
}

void ZVProtoCenter::reqConnectToShareHost(const fnd::Value& param) {
    CShare* share = Share();
    std::string ip, password;
    if (share && ZVTextAt(param, 0, &ip) && ZVTextAt(param, 1, &password))
        share->requestHostFileList(ip, password, SHARE_MODE_CONNECT);
}

void ZVProtoCenter::reqShareHostFileList(const fnd::Value& param) {
    QNZV_LOG(PAGE_SHARE, "reqShareHostFileList");
    CShare* share = Share();
    std::string ip, password;
    if (share && ZVTextAt(param, 0, &ip) && ZVTextAt(param, 1, &password))
        share->requestHostFileList(ip, password, SHARE_MODE_FILE_LIST);
}

fnd::Value ZVProtoCenter::getShareHostFileListCID(const fnd::Value& param) {
    Value::Array cids;
    std::vector<_FileListItemType> files;
    if (CShare* share = Share(); share && param.type() == Value::Type::string)
        share->getHostFileList(param.text(), &files);
    for (const _FileListItemType& file : files) cids.push_back(ZVText(file.cid));
    return Value::array(std::move(cids));
}

fnd::Value ZVProtoCenter::getShareHostFileListNameAndCID(const fnd::Value& param) {
    Value::Array pairs;
    std::vector<_FileListItemType> files;
    if (CShare* share = Share(); share && param.type() == Value::Type::string)
        share->getHostFileList(param.text(), &files);
    for (const _FileListItemType& file : files) pairs.push_back(Value::array({ZVText(file.cid), ZVText(file.name)}));
    return Value::array(std::move(pairs));
}

fnd::Value ZVProtoCenter::getShareHostFileListNameByIndex(const fnd::Value& param) {
    _FileListItemType file;
    return FileAtIndex(param, &file) ? ZVText(file.name) : Value();
}

fnd::Value ZVProtoCenter::getShareHostFileListCIDByIndex(const fnd::Value& param) {
    _FileListItemType file;
    return FileAtIndex(param, &file) ? ZVText(file.cid) : Value();
}

fnd::Value ZVProtoCenter::getShareHostFileInfo(const fnd::Value& param) {
    CShare* share = Share();
    std::string ip, cid;
    _FileListItemType file;
    if (!share || !AddressAndCid(param, &ip, &cid) || !share->findHostFile(ip, cid, &file)) return Value();
    return Value::array({ZVText(file.localPicPath), ZVText(file.name),
                         Value(static_cast<unsigned long long>(file.size)), Value(file.status)});
}

fnd::Value ZVProtoCenter::getFileStatusByFileCID(const fnd::Value& param) {
    if (param.type() != Value::Type::string) return Value(0);
    return Value(CShare::getTaskStatusByCID(param.text()));
}

fnd::Value ZVProtoCenter::getDownloadShareHostFile(const fnd::Value& param) {
    CShare* share = Share();
    CLocal* local = ZVModule<CLocal>(MODULE_LOCAL);
    std::string ip, cid, name;
    if (!share || !local || !AddressAndCid(param, &ip, &cid) || !ZVTextAt(param, 2, &name)) return Value();
    _ShareHostType host;
    if (!share->findShareHost(ip, &host)) return Value();
    const _FileListItemType* file = CShare::findDownloadFile(host, cid, name);
    if (!file) return Value();
    _LOCAL_FILE_TASK_PARAM request;
    request.fileName = file->name;
    request.fileSize = file->size;
    request.contentId = file->cid;
    request.url = CShare::ShareFileUrl(host.password, file->url);
    request.posterPath = file->localPicPath;
    const int result = AddShareTask(local, request);
    return Value::array({ZVText(ip), ZVText(cid), Value(result), Value("")});
}

void ZVProtoCenter::reqDownloadShareHostFilePicture(const fnd::Value& param) {
    CShare* share = Share();
    std::string ip, cid;
    if (share && AddressAndCid(param, &ip, &cid)) share->requestFilePicture(ip, cid);
}

fnd::Value ZVProtoCenter::playShareHostFile(const fnd::Value& param) {
    CShare* share = Share();
    std::string ip, cid;
    if (!share || !AddressAndCid(param, &ip, &cid)) return Value();
    const std::string location = share->getShareFilePlayUrl(ip, cid);
    QNZV_LOG(PAGE_SHARE, "playShareHostFile %s", ZVText(qnzv_log_url(location)));
    return location.empty() ? Value() : ZVText(location);
}

fnd::Value ZVProtoCenter::rspSearchShareHosts(const fnd::Value& payload) {
    std::unique_ptr<_ShareHostType> host = ZVTakePayload<_ShareHostType>(payload);
    if (!host) return Value();
    CShare* share = Share();
    // A host that asks for a password we remember is checked first; it
    // reaches the screens through that check's answer.
    if (share && host->passwordState == SHARE_PASS_ASKED && share->loadRememberedPassword(host->ip) == 0) {
        _ShareHostType listed;
        if (share->findShareHost(host->ip, &listed) &&
            share->requestHostFileList(listed.ip, listed.password, SHARE_MODE_AUTO_CHECK) == 0)
            return Value();
    }
    return Value::array({ZVText(host->ip)});
}

fnd::Value ZVProtoCenter::rspSearchShareFinished(const fnd::Value&) { return Value(); }

fnd::Value ZVProtoCenter::rspCheckSharePass(const fnd::Value& payload) {
    std::unique_ptr<_SHARE_HOST_REQUEST> request = ZVTakePayload<_SHARE_HOST_REQUEST>(payload);
    if (!request) return Value::array({});
    if (request->mode == SHARE_MODE_AUTO_CHECK) return Value::array({ZVText(request->ip)});
    if (request->mode == SHARE_MODE_CONNECT)
        return Value::array(
            {ZVText(request->ip), ZVText(request->password), Value(request->result), ErrorText(request->errorId)});
    return Value::array({});
}

fnd::Value ZVProtoCenter::rspShareHostFileList(const fnd::Value& payload) {
    std::unique_ptr<_SHARE_HOST_REQUEST> request = ZVTakePayload<_SHARE_HOST_REQUEST>(payload);
    if (!request) return Value();
    Value::Array flat;
    std::vector<_FileListItemType> files;
    if (CShare* share = Share(); share && request->result == 0) share->getHostFileList(request->ip, &files);
    for (const _FileListItemType& file : files) {
        flat.push_back(ZVText(file.cid));
        flat.push_back(ZVText(file.name));
    }
    return Value::array(
        {ZVText(request->ip), Value::array(std::move(flat)), Value(request->result), ErrorText(request->errorId)});
}

fnd::Value ZVProtoCenter::rspGotShareFilePoster(const fnd::Value& payload) {
    std::unique_ptr<_SHARE_PICTURE_ANSWER> answer = ZVTakePayload<_SHARE_PICTURE_ANSWER>(payload);
    if (!answer) return Value();
    return Value::array({ZVText(answer->ip), ZVText(answer->cid), ZVText(answer->localPath), Value(answer->result),
                         ErrorText(answer->errorId)});
}

fnd::Value ZVProtoCenter::rspRequestFileDown(const fnd::Value& payload) {
    std::unique_ptr<_SHARE_FETCH_PARAM> fetch = ZVTakePayload<_SHARE_FETCH_PARAM>(payload);
    if (CShare* share = Share(); share && fetch) share->handleRequestFileDown(fetch.get());
    return Value();
}

fnd::Value ZVProtoCenter::rspDownloadShareHostFile(const fnd::Value&) { return Value(); }
