/*
 * Runs the commands of a remote task service: builds an XML document, gzips and POSTs it, parses
 * the XML answer and hands the outcome to the caller's callback. A query fills a request and
 * passes it to send, which either frees it or enters it in the running map. on_reply later takes
 * it out, has read_reply drive on_start, on_attr and on_end over the document, and picks the
 * handler for its kind. A screenshot request can outlive its reply, waiting in shots until
 * on_picture has seen its last download. User, cached tasks and open requests share one Client, so
 * setting or clearing the user also detaches the requests and empties the cache.
 */
#include "manager/em_cloud.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "manager/em_engine.h"
#include "manager/em_fetch.h"
#include "kernel/data/dk_data_manager.h"
#include "manager/em_settings.h"
#include "platform/qn_xml_reader.h"
#include "platform/zs_file.h"
#include "platform/zs_format.h"
#include "platform/zs_gzip.h"
#include "platform/zs_id.h"
#include "platform/zs_local_addr.h"
#include "platform/zs_number.h"
#include "platform/zs_string.h"
#include "platform/zs_thread.h"
#include "platform/zs_url.h"

namespace {

// The kind set by the public call decides three things later: the command id on_attr expects back,
// the elements on_start accepts, and the handler on_reply runs.
enum request_kind { KIND_TASK_LIST = 1, KIND_BT_LIST = 2, KIND_SCREENSHOT = 3, KIND_PLAY_URL = 4 };

// Limits the gcids really sent, not those asked for: 300 requested with 50 already on disk leaves
// 250, which is accepted.
constexpr uint32_t kMaxShotGcids = 256;
constexpr uint32_t kMaxListed = 100000;  // entries a reply may announce
// 4294967296, one more than a uint32_t can hold. on_picture gets its byte count as a uint32_t, so
// a length announced at or above this could not be compared with it.
constexpr uint64_t kPictureLimit = 4ull * 1024 * 1024 * 1024;
const char* const kUnknownName = "Unknown file name";

// A cached task with its files keyed by file id. The task list reply leaves files empty;
// handle_bt_list fills them when the files of that task are queried.
struct task_node {
    DXE_FARCEL_TASK_INFO info;
    std::map<uint64_t, DXE_FARCEL_FILE_INFO> files;
};

// One entry of a screenshot reply. Its errors are kept per picture instead of going through fail,
// so one bad entry does not spoil the others.
struct picture {
    int32_t ret = 0;
    int32_t error = 0;  // an empty "ret" or "g", or a "g" that names no gcid sent
    std::string g;
    std::string url;
    int32_t entry = -1;  // index of its gcid in the request
};

// Everything one command needs from sending to its answer, including the body and reply buffers
// the transfer works on, so it has to stay allocated until the transfer has called back. One
// object serves all kinds; the handler reads the fields of its own kind.
struct request {
    int kind = 0;
    bool detached = false;  // cancelled: freed when its transfers end, without calling back
    uint32_t id = 0;
    std::string cache_path;
    std::vector<uint8_t> reply;
    uint8_t packed[EM_CLOUD_BODY_SIZE];
    uint32_t packed_len = 0;

    // The reply as read.
    uint32_t status = 0;      // HTTP status
    int32_t service = 0;      // the Command's "result"
    // Tells a "result" of 0 from a missing one, which service alone cannot do; read_reply rejects
    // a reply without it.
    bool has_service = false;
    int32_t error = 0;        // the first error of the reply; the reading stops there
    // Number of elements now open. on_start raises it and on_end lowers it, so both see the same
    // depth for one element: 0 for the root, 1 for Command, 2 for a list, 3 for an entry.
    int level = 0;
    bool seen_command = false;
    bool in_list = false;     // inside the element holding the entries
    int element = 0;          // what the attributes of the current element fill
    bool has_list = false;
    uint32_t total_num = 0;
    uint32_t list_num = 0;
    uint32_t seen = 0;        // entries started

    DXE_FARCEL_LIST_REQ list = {};
    uint64_t max_store = 0;
    uint64_t available = 0;
    std::map<uint64_t, task_node> tasks;
    // Task ids in the order of the reply, which the map, sorted by id, would lose.
    std::vector<uint64_t> order;
    task_node current = {};
    DXE_FARCEL_BT_LIST_REQ bt = {};
    std::map<uint64_t, DXE_FARCEL_FILE_INFO> files;
    DXE_FARCEL_FILE_INFO file = {};

    DXE_FARCEL_SCREENSHOT_REQ shot = {};
    std::vector<uint8_t> gcids;
    // One result per requested gcid: 0 for a picture on disk, -1 while open, otherwise an error
    // code. The caller receives this array in the order of its own gcids.
    std::vector<int32_t> results;
    std::vector<uint32_t> sent;  // indices of the gcids in the command
    std::vector<picture> pictures;
    std::string dir;
    // While this is above 0 the downloads hold pointers to the request, so it must not be freed.
    uint32_t pending = 0;        // picture downloads running

    DXE_FARCEL_PLAY_URL_REQ play = {};
    DXE_FARCEL_PLAY_URL_INFO play_info = {};
    std::vector<DXE_FARCEL_PLAY_FILE> play_files;
};

// Ties one picture transfer to its request and to the result slot it fills. on_picture frees it,
// or handle_screenshot does when the transfer does not start.
struct picture_download {
    request* parent;
    uint32_t entry;
    std::string path;
};

struct user_record {
    uint64_t id = 0;
    char number[64] = {};
    char name[64] = {};
    std::string cookie;
    int32_t vip = 0;
    int32_t net = 0;
    uint32_t ip = 0;
    int32_t from = 2;
    int32_t section_type = 0;
};

// State shared by the functions here. Nothing in this code locks it, so public calls and transfer
// callbacks must not run at the same time.
struct Client {
    bool init = false;
    user_record user;
    bool list_fetch = false;
    std::map<uint32_t, request*> running;  // commands by request id
    // A request is in running or in shots, not in both: on_reply erases it from the first before
    // handle_screenshot adds it to the second.
    std::vector<request*> shots;           // screenshot requests waiting for their pictures
    std::map<uint64_t, task_node> tasks;
    std::vector<uint64_t> order;
    bool has_space = false;
    uint32_t space_total = 0;
    uint64_t max_store = 0;
    uint64_t available = 0;
    // Goes into the cache file name next to the time, so that two commands sent in the same
    // millisecond get different files.
    uint32_t counter = 0;
};
Client g;

// ---- text helpers --------------------------------------------------------------------------------

void copy_cut(char* out, uint32_t size, const char* text) {
    // size must be at least 1, since size - 1 would wrap for 0. The last byte is reserved for the
    // terminator.
    int n = zs_utf8_prefix_len(text, size - 1);
    std::memcpy(out, text, static_cast<size_t>(n));
    out[n] = '\0';
}

// The decoded text is not longer than the encoded one ("%20" becomes one byte), so the buffer has
// the input's length plus the terminator. The final resize cuts at the first zero byte, so a
// decoded "%00" ends the text.
std::string url_decoded(const char* value) {
    std::string out(std::strlen(value) + 1, '\0');
    zs_url_decode(value, &out[0], static_cast<uint32_t>(out.size()));
    out.resize(std::strlen(out.c_str()));
    return out;
}

// Needed for user text placed inside quoted attributes: a name such as A"B would otherwise end the
// attribute early. Each input character is looked at once, so the "&" of an added entity is not
// escaped again.
std::string xml_escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out += *p;
        }
    }
    return out;
}

