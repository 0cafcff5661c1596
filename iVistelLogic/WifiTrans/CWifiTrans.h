// CWifiTrans: the Wi-Fi transfer module (module 5). It starts and stops the
// embedded web server for the transfer screen, gives the address a
// computer's browser opens (or its short code), turns the server's upload
// events into the transfer list with a state text per entry, and keeps in
// "wifi_backup.dat" the names of raw uploads that started and have not
// finished, which the server may resume and the local library hides.
//
// Threads: the server reports on its own thread; the callback only copies
// the event and posts it ("rspBoaHttpServerCallBack:"), and the protocol
// centre hands it back on the main loop. The list, the count and the timer
// belong to the main thread. The record file is also read by the server's
// resume hook and by the address call on a background queue: one lock
// covers every use of it.
//
// The count follows the list: an entry counts from its start (new or
// resumed) to its end (finished or failed), once; events for names not in
// the list change nothing.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "QN/QNModuleManager.h"
#include "iVistelLogic/Kits/CRecord.h"

struct http_upload_event;

#define WIFI_RECORD_FILE "wifi_backup.dat"
#define WIFI_LEGACY_FILE "wifi_unfinished_file_info.dat"
#define WIFI_LEGACY_NODE "wifi_unfinished_task"
#define WIFI_PROMPT_SETTING "WifiCancelIsPrompt"
// The interface whose IPv4 address is shown and listened on; empty or unset:
// the interface of the default IPv4 route.
#define WIFI_INTERFACE_SETTING "ui.wifi.interface"
#define WIFI_FIRST_PORT_SETTING "ui.wifi.first_port"  // default 15642
#define WIFI_LAST_PORT_SETTING "ui.wifi.last_port"    // default 15676
// Most connections one computer (IPv4 address) may hold open at once; default 32.
#define WIFI_PEER_CONNECTIONS_SETTING "ui.wifi.peer_connections"
#define WIFI_CODE_BASE_PORT 15642                     // port offsets are counted from it
#define WIFI_CAN_STOP_TIMER 19830725u
#define WIFI_CAN_STOP_SECONDS 10.0
#define WIFI_NAME_MAX 1024

// State texts of a transfer.
#define WIFI_STATE_WAITING "等待传输"
#define WIFI_STATE_FINISHED "传输完成"
#define WIFI_STATE_FAILED "传输失败"
#define WIFI_STATE_UNFINISHED "传输未完成"

// One record of "wifi_backup.dat": 512 bytes, the NUL-padded name.
#define WIFI_RECORD_SIZE 512u
struct _WifiRecordType {
    char name[WIFI_RECORD_SIZE] = {};
};
// False when the name does not fit (511 bytes at most).
bool WifiRecordOf(const std::string& name, _WifiRecordType* out);

template <>
struct CRecordTraits<_WifiRecordType> {
    static constexpr uint32_t kRecordSize = WIFI_RECORD_SIZE;
    static void Encode(const _WifiRecordType& record, uint8_t* out);
    static _WifiRecordType Decode(const uint8_t* in);
    static bool Same(const _WifiRecordType& a, const _WifiRecordType& b);
};

// One transfer of the list.
struct _WifiReportDataType {
    std::string s_wifiFileName;
    uint64_t s_fileSize = 0;
    uint64_t s_recvedSize = 0;  // 0 when made; events do not update it
    std::string s_transState;
    int s_isFailed = 0;
    int s_uploadKind = 1;    // 1 raw, 2 form
    bool s_counted = false;  // started and not yet ended
};

// The payload of "rspFreshState:", a heap record the centre frees.
struct _WifiFreshStateType {
    char fileName[WIFI_NAME_MAX] = {};
    uint64_t fileSize = 0;
    uint64_t recvedSize = 0;
    char transState[WIFI_NAME_MAX] = {};
    int32_t uploadKind = 0;
};

