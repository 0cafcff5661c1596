/*
 * Runs the upload server and turns its events into a list of transfers. An event is copied on the
 * server's thread, posted, and comes back to HandleServerEvent, which picks the method for its
 * kind; that method looks the name up in the list, changes the entry and in most cases posts the
 * new state. When a finish or failure leaves no counted transfer, a timer starts whose handler
 * posts that the server may stop. initModule has to run before the server starts, as it sets the
 * folder that file names are appended to.
 */
#include "iVistelLogic/WifiTrans/CWifiTrans.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "QN/QNFramework.h"
#include "QN/qnzv_log.h"
#include "http_service.h"
#include "iVistelLogic/Kits/CQNLogicKits.h"
#include "iVistelLogic/Kits/qn_platform_port.h"
#include "manager/dxe_interface.h"
#include "platform/zs_codec.h"
#include "platform/zs_inet.h"

namespace {

const char kCodeAlphabet[] = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";  // symbol k stands for k
const int kCodeBase = 31;
const int kMaxPortOffset = 30;  // offset 31 would be "Z", which marks 192.168 addresses
const uint32_t kLegacyNameAt = 24;
const uint32_t kLegacyLengthAt = 20;
const int kDefaultFirstPort = 15642;
const int kDefaultLastPort = 15676;

// The digits of value in base 31, most significant first; 0 is "2".
std::string ToCodeDigits(uint32_t value) {
    if (value == 0) return std::string(1, kCodeAlphabet[0]);
    std::string digits;
    while (value > 0) {
        digits.insert(digits.begin(), kCodeAlphabet[value % kCodeBase]);
        value /= kCodeBase;
    }
    return digits;
}

// The setting's value when it lies in [1, most], else fallback.
int IntSetting(const char* key, int fallback, uint32_t most) {
    uint32_t value = static_cast<uint32_t>(fallback);
    // The fallback is not held to the range, so a caller may pass 0 to mean unset. The comparison
    // is unsigned: a stored negative number looks huge and is refused.
    if (dxe_settings_get_int(key, &value) != 0 || value < 1 || value > most) return fallback;
    return static_cast<int>(value);
}

int PortSetting(const char* key, int fallback) { return IntSetting(key, fallback, 65535); }

// The interface of the default IPv4 route (Linux routing table); empty when there is none.
std::string DefaultRouteInterface() {
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // the header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string name, destination;
        if (fields >> name >> destination && destination == "00000000") return name;
    }
    return std::string();
}

// Cuts the text to room - 1 bytes and ends it with a NUL. It goes through "%s" because state texts
// such as "42.50%" hold a percent sign.
void CopyText(char* out, size_t room, const std::string& text) { std::snprintf(out, room, "%s", text.c_str()); }

}  // namespace

bool WifiRecordOf(const std::string& name, _WifiRecordType* out) {
    // At 511 bytes the last byte is still a NUL. A name with a NUL inside is refused because Same
    // would take it for its shorter beginning. On false, out is left as it was.
    if (name.empty() || name.size() >= WIFI_RECORD_SIZE || name.find('\0') != std::string::npos) return false;
    *out = _WifiRecordType();
    std::memcpy(out->name, name.data(), name.size());
    return true;
}

void CRecordTraits<_WifiRecordType>::Encode(const _WifiRecordType& record, uint8_t* out) {
    std::memcpy(out, record.name, WIFI_RECORD_SIZE);
}

_WifiRecordType CRecordTraits<_WifiRecordType>::Decode(const uint8_t* in) {
    _WifiRecordType record;
    std::memcpy(record.name, in, WIFI_RECORD_SIZE);
    // Bytes read from a file may lack the NUL; ending the field here keeps later string reads
    // inside it.
    record.name[WIFI_RECORD_SIZE - 1] = '\0';
    return record;
}

