// Byte sources: file and network sources, the process-wide list of open
// sources, the waiting read with its buffering and suspend hooks, and the
// open-record registry behind record URLs.
#include "source/ezv_source.h"

#include <string.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <vector>

#include "source/ezv_net_reader.h"

namespace {

constexpr int64_t kWaitPollUs = 100000;
constexpr size_t kUrlSize = 1024;
constexpr char kRecordPrefix[] = "http://" EZV_RECORD_HOST "/";

struct Source {
    int is_network;
    FILE* file;
    ezv_net_reader* reader;
    ezv_block_in_fn block_in;  // buffering start, called when a read has to wait
    void* block_in_arg;
    ezv_block_out_fn block_out;
    void* block_out_arg;
    char url[kUrlSize];
    int last_result;  // the reader's last answer to a read
    std::mutex mutex;  // with cond: the suspend pause point of a waiting read
    std::condition_variable cond;
    int paused;  // between pause and resume
    ezv_open_record record;  // the registered copy a record URL names; the reader borrows it
    int uses;  // handle operations under way (list lock); close waits for none
};

struct Entry {
    Source* source;
    char url[kUrlSize];
};

std::mutex g_list_lock;  // the list, the uses of its sources, the failure handler
std::condition_variable g_uses_ended;
std::vector<Entry> g_list;
ezv_task_failed_fn g_failure_fn = nullptr;
void* g_failure_arg = nullptr;
std::atomic<ezv_closing_check_fn> g_closing_check{nullptr};

std::mutex g_records_lock;
std::map<uint64_t, ezv_open_record> g_records;

Source* as_source(void* handle) { return static_cast<Source*>(handle); }

// One handle operation on a source that is still open. The owner's thread
// asks through a handle it found earlier, which the control thread may close
// meanwhile: a closed handle is not touched, and close waits until every use
// of its source has ended.
class Use {
public:
    explicit Use(void* handle) {
        if (handle == nullptr) return;
        std::lock_guard<std::mutex> lock(g_list_lock);
        for (const Entry& e : g_list)
            if (e.source == handle) {
                source_ = e.source;
                ++source_->uses;
                break;
            }
    }
    ~Use() {
        if (source_ == nullptr) return;
        std::lock_guard<std::mutex> lock(g_list_lock);
        if (--source_->uses == 0) g_uses_ended.notify_all();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Source* source() const { return source_; }
    // The reader of a network source, NULL for a file source or no source.
    ezv_net_reader* reader() const { return source_ != nullptr && source_->is_network ? source_->reader : nullptr; }
    // A file source, NULL for a network source or no source.
    Source* file() const { return source_ != nullptr && !source_->is_network ? source_ : nullptr; }

private:
    Source* source_ = nullptr;
};

// Anything that is not an absolute path without a colon names a network source.
int is_network_url(const char* url) {
    return strstr(url, "://") != nullptr || url[0] != '/' || url[1] == '/' || strchr(url, ':') != nullptr;
}

// Decimal digits at *text up to stop; 0 when there are none, they overflow or stop is missing.
int read_number(const char** text, char stop, uint64_t* out) {
    const char* p = *text;
    uint64_t value = 0;
    if (*p < '0' || *p > '9') return 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        uint64_t digit = static_cast<uint64_t>(*p - '0');
        if (value > (UINT64_MAX - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    if (*p != stop) return 0;
    *text = p + 1;
    *out = value;
    return 1;
}

// The token of a record URL: prefix, token, "l/", record size, "/", name.
int record_token(const char* url, uint64_t* token) {
    const char* p = url + strlen(kRecordPrefix);
    uint64_t size = 0;
    if (!read_number(&p, 'l', token) || *p++ != '/') return 0;
    return read_number(&p, '/', &size);
}

int instance_closing(const char* url) {
    ezv_closing_check_fn check = g_closing_check.load();
    return check != nullptr && check(url);
}

void failure_hook(ezv_net_reader* reader, void*) {
    ezv_task_failed_fn fn = nullptr;
    void* arg = nullptr;
    Source* failed = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_list_lock);
        for (const Entry& e : g_list)
            if (e.source->is_network && e.source->reader == reader) {
                failed = e.source;
                break;
            }
        fn = g_failure_fn;
        arg = g_failure_arg;
    }
    if (failed != nullptr && fn != nullptr) fn(failed, arg);
}

// Network: a reader for the URL, or for the registered record a record URL names.
int open_network(Source* s) {
    s->is_network = 1;
    if (strncmp(s->url, kRecordPrefix, strlen(kRecordPrefix)) == 0) {
        uint64_t token = 0;
        if (!record_token(s->url, &token) || !ezv_source_find_record(token, &s->record)) {
            ezv_log("ezv_source_open: no open record behind %s\n", s->url);
            return 0;
        }
        s->reader = ezv_net_reader_create_with_record(s->url, &s->record);
    } else {
        s->reader = ezv_net_reader_create(s->url);
    }
    if (s->reader == nullptr) return 0;
    if (instance_closing(s->url)) ezv_net_reader_stop(s->reader);
    return 1;
}

// The suspend pause point: parks while the source is paused.
void pause_point(Source* s) {
    std::unique_lock<std::mutex> lock(s->mutex);
    s->cond.wait(lock, [s] { return !s->paused; });
}

// The size without moving the stream: the owner's thread asks while the
// control thread reads.
int64_t file_size(FILE* file) {
    struct stat st;
    return fstat(fileno(file), &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
}

}  // namespace

int ezv_net_global_init(const char* dir) { return ezv_net_init(dir); }

void ezv_source_fill_ops(ezv_source_ops* ops) {
    *ops = ezv_source_ops{};
    ops->open = ezv_source_open;
    ops->close = ezv_source_close;
    ops->read = ezv_source_read;
    ops->seek = ezv_source_seek;
    ops->get_size = ezv_source_get_size;
}

void ezv_source_set_abort_check(ezv_closing_check_fn fn) { g_closing_check.store(fn); }

void ezv_source_set_failure_handler(ezv_task_failed_fn fn, void* arg) {
    {
        std::lock_guard<std::mutex> lock(g_list_lock);
        g_failure_fn = fn;
        g_failure_arg = arg;
    }
    ezv_net_set_failure_handler(failure_hook, nullptr);
}

uint64_t ezv_source_register_record(const ezv_open_record* record) {
    static std::mt19937_64 random{std::random_device{}()};
    std::lock_guard<std::mutex> lock(g_records_lock);
    uint64_t token = 0;
    while (token == 0 || g_records.count(token) != 0) token = random();
    g_records[token] = *record;
    return token;
}

void ezv_source_unregister_record(uint64_t token) {
    std::lock_guard<std::mutex> lock(g_records_lock);
    g_records.erase(token);
}

int ezv_source_find_record(uint64_t token, ezv_open_record* out) {
    std::lock_guard<std::mutex> lock(g_records_lock);
    auto it = g_records.find(token);
    if (it == g_records.end()) return 0;
    *out = it->second;
    return 1;
}

void* ezv_source_open(const char* url) {
    if (url == nullptr || memchr(url, '\0', kUrlSize) == nullptr) return nullptr;
    Source* s = new (std::nothrow) Source();
    if (s == nullptr) return nullptr;
    strcpy(s->url, url);
    int opened;
    if (is_network_url(url)) {
        opened = open_network(s);
    } else {
        s->file = ezv_fopen(url, "rb");
        opened = s->file != nullptr;
    }
    if (!opened) {
        if (s->reader != nullptr) ezv_net_reader_close(s->reader);
        delete s;
        return nullptr;
    }
    Entry entry;
    entry.source = s;
    strcpy(entry.url, url);
    std::lock_guard<std::mutex> lock(g_list_lock);
    g_list.push_back(entry);
    return s;
}

void ezv_source_close(void* handle) {
    Source* s = as_source(handle);
    if (s == nullptr) return;
    {
        // Unlinked first: no find, use or failure hook meets a closing source.
        std::unique_lock<std::mutex> lock(g_list_lock);
        for (auto it = g_list.begin(); it != g_list.end(); ++it)
            if (it->source == s) {
                g_list.erase(it);
                break;
            }
        g_uses_ended.wait(lock, [s] { return s->uses == 0; });
    }
    if (s->is_network) ezv_net_reader_close(s->reader);
    else ezv_fclose(s->file);
    delete s;
}

int ezv_source_read(uint8_t* buffer, int size, void* handle) {
    Source* s = as_source(handle);
    if (s == nullptr || buffer == nullptr || size <= 0) return 0;
    if (!s->is_network) return static_cast<int>(ezv_fread(buffer, 1, static_cast<size_t>(size), s->file));
    int copied = 0;
    int n = size;
    int result = ezv_net_reader_read(buffer, &n, s->reader);
    while (result == EZV_NET_NOT_YET) {
        pause_point(s);
        if (n > 0 && n <= size - copied) copied += n;
        if (s->block_in != nullptr) s->block_in(s, static_cast<int*>(s->block_in_arg));
        if (instance_closing(s->url)) ezv_net_reader_stop(s->reader);  // the next read answers -1
        else ezv_usleep(kWaitPollUs);
        n = size - copied;
        result = ezv_net_reader_read(buffer + copied, &n, s->reader);
    }
    ezv_store(&s->last_result, result);
    if (result == EZV_NET_STOPPED || result == EZV_NET_TASK_FAILED) return result;
    return n > 0 && n <= size - copied ? copied + n : copied;
}

int64_t ezv_source_seek(int64_t offset, void* handle) {
    Source* s = as_source(handle);
    if (s == nullptr) return 0;
    if (offset < 0) return -1;
    if (s->is_network) return static_cast<int64_t>(ezv_net_reader_seek(static_cast<uint64_t>(offset), s->reader));
    return ezv_fseek(s->file, static_cast<long>(offset), SEEK_SET) == 0 ? offset : -1;
}

uint64_t ezv_source_get_size(void* handle) {
    Source* s = as_source(handle);
    if (s == nullptr) return 0;
    if (s->is_network) return ezv_net_reader_get_size(s->reader);
    return static_cast<uint64_t>(file_size(s->file));
}

void* ezv_source_find(const char* url) {
    if (url == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(g_list_lock);
    for (const Entry& e : g_list)
        if (strcmp(e.url, url) == 0) return e.source;
    return nullptr;
}

void ezv_source_set_block_in_handler(void* handle, ezv_block_in_fn fn, void* arg) {
    Source* s = as_source(handle);
    if (s == nullptr) return;
    s->block_in = fn;
    s->block_in_arg = arg;
}

void ezv_source_set_block_out_handler(void* handle, ezv_block_out_fn fn, void* arg) {
    Source* s = as_source(handle);
    if (s == nullptr) return;
    s->block_out = fn;
    s->block_out_arg = arg;
}

int ezv_source_failed_code(void* handle) {
    Source* s = as_source(handle);
    if (s == nullptr) return 0;
    int last = ezv_load(&s->last_result);
    return last == EZV_NET_STOPPED || last == EZV_NET_TASK_FAILED ? last : 0;
}

int64_t ezv_source_get_download_pos(void* handle) {
    Use use(handle);
    if (Source* f = use.file()) return file_size(f->file);
    return use.reader() != nullptr ? static_cast<int64_t>(ezv_net_reader_get_download_pos(use.reader())) : 0;
}

int64_t ezv_source_get_read_pos(void* handle) {
    Use use(handle);
    if (Source* f = use.file()) return ezv_ftell(f->file);
    return use.reader() != nullptr ? static_cast<int64_t>(ezv_net_reader_get_read_pos(use.reader())) : 0;
}

int64_t ezv_source_get_bitrate(void* handle) {
    Use use(handle);
    return use.reader() != nullptr ? ezv_net_reader_get_bitrate(use.reader()) / 8 : 0;
}

int ezv_source_get_rate(void* handle) {
    Use use(handle);
    if (use.file() != nullptr) return EZV_FILE_SOURCE_RATE;
    return use.reader() != nullptr ? ezv_net_reader_get_rate(use.reader()) : 0;
}

void ezv_source_mark_buffering(void* handle) {
    Use use(handle);
    if (use.reader() != nullptr) ezv_net_reader_mark_buffering(use.reader());
}

int ezv_source_get_block_percent(void* handle) {
    Use use(handle);
    if (use.file() != nullptr) return 100;
    return use.reader() != nullptr ? ezv_net_reader_get_block_percent(use.reader()) : 0;
}

void ezv_source_block_in(void* handle, int seconds) {
    Use use(handle);
    if (use.reader() != nullptr) ezv_net_reader_block_in(use.reader(), seconds);
}

int ezv_source_is_complete(void* handle) {
    Use use(handle);
    if (use.file() != nullptr) return 1;
    return use.reader() != nullptr ? ezv_net_reader_is_complete(use.reader()) : 0;
}

void ezv_source_stop(void* handle) {
    Use use(handle);
    if (use.reader() != nullptr) ezv_net_reader_stop(use.reader());
}

void ezv_source_refuse_reads(void* handle) {
    Use use(handle);
    if (use.reader() != nullptr) ezv_net_reader_refuse_reads(use.reader());
}

void ezv_source_accept_reads(void* handle) {
    Use use(handle);
    if (use.reader() != nullptr) ezv_net_reader_accept_reads(use.reader());
}

int ezv_source_set_chunk_size(void* handle, int bytes) {
    Use use(handle);
    if (use.file() != nullptr) return -1;
    if (use.reader() != nullptr) ezv_net_reader_set_chunk_size(use.reader(), bytes);
    return 0;
}

void ezv_source_set_active(void* handle, int active) {
    Use use(handle);
    if (use.reader() != nullptr) ezv_net_reader_set_active(use.reader(), active);
}

int ezv_source_get_task_id(void* handle) {
    Use use(handle);
    return use.reader() != nullptr ? static_cast<int>(ezv_net_reader_get_task_id(use.reader())) : 0;
}

void ezv_source_pause(void* handle) {
    Use use(handle);
    if (use.reader() == nullptr) return;
    ezv_net_reader_pause(use.reader());
    std::lock_guard<std::mutex> lock(use.source()->mutex);
    use.source()->paused = 1;
}

void ezv_source_resume(void* handle) {
    Use use(handle);
    if (use.reader() == nullptr) return;
    ezv_net_reader_resume(use.reader());
    std::lock_guard<std::mutex> lock(use.source()->mutex);
    use.source()->paused = 0;
    use.source()->cond.notify_all();
}

int ezv_source_report(void* handle, const void* record, int length) {
    Use use(handle);
    if (use.file() != nullptr) return 1;
    return use.reader() != nullptr ? ezv_net_reader_report(use.reader(), record, length) : 0;
}
