/*
 * Turns module requests into heap records, passes them to the one HttpRequestContext and routes
 * the results back to the modules. AddFileRequest and AddCommitRequest refuse or accept at once;
 * an accepted record stays with the executor until it returns through OnRequestFinished, which
 * looks up the target, calls its slots, runs an XML reply through the reader and deletes the
 * record. The reader's callbacks receive that record as user data and find the target in it. Proxy
 * and context are made together under one lock, so GetInstance has to come first.
 */
#include "iVistelLogic/DataProxy/CDataProxy.h"

#include <sys/stat.h>

#include "QN/RecursiveMutex.h"
#include "QN/qnzv_log.h"
#include "download_engine/platform/qn_xml_reader.h"
#include "download_engine/platform/zs_file.h"
#include "iVistelLogic/DataProxy/HttpRequestContext.h"

namespace {

constexpr uint32_t kProxyLogMask = 0x800000;
constexpr const char kReplySuffix[] = ".new";  // a saved XML reply until it parsed

CRecursiveMutex g_proxyLock;
CDataProxy* g_proxy = nullptr;
HttpRequestContext* g_requestContext = nullptr;

class ProxyLockHold {
public:
    ProxyLockHold() { g_proxyLock.Lock(); }
    ~ProxyLockHold() { g_proxyLock.Unlock(); }
};

// The reader's callbacks, forwarded to the target of the record in user_data.
int on_node(void* user, void* a, void* b, int depth, const char* name, void** out_a, void** out_b) {
    // Without a target the callbacks answer 0, as the interface's default slots do, so a reply can
    // be parsed just to learn whether it parses.
    auto* r = static_cast<ReqActionParamsType*>(user);
    return r->target ? r->target->XmlNodeProc(r->tag, r->owner, a, b, depth, name, out_a, out_b) : 0;
}
int on_node_end(void* user, void* a, void* b, int depth, const char* name) {
    auto* r = static_cast<ReqActionParamsType*>(user);
    return r->target ? r->target->XmlNodeEndProc(r->tag, r->owner, a, b, depth, name) : 0;
}
int on_attr(void* user, void* a, void* b, int depth, const char* name, const char* value) {
    auto* r = static_cast<ReqActionParamsType*>(user);
    return r->target ? r->target->XmlAttrProc(r->tag, r->owner, a, b, depth, name, value) : 0;
}
int on_value(void* user, void* a, void* b, int depth, const char* text) {
    auto* r = static_cast<ReqActionParamsType*>(user);
    return r->target ? r->target->XmlValueProc(r->tag, r->owner, a, b, depth, text) : 0;
}

int parse_xml_file(const std::string& path, ReqActionParamsType* record) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        qnzv_log_info(kProxyLogMask, "\nThe XML is not exist: %s\n", path.c_str());
        return -1;
    }
    qn_xml_reader_ctx* reader = qn_xml_reader_create();
    if (reader == nullptr) return -1;
    int result = qn_xml_reader_parse_file(reader, path.c_str(), static_cast<int>(path.size()), record, on_node,
                                          on_node_end, on_attr, on_value);
    qn_xml_reader_destroy(reader);
    return result;
}

// Parses a saved XML reply and puts it in place of its cache file when it
// parsed. Without a reply file (a 304 answered from nothing) the cache file
// itself is read, as it holds what the server still has.
int parse_saved_reply(const std::string& reply, ReqActionParamsType* record) {
    // Relies on OnRequestFinished having put the cache file's name back into fileName. With
    // saveDir "/data/" and "list.xml", reply is "/data/list.xml.new" and cache is
    // "/data/list.xml".
    const std::string cache = record->saveDir + record->fileName;
    if (reply.empty() || zs_file_exists(reply.c_str()) != 1) return parse_xml_file(cache, record);
    int result = parse_xml_file(reply, record);
    // The move waits for a parse result of 0, so the old cache file survives a bad reply. A failed
    // move turns the result into -1 although the module has already received the nodes.
    if (result == 0 && zs_move_file(reply.c_str(), cache.c_str()) != 0) {
        qnzv_log_info(kProxyLogMask, "\nThe reply cannot replace %s\n", cache.c_str());
        result = -1;
    }
    return result;
}