// Upper-case hex of an id, used both in the commands and as the picture's file name. The two have
// to agree between calls, because em_farcel_get_screenshot looks for that file name to see what is
// already there.
std::string gcid_hex(const uint8_t* id) {
    char hex[ZS_CID_HEX_SIZE + 1] = {};
    zs_cid2hex(id, hex);
    for (char* p = hex; *p != '\0'; ++p) {
        if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 'a' + 'A');
    }
    return hex;
}

uint64_t to_u64(const char* value) {
    // Starts at 0, which is what the caller gets if the conversion stores nothing.
    uint64_t out = 0;
    zs_str2u64(value, static_cast<uint32_t>(std::strlen(value)), &out);
    return out;
}

const char* file_type_name(int code) {
    static const char* const names[] = {"wmv", "rm",  "rmvb", "avi", "rar", "mpg", "asf", "mp4",
                                        "mkv", "3gp", "zip",  "mov", "w3g", "ra",  "swf", "txt",
                                        "wav", "wma", "ram",  "mpeg", "mpe", "mp3", "ts"};
    // Codes count from 1, so 1 gives "wmv", 8 gives "mp4" and 23 gives "ts". Other codes, and text
    // that atoi reads as 0, give an empty type.
    return code >= 1 && code <= 23 ? names[code - 1] : "";
}

// Translates the service's file status to the one callers see: 2 becomes 3, which
// em_farcel_get_task_info counts as finished, and 5 becomes 2. 3, 4 and values outside 0 to 5
// become 4.
int file_status(int value) {
    static const int map[] = {0, 1, 3, 4, 4, 2};
    return value >= 0 && value <= 5 ? map[value] : 4;
}

// The task name: decoded, shortened to 511 bytes keeping a short extension, made a valid file name.
void set_name(char* out, const char* value) {
    // The file-name check keeps ZS_URL_FILE_NAME_SIZE - 1 bytes: shorten to that, so the extension stays.
    const size_t room = ZS_URL_FILE_NAME_SIZE - 1 < DXE_FARCEL_NAME_SIZE - 1 ? ZS_URL_FILE_NAME_SIZE - 1
                                                                          : DXE_FARCEL_NAME_SIZE - 1;
    std::string name = url_decoded(value);
    if (name.size() > room) {
        size_t dot = name.rfind('.');
        // Up to 9 bytes from the last dot, the dot included, count as an extension. A longer tail
        // is treated as part of the name and may be cut.
        std::string ext = dot != std::string::npos && name.size() - dot <= 9 ? name.substr(dot) : "";
        // The room for the stem is what the extension leaves: with ".mp4" it is room - 4 bytes, so
        // stem and extension together still fit.
        int keep = zs_utf8_prefix_len(name.c_str(), static_cast<uint32_t>(room - ext.size()));
        name = name.substr(0, static_cast<size_t>(keep)) + ext;
    }
    copy_cut(out, DXE_FARCEL_NAME_SIZE, name.c_str());
    zs_make_valid_file_name(out, nullptr);
}