bool CRecordTraits<_WifiRecordType>::Same(const _WifiRecordType& a, const _WifiRecordType& b) {
    return std::strncmp(a.name, b.name, WIFI_RECORD_SIZE) == 0;
}

std::string WifiMakeIpCode(uint32_t address, int port) {
    int k = port - WIFI_CODE_BASE_PORT;
    // The highest port that has a code is 15642 + 30 = 15672, with the symbol "Y"; 15673 gives an
    // empty text.
    if (k < 0 || k > kMaxPortOffset) return std::string();
    const uint32_t a = address >> 24, b = (address >> 16) & 0xff, c = (address >> 8) & 0xff, d = address & 0xff;
    std::string code;
    if (a == 192 && b == 168) {
        if (k != 0) code += kCodeAlphabet[k];
        code += "Z";
        code += ToCodeDigits(c * 256 + d);
    } else {
        code += kCodeAlphabet[k];
        code += ToCodeDigits(a + b * 256u + c * 65536u + d * 16777216u);
    }
    return code;
}

std::string WifiPercentText(uint64_t received, uint64_t size) {
    // The test avoids dividing by zero. Nothing is clamped: 850 of 2000 gives "42.50%", and 3 of 2
    // would give "150.00%".
    float percent = size == 0 ? 0.0f : static_cast<float>(received) / static_cast<float>(size) * 100.0f;
    char text[64];
    std::snprintf(text, sizeof(text), "%.2f%%", static_cast<double>(percent));
    return text;
}

uint32_t WifiInterfaceAddress() {
    std::string wanted = QNLogicSetting(WIFI_INTERFACE_SETTING);
    // The default route is asked only when the setting is empty; a setting that names an interface
    // without an IPv4 address gives 0, not the default route's address.
    if (wanted.empty()) wanted = DefaultRouteInterface();
    if (wanted.empty()) return 0;
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return 0;
    uint32_t address = 0;
    for (struct ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name || !entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (wanted != entry->ifa_name) continue;
        address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        break;
    }
    freeifaddrs(list);
    return address;
}

CWifiTrans::CWifiTrans() : CWifiTrans(qn_safe_str(CQNLogicKits::getConfigDir())) {}

CWifiTrans::CWifiTrans(const std::string& configDir)
    : m_configDir(configDir), m_record(configDir.empty() ? std::string() : configDir + WIFI_RECORD_FILE) {}

CWifiTrans::~CWifiTrans() { uninitModule(); }

int CWifiTrans::initModule() {
    // stop_wifi_server and delete_wifi_file put this folder before a name, so it must be set
    // before either has a file to delete.
    m_strRecordFileName = m_configDir + "RWWifi/";
    m_nTransCount = 0;
    m_bServerRunning = false;
    m_bTimerOn = false;
    return 0;
}

int CWifiTrans::uninitModule() {
    stop_wifi_server();
    // The timer holds a plain pointer to this module, so it must not outlive it.
    if (m_bTimerOn) qn_kill_timer(WIFI_CAN_STOP_TIMER);
    m_bTimerOn = false;
    return 0;
}

int CWifiTrans::start_wifi_server() {
    // Raised before the server starts, because HandleServerEvent drops events while it is false.
    m_bServerRunning = true;
    qn_protoCallRsp_C("rspWifiDataChanged:", fnd::Value());
    // The one address listened on; without one the server stays on loopback.
    const uint32_t address = WifiInterfaceAddress();
    char dotted[16] = "127.0.0.1";
    if (address != 0) zs_inet_ntoa(htonl(address), dotted, sizeof(dotted));
    http_service_set_address(dotted);
    http_service_set_port_range(PortSetting(WIFI_FIRST_PORT_SETTING, kDefaultFirstPort),
                                PortSetting(WIFI_LAST_PORT_SETTING, kDefaultLastPort));
    http_service_set_resume_hook(wifi_resume_hook);
    http_service_set_peer_limit(IntSetting(WIFI_PEER_CONNECTIONS_SETTING, 0, 65536));  // 0: the server's default
    const char* resources = CQNLogicKits::getBundleResourceDir();
    int started = http_service_start(m_configDir.c_str(), resources ? resources : "", m_configDir.c_str());
    if (started != 0) QNZV_LOG(PAGE_WIFITRANS, "the transfer server did not start");
    http_service_set_callback(wifi_func_callback_for_server, this);
    return started;
}