int parse_xml_buffer(const char* data, int length, ReqActionParamsType* record) {
    if (data == nullptr) {
        qnzv_log_info(kProxyLogMask, "\ninvalid buffer address\n");
        return -1;
    }
    qn_xml_reader_ctx* reader = qn_xml_reader_create();
    if (reader == nullptr) return -1;
    int result = qn_xml_reader_parse_buffer(reader, data, length, record, on_node, on_node_end, on_attr, on_value);
    qn_xml_reader_destroy(reader);
    return result;
}

}  // namespace

CDataProxy* CDataProxy::GetInstance() {
    ProxyLockHold hold;
    if (g_proxy == nullptr) {
        g_proxy = new CDataProxy();
        g_requestContext = new HttpRequestContext();
    }
    return g_proxy;
}

HttpRequestContext* CDataProxy::GetRequestContext() {
    GetInstance();
    // The pointer is set once, together with the proxy, so it can be read here after GetInstance
    // has released the lock.
    return g_requestContext;
}

int CDataProxy::RegisterCallBackTarget(_tagEnumModuleID moduleId, IDataProxyCallBackTarget* target) {
    // A second registration under the same id changes nothing; unregister first to put another
    // target in place.
    m_targets.emplace(moduleId, target);
    return 0;
}

// Targets are looked up when a request finishes, not when it is accepted, so requests still in
// flight for this module then take the branch without a target.
void CDataProxy::UnregisterCallBackTarget(_tagEnumModuleID moduleId) { m_targets.erase(moduleId); }

IDataProxyCallBackTarget* CDataProxy::targetOf(int moduleId) const {
    auto it = m_targets.find(static_cast<_tagEnumModuleID>(moduleId));
    return it == m_targets.end() ? nullptr : it->second;
}

bool CDataProxy::refused(const std::string& url) const {
    // Compares the url as the module gave it, before any host replacement. Request ids start at 1,
    // so a nonzero answer means the url is in flight.
    return url.empty() || g_requestContext->requestExist(url) != 0;
}

unsigned CDataProxy::takeRequestId() {
    ProxyLockHold hold;
    // Incremented before use: the first id is 1, which leaves 0 free to mean refused.
    return ++m_requestCounter;
}

unsigned CDataProxy::AddFileRequest(ReqFileParams& params) {
    if (refused(params.url)) return 0;
    auto* record = new ReqActionParamsType();
    // isFile is tested first: with isFile false and isXml true the kind is REQ_KIND_FILE_NOT_FILE,
    // and the reply is not parsed as XML.
    record->kind = !params.isFile ? REQ_KIND_FILE_NOT_FILE : params.isXml ? REQ_KIND_FILE_XML : REQ_KIND_FILE;
    if (params.saveToFile) {
        size_t slash = params.saveDir.rfind('/');
        // "/data/list" has its last slash at 5 and a size of 10, so a "/" is added; "/data/" has
        // it at 5 with a size of 6 and stays as it is.
        if (slash != std::string::npos && slash + 1 != params.saveDir.size()) params.saveDir += '/';
        if (!params.saveDir.empty() &&
            (zs_mkdir(params.saveDir.c_str()) != 0 || !zs_dir_exists(params.saveDir.c_str()))) {
            // The owner is not yet in the record and no id has been taken, so a refusal leaves
            // nothing behind but the params' changed saveDir.
            delete record;
            return 0;
        }
        record->saveToFile = true;
        record->saveDir = params.saveDir;
        record->fileName = params.fileName;
        // A cacheName that is not empty is what later tells OnRequestFinished that the reply went
        // to a file of its own.
        if (record->kind == REQ_KIND_FILE_XML && !params.fileName.empty()) {
            record->cacheName = params.fileName;
            record->fileName = params.fileName + kReplySuffix;
            // If it stayed, a 304 that writes no file would leave parse_saved_reply reading the
            // old leftover as if it were this reply.
            zs_delete_file((record->saveDir + record->fileName).c_str());  // one an earlier run left
        }
    }
    record->url = params.url;
    record->owner = params.owner;
    record->tag = params.tag;
    record->moduleId = params.moduleId;
    record->timeOut = params.timeOut;
    record->method = params.method;
    record->body = params.body;
    record->requestId = takeRequestId();
    // Copied out because the executor may finish the request and delete the record before the next
    // call returns.
    unsigned id = record->requestId;
    g_requestContext->addHttpFileRequest(record);
    return id;
}

