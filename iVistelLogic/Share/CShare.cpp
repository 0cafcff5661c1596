/*
 * Finds hosts on the local network that share files, fetches their file lists and pictures through
 * the download engine and posts each outcome to the screens. OnHostFound turns a host's
 * description into an entry of m_hosts. A fetch started by RequestFile ends in OnFetchDone, which
 * posts its record back to handleRequestFileDown; there ReqDownloadDoneProc handles the download's
 * result, the XML callbacks fill the host's files, and RDDoneProc accepts the password and
 * answers. m_lock guards the hosts and the waiting picture requests, while g_liveMutex guards the
 * pointer through which a found host reaches the module.
 */
#include "iVistelLogic/Share/CShare.h"

#include <arpa/inet.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "host/foundation/secret_store.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "manager/dxe_interface.h"
#include "platform/qn_xml_reader.h"
#include "platform/zs_file.h"
#include "platform/zs_inet.h"
#include "platform/zs_number.h"

#define SHARE_PASSWORD_ITEM "share.host_password."  // secret store item prefix, the peer id follows
// The number of the request and ".xml" follow, as in "video_lib_filelist_3.xml".
#define SHARE_REPLY_PREFIX "video_lib_filelist"
#define SHARE_LEGACY_RECORD_SIZE 45             // peer id (24) and password (21)
#define SHARE_LEGACY_PEER_ID_FIELD 24
#define SHARE_LEGACY_PASSWORD_FIELD 21
#define SHARE_LEGACY_NAME_MAX 127               // "host_password": node name (peer id)
#define SHARE_LEGACY_SECRET_FIELD 128           // "host_password": its data
// A 304 is handled like a result of 0 for both lists and pictures.
#define SHARE_HTTP_NOT_MODIFIED 304
// This is the one result that deletes a remembered password; after other failures, such as a host
// that cannot be reached, it is kept.
#define SHARE_HTTP_FORBIDDEN 403

using fnd::Value;