// The value of key ("&h=" style) in text: up to the next "&" or the end.
std::string param_value(const std::string& text, size_t at, size_t key_length) {
    size_t start = at + key_length;
    size_t end = text.find('&', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A download address of the redirect service becomes the file server's own.
void set_url(char* out, const char* value) {
    std::string url = url_decoded(value);
    char redirect[EM_SETTINGS_TEXT_SIZE] = EM_CLOUD_DEFAULT_REDIRECT;
    em_settings_get_str(EM_CLOUD_REDIRECT_KEY, redirect);
    // An empty setting turns the rewriting off; it needs its own test because an empty prefix
    // would match every address.
    if (redirect[0] != '\0' && url.compare(0, std::strlen(redirect), redirect) == 0) {
        // The search accepts fid as a later or as the first parameter. In both cases fid is the
        // index of the separator, so fid + 1 below starts at the "f" of "fid=".
        size_t fid = url.find("&fid=");
        if (fid == std::string::npos) fid = url.find("?fid=");
        // A missing fid passes npos on to h and f, so the one test below covers all three
        // parameters.
        size_t h = fid == std::string::npos ? fid : url.find("&h=", fid);
        size_t f = fid == std::string::npos ? fid : url.find("&f=", fid);
        if (h != std::string::npos && f != std::string::npos) {
            size_t stop = h < f ? h : f;
            url = "http://" + param_value(url, h, 3) + "/" + param_value(url, f, 3) + "?" +
                  url.substr(fid + 1, stop - fid - 1);
        }
    }
    copy_cut(out, DXE_FARCEL_URL_SIZE, url.c_str());
}

void set_cookie(char* out, const char* value) {
    // Stores the whole header line, name included, in the same form as the session cookie built in
    // em_farcel_set_user.
    std::string line = std::string("Cookie: ") + value;
    copy_cut(out, DXE_FARCEL_URL_SIZE, line.c_str());
}

// ---- requests --------------------------------------------------------------------------------------

// A command document: the frame and user element around the command's own lines.
struct document {
    // Fixed size. Text that does not fit sets overflow, later lines are dropped, and send refuses
    // the document, so callers need not check each line.
    char text[EM_CLOUD_BODY_SIZE];
    uint32_t length = 0;
    bool overflow = false;

    template <class... A>
    void line(const char* format, A... args) {
        if (overflow) return;
        uint32_t room = sizeof text - length;
        zs_snprintf(text + length, room, format, args...);
        uint32_t added = static_cast<uint32_t>(std::strlen(text + length));
        // Text that fills the room up to the terminator looks the same as text that was cut, so
        // both count as overflow: with a room of 100 bytes, 98 characters are accepted and 99 are
        // not.
        if (added + 1 >= room) overflow = true;
        length += added;
    }
};

// Writes the head shared by all commands. The Command element stays open for the caller's own
// lines until close_document, so the two calls must enclose them.
void open_document(document* d, const char* command) {
    const user_record& u = g.user;
    d->line("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n");
    d->line("<FarcelProtocol Version=\"1.0\">\r\n");
    d->line("\t\t<Command id=\"%s\">\r\n", command);
    d->line("\t\t<user id=\"%llu\" name=\"%s\" newno=\"%s\" vip_level=\"%d\" net=\"%d\" ip=\"%u\" key=\"\" from=\"%d\"/>\r\n",
            static_cast<unsigned long long>(u.id), xml_escaped(u.name).c_str(), xml_escaped(u.number).c_str(), u.vip,
            u.net, u.ip, u.from);
}

void close_document(document* d) {
    d->line("\t\t</Command>\r\n");
    d->line("\t\t</FarcelProtocol>\r\n");
}

int on_reply(void* user_data, int result, void* reply, uint32_t bytes, const DK_HTTP_RESPONSE_INFO* response,
             void* body);

// Compresses and POSTs the document; the request is entered into the running
// list, or freed on failure.
int send(request* r, document* d, uint32_t* out_id) {
    // send takes over r: after a failure it is already freed, the caller must not touch it and no
    // callback follows. size goes in as the capacity and comes back as the packed length.
    uint32_t size = sizeof r->packed;
    if (d->overflow ||
        zs_gzip_buffer(reinterpret_cast<const uint8_t*>(d->text), d->length, r->packed, &size) != 0) {
        delete r;
        return -1;
    }
    r->packed_len = size;
    uint32_t now = 0;
    zs_time_ms(&now);
    char path[DXE_PATH_MAX + 64];
    zs_snprintf(path, sizeof path, "%s/%s/%u_%u.xml", em_engine_work_dir(), EM_CLOUD_DIR, g.counter++, now);
    r->cache_path = path;
    r->reply.resize(EM_CLOUD_REPLY_SIZE);

    // Starts as the default, so the host is defined before the setting is asked for.
    char host[EM_SETTINGS_TEXT_SIZE] = EM_CLOUD_DEFAULT_HOST;
    em_settings_get_str(EM_CLOUD_HOST_KEY, host);
    int port = em_settings_int(EM_CLOUD_PORT_KEY, EM_CLOUD_DEFAULT_PORT);
    char url[EM_SETTINGS_TEXT_SIZE + 32];
    zs_snprintf(url, sizeof url, "http://%s:%u/", host, static_cast<uint32_t>(port));

    DXE_FETCH_REQUEST f = {};
    f.url = url;
    f.url_len = static_cast<uint32_t>(std::strlen(url));
    // Body and reply buffers belong to the request, not to this stack frame, because the transfer
    // goes on after send returns.
    f.body = r->packed;
    f.body_len = r->packed_len;
    f.reply_buf = r->reply.data();
    f.reply_size = static_cast<uint32_t>(r->reply.size());
    f.callback = on_reply;
    f.user_data = r;
    f.timeout = EM_CLOUD_TIMEOUT_S;
    f.use_gzip = 1;
    if (!g.user.cookie.empty()) {
        f.cookie = g.user.cookie.c_str();
        f.cookie_len = static_cast<uint32_t>(g.user.cookie.size());
    }
    int result = em_fetch_post(&f);
    if (result != 0) {
        delete r;
        return result;
    }
    // The request is used here after the post, so the code counts on on_reply not running before
    // em_fetch_post returns. The id is both the key on_reply erases and the number the caller
    // gets.
    r->id = f.transfer_id;
    g.running[r->id] = r;
    if (out_id != nullptr) *out_id = r->id;
    return 0;
}

// Running commands and screenshot requests are let go without calling back.
void cancel_all() {
    // A detached request is no longer in any list. Its transfer still holds the pointer, so the
    // free is left to on_reply, or to the last on_picture.
    for (auto& entry : g.running) entry.second->detached = true;
    g.running.clear();
    for (request* r : g.shots) {
        r->detached = true;
        if (r->pending == 0) delete r;
    }
    g.shots.clear();
    // The detached list query will not reach handle_task_list, which normally clears this flag.
    // Left set, it would make each later list query return DXE_ERR_LOADING.
    g.list_fetch = false;
}

void clear_cache() {
    g.tasks.clear();
    g.order.clear();
}

// ---- reading replies ---------------------------------------------------------------------------------

enum element_kind {
    EL_NONE, EL_COMMAND, EL_USERINFO, EL_LIST, EL_TASK, EL_GCID_LIST, EL_GCID, EL_PLAY, EL_FILE_LIST, EL_FILE
};

void fail(request* r, int32_t code) {
    // Later errors are mostly results of the first one, so the first is kept. The three parser
    // callbacks test error and read no further once it is set.
    if (r->error == 0) r->error = code;
}

const char* reply_name(int kind) {
    switch (kind) {
    case KIND_TASK_LIST: return "farceltasklist_resp";
    case KIND_BT_LIST: return "getbtlist_resp";
    case KIND_SCREENSHOT: return "screenshot_resp";
    default: return "getplayurl_resp";
    }
}

// Names the reply element that belongs to a url_kind; em_farcel_query_play_url has already mapped
// other values to 1, which falls to "play_url".
const char* play_element(int url_kind) {
    return url_kind == 2 ? "ts_url" : url_kind == 4 ? "mp4_url" : "play_url";
}

int on_start(void* user_data, void*, void*, int, const char* name, void**, void**) {
    request* r = static_cast<request*>(user_data);
    // The depth must be counted before the error test. If elements were skipped after an error,
    // on_end would bring the level out of step.
    int level = r->level++;
    // Attributes of elements not recognised below fall to EL_NONE, where on_attr ignores them.
    r->element = EL_NONE;
    if (r->error != 0) return 0;
    if (level == 0) {
        if (std::strcmp(name, "FarcelProtocol") != 0) fail(r, DXE_ERR_FARCEL_BAD_REPLY);
    } else if (level == 1) {
        // The attributes of a second Command are not read, so it cannot replace the id check or
        // the result of the first.
        if (std::strcmp(name, "Command") == 0 && !r->seen_command) {
            r->seen_command = true;
            r->element = EL_COMMAND;
        }
    } else if (level == 2 && r->seen_command) {
        if (r->kind == KIND_TASK_LIST && std::strcmp(name, "userinfo") == 0) r->element = EL_USERINFO;
        if ((r->kind == KIND_TASK_LIST || r->kind == KIND_BT_LIST) && std::strcmp(name, "tasklist") == 0)
            r->element = EL_LIST;
        if (r->kind == KIND_SCREENSHOT && std::strcmp(name, "GcidInfoList") == 0) r->element = EL_GCID_LIST;
        if (r->kind == KIND_PLAY_URL && std::strcmp(name, play_element(r->play.url_kind)) == 0) r->element = EL_PLAY;
        if (r->kind == KIND_PLAY_URL && std::strcmp(name, "fpfilelist") == 0) r->element = EL_FILE_LIST;
        // Set from the element just recognised, so entries count when their parent is the list
        // that fits this kind of request.
        r->in_list = r->element == EL_LIST || r->element == EL_GCID_LIST || r->element == EL_FILE_LIST;
    } else if (level == 3 && r->in_list) {
        if (r->kind == KIND_TASK_LIST && std::strcmp(name, "task") == 0) {
            r->element = EL_TASK;
            // Starts from a blank node, so attributes missing in this task do not keep the values
            // of the previous one.
            r->current = task_node{};
        } else if (r->kind == KIND_BT_LIST && std::strcmp(name, "task") == 0) {
            r->element = EL_TASK;
            r->file = DXE_FARCEL_FILE_INFO{};
        } else if (r->kind == KIND_SCREENSHOT && std::strcmp(name, "Gcid") == 0) {
            // seen counts the entry even when it is beyond the announced number, but the element
            // is recognised just while a slot exists. gcid_attribute can then use seen - 1 as an
            // index; with list_num 2, a third Gcid is ignored. Play files work the same way.
            if (r->seen++ < r->pictures.size()) r->element = EL_GCID;
        } else if (r->kind == KIND_PLAY_URL && std::strcmp(name, "file") == 0) {
            if (r->seen++ < r->play_files.size()) r->element = EL_FILE;
        }
    }
    return 0;
}

int on_end(void* user_data, void*, void*, int, const char* name) {
    request* r = static_cast<request*>(user_data);
    // Lowered first, which gives the depth on_start saw for this element: closing the list (2)
    // ends in_list, closing an entry (3) stores it.
    int level = --r->level;
    if (level == 2) r->in_list = false;
    if (r->error != 0 || level != 3 || !r->in_list || std::strcmp(name, "task") != 0) return 0;
    if (r->kind == KIND_TASK_LIST) {
        // The status attribute of a task is read into a throwaway variable in task_attribute, so
        // every task stored from the list carries 3.
        r->current.info._status = 3;
        uint64_t id = r->current.info._task_id;
        // For a repeated task id the first entry wins, and order gets the id once, which keeps
        // order and tasks the same size.
        if (r->tasks.find(id) == r->tasks.end()) {
            r->tasks[id] = r->current;
            r->order.push_back(id);
        }
    } else if (r->kind == KIND_BT_LIST) {
        // A repeated file id refreshes status and progress and leaves the other fields as first
        // read, the same rule handle_bt_list uses for the cache.
        auto it = r->files.find(r->file._file_id);
        if (it == r->files.end()) {
            r->files[r->file._file_id] = r->file;
        } else {
            it->second._status = r->file._status;
            it->second._progress = r->file._progress;
        }
    }
    return 0;
}

bool is(const char* name, const char* key) { return std::strcmp(name, key) == 0; }

// The attributes a task of the task list and a file of a BT task share.
bool shared_attribute(request* r, const char* name, const char* value, uint64_t* id, int32_t* status,
                      char* text_name, uint64_t* size, int32_t* progress, char* file_type, uint8_t* cid,
                      uint8_t* gcid, int32_t* vod, char* url, char* cookie) {
    // Returns true when the name was one of the shared ones, even if its value was empty or
    // unusable. task_attribute goes on to its own names after false.
    const bool empty = value[0] == '\0';
    if (is(name, "id") || is(name, "filesize") || is(name, "filetype") || is(name, "download_status") ||
        is(name, "progress") || is(name, "vod")) {
        if (empty) {
            // An empty value in this group fails the whole reply, since there is no number to
            // read. Empty text attributes further down are skipped and leave the field blank.
            fail(r, DXE_ERR_FARCEL_EMPTY_VALUE);
            return true;
        }
        if (is(name, "id")) *id = to_u64(value);
        if (is(name, "filesize")) *size = to_u64(value);
        if (is(name, "filetype")) copy_cut(file_type, DXE_FARCEL_TYPE_SIZE, file_type_name(std::atoi(value)));
        if (is(name, "download_status") && status != nullptr) *status = file_status(std::atoi(value));
        if (is(name, "progress")) *progress = std::atoi(value);
        if (is(name, "vod")) *vod = value[0] == '1' ? 1 : 0;
        return true;
    }
    if (empty) return is(name, "cid") || is(name, "gcid") || is(name, "taskname") || is(name, "farcel_url") ||
                      is(name, "cookie");
    if (is(name, "cid")) zs_hex2cid(value, cid);
    else if (is(name, "gcid")) zs_hex2cid(value, gcid);
    else if (is(name, "taskname")) set_name(text_name, value);
    else if (is(name, "farcel_url")) set_url(url, value);
    else if (is(name, "cookie")) set_cookie(cookie, value);
    else return false;
    return true;
}

void task_attribute(request* r, const char* name, const char* value) {
    DXE_FARCEL_TASK_INFO& t = r->current.info;
    // Takes the status that shared_attribute stores; on_end sets the one for tasks.
    int32_t ignored = 0;
    if (shared_attribute(r, name, value, &t._task_id, &ignored, t._name, &t._file_size, &t._progress, t._file_type,
                         t._cid, t._gcid, &t._vod, t._url, t._cookie))
        return;
    const bool empty = value[0] == '\0';
    if (is(name, "restype") || is(name, "flag_killed_in_a_second")) {
        if (empty) fail(r, DXE_ERR_FARCEL_EMPTY_VALUE);
        if (is(name, "restype")) t._type = std::atoi(value);
    } else if (is(name, "finish_num") || is(name, "total_num")) {
        // Empty counts are an error for type 5, the type whose files em_farcel_get_task_info
        // searches; for others they read as 0. The type is known once restype has been read.
        if (empty && t._type == 5) fail(r, DXE_ERR_FARCEL_EMPTY_VALUE);
        (is(name, "finish_num") ? t._finished_file_num : t._sub_file_num) = std::atoi(value);
    } else if (is(name, "left_live_time") && !empty) {
        long long seconds = std::atoll(value);
        // A started first day counts as 1; beyond that whole days are counted: 3600 seconds give
        // 1, 100000 give 1 and 172800 give 2. 0 stays 0 here, and em_farcel_get_task_info shows it
        // as 1.
        t._left_days = seconds >= 1 && seconds <= 86400 ? 1 : static_cast<int32_t>(seconds / 86400);
    }
}

void copy_url(char* out, uint32_t size, const char* value) { copy_cut(out, size, value); }

void play_attribute(request* r, const char* name, const char* value) {
    DXE_FARCEL_PLAY_URL_INFO& p = r->play_info;
    if (is(name, "normal_bit_rate")) {
        p._normal_bit_rate = static_cast<uint32_t>(std::atoi(value));
        return;
    }
    if (value[0] == '\0') return;
    if (is(name, "video_time")) p._video_time = static_cast<uint32_t>(std::atoi(value));
    else if (is(name, "normal_filesize")) p._normal_file_size = to_u64(value);
    else if (is(name, "normal_url")) copy_url(p._normal_url, DXE_FARCEL_URL_SIZE, value);
    else if (is(name, "high_bit_rate")) p._high_bit_rate = static_cast<uint32_t>(std::atoi(value));
    else if (is(name, "high_filesize")) p._high_file_size = to_u64(value);
    else if (is(name, "high_url")) copy_url(p._high_url, DXE_FARCEL_URL_SIZE, value);
}

void play_file_attribute(request* r, const char* name, const char* value) {
    // Runs just for elements on_start accepted, so seen is at least 1 and seen - 1 lies inside
    // play_files.
    DXE_FARCEL_PLAY_FILE& f = r->play_files[r->seen - 1];
    const bool known = is(name, "gcid") || is(name, "cid") || is(name, "filesize") || is(name, "bit_rate") ||
                       is(name, "video_time") || is(name, "url");
    if (!known) return;
    if (value[0] == '\0') {
        fail(r, DXE_ERR_FARCEL_EMPTY_VALUE);
        return;
    }
    if (is(name, "gcid")) zs_hex2cid(value, f._gcid);
    else if (is(name, "cid")) zs_hex2cid(value, f._cid);
    else if (is(name, "filesize")) f._file_size = to_u64(value);
    else if (is(name, "bit_rate")) f._bit_rate = static_cast<uint32_t>(std::atoi(value));
    else if (is(name, "video_time")) f._video_time = static_cast<uint32_t>(std::atoi(value));
    else copy_url(f._url, DXE_FARCEL_URL_SIZE, value);
}

void gcid_attribute(request* r, const char* name, const char* value) {
    picture& p = r->pictures[r->seen - 1];
    const bool empty = value[0] == '\0';
    if (is(name, "ret")) {
        if (empty) p.error = DXE_ERR_FARCEL_EMPTY_VALUE;
        p.ret = std::atoi(value);
    } else if (is(name, "g")) {
        if (empty) p.error = DXE_ERR_FARCEL_EMPTY_VALUE;
        // Kept as text; handle_screenshot compares it, ignoring case, with the gcids sent.
        p.g = value;
    } else if (is(name, r->shot.section_type == 0 ? "smallshot_url" : "bigshot_url") && !empty) {
        p.url = value;
    }
}

// A count announced by the reply, bounded.
bool set_count(request* r, const char* value, uint32_t* out) {
    // The count sizes a vector, so it is checked first: "-1" and "100001" fail the reply, "100000"
    // passes, and text without digits gives 0.
    long long n = std::atoll(value);
    if (n < 0 || n > kMaxListed) {
        fail(r, DXE_ERR_FARCEL_BAD_REPLY);
        return false;
    }
    *out = static_cast<uint32_t>(n);
    return true;
}

int on_attr(void* user_data, void*, void*, int, const char* name, const char* value) {
    request* r = static_cast<request*>(user_data);
    if (r->error != 0) return 0;
    switch (r->element) {
    case EL_COMMAND:
        if (is(name, "id") && !is(value, reply_name(r->kind))) fail(r, DXE_ERR_FARCEL_BAD_REPLY);
        if (is(name, "result")) {
            r->has_service = true;
            r->service = std::atoi(value);
            // A refusal by the service stops the reading at once, and its own code becomes the
            // result.
            if (r->service != 0) fail(r, r->service);
        }
        break;
    case EL_USERINFO:
        if (is(name, "max_store")) r->max_store = to_u64(value);
        if (is(name, "available_space")) r->available = to_u64(value);
        break;
    case EL_LIST:
        if (is(name, "total_num")) r->total_num = static_cast<uint32_t>(std::atoi(value));
        if (is(name, "list_num")) r->list_num = static_cast<uint32_t>(std::atoi(value));
        break;
    case EL_TASK:
        if (r->kind == KIND_TASK_LIST) {
            task_attribute(r, name, value);
        } else {
            DXE_FARCEL_FILE_INFO& f = r->file;
            shared_attribute(r, name, value, &f._file_id, &f._status, f._name, &f._file_size, &f._progress,
                             f._file_type, f._cid, f._gcid, &f._vod, f._url, f._cookie);
        }
        break;
    case EL_GCID_LIST:
        if (is(name, "list_num") && set_count(r, value, &r->list_num)) {
            r->has_list = true;
            // The reply must have one entry per gcid sent; otherwise it is refused before any slot
            // is created, and no Gcid element is read.
            if (r->list_num != r->sent.size()) fail(r, DXE_ERR_FARCEL_COUNT_MISMATCH);
            else r->pictures.resize(r->list_num);
        }
        break;
    case EL_GCID: gcid_attribute(r, name, value); break;
    case EL_PLAY: play_attribute(r, name, value); break;
    case EL_FILE_LIST:
        if (is(name, "list_num") && value[0] != '\0' && set_count(r, value, &r->list_num))
            r->play_files.resize(r->list_num);
        break;
    case EL_FILE: play_file_attribute(r, name, value); break;
    default: break;
    }
    return 0;
}

// Stores, inflates and reads the reply of a transfer that ended well.
void read_reply(request* r, uint32_t bytes) {
    // The reply goes through a file because both the inflating and the XML reader work on a path.
    // on_reply deletes it afterwards.
    zs_delete_file(r->cache_path.c_str());
    FILE* file = std::fopen(r->cache_path.c_str(), "wb");
    bool stored = file != nullptr && std::fwrite(r->reply.data(), 1, bytes, file) == bytes;
    // Buffered data may be written as late as fclose, so a full disk can show up here even though
    // fwrite reported success.
    if (file != nullptr && std::fclose(file) != 0) stored = false;
    // Swapping with an empty vector releases the memory, which clear() need not do; the reply is
    // on disk by now.
    std::vector<uint8_t>().swap(r->reply);
    // The limit bounds the inflated size, so a small reply cannot expand without end.
    if (!stored || zs_gunzip_file(r->cache_path.c_str(), EM_CLOUD_INFLATE_LIMIT) != 0) {
        fail(r, -1);
        return;
    }
    qn_xml_reader_ctx* reader = qn_xml_reader_create();
    if (reader == nullptr) {
        fail(r, -1);
        return;
    }
    int parsed = qn_xml_reader_parse_file(reader, r->cache_path.c_str(), static_cast<int>(r->cache_path.size()), r,
                                          on_start, on_end, on_attr, nullptr);
    qn_xml_reader_destroy(reader);
    // A document can be well-formed and still be no answer, so the Command and its result are
    // required. fail leaves an earlier, more precise error in place.
    if (parsed != 0 || !r->seen_command || !r->has_service) fail(r, DXE_ERR_FARCEL_BAD_REPLY);
}

int32_t command_result(const request* r, int transfer) {
    // The order ranks the causes: transfer, service, reading, HTTP status. A 500 with a readable,
    // successful reply gives 500, while a 500 with an unreadable body gives the reading error. No
    // status at all counts as a bad reply.
    if (transfer != 0) return transfer;
    if (r->service != 0) return r->service;
    if (r->error != 0) return r->error;
    if (r->status != 200) return r->status != 0 ? static_cast<int32_t>(r->status) : DXE_ERR_FARCEL_BAD_REPLY;
    return 0;
}

// ---- handlers -------------------------------------------------------------------------------------

void handle_task_list(request* r, int32_t result) {
    // Cleared before the callback, so that the callback can start the next list query.
    g.list_fetch = false;
    DXE_FARCEL_TASK_LIST reply = {};
    reply._request_id = r->id;
    reply._user_data = r->list.user_data;
    std::vector<DXE_FARCEL_TASK_INFO> array;
    // The loop below indexes order up to list_num, so an announced 5 with 4 distinct tasks read
    // must fail here. If more were read than announced, the cache takes them all and the callback
    // gets list_num of them.
    if (result == 0 && r->list_num > r->order.size()) result = DXE_ERR_FARCEL_BAD_REPLY;
    if (result == 0) {
        // The new list replaces the cached one entirely, including files stored with the old
        // tasks, so their next file query goes to the service again. After a failed reply the old
        // cache stays.
        g.tasks.swap(r->tasks);
        g.order.swap(r->order);
        g.has_space = true;
        g.space_total = r->total_num;
        g.max_store = r->max_store;
        g.available = r->available;
        // The tasks are copied, so a callback that logs out and empties the cache does not pull
        // the array away. The array ends with this function, so the receiver must copy what it
        // keeps.
        for (uint32_t i = 0; i < r->list_num; ++i) array.push_back(g.tasks[g.order[i]].info);
        reply._total_num = r->total_num;
        reply._task_num = r->list_num;
        reply._max_store = r->max_store;
        reply._available_space = r->available;
        reply._task_array = array.empty() ? nullptr : array.data();
    }
    reply._result = result;
    if (r->list.callback != nullptr) r->list.callback(&reply);
}

// Used for cached and for fresh file lists. It copies at most count files, lowest file id first,
// before calling back, so the callback may clear the cache; the array is gone once this returns.
void answer_files(const DXE_FARCEL_BT_LIST_REQ& req, uint32_t id, int32_t result, uint32_t total, uint32_t count,
                  const std::map<uint64_t, DXE_FARCEL_FILE_INFO>* files) {
    std::vector<DXE_FARCEL_FILE_INFO> array;
    if (result == 0 && files != nullptr) {
        for (const auto& entry : *files) {
            if (array.size() >= count) break;
            array.push_back(entry.second);
        }
    }
    DXE_FARCEL_FILE_LIST reply = {};
    reply._request_id = id;
    reply._main_task_id = req.main_task_id;
    reply._user_data = req.user_data;
    reply._result = result;
    if (result == 0) {
        reply._total_num = total;
        reply._file_num = static_cast<uint32_t>(array.size());
        reply._file_array = array.empty() ? nullptr : array.data();
    }
    if (req.callback != nullptr) req.callback(&reply);
}

void handle_bt_list(request* r, int32_t result) {
    // Used as it is when the task has left the cache or the request failed; answer_files does not
    // read the files after a failure.
    const std::map<uint64_t, DXE_FARCEL_FILE_INFO>* files = &r->files;
    if (result == 0) {
        auto task = g.tasks.find(r->bt.main_task_id);
        if (task != g.tasks.end()) {
            for (const auto& entry : r->files) {
                auto it = task->second.files.find(entry.first);
                if (it == task->second.files.end()) {
                    // New files join the cached task, while known ones get new status and progress
                    // and keep their first name, address and ids. The answer then comes from the
                    // merged set.
                    task->second.files[entry.first] = entry.second;
                } else {
                    it->second._status = entry.second._status;
                    it->second._progress = entry.second._progress;
                }
            }
            files = &task->second.files;
        }
    }
    answer_files(r->bt, r->id, result, r->total_num, r->list_num, files);
}

// Calls back with pointers into the request, so the arrays are valid during the callback and the
// request is freed after it. The callback was checked for null when the request was made.
void answer_shot(request* r) {
    DXE_FARCEL_SCREENSHOT_RESULT reply = {};
    reply._request_id = r->id;
    reply._user_data = r->shot.user_data;
    copy_cut(reply.save_dir, sizeof reply.save_dir, r->dir.c_str());
    reply.section_type = r->shot.section_type;
    reply.count = r->shot.count;
    reply.gcids = r->gcids.data();
    reply.results = r->results.data();
    r->shot.callback(&reply);
}

// Gives code to each gcid sent whose result is not 0. Pictures found on disk at the start are not
// in sent and keep their 0.
void fill_open_results(request* r, int32_t code) {
    for (uint32_t index : r->sent) {
        if (r->results[index] != 0) r->results[index] = code;
    }
}

int on_picture(void* user_data, int result, void*, uint32_t bytes, const DK_HTTP_RESPONSE_INFO* response, void*);

// Returns true when the request waits for picture downloads (it is kept).
bool handle_screenshot(request* r, int32_t result) {
    // The true result passes ownership: the request then belongs to g.shots and its downloads.
    // After false, on_reply frees it.
    if (result == 0 && !r->has_list) result = DXE_ERR_FARCEL_BAD_REPLY;
    if (result != 0) {
        fill_open_results(r, result);
        answer_shot(r);
        return false;
    }
    // Each picture is matched to the gcid it names; it is stored under that gcid.
    bool any_good = false;
    for (picture& p : r->pictures) {
        if (p.error != 0) continue;
        for (uint32_t index : r->sent) {
            std::string hex = gcid_hex(&r->gcids[index * DXE_FARCEL_ID_SIZE]);
            // The service may answer in another order than asked, so entries are matched by gcid
            // and not by position. entry is an index into the full request, not into sent: if gcid
            // 0 was on disk, the first gcid sent has entry 1.
            if (strcasecmp(hex.c_str(), p.g.c_str()) == 0) p.entry = static_cast<int32_t>(index);
        }
        if (p.entry < 0) p.error = DXE_ERR_FARCEL_BAD_REPLY;
        if (p.error == 0 && p.ret == 0) any_good = true;
    }
    for (picture& p : r->pictures) {
        if (p.entry >= 0 && (p.error != 0 || p.ret != 0)) r->results[p.entry] = p.error != 0 ? p.error : p.ret;
    }
    // A gcid sent that no picture of the reply names is not answered.
    for (uint32_t index : r->sent) {
        bool named = false;
        for (const picture& p : r->pictures) named = named || p.entry == static_cast<int32_t>(index);
        if (!named) r->results[index] = DXE_ERR_FARCEL_BAD_REPLY;
    }
    if (!any_good) {
        answer_shot(r);
        return false;
    }
    for (picture& p : r->pictures) {
        if (p.entry < 0 || p.error != 0 || p.ret != 0) continue;
        int32_t code = DXE_ERR_FARCEL_NO_PICTURE;
        if (!p.url.empty()) {
            // Holds the request pointer beyond this function, which is why pending is raised for
            // each started download.
            picture_download* d = new picture_download{r, static_cast<uint32_t>(p.entry), ""};
            // The same name em_farcel_get_screenshot tests for, so a finished picture is found by
            // the next request.
            std::string name = gcid_hex(&r->gcids[p.entry * DXE_FARCEL_ID_SIZE]) + ".jpg";
            d->path = r->dir + "/" + name;
            DXE_FETCH_REQUEST f = {};
            f.url = const_cast<char*>(p.url.c_str());
            f.url_len = static_cast<uint32_t>(p.url.size());
            f.to_file = 1;
            copy_cut(f.dir, sizeof f.dir, r->dir.c_str());
            f.dir_len = static_cast<uint32_t>(std::strlen(f.dir));
            copy_cut(f.name, sizeof f.name, name.c_str());
            f.name_len = static_cast<uint32_t>(name.size());
            f.callback = on_picture;
            f.user_data = d;
            f.timeout = EM_CLOUD_TIMEOUT_S;
            code = em_fetch_get(&f);
            if (code == 0) {
                ++r->pending;
                // The result stays at -1 until on_picture writes it; a download that could not
                // start gets its code below.
                continue;
            }
            delete d;
        }
        r->results[p.entry] = code;
    }
    // Nothing is under way, so no on_picture will come to answer; it has to happen here. The gcids
    // sent that are not at 0 all report DXE_ERR_FARCEL_NO_PICTURE, replacing the codes stored
    // above.
    if (r->pending == 0) {
        fill_open_results(r, DXE_ERR_FARCEL_NO_PICTURE);
        answer_shot(r);
        return false;
    }
    g.shots.push_back(r);
    return true;
}

// Ends one download; the last one answers and frees the request. The counting and freeing also run
// for a detached request, as nobody else would free it.
int on_picture(void* user_data, int result, void*, uint32_t bytes, const DK_HTTP_RESPONSE_INFO* response, void*) {
    picture_download* d = static_cast<picture_download*>(user_data);
    request* r = d->parent;
    --r->pending;
    if (result == 0 && response != nullptr) {
        uint64_t announced = response->content_length;
        if (response->status != 200) result = static_cast<int32_t>(response->status);
        else if (announced >= kPictureLimit || bytes < announced) result = DK_ERR_SMALL_SIZE;
    } else if (result == 0) {
        result = DK_ERR_SMALL_SIZE;
    }
    // A partial picture or an error page must not stay, or the next request without overwrite
    // would take it for a finished picture.
    if (result != 0) zs_delete_file(d->path.c_str());
    if (!r->detached) r->results[d->entry] = result;
    delete d;
    if (r->pending != 0) return 0;
    if (!r->detached) {
        for (auto it = g.shots.begin(); it != g.shots.end(); ++it) {
            if (*it == r) {
                // Taken out before the callback: if the callback logs out, cancel_all no longer
                // finds this request, which is freed just below.
                g.shots.erase(it);
                break;
            }
        }
        answer_shot(r);
    }
    delete r;
    return 0;
}

// Answers out of the request itself, so the info and its file array are valid until the callback
// returns.
void handle_play_url(request* r, int32_t result) {
    DXE_FARCEL_PLAY_URL_INFO& info = r->play_info;
    info._request_id = r->id;
    info._user_data = r->play.user_data;
    info._result = result;
    if (result == 0) {
        std::memcpy(info._cid, r->play.cid, DXE_FARCEL_ID_SIZE);
        std::memcpy(info._gcid, r->play.gcid, DXE_FARCEL_ID_SIZE);
        info._play_file_num = static_cast<uint32_t>(r->play_files.size());
        info._play_file_array = r->play_files.empty() ? nullptr : r->play_files.data();
    } else {
        // Attributes may have been read before the error, so a failed answer starts from a blank
        // struct and carries the ids and the result alone.
        DXE_FARCEL_PLAY_URL_INFO failed = {};
        failed._request_id = r->id;
        failed._user_data = r->play.user_data;
        failed._result = result;
        info = failed;
    }
    r->play.callback(&info);
}

int on_reply(void* user_data, int result, void*, uint32_t bytes, const DK_HTTP_RESPONSE_INFO* response, void*) {
    request* r = static_cast<request*>(user_data);
    // Checked before anything else: a cancelled request is in no list and must not reach its
    // callback, so just its file and memory are released.
    if (r->detached) {
        zs_delete_file(r->cache_path.c_str());
        delete r;
        return 0;
    }
    // Must come before the handlers. Their callbacks may cancel everything, and cancel_all would
    // otherwise mark and forget a request that is still in use here.
    g.running.erase(r->id);
    r->status = response != nullptr ? response->status : 0;
    if (result == 0) read_reply(r, bytes);
    int32_t code = command_result(r, result);
    bool kept = false;
    switch (r->kind) {
    case KIND_TASK_LIST: handle_task_list(r, code); break;
    case KIND_BT_LIST: handle_bt_list(r, code); break;
    case KIND_SCREENSHOT: kept = handle_screenshot(r, code); break;
    default: handle_play_url(r, code); break;
    }
    zs_delete_file(r->cache_path.c_str());
    if (!kept) delete r;
    return 0;
}

// Id 0 stands for no user; em_farcel_logout returns to it by resetting the record.
bool has_user() { return g.user.id != 0; }

void ensure_init() {
    // Makes repeated calls harmless. Without it, em_farcel_set_user would delete the directory
    // while replies are stored in it.
    if (g.init) return;
    clear_cache();
    g.has_space = false;
    char dir[DXE_PATH_MAX + 32];
    zs_snprintf(dir, sizeof dir, "%s/%s", em_engine_work_dir(), EM_CLOUD_DIR);
    // Removes reply files left in the directory, then creates it again empty for the names send
    // makes.
    zs_delete_path(dir);
    zs_mkdir(dir);
    g.init = true;
}

}  // namespace

int dxe_farcel_init() {
    ensure_init();
    return 0;
}

int dxe_farcel_uninit() {
    // Transfers still running end later through on_reply or on_picture, which free their detached
    // requests without calling back.
    cancel_all();
    clear_cache();
    g.init = false;
    return 0;
}

int em_farcel_set_user(uint64_t user_id, const char* account_number, const char* account_name, int vip_level,
                       const char* session_id) {
    ensure_init();
    // Open requests carry the previous user's identity and the cache holds that user's tasks, so
    // both go before the new record is filled.
    cancel_all();
    clear_cache();
    g.user = user_record{};
    g.user.id = user_id;
    copy_cut(g.user.number, sizeof g.user.number, account_number != nullptr ? account_number : "");
    copy_cut(g.user.name, sizeof g.user.name, account_name != nullptr ? account_name : "");
    // Without a session id the cookie stays empty and send leaves the cookie fields of the
    // transfer unset.
    if (session_id != nullptr && session_id[0] != '\0') g.user.cookie = std::string("Cookie: sessionid=") + session_id;
    g.user.vip = vip_level;
    g.user.ip = zs_get_local_ip();
    return 0;
}

int em_farcel_logout() {
    g.user = user_record{};
    cancel_all();
    g.has_space = false;
    g.space_total = 0;
    g.max_store = 0;
    g.available = 0;
    clear_cache();
    return 0;
}

int em_farcel_query_task_list(const DXE_FARCEL_LIST_REQ* req, uint32_t* out_id) {
    if (!has_user()) return -1;
    // One list query at a time, so that the single list_fetch flag matches the one reply that
    // clears it.
    if (g.list_fetch) return DXE_ERR_LOADING;
    request* r = new request;
    r->kind = KIND_TASK_LIST;
    r->list = *req;
    document d;
    open_document(&d, "farceltasklist_req");
    d.line("\t\t<info offset=\"%d\" num=\"%d\" type=\"%d\" fileattribute =\"%d\"/>\r\n", req->offset, req->count,
           req->type, req->file_attribute);
    close_document(&d);
    int result = send(r, &d, out_id);
    // Set after success alone: a failed send brings no reply, and the flag would then block later
    // queries.
    if (result == 0) g.list_fetch = true;
    return result;
}

int em_farcel_get_task_ids(int filter, uint64_t* ids, uint32_t* count) {
    if (!has_user()) return -1;
    // Reports loading just when there is nothing to show; during a refresh the old list is still
    // served.
    if (g.list_fetch && g.order.empty()) return DXE_ERR_LOADING;
    uint32_t written = 0;
    for (uint64_t id : g.order) {
        int status = g.tasks[id].info._status;
        // Filter 0 takes every task, 1 status up to 2, 2 status 3 and 3 status 6; other filters
        // match nothing.
        bool match = filter == 0 || (filter == 1 && status <= 2) || (filter == 2 && status == 3) ||
                     (filter == 3 && status == 6);
        if (!match) continue;
        if (ids != nullptr) {
            // With ids, count goes in as the capacity: room for 2 with 5 matches stores 2, sets
            // count to 2 and returns 0. With null ids the capacity is not read and count returns
            // the full number, so a caller can size its array first.
            if (written >= *count) break;
            ids[written] = id;
        }
        ++written;
    }
    *count = written;
    return 0;
}

int em_farcel_get_task_info(uint64_t task_id, DXE_FARCEL_TASK_INFO* out) {
    if (!has_user()) return -1;
    auto it = g.tasks.find(task_id);
    if (it != g.tasks.end()) {
        *out = it->second.info;
        if (out->_left_days == 0) out->_left_days = 1;
    } else {
        // The id may belong to a file inside a task instead. The file is then presented as a task
        // of type 6 with 1 finished file if its status is 3, and takes its remaining days from the
        // owning task.
        const DXE_FARCEL_FILE_INFO* file = nullptr;
        const DXE_FARCEL_TASK_INFO* owner = nullptr;
        for (const auto& entry : g.tasks) {
            if (entry.second.info._type != 5) continue;
            auto f = entry.second.files.find(task_id);
            if (f != entry.second.files.end()) {
                file = &f->second;
                owner = &entry.second.info;
                break;
            }
        }
        if (file == nullptr) return DXE_ERR_NO_SUCH_TASK;
        *out = DXE_FARCEL_TASK_INFO{};
        out->_task_id = file->_file_id;
        out->_type = 6;
        out->_status = file->_status;
        // The sizes are those of the destination, so the name, type, id, url and cookie fields of
        // the file struct must be at least as large.
        std::memcpy(out->_name, file->_name, sizeof out->_name);
        out->_file_size = file->_file_size;
        out->_progress = file->_progress;
        std::memcpy(out->_file_type, file->_file_type, sizeof out->_file_type);
        std::memcpy(out->_cid, file->_cid, sizeof out->_cid);
        std::memcpy(out->_gcid, file->_gcid, sizeof out->_gcid);
        out->_vod = file->_vod;
        std::memcpy(out->_url, file->_url, sizeof out->_url);
        std::memcpy(out->_cookie, file->_cookie, sizeof out->_cookie);
        out->_finished_file_num = file->_status == 3 ? 1 : 0;
        out->_left_days = owner->_left_days;
    }
    if (out->_name[0] == '\0') copy_cut(out->_name, sizeof out->_name, kUnknownName);
    return 0;
}

int em_farcel_query_bt_file_list(const DXE_FARCEL_BT_LIST_REQ* req, uint32_t* out_id) {
    if (!has_user()) return -1;
    auto task = g.tasks.find(req->main_task_id);
    if (task == g.tasks.end()) return DXE_ERR_NO_SUCH_TASK;
    // Files already cached are answered inside this call, before it returns, and total and count
    // are both the cached number. out_id is written first so the caller has it during the
    // callback. Without a callback the service is asked again, which refreshes the cache.
    if (req->callback != nullptr && !task->second.files.empty()) {
        uint32_t n = static_cast<uint32_t>(task->second.files.size());
        if (out_id != nullptr) *out_id = EM_CLOUD_CACHED_ID;
        answer_files(*req, EM_CLOUD_CACHED_ID, 0, n, n, &task->second.files);
        return 0;
    }
    request* r = new request;
    r->kind = KIND_BT_LIST;
    r->bt = *req;
    document d;
    open_document(&d, "getbtlist_req");
    d.line("\t\t<bttask>\r\n");
    d.line("\t\t<maintask id=\"%llu\" filter=\"%d\" type=\"%d\" offset=\"%d\" num=\"%d\" fileattribute =\"%d\"/>\r\n",
           static_cast<unsigned long long>(req->main_task_id), 0, req->type, req->offset, req->count,
           req->file_attribute);
    d.line("\t\t</bttask>\r\n");
    close_document(&d);
    return send(r, &d, out_id);
}

int em_farcel_get_space_info(uint64_t* total, uint64_t* available) {
    // The numbers come with a successful task list reply, so one has to arrive before this call
    // works.
    if (!g.has_space) return DXE_ERR_FARCEL_NO_SPACE_INFO;
    *total = g.max_store;
    *available = g.available;
    return 0;
}

int em_farcel_get_screenshot(const DXE_FARCEL_SCREENSHOT_REQ* req, uint32_t* out_id) {
    if (!has_user()) return -1;
    if (req->callback == nullptr || req->gcids == nullptr || req->count == 0 || req->save_dir == nullptr ||
        std::strlen(req->save_dir) >= DXE_FARCEL_NAME_SIZE)
        return DXE_ERR_INVALID_ARG;
    int result = zs_test_dir_writable(req->save_dir);
    if (result != 0) return result;
    request* r = new request;
    r->kind = KIND_SCREENSHOT;
    r->shot = *req;
    // The request outlives this call, so directory and gcids are copied. The caller's pointers in
    // shot are set to null, which keeps later code from using memory the caller may have freed.
    r->dir = req->save_dir;
    r->shot.save_dir = nullptr;
    r->gcids.assign(req->gcids, req->gcids + static_cast<size_t>(req->count) * DXE_FARCEL_ID_SIZE);
    r->shot.gcids = nullptr;
    // -1 marks an open gcid; fill_open_results relies on open entries not being 0.
    r->results.assign(req->count, -1);
    for (uint32_t i = 0; i < req->count; ++i) {
        std::string path = r->dir + "/" + gcid_hex(&r->gcids[i * DXE_FARCEL_ID_SIZE]) + ".jpg";
        // With overwrite set, existing pictures are fetched again as well.
        if (req->overwrite == 0 && zs_file_exists(path.c_str()) == 1) {
            r->results[i] = 0;
        } else {
            r->sent.push_back(i);
        }
    }
    if (r->sent.empty()) {
        delete r;
        // Nothing was sent, so the caller learns this from the return value and no callback
        // follows.
        return DXE_ERR_FARCEL_ALL_PRESENT;
    }
    if (r->sent.size() > kMaxShotGcids) {
        delete r;
        return -1;
    }
    document d;
    open_document(&d, "screenshot_req");
    d.line("\t\t<Content section_type=\"%d\"/>\r\n", g.user.section_type);
    d.line("\t\t<Gcidlist>\r\n");
    for (uint32_t index : r->sent) d.line("<Gcid  g=\"%s\" />\r\n", gcid_hex(&r->gcids[index * DXE_FARCEL_ID_SIZE]).c_str());
    d.line("</Gcidlist>\r\n");
    close_document(&d);
    return send(r, &d, out_id);
}

int em_farcel_query_play_url(const DXE_FARCEL_PLAY_URL_REQ* req, uint32_t* out_id) {
    if (!has_user()) return -1;
    if (req->callback == nullptr) return DXE_ERR_INVALID_ARG;
    request* r = new request;
    r->kind = KIND_PLAY_URL;
    r->play = *req;
    // Normalised in the request's copy, which is used both for video_type in the command and for
    // the element on_start expects, so question and answer stay in step.
    if (r->play.url_kind != 2 && r->play.url_kind != 4) r->play.url_kind = 1;
    document d;
    open_document(&d, "getplayurl_req");
    d.line("\t\t<content gcid=\"%s\" cid=\"%s\" dev_width=\"%u\" dev_hight=\"%u\" section_type=\"%d\" filesize=\"%llu\" "
           "max_fpfile_num=\"%u\" video_type=\"%u\" />\r\n",
           gcid_hex(req->gcid).c_str(), gcid_hex(req->cid).c_str(), req->device_width, req->device_height,
           g.user.section_type, static_cast<unsigned long long>(req->file_size), req->max_play_files,
           static_cast<uint32_t>(r->play.url_kind));
    close_document(&d);
    return send(r, &d, out_id);
}

// Counts commands without a reply and screenshot requests waiting for pictures. Detached ones are
// not included, though their transfers may still be running.
uint32_t em_farcel_pending() { return static_cast<uint32_t>(g.running.size() + g.shots.size()); }