unsigned CDataProxy::AddCommitRequest(const ReqCommitParams& params) {
    if (refused(params.url)) return 0;
    auto* record = new ReqActionParamsType();
    record->kind = params.isXml ? REQ_KIND_COMMIT_XML : REQ_KIND_COMMIT;
    record->url = params.url;
    record->owner = params.owner;
    record->tag = params.tag;
    record->moduleId = params.moduleId;
    record->timeOut = params.timeOut;
    // Neither saveToFile nor a file name is set here, so a commit reply stays in memory and an XML
    // one is parsed from the buffer.
    record->commitText = params.body;
    record->requestId = takeRequestId();
    unsigned id = record->requestId;
    g_requestContext->addHttpCommitRequest(record);
    return id;
}

void CDataProxy::CancelRequest(unsigned requestId) { g_requestContext->cancelRequest(requestId); }

void CDataProxy::SetReplaceDomain(bool on) { g_requestContext->setRepalceDomain(on); }

int CDataProxy::ParseXmlFile(const std::string& path, const ReqXmlParams& params) {
    IDataProxyCallBackTarget* target = targetOf(params.moduleId);
    if (target == nullptr) return -1;
    // A stack record is enough, as the parse runs to its end before this method returns. It
    // carries just what the callbacks read.
    ReqActionParamsType record;
    record.tag = params.tag;
    record.owner = params.owner;
    record.moduleId = params.moduleId;
    record.target = target;
    int result = parse_xml_file(path, &record);
    // Called for failures too, such as the -1 for a file that does not exist.
    target->XmlDoneProc(params.tag, params.owner, result);
    return result;
}

void CDataProxy::OnRequestFinished(ReqActionParamsType* request, int result) {
    // From here on the module sees the cache file's name.
    std::string reply;
    if (!request->cacheName.empty()) {
        // The path must be built before fileName is overwritten in the next step.
        reply = request->saveDir + request->fileName;
        request->fileName = request->cacheName;
    }
    IDataProxyCallBackTarget* target = targetOf(request->moduleId);
    if (target == nullptr) {
        if (request->owner != nullptr) {
            request->owner->Destroy();
            // Cleared because the record is still passed to the parse below.
            request->owner = nullptr;
        }
        if (result == 0 && !reply.empty()) parse_saved_reply(reply, request);  // the cache is still kept fresh
    } else {
        // Must be set before any parse, since the reader's callbacks find the module through it.
        request->target = target;
        // Runs before the XML is parsed, so during this call the cache file of a saved XML reply
        // still holds its former content.
        target->ReqDownloadDoneProc(request->requestId, request->tag, request, result);
        if (result != 0) {
            // Other failures end with the negative result given to ReqDownloadDoneProc; this
            // second call is for a cancel alone.
            if (request->cancelled) target->ReqDownloadFailedProc(request->requestId, request->tag, request->owner);
        } else if (request->kind == REQ_KIND_FILE_XML || request->kind == REQ_KIND_COMMIT_XML) {
            int parsed = request->saveToFile ? parse_saved_reply(reply, request)
                                             : parse_xml_buffer(request->replyData, request->replyLen, request);
            target->XmlDoneProc(request->tag, request->owner, parsed);
        }
    }
    // A reply that failed or did not parse is dropped.
    if (!reply.empty()) zs_delete_file(reply.c_str());
    delete request;
}