namespace {

// Module-wide search state: the engine's callbacks carry no user data.
std::atomic<int> g_searchMode{SHARE_SEARCH_IDLE};
// Set when a host answers a single-address search; OnSearchFinished then leaves out the finish
// message, because the host itself was already the answer.
std::atomic<bool> g_found{false};
// True once a search has been started in this process; later subnet searches then try the engine's
// restart first.
std::atomic<bool> g_started{false};
// The live module for the search callbacks; the mutex keeps it alive through a callback.
std::mutex g_liveMutex;
CShare* g_live = nullptr;

// Holds the lock for the length of a scope, so that the many early returns below release it. It
// cannot be copied, since a copy would unlock the mutex a second time.
class ListLock {
public:
    explicit ListLock(CRecursiveMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~ListLock() { m_mutex.Unlock(); }
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    CRecursiveMutex& m_mutex;
};

// Remembered passwords, one secret item per peer id.
std::string PasswordItem(const std::string& peerId) { return SHARE_PASSWORD_ITEM + peerId; }
// On false *out is left as it was. An empty peer id never has a password, as RememberPassword does
// not store one for it.
bool LookUpPassword(const std::string& peerId, std::string* out) {
    if (peerId.empty()) return false;
    std::optional<std::string> secret = fnd::SecretStore::standard().get(PasswordItem(peerId));
    if (!secret) return false;
    *out = *secret;
    return true;
}
// False when the store could not write it; an empty peer id is passed over.
bool RememberPassword(const std::string& peerId, const std::string& password) {
    return peerId.empty() || fnd::SecretStore::standard().set(PasswordItem(peerId), password);
}
void ForgetPassword(const std::string& peerId) {
    if (!peerId.empty()) fnd::SecretStore::standard().remove(PasswordItem(peerId));
}

// RFC 3986 user info: everything but the unreserved characters is escaped.
std::string PercentEncode(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte above 0x7F held in a signed char would be negative and
    // index kHex out of bounds. For example "p@s" becomes "p%40s", as "@" is 0x40 and gives the
    // digits 4 and 0.
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The password is escaped because a ":", "/" or "@" in it would otherwise be read as part of the
// URL's own structure and move the point where the host begins.
std::string Credentials(const std::string& password) {
    return std::string("http://" SHARE_USER ":") + PercentEncode(password) + "@";
}

// A text from a host with its control bytes dropped.
std::string Printable(const std::string& text) {
    // Bytes from 0x80 up are kept, so UTF-8 names come through whole; only those below 0x20 and
    // 0x7F are dropped.
    std::string out;
    for (unsigned char c : text)
        if (c >= 0x20 && c != 0x7F) out += static_cast<char>(c);
    return out;
}

// The value after key, searched from *at, up to the next ";" (or the end of
// the text when toEnd); *at moves behind it.
bool TakeValue(const std::string& text, const char* key, size_t* at, bool toEnd, size_t limit, std::string* out) {
    // In "file_num=12;peer_id=AB" with *at 0, the key "file_num=" ends at 9 and the ";" stands at
    // 11, so *out is "12" and *at becomes 11. A value longer than limit is cut, but *at still
    // moves to its ";". On false both outputs are unchanged.
    const size_t found = text.find(key, *at);
    if (found == std::string::npos) return false;
    const size_t begin = found + std::strlen(key);
    size_t end = text.find(';', begin);
    if (end == std::string::npos) {
        if (!toEnd) return false;
        end = text.size();
    }
    *out = Printable(text.substr(begin, std::min(end - begin, limit)));
    *at = end;
    return true;
}

// Empty or unreadable text and numbers above 0x7FFFFFFF give 0, so a caller cannot tell these from
// a real "0".
int Decimal(const std::string& text) {
    uint64_t value = 0;
    if (text.empty() || zs_str2u64(text.c_str(), static_cast<uint32_t>(text.size()), &value) != 0) return 0;
    return value > 0x7FFFFFFF ? 0 : static_cast<int>(value);
}

DXE_TASK_KEY CidKey(const std::string& cid) {
    DXE_TASK_KEY key;
    // The key is cleared first, so the fields not set here, and the rest of the CID field after a
    // shorter text, are zero. The copy never goes beyond that field.
    std::memset(&key, 0, sizeof key);
    key.type = DXE_TASK_CID_URL;
    std::memcpy(key.cid, cid.data(), std::min(cid.size(), sizeof key.cid));
    return key;
}

// The engine's LAN-share task of the CID (a state below 5) and its info.
bool ShareTaskOf(const std::string& cid, uint32_t* id, DXE_TASK_INFO* info) {
    // A text of any other length is no CID and is not looked up. On false *info may not have been
    // filled at all, so callers must read it only after true.
    if (cid.size() != DXE_HEX_ID_LEN) return false;
    const DXE_TASK_KEY key = CidKey(cid);
    if (dxe_get_task_id_by_url(&key, id) != 0 || *id == 0) return false;
    std::memset(info, 0, sizeof *info);
    return dxe_get_task_info_ex(*id, info) == 0 && info->state < DXE_STATE_RECYCLED;
}

template <class T>
void Post(const char* name, const T& record) {
    // The receiver gets a heap copy, so the caller may go on changing its own record after the
    // call.
    auto copy = std::make_unique<T>(record);
    qn_protoCallRsp_C(name, copy);
}

// The XML reader's callbacks, over the fetch that saved the file.
int OnXmlStart(void* user, void*, void*, int, const char* name, void** outA, void**) {
    auto* fetch = static_cast<_SHARE_FETCH_PARAM*>(user);
    // The element's number travels through the reader in place of a pointer: it is put into *outA
    // here and comes back as the argument "a" of the other three callbacks, which turn it into an
    // int again.
    int id = 0;
    const int result = fetch->target->XmlNodeProc(fetch->purpose, fetch->owner(), name, &id);
    *outA = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    return result;
}
int OnXmlEnd(void* user, void* a, void*, int, const char*) {
    auto* fetch = static_cast<_SHARE_FETCH_PARAM*>(user);
    return fetch->target->XmlNodeEndProc(fetch->purpose, fetch->owner(), static_cast<int>(reinterpret_cast<intptr_t>(a)));
}
int OnXmlAttr(void* user, void* a, void*, int, const char* name, const char* value) {
    auto* fetch = static_cast<_SHARE_FETCH_PARAM*>(user);
    return fetch->target->XmlAttrProc(fetch->purpose, fetch->owner(), static_cast<int>(reinterpret_cast<intptr_t>(a)),
                                      name, value);
}
int OnXmlText(void* user, void* a, void*, int, const char* text) {
    auto* fetch = static_cast<_SHARE_FETCH_PARAM*>(user);
    return fetch->target->XmlValueProc(fetch->purpose, fetch->owner(), static_cast<int>(reinterpret_cast<intptr_t>(a)),
                                       text);
}

// A legacy file whose passwords could not all be moved stays for the next start.
bool MoveLegacyFile(const std::string& path, const std::function<bool(const QNTreeEntries&)>& move) {
    if (qn_move_legacy_tree(path, move)) return true;
    QNZV_LOG(PAGE_SHARE, "the remembered passwords of %s stay for the next start", Value(path));
    return false;
}

// The NUL-terminated text at the start of a field; false when the field holds no terminator.
bool FieldText(const std::string& blob, size_t offset, size_t field, std::string* out) {
    // The field must lie wholly inside the blob, and the search for the terminator stops at the
    // field's end, so a text never runs into the next field. In a 45-byte record the peer id is
    // read from offset 0 within 24 bytes and the password from offset 24 within 21.
    if (offset + field > blob.size()) return false;
    const char* begin = blob.data() + offset;
    const void* nul = std::memchr(begin, '\0', field);
    if (!nul) return false;
    out->assign(begin, static_cast<const char*>(nul) - begin);
    return true;
}

}  // namespace

CShare::CShare() {
    // Without a cache directory the picture folder stays empty, and requestFilePicture then
    // answers -1.
    std::memset(&m_search, 0, sizeof m_search);
    const char* cache = CQNLogicKits::getCacheDir();
    if (cache && *cache) {
        m_pictureFolder = std::string(cache) + SHARE_PICTURE_FOLDER;
    } else {
        QNZV_LOG(PAGE_SHARE, "The temporary path is not exist");
    }
    // The module is made known last, when its members are ready, because OnHostFound may use them
    // from another thread as soon as g_live is set.
    std::lock_guard<std::mutex> guard(g_liveMutex);
    g_live = this;
}

CShare::~CShare() {
    {
        // Taking the mutex waits for an OnHostFound that is still running; one that comes later
        // finds no module and returns -1 without touching the members.
        std::lock_guard<std::mutex> guard(g_liveMutex);
        g_live = nullptr;
    }
    if (g_searchMode.load() != SHARE_SEARCH_IDLE) dxe_stop_search_share_hosts();
    g_searchMode.store(SHARE_SEARCH_IDLE);
}

int CShare::initModule() {
    MoveLegacyPasswords();
    // Pictures and replies left by the last run are removed at each start. The folder is made
    // again when the first list or picture is requested.
    if (!m_pictureFolder.empty()) zs_delete_path(m_pictureFolder.c_str());
    return 0;
}

int CShare::uninitModule() { return 0; }

void CShare::MoveLegacyPasswords() {
    const char* config = CQNLogicKits::getConfigDir();
    if (!config) return;
    // The older file follows only once the newer one is gone, so that its
    // entries win for a peer id found in both, also after a start that left one.
    const std::string records = std::string(config) + SHARE_LEGACY_RECORD_FILE;
    const bool recordsGone = MoveLegacyFile(records, [](const QNTreeEntries& entries) {
        for (const auto& entry : entries) {
            // A record of any other size ends the reading, yet the callback still answers true;
            // the records before it have been remembered by then.
            if (entry.second.size() != SHARE_LEGACY_RECORD_SIZE) break;
            std::string peerId, password;
            // A record in which either field lacks its terminator is passed over. Only a password
            // the store could not write makes the callback answer false, and that keeps the file
            // for the next start.
            if (FieldText(entry.second, 0, SHARE_LEGACY_PEER_ID_FIELD, &peerId) &&
                FieldText(entry.second, SHARE_LEGACY_PEER_ID_FIELD, SHARE_LEGACY_PASSWORD_FIELD, &password) &&
                !RememberPassword(peerId, password))
                return false;
        }
        return true;
    });
    if (!recordsGone) return;
    MoveLegacyFile(std::string(config) + SHARE_LEGACY_PASSWORD_FILE, [](const QNTreeEntries& entries) {
        for (const auto& entry : entries) {
            std::string password;
            std::string data = entry.second;
            if (data.find('\0') == std::string::npos) data += '\0';  // a password stored without its terminator
            // "abc" stored without a terminator has become 4 bytes by now and reads as "abc".
            // Longer data is read within its first 128 bytes, so an entry with no terminator among
            // them is skipped, as are empty names and those over 127 characters.
            if (entry.first.empty() || entry.first.size() > SHARE_LEGACY_NAME_MAX ||
                !FieldText(data, 0, std::min<size_t>(data.size(), SHARE_LEGACY_SECRET_FIELD), &password))
                continue;
            if (!RememberPassword(entry.first, password)) return false;
        }
        return true;
    });
}

// Both ends must be complete dotted addresses without blanks, and a single address without "-" is
// refused. They are converted to host byte order so that <= compares them as numbers; equal ends
// are a valid range of one.
bool CShare::ParseSearchRange(const std::string& text, uint32_t* first, uint32_t* last) {
    const size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    in_addr from = {}, to = {};
    if (inet_pton(AF_INET, text.substr(0, dash).c_str(), &from) != 1 ||
        inet_pton(AF_INET, text.substr(dash + 1).c_str(), &to) != 1)
        return false;
    *first = ntohl(from.s_addr);
    *last = ntohl(to.s_addr);
    return *first <= *last;
}

void CShare::reqSearchShareHosts() {
    std::memset(&m_search, 0, sizeof m_search);
    const std::string range = QNLogicSetting(SHARE_SEARCH_RANGE_SETTING);
    if (!range.empty() && !ParseSearchRange(range, &m_search.first_ip, &m_search.last_ip)) {
        QNZV_LOG(PAGE_SHARE, "search range \"%s\" is not FIRST-LAST of IPv4 addresses; searching the subnet",
                 fnd::Value(range));
        // A range whose ends are in the wrong order has already been written into m_search when
        // the parser refuses it, so both ends are set back to 0, which stands for the whole
        // subnet.
        m_search.first_ip = m_search.last_ip = 0;
    }
    m_search.first_port = SHARE_FIRST_PORT;
    m_search.last_port = SHARE_LAST_PORT;
    m_search.on_found = OnHostFound;
    m_search.on_finished = OnSearchFinished;
    // requestHostFileList stamps its requests with this number, so those made for the list cleared
    // next carry an older one than requests made from now on.
    ++m_generation;
    clearHostList();
    // The mode is set before the search starts because OnSearchFinished reads it, and the engine
    // may call that at any time after the start.
    g_searchMode.store(SHARE_SEARCH_SUBNET);
    // This starting value sends a first search, and any search with a set range, to the plain
    // start below, just like a restart for which the engine knows no last search.
    int result = DK_LAN_NEVER_STARTED;
    // A restart probes the whole subnet again, so a set range starts anew.
    if (g_started.exchange(true) && m_search.first_ip == 0) {
        QNZV_LOG(PAGE_SHARE, "restart search share hosts !");
        result = dxe_restart_search_share_hosts();
    }
    // An engine that knows no last search gets a new start.
    if (result == DK_LAN_NEVER_STARTED) {
        QNZV_LOG(PAGE_SHARE, "start search share hosts !");
        result = dxe_search_share_hosts(&m_search);
    }
    // A search the engine refuses ends at once, so the screen stops waiting.
    if (result != 0) OnSearchFinished(0);
}

int CShare::stopSearchShareHosts() {
    QNZV_LOG(PAGE_SHARE, "stop search share hosts !");
    // The mode goes idle before the engine is stopped, so a finish that still arrives is no longer
    // taken for that of a subnet search; OnSearchFinished then posts only if g_found is false.
    g_searchMode.store(SHARE_SEARCH_IDLE);
    dxe_stop_search_share_hosts();
    return 0;
}

int CShare::addShareHost(const std::string& ip) {
    uint32_t address = 0;
    // A text with a zero byte inside is refused first, because c_str() would end there and the
    // part in front could pass as a valid address.
    if (ip.find('\0') != std::string::npos || zs_inet_aton(ip.c_str(), &address) != 0) return DXE_ERR_INVALID_ARG;
    std::memset(&m_search, 0, sizeof m_search);
    // With both ends equal just this one address is probed. Unlike a subnet search this neither
    // clears the host list nor raises m_generation, so a host found here joins those already
    // listed.
    m_search.first_ip = m_search.last_ip = zs_ntohl(address);
    m_search.first_port = SHARE_FIRST_PORT;
    m_search.last_port = SHARE_LAST_PORT;
    m_search.on_found = OnHostFound;
    m_search.on_finished = OnSearchFinished;
    // Both values are changed before the start, as a host may be found right after it; the old
    // ones are kept for the case that the engine refuses.
    const bool foundBefore = g_found.exchange(false);
    const int modeBefore = g_searchMode.exchange(SHARE_SEARCH_ONE);
    g_started.store(true);
    const int result = dxe_search_share_hosts(&m_search);
    if (result != 0) {
        // Refused (the engine is still ending an earlier search): that
        // search keeps its state, and this one ends at once, so the screen
        // waiting for the address stops.
        QNZV_LOG(PAGE_SHARE, "add share host refused: %d", fnd::Value(result));
        g_found.store(foundBefore);
        g_searchMode.store(modeBefore);
        qn_protoCallRsp_C("rspSearchShareFinished:", nullptr, 0);
    }
    return result;
}

void CShare::clearHostList() {
    ListLock lock(m_lock);
    m_hosts.clear();
}

// The caller must hold m_lock and may use the pointer only as long as it does, since a new search
// clears the list. OnHostFound adds hosts without looking for an earlier entry; if an address is
// listed twice, the first one is used.
_ShareHostType* CShare::FindHostLocked(const std::string& ip) {
    for (_ShareHostType& host : m_hosts)
        if (host.ip == ip) return &host;
    return nullptr;
}

bool CShare::findShareHost(const std::string& ip, _ShareHostType* out) {
    ListLock lock(m_lock);
    const _ShareHostType* host = FindHostLocked(ip);
    // The host is copied out so that the caller can work on it without the lock. With out null the
    // call just tells whether the address is listed.
    if (host && out) *out = *host;
    return host != nullptr;
}

bool CShare::getHostFileList(const std::string& ip, std::vector<_FileListItemType>* out) {
    ListLock lock(m_lock);
    const _ShareHostType* host = FindHostLocked(ip);
    if (host && out) *out = host->files;
    return host != nullptr;
}

bool CShare::findHostFile(const std::string& ip, const std::string& cid, _FileListItemType* out) {
    ListLock lock(m_lock);
    const _ShareHostType* host = FindHostLocked(ip);
    if (!host) return false;
    for (const _FileListItemType& file : host->files)
        if (file.cid == cid) {
            if (out) *out = file;
            return true;
        }
    return false;
}

const _FileListItemType* CShare::findDownloadFile(const _ShareHostType& host, const std::string& cid,
                                                  const std::string& name) {
    // Both the CID and the name must match, and of several such files the last one wins, whereas
    // findHostFile returns the first with the CID. The pointer leads into the caller's host and
    // lasts as long as its file list is left unchanged.
    const _FileListItemType* found = nullptr;
    for (const _FileListItemType& file : host.files)
        if (file.cid == cid && file.name == name) found = &file;
    return found;
}

int CShare::getTaskStatusByCID(const std::string& cid) {
    uint32_t id = 0;
    DXE_TASK_INFO info;
    return ShareTaskOf(cid, &id, &info) ? 1 : 0;
}

std::string CShare::FileListUrl(const std::string& password, const std::string& ip, uint16_t port) {
    return Credentials(password) + ip + ":" + std::to_string(port) + "/filelist.xml";
}

std::string CShare::ShareFileUrl(const std::string& password, const std::string& fileUrl) {
    static const std::string kScheme = "http://";
    const bool prefixed = fileUrl.compare(0, kScheme.size(), kScheme) == 0;
    return Credentials(password) + (prefixed ? fileUrl.substr(kScheme.size()) : fileUrl);
}

int CShare::requestHostFileList(const std::string& ip, const std::string& password, int mode) {
    auto fetch = std::make_unique<_SHARE_FETCH_PARAM>();
    {
        ListLock lock(m_lock);
        _ShareHostType* host = FindHostLocked(ip);
        // An unlisted host is the one case answered by the return value alone. In every other case
        // this method returns 0, even when the engine refuses the fetch.
        if (!host) return -1;
        host->files.clear();
        fetch->url = FileListUrl(password, ip, host->tcpPort);
    }
    if (!m_pictureFolder.empty() && zs_file_exists(m_pictureFolder.c_str()) != 1) zs_mkdir(m_pictureFolder.c_str());
    fetch->dir = m_pictureFolder;
    // One reply file per request: several lists may be in flight at once.
    fetch->name = std::string(SHARE_REPLY_PREFIX "_") + std::to_string(++m_replySerial) + ".xml";
    fetch->purpose = SHARE_FETCH_FILE_LIST;
    fetch->request.mode = mode;
    fetch->request.ip = ip;
    fetch->request.password = password;
    fetch->request.generation = m_generation;
    // The copy is needed because RequestFile takes the fetch over and frees it when the engine
    // refuses it, while the failure still has to be answered with the request's data.
    _SHARE_HOST_REQUEST request = fetch->request;
    // A fetch the engine refuses is answered as a failed one.
    const int started = RequestFile(std::move(fetch));
    if (started != 0) FileListDone(&request, started);
    return 0;
}

int CShare::loadRememberedPassword(const std::string& ip) {
    ListLock lock(m_lock);
    _ShareHostType* host = FindHostLocked(ip);
    std::string password;
    if (!host || !LookUpPassword(host->peerId, &password)) return -1;
    // The password is now in the host's entry, where getShareFilePlayUrl takes it from. The host's
    // password state is not changed, as the password has not been tried yet.
    host->password = password;
    return 0;
}

std::string CShare::getShareFilePlayUrl(const std::string& ip, const std::string& cid) {
    std::string url, fileCid;
    {
        ListLock lock(m_lock);
        _ShareHostType* host = FindHostLocked(ip);
        if (!host) return std::string();
        for (const _FileListItemType& file : host->files)
            if (file.cid == cid) {
                url = ShareFileUrl(host->password, file.url);
                fileCid = file.cid;
                break;
            }
    }
    // ShareFileUrl never gives an empty text, so an empty URL means that the host has no file with
    // this CID. The lock is already released when the engine is asked about the task.
    if (url.empty()) return url;
    // A finished download of the file plays from its local copy.
    uint32_t id = 0;
    DXE_TASK_INFO info;
    if (ShareTaskOf(fileCid, &id, &info) && info.state == DXE_STATE_FINISHED) {
        std::string path = info.path;
        // Exactly one "/" joins the two parts: "/a/b" and "c.mkv" give "/a/b/c.mkv", and so do
        // "/a/b/" and "c.mkv".
        if (!path.empty() && path.back() != '/') path += '/';
        return path + info.name;
    }
    return url;
}

int CShare::requestFilePicture(const std::string& ip, const std::string& cid) {
    _FileListItemType file;
    if (!findHostFile(ip, cid, &file)) return -1;
    // The name is what follows the last "/". Without a "/" rfind gives npos, adding 1 wraps round
    // to 0, and the whole text is taken.
    const std::string name = Printable(file.picUrl.substr(file.picUrl.rfind('/') + 1));
    // The name comes from another host and is appended to the picture folder, so it must be a
    // plain file name that cannot lead out of that folder.
    if (m_pictureFolder.empty() || zs_is_safe_name_component(name.c_str()) != 1) return -1;
    _SHARE_PICTURE_ANSWER answer;
    answer.localPath = m_pictureFolder + name;
    answer.ip = ip;
    answer.cid = cid;
    {
        // Files sharing one picture share its fetch: a second fetch into the
        // same file would cut the first, and the file half written is no
        // picture yet.
        ListLock lock(m_lock);
        auto fetching = m_pictureWaiters.find(answer.localPath);
        if (fetching != m_pictureWaiters.end()) {
            fetching->second.push_back(answer);
            return 0;
        }
    }
    if (zs_file_exists(answer.localPath.c_str()) == 1) {
        AnswerPicture(answer);
        return 0;
    }
    if (zs_file_exists(m_pictureFolder.c_str()) != 1) zs_mkdir(m_pictureFolder.c_str());
    auto fetch = std::make_unique<_SHARE_FETCH_PARAM>();
    fetch->url = file.picUrl;
    fetch->dir = m_pictureFolder;
    fetch->name = name;
    fetch->purpose = SHARE_FETCH_PICTURE;
    fetch->picture = answer;
    {
        ListLock lock(m_lock);
        // The subscript alone creates an empty list of waiters, which marks the picture as being
        // fetched. It has to be there before the fetch starts, so that further requests for this
        // file queue up behind it.
        m_pictureWaiters[answer.localPath];
    }
    if (RequestFile(std::move(fetch)) != 0) {
        // A refused fetch never reaches ReqDownloadDoneProc, so its mark is removed here;
        // otherwise later requests for this picture would wait for a fetch that does not exist.
        ListLock lock(m_lock);
        m_pictureWaiters.erase(answer.localPath);
    }
    return 0;
}

void CShare::AnswerPicture(const _SHARE_PICTURE_ANSWER& answer) {
    {
        // The path is stored with every file of that CID, if the host is still listed. The answer
        // is posted in any case, after the lock has been released.
        ListLock lock(m_lock);
        if (_ShareHostType* host = FindHostLocked(answer.ip))
            for (_FileListItemType& file : host->files)
                if (file.cid == answer.cid) file.localPicPath = answer.localPath;
    }
    Post("rspGotShareFilePoster:", answer);
}

int CShare::RequestFile(std::unique_ptr<_SHARE_FETCH_PARAM> param) {
    param->target = this;
    DXE_HTTP_GET_FILE get;
    std::memset(&get, 0, sizeof get);
    // The lengths must stay below the field sizes, so that the zero byte left by the memset still
    // ends each text after the copy.
    if (param->dir.size() >= sizeof get.dir || param->name.size() >= sizeof get.name) return DXE_ERR_INVALID_ARG;
    get._url = param->url.c_str();
    get.url_len = static_cast<uint32_t>(param->url.size());
    std::memcpy(get.dir, param->dir.data(), param->dir.size());
    get.dir_len = static_cast<uint32_t>(param->dir.size());
    std::memcpy(get.name, param->name.data(), param->name.size());
    get.name_len = static_cast<uint32_t>(param->name.size());
    get.callback = OnFetchDone;
    // The engine hands this pointer back to OnFetchDone, which takes ownership of the record
    // again.
    get.user_data = param.get();
    uint32_t id = 0;
    const int result = dxe_http_get_file(&get, &id);
    QNZV_LOG(PAGE_SHARE, "request file id = %d url = %s", Value(static_cast<int>(id)), Value(qnzv_log_url(param->url)));
    // Started, the record belongs to the callback until it is posted back.
    if (result == 0) param.release();
    return result;
}

int CShare::OnFetchDone(const DXE_HTTP_CALL_BACK_PARAM* param) {
    // Other events leave the record alone, since the fetch is still running and needs it until its
    // finish.
    if (!param || param->event != DK_HTTP_EVENT_FINISHED) return 0;
    std::unique_ptr<_SHARE_FETCH_PARAM> fetch(static_cast<_SHARE_FETCH_PARAM*>(param->user_data));
    if (!fetch) return 0;
    // The result travels inside the record, and handleRequestFileDown reads it from the same slot.
    fetch->words[2] = param->result;
    QNZV_LOG(PAGE_SHARE, "debug_xml_return_push pushBackReturnQueue p_http_call_back_param->_http_id = %d",
             Value(static_cast<int>(param->_http_id)));
    qn_protoCallRsp_C("rspRequestFileDown:", fetch);  // not posted: freed here
    return 0;
}

void CShare::handleRequestFileDown(_SHARE_FETCH_PARAM* param) {
    // A fetch of an earlier instance of the module is not this one's.
    if (!param || param->target != this) return;
    const int result = param->words[2];
    void* owner = param->owner();
    // This has to come before the parsing: it empties the host's file list, to which the reader
    // then adds, and it answers the request if the download failed.
    ReqDownloadDoneProc(param->purpose, owner, result);
    if (param->purpose != SHARE_FETCH_FILE_LIST) return;
    if (result == 0 || result == SHARE_HTTP_NOT_MODIFIED) {
        const std::string path = param->dir + param->name;
        // The value stays non-zero if no reader can be created, which RDDoneProc treats like a
        // file that could not be parsed.
        int readerResult = 1;
        if (qn_xml_reader_ctx* reader = qn_xml_reader_create()) {
            readerResult = qn_xml_reader_parse_file(reader, path.c_str(), static_cast<int>(path.size()), param,
                                                    OnXmlStart, OnXmlEnd, OnXmlAttr, OnXmlText);
            qn_xml_reader_destroy(reader);
        }
        RDDoneProc(param->purpose, owner, readerResult);
    }
    // Each list request has a reply file of its own, so nobody needs it after this, whatever the
    // result was. Pictures have returned above and keep their file, which later requests are
    // answered from.
    zs_delete_path((param->dir + param->name).c_str());
}

void CShare::ReqDownloadDoneProc(int purpose, void* owner, int result) {
    if (!owner) return;
    if (purpose == SHARE_FETCH_PICTURE) {
        const auto* answer = static_cast<const _SHARE_PICTURE_ANSWER*>(owner);
        // The fetch's own request comes first, followed by those that queued up for the same file:
        // with two waiting, one download gives three answers.
        std::vector<_SHARE_PICTURE_ANSWER> answers{*answer};
        {
            ListLock lock(m_lock);
            auto waiting = m_pictureWaiters.find(answer->localPath);
            if (waiting != m_pictureWaiters.end()) {
                answers.insert(answers.end(), waiting->second.begin(), waiting->second.end());
                // The entry is removed before the result is checked, so that a picture whose
                // download failed can be fetched again on the next request.
                m_pictureWaiters.erase(waiting);
            }
        }
        if (result != 0 && result != SHARE_HTTP_NOT_MODIFIED) return;
        for (const _SHARE_PICTURE_ANSWER& each : answers) AnswerPicture(each);
        return;
    }
    if (purpose == SHARE_FETCH_FILE_LIST) FileListDone(static_cast<_SHARE_HOST_REQUEST*>(owner), result);
}

void CShare::FileListDone(_SHARE_HOST_REQUEST* request, int result) {
    QNZV_LOG(PAGE_SHARE, "FileListRDDoneProc 1053 ");
    if (!Current(request)) return;
    ListLock lock(m_lock);
    _ShareHostType* host = FindHostLocked(request->ip);
    // The list is emptied on success too, so that the reader starts from none and files of an
    // earlier reply do not mix with the new ones.
    if (host) host->files.clear();
    if (result == 0 || result == SHARE_HTTP_NOT_MODIFIED) return;  // the reader runs next
    request->result = result;
    if (request->mode == SHARE_MODE_FILE_LIST) {
        request->errorId = SHARE_ERR_FILE_LIST;
        // Any failure sets the host back to asking for its password and drops the one held in
        // memory. The stored one goes only on a 403, where the host itself turned the request
        // down.
        if (host) {
            host->passwordState = SHARE_PASS_ASKED;
            host->password.clear();
            if (result == SHARE_HTTP_FORBIDDEN) ForgetPassword(host->peerId);
        }
        Post("rspShareHostFileList:", *request);
    } else if (request->mode == SHARE_MODE_AUTO_CHECK || request->mode == SHARE_MODE_CONNECT) {
        request->errorId = SHARE_ERR_WRONG_PASSWORD;
        if (host && result == SHARE_HTTP_FORBIDDEN) ForgetPassword(host->peerId);
        Post("rspCheckSharePass:", *request);
    }
}

// The XML callbacks look the host up anew each time, because the lock is released between them and
// a new search may clear the list meanwhile. Null makes XmlNodeProc and XmlValueProc return -1.
// The caller must hold m_lock.
_ShareHostType* CShare::ListedHostLocked(void* owner) {
    auto* request = static_cast<_SHARE_HOST_REQUEST*>(owner);
    if (!request) {
        QNZV_LOG(PAGE_SHARE, "The pFileListUserData is NULL");
        return nullptr;
    }
    if (!Current(request)) return nullptr;
    _ShareHostType* host = FindHostLocked(request->ip);
    if (!host) QNZV_LOG(PAGE_SHARE, "The pShareHost is NULL");
    return host;
}

int CShare::XmlNodeProc(int purpose, void* owner, const char* name, int* elementId) {
    if (purpose != SHARE_FETCH_FILE_LIST) return 0;
    ListLock lock(m_lock);
    _ShareHostType* host = ListedHostLocked(owner);
    if (!host) return -1;
    // The position in this table is the element's id, so the names must stay in the order of the
    // SHARE_EL_ values from total to pic.
    static const char* const kNames[] = {"", "total", "name", "cid", "size", "url", "pic"};
    int id = SHARE_EL_OTHER;
    for (int i = SHARE_EL_TOTAL; i <= SHARE_EL_PIC; ++i)
        if (name && std::strcmp(name, kNames[i]) == 0) id = i;
    if (elementId) *elementId = id;
    // Each "name" element opens a new file, and the cid, size, url and pic after it belong to that
    // file until the next "name". A sequence of name, cid, name, cid thus gives files 0 and 1.
    if (id == SHARE_EL_NAME) {
        host->files.emplace_back();
        m_currentFile = static_cast<int>(host->files.size()) - 1;
        QNZV_LOG(PAGE_SHARE, "FileListXmlNodeProc g_fileIndex = %d ", Value(m_currentFile));
    } else if (host->files.empty()) {
        m_currentFile = -1;  // elements before the first "name" have no file
    }
    return 0;
}

int CShare::XmlValueProc(int purpose, void* owner, int elementId, const char* text) {
    if (purpose != SHARE_FETCH_FILE_LIST) return 0;
    ListLock lock(m_lock);
    _ShareHostType* host = ListedHostLocked(owner);
    if (!host) return -1;
    const std::string value = text ? text : "";
    if (elementId == SHARE_EL_TOTAL) {
        host->total = value;
        return 0;
    }
    // A value with no file to go to is passed over, and the reading goes on.
    if (m_currentFile < 0 || m_currentFile >= static_cast<int>(host->files.size())) return 0;
    _FileListItemType& file = host->files[static_cast<size_t>(m_currentFile)];
    switch (elementId) {
    case SHARE_EL_NAME: file.name = Printable(value); break;
    case SHARE_EL_CID: file.cid = value; break;
    case SHARE_EL_URL: file.url = value; break;
    case SHARE_EL_PIC: file.picUrl = value; break;
    case SHARE_EL_SIZE: {
        uint64_t size = 0;
        // The text must consist of digits alone; with a sign, a blank or a unit in it, or when the
        // conversion fails, the file's size stays as it was.
        bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        if (digits && zs_str2u64(value.c_str(), static_cast<uint32_t>(value.size()), &size) == 0) file.size = size;
        break;
    }
    default: break;
    }
    return 0;
}

int CShare::RDDoneProc(int purpose, void* owner, int readerResult) {
    if (purpose != SHARE_FETCH_FILE_LIST) return 0;
    auto* request = static_cast<_SHARE_HOST_REQUEST*>(owner);
    if (!Current(request)) return -1;
    if (readerResult != 0) return 0;
    ListLock lock(m_lock);
    _ShareHostType* host = FindHostLocked(request->ip);
    if (!host) return 0;
    if (request->mode == SHARE_MODE_AUTO_CHECK || request->mode == SHARE_MODE_CONNECT) {
        // Here the password is proven: the host has delivered a list with it and the list could be
        // parsed. Only now is it stored for the peer id, so that a wrong one is never remembered
        // from this path.
        host->passwordState = SHARE_PASS_ACCEPTED;
        host->password = request->password;
        RememberPassword(host->peerId, request->password);
        Post("rspCheckSharePass:", *request);
    } else if (request->mode == SHARE_MODE_FILE_LIST) {
        host->password = request->password;
        // The tasks are refreshed before the answer is posted, so that the receiver finds each
        // file's status already set.
        RefreshTasks(*host, request->password);
        Post("rspShareHostFileList:", *request);
    }
    return 0;
}

void CShare::RefreshTasks(_ShareHostType& host, const std::string& password) {
    for (_FileListItemType& file : host.files) {
        uint32_t id = 0;
        DXE_TASK_INFO info;
        file.status = ShareTaskOf(file.cid, &id, &info) ? 1 : 0;
        if (!file.status) continue;
        // A running task still has the URL with the password it was started with, so it gets one
        // built from the password that has just worked.
        const std::string url = ShareFileUrl(password, file.url);
        const int set = dxe_set_task_url(id, url.c_str());
        // A paused task gets its new URL but stays paused. Tasks in other states are resumed,
        // unless the engine rejected the URL as bad.
        if (info.state != DXE_STATE_PAUSED && set != DXE_ERR_BAD_URL) dxe_resume_task(id);
    }
}

bool CShare::ParseHostDescription(const char* text, _ShareHostType* out) {
    if (!text) return false;
    const std::string all = text;
    // The name stands between the first "&" and the next ";": in "x&Den;" these are at 1 and 5,
    // which gives 5 - 1 - 1 = 3 characters.
    const size_t amp = all.find('&');
    if (amp == std::string::npos) return false;
    const size_t semi = all.find(';', amp + 1);
    if (semi == std::string::npos) return false;
    _ShareHostType host;
    host.name = Printable(all.substr(amp + 1, std::min<size_t>(semi - amp - 1, SHARE_NAME_MAX)));
    // Every search for a key starts where the last value ended, so the keys must come in the order
    // asked for below, and one that is missing or out of place rejects the whole description. Only
    // the last, "password=", may end without a ";".
    size_t at = semi;
    std::string fileNum, tcpPort, udpPort, password;
    if (!TakeValue(all, "file_num=", &at, false, SHARE_VALUE_MAX, &fileNum) ||
        !TakeValue(all, "peer_id=", &at, false, SHARE_VALUE_MAX, &host.peerId) ||
        !TakeValue(all, "ip=", &at, false, SHARE_ADDRESS_MAX, &host.ip) ||
        !TakeValue(all, "tcp_port=", &at, false, SHARE_VALUE_MAX, &tcpPort) ||
        !TakeValue(all, "udp_port=", &at, false, SHARE_VALUE_MAX, &udpPort) ||
        !TakeValue(all, "peer_capability=", &at, false, SHARE_VALUE_MAX, &host.capability) ||
        !TakeValue(all, "password=", &at, true, SHARE_VALUE_MAX, &password))
        return false;
    host.fileNum = Decimal(fileNum);
    const int tcp = Decimal(tcpPort), udp = Decimal(udpPort);
    // A port beyond 65535 becomes 0 and is not cut to 16 bits, which would turn 70000 into the
    // unrelated port 4464.
    host.tcpPort = static_cast<uint16_t>(tcp <= 0xFFFF ? tcp : 0);
    host.udpPort = static_cast<uint16_t>(udp <= 0xFFFF ? udp : 0);
    // Just the text "1" means that the host asks for a password; any other value counts as none.
    host.passwordState = password == "1" ? SHARE_PASS_ASKED : SHARE_PASS_NONE;
    *out = std::move(host);
    return true;
}

int CShare::OnHostFound(const DK_LAN_FOUND_HOST* found) {
    if (!found) return -1;
    // The mutex is held to the end, so the module cannot be destroyed while it is used here.
    // m_lock is taken inside it, so code that holds m_lock must not take g_liveMutex, or the two
    // could block each other.
    std::lock_guard<std::mutex> guard(g_liveMutex);
    if (!g_live) return -1;
    const char* cookie = found->cookie;
    QNZV_LOG(PAGE_SHARE, "host description: %s", Value(std::string(cookie)));
    _ShareHostType host;
    if (!ParseHostDescription(cookie, &host)) return -1;
    {
        ListLock lock(g_live->m_lock);
        g_live->m_hosts.push_back(host);
    }
    if (g_searchMode.load() == SHARE_SEARCH_ONE) g_found.store(true);
    // The host is posted after it has been added to the list, so the receiver can already look it
    // up by its address.
    Post("rspSearchShareHosts:", host);
    return 0;
}

int CShare::OnSearchFinished(int) {
    QNZV_LOG(PAGE_SHARE, "finish search share hosts !");
    const int mode = g_searchMode.load();
    // A subnet search reports its finish in every case, a search for one address only when nothing
    // was found. reqSearchShareHosts also calls this directly when the engine refuses to start.
    if (mode == SHARE_SEARCH_SUBNET || !g_found.load()) qn_protoCallRsp_C("rspSearchShareFinished:", nullptr, 0);
    g_searchMode.store(SHARE_SEARCH_IDLE);
    return 0;
}