// The event record the server's callback posts with "rspBoaHttpServerCallBack:".
struct WifiServerEvent {
    int32_t event = 0;
    std::string fileName;
    uint64_t fileSize = 0;
    uint64_t recvSize = 0;
    int32_t uploadKind = 0;
};

// The short code of an address (host order, a.b.c.d as a << 24 | ...) and a
// port; empty when the port is below the base or 31 or more above it.
std::string WifiMakeIpCode(uint32_t address, int port);
// The percentage text of a transfer: "42.50%"; "0.00%" for a size of 0.
std::string WifiPercentText(uint64_t received, uint64_t size);
// The IPv4 address (host order) of the interface, 0 when it has none; the
// interface named by the setting, else the one of the default route.
uint32_t WifiInterfaceAddress();

class CWifiTrans : public QNWX::IQNModule {
public:
    CWifiTrans();                                       // the configuration directory of the logic kits
    explicit CWifiTrans(const std::string& configDir);  // ends with "/"
    ~CWifiTrans() override;

    int initModule() override;
    int uninitModule() override;  // stops the server

    int start_wifi_server();  // 0 running, else the server's start error
    int stop_wifi_server();
    // The address ("http://a.b.c.d:port") or, for mode 1, the short code,
    // cut to capacity with its NUL; mode 1 also lists the unfinished raw
    // uploads of the record file. Every mode moves the legacy file once.
    int get_wifi_server_info(int mode, char* buffer, int capacity);
    const std::vector<_WifiReportDataType>& get_wifi_report() const { return m_vecWifiReport; }
    // Forgets the name and deletes the file: 0, or -1 for a name that is no
    // plain file name (empty, "." or "..", or holding "/"), which changes nothing.
    int delete_wifi_file(const std::string& name);
    int set_wifi_is_prompt(int value);
    int get_wifi_is_prompt(int& value);
    int get_transfer_count() const { return m_nTransCount; }
    bool is_running() const { return m_bServerRunning; }
    // 1 when the name is not in the record file; 0 when it is or the file cannot be read.
    int is_wifi_file_complete(const std::string& name);
    // The same over configDir + "wifi_backup.dat", for use while the module is not loaded.
    static int is_wifi_file_complete_in_file(const std::string& name, const std::string& configDir);
    static int is_wifi_file_complete_in_file(const std::string& name);

    // The server's callback (server thread) and resume hook.
    static void wifi_func_callback_for_server(http_upload_event* event);
    static int wifi_resume_hook(const char* name, void* user);
    // A posted server event, on the main thread.
    void HandleServerEvent(const WifiServerEvent& event);

private:
    void wifi_file_add_new(const WifiServerEvent& event);
    void wifi_file_resume(const WifiServerEvent& event);
    void wifi_file_fresh_state(const WifiServerEvent& event);
    void wifi_file_finish(const WifiServerEvent& event);
    void wifi_file_error(const WifiServerEvent& event);
    void wifi_file_add_one_data_from_record(const std::string& name);
    static void FunctionObject(const _WifiRecordType& record, void* user);

    _WifiReportDataType* Find(const std::string& name);
    void RemoveEntries(const std::string& name);
    // An entry's end: it stops counting; the timer starts when none is left.
    void EndTransfer(_WifiReportDataType* entry);
    void Recount();
    void PostFreshState(const WifiServerEvent& event, const std::string& state);
    void StartCanStopTimer();
    static void OnCanStopTimer(unsigned timer, void* user);
    void load_unfinished_file_info();
    // Record file operations under the lock.
    int AddRecord(const std::string& name);
    int RemoveRecord(const std::string& name);
    int RecordHas(const std::string& name);  // the node id, 0 none, -1 unreadable

    std::string m_configDir;
    int m_nTransCount = 0;
    std::string m_strRecordFileName;  // the received-files folder
    CRecord<_WifiRecordType> m_record;
    std::mutex m_recordLock;
    bool m_bServerRunning = false;
    std::vector<_WifiReportDataType> m_vecWifiReport;
    bool m_bTimerOn = false;
};