int CWifiTrans::stop_wifi_server() {
    http_service_stop();
    http_service_set_callback(nullptr, nullptr);
    m_bServerRunning = false;
    // Finished transfers have left the list, so what remains is incomplete. The file of a raw
    // upload stays, since its name is in the record and it may be resumed; other kinds are not
    // recorded and their files are removed.
    for (const _WifiReportDataType& entry : m_vecWifiReport)
        if (entry.s_uploadKind != HTTP_UPLOAD_RAW) ::unlink((m_strRecordFileName + entry.s_wifiFileName).c_str());
    m_vecWifiReport.clear();
    Recount();
    return 0;
}

int CWifiTrans::get_wifi_server_info(int mode, char* buffer, int capacity) {
    QNZV_LOG(PAGE_WIFITRANS, "CWifiTrans::get_wifi_server_info \n");
    if (!buffer || capacity <= 0) return 0;
    std::string text;
    const uint32_t address = WifiInterfaceAddress();
    if (mode == 1) {
        text = WifiMakeIpCode(address, http_service_get_port());
        QNZV_LOG(PAGE_WIFITRANS, "CWifiTrans::get_wifi_server_info ip_code_buf = %s\n", fnd::Value(text));
    } else {
        char dotted[16] = {};
        zs_inet_ntoa(htonl(address), dotted, sizeof(dotted));
        text = std::string("http://") + dotted + ":" + std::to_string(http_service_get_port());
    }
    CopyText(buffer, static_cast<size_t>(capacity), text);
    // Runs before the listing, so names just moved from the old file are listed too, and outside
    // the lock below, because AddRecord takes the same non-recursive mutex.
    load_unfinished_file_info();
    if (mode == 1) {
        std::lock_guard<std::mutex> hold(m_recordLock);
        // FunctionObject runs with the lock held, so nothing it calls may use AddRecord,
        // RemoveRecord or RecordHas, which would lock again.
        m_record.forEachNodeAction(FunctionObject, this);
    }
    QNZV_LOG(PAGE_WIFITRANS, "CWifiTrans::get_wifi_server_info url = %s\n", fnd::Value(std::string(buffer)));
    return 0;
}

int CWifiTrans::delete_wifi_file(const std::string& name) {
    // Only a name inside the received-files folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return -1;
    // The file may be absent: the result of unlink is not looked at and the answer is still 0.
    // Removing the last counted entry this way starts no can-stop timer.
    RemoveRecord(name);
    RemoveEntries(name);
    Recount();
    ::unlink((m_strRecordFileName + name).c_str());
    return 0;
}

int CWifiTrans::set_wifi_is_prompt(int value) { return dxe_settings_set_int(WIFI_PROMPT_SETTING, value); }

int CWifiTrans::get_wifi_is_prompt(int& value) {
    uint32_t stored = 0;
    int result = dxe_settings_get_int(WIFI_PROMPT_SETTING, &stored);
    value = result == 0 ? static_cast<int>(stored) : 0;
    return result;
}

int CWifiTrans::is_wifi_file_complete(const std::string& name) { return RecordHas(name) == 0 ? 1 : 0; }

int CWifiTrans::is_wifi_file_complete_in_file(const std::string& name, const std::string& configDir) {
    _WifiRecordType key;
    if (configDir.empty()) return 0;
    if (!WifiRecordOf(name, &key)) return 1;  // no such record can exist
    CRecord<_WifiRecordType> record(configDir + WIFI_RECORD_FILE);
    return record.isExistInRecord(key) == 0 ? 1 : 0;
}

int CWifiTrans::is_wifi_file_complete_in_file(const std::string& name) {
    return is_wifi_file_complete_in_file(name, qn_safe_str(CQNLogicKits::getConfigDir()));
}

void CWifiTrans::wifi_func_callback_for_server(http_upload_event* event) {
    if (!event) return;
    QNZV_LOG(PAGE_WIFITRANS, "wifi_func_callback_for_server file->file_name = %s,file->type = %d\n",
             fnd::Value(std::string(event->file_name)), fnd::Value(event->event));
    if (!event->user_data) return;
    // Nothing in the copy points into the server's event, so it can be read on the main loop after
    // this callback has returned.
    auto copy = std::make_unique<WifiServerEvent>();
    copy->event = event->event;
    copy->fileName.assign(event->file_name, strnlen(event->file_name, sizeof(event->file_name)));
    copy->fileSize = event->file_size;
    copy->recvSize = event->recv_size;
    copy->uploadKind = event->upload_kind;
    qn_protoCallRsp_C("rspBoaHttpServerCallBack:", copy);
}

int CWifiTrans::wifi_resume_hook(const char* name, void* user) {
    if (!name || !user) return 0;
    // Only a record that is found allows a resume; an unreadable file, -1, refuses it just like a
    // missing name.
    return static_cast<CWifiTrans*>(user)->RecordHas(name) > 0 ? 1 : 0;
}

void CWifiTrans::HandleServerEvent(const WifiServerEvent& event) {
    QNZV_LOG(PAGE_WIFITRANS, "wifi_func_callback_for_server file->file_name = %s,file->type = %d\n",
             fnd::Value(event.fileName), fnd::Value(event.event));
    // Events still queued when the server stopped belong to no transfer now.
    if (!m_bServerRunning || event.fileName.empty()) return;
    switch (event.event) {
        case HTTP_UPLOAD_NEW:
            wifi_file_add_new(event);
            break;
        case HTTP_UPLOAD_RESUMED:
            wifi_file_resume(event);
            break;
        case HTTP_UPLOAD_PROGRESS:
            wifi_file_fresh_state(event);
            break;
        case HTTP_UPLOAD_FINISHED:
            wifi_file_finish(event);
            break;
        case HTTP_UPLOAD_FAILED:
        case HTTP_UPLOAD_WRITE_FAILED:
            wifi_file_error(event);
            break;
        default:
            break;
    }
}

void CWifiTrans::wifi_file_add_new(const WifiServerEvent& event) {
    // Without room no entry is made, so later events for this name change nothing unless an older
    // entry of that name is still listed. A file of exactly the free size is accepted.
    if (qn_get_disk_free_size() < event.fileSize) return;
    if (event.uploadKind == HTTP_UPLOAD_RAW) AddRecord(event.fileName);
    RemoveEntries(event.fileName);
    _WifiReportDataType entry;
    entry.s_wifiFileName = event.fileName;
    entry.s_fileSize = event.fileSize;
    entry.s_transState = WIFI_STATE_WAITING;
    entry.s_uploadKind = event.uploadKind;
    entry.s_counted = true;
    m_vecWifiReport.push_back(entry);
    Recount();
    PostFreshState(event, WIFI_STATE_WAITING);
}

void CWifiTrans::wifi_file_resume(const WifiServerEvent& event) {
    // An entry is present after a failure or when the record file was listed; after a server stop
    // the list is empty and one is made. Setting the flag again on a counted entry does not count
    // it twice.
    if (_WifiReportDataType* entry = Find(event.fileName)) {
        entry->s_transState = WIFI_STATE_WAITING;
        entry->s_isFailed = 0;
        entry->s_counted = true;
    } else {
        _WifiReportDataType added;
        added.s_wifiFileName = event.fileName;
        added.s_fileSize = event.fileSize;
        added.s_transState = WIFI_STATE_WAITING;
        added.s_uploadKind = event.uploadKind;
        added.s_counted = true;
        m_vecWifiReport.push_back(added);
    }
    if (event.uploadKind == HTTP_UPLOAD_RAW) {
        RemoveRecord(event.fileName);
        AddRecord(event.fileName);
    }
    Recount();
}

void CWifiTrans::wifi_file_fresh_state(const WifiServerEvent& event) {
    _WifiReportDataType* entry = Find(event.fileName);
    if (!entry) return;
    entry->s_transState = WifiPercentText(event.recvSize, event.fileSize);
    PostFreshState(event, entry->s_transState);
}

void CWifiTrans::wifi_file_finish(const WifiServerEvent& event) {
    _WifiReportDataType* entry = Find(event.fileName);
    if (!entry) return;
    entry->s_transState = WIFI_STATE_FINISHED;
    // Read before RemoveEntries, which destroys the entry that the pointer refers to.
    const bool counted = entry->s_counted;
    RemoveEntries(event.fileName);
    RemoveRecord(event.fileName);
    PostFreshState(event, WIFI_STATE_FINISHED);
    Recount();
    // With two counted transfers the first end leaves 1 and starts nothing; the second leaves 0
    // and starts the timer.
    if (counted && m_nTransCount == 0) StartCanStopTimer();
}

void CWifiTrans::wifi_file_error(const WifiServerEvent& event) {
    _WifiReportDataType* entry = Find(event.fileName);
    if (!entry) return;
    entry->s_transState = WIFI_STATE_FAILED;
    entry->s_isFailed = 1;
    PostFreshState(event, WIFI_STATE_FAILED);
    // The entry and its record stay, so a raw upload can be resumed. A second failure event finds
    // the entry uncounted and does not restart the timer.
    EndTransfer(entry);
}

void CWifiTrans::wifi_file_add_one_data_from_record(const std::string& name) {
    QNZV_LOG(PAGE_WIFITRANS,
             "wifi_file_add_one_data_from_record s_wifiFileName = %s,s_fileSize = %lld,s_recvedSize = %lld\n",
             fnd::Value(name), fnd::Value(0LL), fnd::Value(0LL));
    // Keeps the state of a transfer already listed and stops repeated address calls from adding
    // the name twice. The new entry is not counted, as nothing is running for it.
    if (Find(name)) return;
    _WifiReportDataType entry;
    entry.s_wifiFileName = name;
    entry.s_transState = WIFI_STATE_UNFINISHED;
    entry.s_uploadKind = HTTP_UPLOAD_RAW;
    m_vecWifiReport.push_back(entry);
}

void CWifiTrans::FunctionObject(const _WifiRecordType& record, void* user) {
    if (user) static_cast<CWifiTrans*>(user)->wifi_file_add_one_data_from_record(record.name);
}

// The pointer refers into the vector: adding or removing entries makes it invalid.
_WifiReportDataType* CWifiTrans::Find(const std::string& name) {
    for (_WifiReportDataType& entry : m_vecWifiReport)
        if (entry.s_wifiFileName == name) return &entry;
    return nullptr;
}

void CWifiTrans::RemoveEntries(const std::string& name) {
    std::erase_if(m_vecWifiReport, [&](const _WifiReportDataType& entry) { return entry.s_wifiFileName == name; });
}

void CWifiTrans::EndTransfer(_WifiReportDataType* entry) {
    if (!entry->s_counted) return;
    entry->s_counted = false;
    Recount();
    if (m_nTransCount == 0) StartCanStopTimer();
}

// Counts the flags afresh instead of stepping a number up and down, so replaced or removed entries
// cannot make it drift. It has to follow every change to the flags or to counted entries.
void CWifiTrans::Recount() {
    int count = 0;
    for (const _WifiReportDataType& entry : m_vecWifiReport)
        if (entry.s_counted) ++count;
    m_nTransCount = count;
}

void CWifiTrans::PostFreshState(const WifiServerEvent& event, const std::string& state) {
    auto record = std::make_unique<_WifiFreshStateType>();
    CopyText(record->fileName, sizeof(record->fileName), event.fileName);
    record->fileSize = event.fileSize;
    record->recvedSize = event.recvSize;
    CopyText(record->transState, sizeof(record->transState), state);
    record->uploadKind = event.uploadKind;
    QNZV_LOG(PAGE_WIFITRANS, "fresh state of %s: %s", fnd::Value(event.fileName), fnd::Value(state));
    qn_protoCallRsp_C("rspFreshState:", record);
}

void CWifiTrans::StartCanStopTimer() {
    if (m_bTimerOn) qn_kill_timer(WIFI_CAN_STOP_TIMER);
    qn_set_timer(WIFI_CAN_STOP_TIMER, WIFI_CAN_STOP_SECONDS, false, OnCanStopTimer, this);
    m_bTimerOn = true;
}

void CWifiTrans::OnCanStopTimer(unsigned, void* user) {
    CWifiTrans* self = static_cast<CWifiTrans*>(user);
    self->m_bTimerOn = false;
    // New uploads do not cancel the timer, so the count is tested again: one begun during the wait
    // and still running suppresses the notice, and its own end can start the timer anew.
    if (self->m_nTransCount == 0) qn_protoCallRsp_C("rspCanStopWifiServer:", fnd::Value());
}

void CWifiTrans::load_unfinished_file_info() {
    if (m_configDir.empty()) return;
    const std::string path = m_configDir + WIFI_LEGACY_FILE;
    const bool gone = qn_move_legacy_tree(path, [this](const QNTreeEntries& entries) {
        for (const auto& [nodeName, data] : entries) {
            // Another node's name, no data or a name that does not fit: nothing to keep.
            if (nodeName != WIFI_LEGACY_NODE || data.size() < kLegacyNameAt) continue;
            const uint32_t nameLength = zs_le32_at(reinterpret_cast<const uint8_t*>(data.data()) + kLegacyLengthAt);
            // At least 24 bytes are known to be there, so the subtraction cannot wrap. With 34
            // bytes of data a length of 10 is accepted and 11 is skipped.
            if (nameLength == 0 || nameLength > data.size() - kLegacyNameAt) continue;
            const std::string name = data.substr(kLegacyNameAt, nameLength);
            _WifiRecordType record;
            if (!WifiRecordOf(name, &record)) continue;
            // A failed add is accepted if the name is in the record anyway. Otherwise false keeps
            // the old file for a later call, and names already moved are not added twice then,
            // since records are unique.
            if (AddRecord(name) != 0 && RecordHas(name) <= 0) return false;
        }
        return true;
    });
    if (!gone) QNZV_LOG(PAGE_WIFITRANS, "the unfinished uploads of the old file could not all be kept; it stays");
}

int CWifiTrans::AddRecord(const std::string& name) {
    _WifiRecordType record;
    // A name that does not fit is an error here but simply absent for RemoveRecord and RecordHas;
    // such an upload runs without a record, and the resume hook refuses it.
    if (!WifiRecordOf(name, &record)) return -1;
    std::lock_guard<std::mutex> hold(m_recordLock);
    return m_record.addUniqueRecord(record);
}

int CWifiTrans::RemoveRecord(const std::string& name) {
    _WifiRecordType record;
    if (!WifiRecordOf(name, &record)) return 0;
    std::lock_guard<std::mutex> hold(m_recordLock);
    return m_record.removeUniqueRecord(record);
}

int CWifiTrans::RecordHas(const std::string& name) {
    _WifiRecordType record;
    if (!WifiRecordOf(name, &record)) return 0;
    std::lock_guard<std::mutex> hold(m_recordLock);
    return m_record.isExistInRecord(record);
}
