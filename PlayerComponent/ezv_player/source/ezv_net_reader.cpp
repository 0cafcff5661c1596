// The network reader over the download manager's video-on-demand tasks: one
// reader thread per source fills a byte ring from dxe_vod_read_file; the
// demuxer's thread takes from the ring. Each side moves only its own index.
#include "source/ezv_net_reader.h"

#include <atomic>
#include <new>

#include "manager/dxe_interface.h"
#include "manager/dxe_types.h"
#include "p2p/dk_stat_file.h"
#include "platform/zs_number.h"
#include "platform/zs_string.h"
#include "engine/ezv_instance.h"
#include "engine/ezv_platform.h"
#include "source/ezv_source.h"

namespace {

enum {
    RING_DEFAULT_SIZE = 2621441,    // holds 2,621,440 bytes
    RING_REFILL_BELOW = 2097152,    // refill while the ring holds fewer bytes
    FETCH_BUFFER_SIZE = 262144,
    CHUNK_DEFAULT = 131072,
    NO_DISK_STEP = 16384,
    URL_ROOM = 2048,
    REPORT_LENGTH = 72,             // eighteen words
    FIVE_SECONDS_UNKNOWN_RATE = 327680,
    STAT_SOURCE_PLAYER = 1,
    STAT_EVENT_START = 1,
    STAT_EVENT_STOP = 2,
    TASK_STATE_FAILED = 4,
    READ_FAILED = 4,                // a fetch result that only looks at the task state
    WAIT_PROBE = 1,
    WAIT_AFTER_SEEK = 10,
    WAIT_BLOCK = 500,
    LOOK_AGAIN_US = 6500,           // the pause before looking at the task once more
    IDLE_MS = 80,                   // the pause of a pass with nothing to fetch
};

constexpr const char* PSEUDO_HOST = "http://vidiradevi:";
constexpr const char* PSEUDO_PORT = ":1562/";
constexpr const char* CID_PREFIX = "http://cid=";

struct Ring {
    std::atomic<int> write{0};
    std::atomic<int> read{0};
    int size = 0;
    uint8_t* memory = nullptr;
};

uint8_t g_static_area[RING_DEFAULT_SIZE];
std::atomic<bool> g_static_area_taken{false};

std::atomic<bool> g_ready{false};
ezv_net_failure_fn g_failure_fn = nullptr;
void* g_failure_user = nullptr;

// Writes every page of a fresh buffer once, so that the system maps them now
// and not while a seek's first bytes are copied in (a fault per page).
uint8_t* touched(uint8_t* memory, size_t size) {
    if (memory != nullptr) ezv_memset(memory, 0, size);
    return memory;
}

int ring_init(Ring* ring, int size) {
    ring->size = size;
    ring->write = 0;
    ring->read = 0;
    bool expected = false;
    if (size == RING_DEFAULT_SIZE && g_static_area_taken.compare_exchange_strong(expected, true)) {
        ring->memory = touched(g_static_area, sizeof g_static_area);
        return 0;
    }
    ring->memory = touched(static_cast<uint8_t*>(ezv_malloc(static_cast<size_t>(size))), static_cast<size_t>(size));
    return ring->memory != nullptr ? 0 : -1;
}

void ring_free(Ring* ring) {
    if (ring->memory == g_static_area)
        g_static_area_taken = false;
    else
        ezv_free(ring->memory);
    ring->memory = nullptr;
}

int ring_held(const Ring* ring) {
    int w = ring->write.load(), r = ring->read.load();
    return w >= r ? w - r : w - r + ring->size;
}

// The producer's side: copies what fits (a refill always fits by design).
void ring_put(Ring* ring, const uint8_t* data, int n) {
    int room = ring->size - 1 - ring_held(ring);
    if (n > room) n = room;
    int w = ring->write.load();
    for (int done = 0; done < n;) {
        int part = ring->size - w < n - done ? ring->size - w : n - done;
        ezv_memcpy(ring->memory + w, data + done, static_cast<size_t>(part));
        done += part;
        w = (w + part) % ring->size;
    }
    ring->write = w;
}

int ring_take(Ring* ring, uint8_t* out, int n) {
    int held = ring_held(ring);
    if (n > held) n = held;
    int r = ring->read.load();
    for (int done = 0; done < n;) {
        int part = ring->size - r < n - done ? ring->size - r : n - done;
        ezv_memcpy(out + done, ring->memory + r, static_cast<size_t>(part));
        done += part;
        r = (r + part) % ring->size;
    }
    ring->read = r;
    return n;
}

}  // namespace

struct ezv_net_reader {
    std::atomic<uint32_t> task_id{0};
    ezv_thread* thread = nullptr;
    std::atomic<uint64_t> fetch_pos{0};
    // Where the next read starts: fetch position minus the bytes held, kept by
    // the reading side itself, since the thread moves the two apart.
    std::atomic<uint64_t> read_pos{0};
    std::atomic<uint64_t> file_size{0};
    // From the last task information: its state (4 failed) and play-only word.
    std::atomic<uint32_t> task_state{0}, play_only{0};
    char url[URL_ROOM] = {};
    std::atomic<int> engine_percent{0};
    std::atomic<bool> stopped{false};
    Ring ring;
    std::atomic<int> buffering_mark{0};
    std::atomic<bool> closing{false}, seek_pending{false};
    // A refill read is under way (or about to be): a seek ends it.
    std::atomic<bool> refilling{false};
    // Wakes the seeking caller from its 1 ms poll as the thread clears seek-pending.
    ezv_queue* seek_served = nullptr;
    // The rest of a served seek's chunk is still coming: a read short of its
    // bytes waits for them, woken by chunk_stored as each part is stored.
    std::atomic<bool> chunk_arriving{false};
    ezv_queue* chunk_stored = nullptr;
    std::atomic<uint64_t> seek_target{0};
    std::atomic<uint64_t> download_pos{0};
    std::atomic<bool> buffering{false}, refused{false};
    std::atomic<uint32_t> bitrate{0};
    std::atomic<int> buffering_seconds{0};
    ezv_open_record* record = nullptr;
    std::atomic<bool> thread_running{false};
    std::atomic<bool> no_disk{false};
    std::atomic<int> chunk_size{CHUNK_DEFAULT};
    std::atomic<bool> suspend_request{false}, suspend_ack{false};
};

namespace {

// The URL forms (see the header of the task kinds in dxe_types.h).
struct UrlForm {
    uint32_t kind;
    const char* cid;     // kinds 2 and 6
    uint32_t cid_len;
    uint64_t file_size;  // kind 6
    int pseudo_host;     // 1: the lookup key is the content id
};

UrlForm classify(const char* url) {
    UrlForm form{DXE_TASK_URL, nullptr, 0, 0, 0};
    size_t len = ezv_strlen(url);
    size_t host_len = ezv_strlen(PSEUDO_HOST);
    if (len > host_len && ezv_memcmp(url, PSEUDO_HOST, host_len) == 0) {
        const char* port = zs_strstr(url, PSEUDO_PORT, 0);
        if (port != nullptr) {
            const char* cid = port + ezv_strlen(PSEUDO_PORT);
            if (ezv_strlen(cid) > DXE_HEX_ID_LEN + 1) {
                const char* digits = cid + DXE_HEX_ID_LEN + 1;
                const char* dot = ezv_strchr(digits, '.');
                if (dot != nullptr) {
                    uint64_t size = 0;
                    if (zs_str2u64(digits, static_cast<uint32_t>(dot - digits), &size) != 0) size = 0;
                    return UrlForm{DXE_TASK_CID_URL, cid, DXE_HEX_ID_LEN, size, 1};
                }
            }
        }
    }
    bool web = ezv_strstr(url, "http") != nullptr || ezv_strstr(url, "ftp") != nullptr;
    if (!web) return UrlForm{DXE_TASK_CID, url, static_cast<uint32_t>(len), 0, 0};
    const char* cid = ezv_strstr(url, CID_PREFIX);
    if (cid != nullptr) {
        const char* text = url + ezv_strlen(CID_PREFIX);
        if (len < ezv_strlen(CID_PREFIX)) text = url + len;
        return UrlForm{DXE_TASK_CID, text, static_cast<uint32_t>(ezv_strlen(text)), 0, 0};
    }
    return form;
}

// A seek that comes meanwhile cuts them short: its serve reads them anew.
void refresh_engine_stats(ezv_net_reader* r) {
    int percent = 0;
    if (dxe_vod_get_buffer_percent(r->task_id, &percent) == 0) r->engine_percent = percent;
    if (r->seek_pending) return;
    uint64_t pos = 0;
    if (dxe_vod_get_download_position(r->task_id, &pos) == 0) r->download_pos = pos;
}

void refresh_stats(ezv_net_reader* r) {
    refresh_engine_stats(r);
    if (r->bitrate == 0) {
        uint32_t rate = 0;
        if (dxe_vod_get_bitrate(r->task_id, 0, &rate) == 0) r->bitrate = rate;
    }
}

int create_vod_task(ezv_net_reader* r, const UrlForm& form) {
    DXE_CREATE_VOD_TASK req{};
    char cid_copy[URL_ROOM] = {};
    req.type = form.kind;
    req.block_align = 1;
    if (form.kind == DXE_TASK_CID_URL) {
        req.url = r->url;
        req.url_len = static_cast<uint32_t>(ezv_strlen(r->url));
        req.cid = form.cid;
        req.file_size = form.file_size;
        req.vod_only = 1;
    } else {
        if (form.kind == DXE_TASK_CID) {
            ezv_memcpy(cid_copy, form.cid, form.cid_len < URL_ROOM - 1 ? form.cid_len : URL_ROOM - 1);
            req.cid = cid_copy;
        } else {
            req.url = r->url;
            req.url_len = static_cast<uint32_t>(ezv_strlen(r->url));
        }
        req.vod_only = 0;
        r->no_disk = false;
    }
    // The task keeps the cookie of an open record as its user data; the record
    // itself is never handed over.
    if (r->record != nullptr && ezv_strstr(r->record->cookie, "Cookie:") != nullptr) {
        req.extra = r->record->cookie;
        req.extra_len = static_cast<uint32_t>(ezv_strlen(r->record->cookie));
        req.vod_only = static_cast<uint32_t>(r->record->cookie_flag);
    }
    uint32_t id = 0;
    int result = dxe_create_vod_task(&req, &id);
    if (result == DXE_ERR_DISK_FULL) {
        dxe_clear_vod_cache();
        result = dxe_create_vod_task(&req, &id);
        if (result == DXE_ERR_DISK_FULL) {
            req.vod_only = 1;
            r->no_disk = true;
            result = dxe_create_vod_task(&req, &id);
        }
    }
    if (result != 0) return result;
    r->task_id = id;
    dxe_set_vod_buffer_time(5);
    return 0;
}

// Starts the reader's task, or looks one up, or creates one; 0 on success.
int start_task(ezv_net_reader* r) {
    dk_stat_file_write_stat_record(STAT_SOURCE_PLAYER, STAT_EVENT_START, nullptr, 0);
    r->thread_running = true;
    UrlForm form = classify(r->url);
    if (r->task_id == 0) {
        DXE_TASK_KEY key{};
        if (form.pseudo_host) {
            key.type = DXE_TASK_CID_URL;
            ezv_memcpy(key.cid, form.cid, DXE_HEX_ID_LEN);
        } else {
            key.type = DXE_TASK_URL;
            key.url = r->url;
            key.url_len = static_cast<uint32_t>(ezv_strlen(r->url));
        }
        uint32_t id = 0;
        if (dxe_get_task_id_by_url(&key, &id) == 0) r->task_id = id;
    }
    if (r->task_id != 0) {
        int result = dxe_start_task(r->task_id);
        if (result == DXE_ERR_DISK_FULL) {
            dxe_clear_vod_cache();
            result = dxe_start_task(r->task_id);
        }
        if (result == 0 || result == DXE_ERR_WRONG_STATE) return 0;
        // A task the open record names is the one to play: without it there
        // is no URL to make another from (the reader's is the record's own).
        if (r->record != nullptr && r->record->task_id > 0) return result;
        r->task_id = 0;
    }
    int nodisk = 0;
    dxe_settings_get_bool("ui.is_vod_nodisk", &nodisk);  // read and not used
    return create_vod_task(r, form);
}

bool suspended(ezv_net_reader* r) {
    if (!r->suspend_request) return false;
    r->suspend_ack = true;
    return true;
}

// How a fetch is answered: with all its bytes, or with the first ones there
// (a seek's chunk that did not all come in its wait), or with all of them while
// they are shown as they come (a seek's chunk). The figures follow the last two.
enum class Take { whole, first, shown };

// One read of the task into buffer; the bytes fetched, 0 for none. A shown
// fetch hands its bytes to show(user, count) meanwhile.
uint64_t fetch(ezv_net_reader* r, uint64_t start, uint8_t* buffer, uint64_t length, int wait, Take take = Take::whole,
               dxe_vod_show_fn show = nullptr, void* user = nullptr) {
    if (buffer == nullptr || length == 0 || r->closing || r->stopped) return 0;
    if (suspended(r)) {
        ezv_usleep(LOOK_AGAIN_US);
        return 0;
    }
    uint64_t answered = 0;
    char* out = reinterpret_cast<char*>(buffer);
    int result = take == Take::first   ? dxe_vod_read_part(r->task_id, start, length, out, wait, &answered)
                 : take == Take::shown ? dxe_vod_read_shown(r->task_id, start, length, out, wait, show, user)
                                       : dxe_vod_read_file(r->task_id, start, length, out, wait);
    if (result == 0 && take != Take::first) answered = length;
    if (result == DXE_ERR_DISK_FULL) {
        dxe_clear_vod_cache();
        // A new task for the same URL; the repeated read only tells whether it answers.
        uint32_t old_id = r->task_id;
        r->task_id = 0;
        if (start_task(r) != 0) {
            r->task_id = old_id;
            result = READ_FAILED;
        } else {
            result = dxe_vod_read_file(r->task_id, start, length, reinterpret_cast<char*>(buffer), wait);
            if (result != DK_VOD_ERR_WAITED) result = READ_FAILED;
            answered = 0;
        }
    }
    if (result == 0) {
        // A seek's first block goes to the ring first; its figures follow.
        if (r->seek_pending || take != Take::whole) return answered;
        if (r->bitrate == 0) {
            uint32_t rate = 0;
            if (dxe_vod_get_bitrate(r->task_id, 0, &rate) == 0) r->bitrate = rate;
        }
        if (!r->buffering) refresh_stats(r);
        return answered;
    }
    if (result == DK_VOD_ERR_WAITED) {
        // A read ended by a seek leaves the figures to the seek's own read.
        if (!r->seek_pending && take == Take::whole) refresh_engine_stats(r);
        return 0;
    }
    if (g_failure_fn != nullptr) {
        DXE_TASK_INFO info{};
        if (result != READ_FAILED && dxe_get_task_info(r->task_id, &info) == 0) {
            r->task_state = info.state;
            r->play_only = info.play_only;
        }
        if (r->task_state == TASK_STATE_FAILED) {
            g_failure_fn(r, g_failure_user);
            ezv_usleep(LOOK_AGAIN_US);
            return 0;
        }
    }
    refresh_engine_stats(r);
    // A failed read may well fail again at once (a file shorter than the
    // task's size, a task gone): pause before the next one instead of
    // spinning on it.
    ezv_usleep(LOOK_AGAIN_US);
    return 0;
}

int buffer_percent(ezv_net_reader* r) {
    if (r->task_id == 0) return 0;
    uint64_t size = r->file_size;
    if (size != 0 && r->fetch_pos >= size) return 100;
    int held = ring_held(&r->ring);
    int w = r->ring.write, mark = r->buffering_mark;
    int since = w >= mark ? w - mark : w - mark + r->ring.size;
    int64_t x = held > since ? held : since;
    uint32_t bitrate = r->bitrate;
    if (bitrate != 0 && bitrate < 524288) {
        int64_t p = (x * 800 / bitrate) / 5;
        return p > 100 ? 100 : static_cast<int>(p);
    }
    return static_cast<int>(x * 800 / 2621440);
}

// How a wait for the file size ended.
enum class SizeWait { known, ended, failed, gone };

// Waits for the task to report its size. It ends without it on a stop, a
// close, the engine's close request (which stops the reader: an open that
// waits here has no source the close could stop yet), or when the task's
// information cannot be read (gone: the engine holds no such task). A failed
// task ends a read's wait at once;
// the reader thread reports it to the failure handler once and waits on, in
// case it recovers.
SizeWait wait_for_size(ezv_net_reader* r, bool own_thread) {
    bool reported = false;
    while (r->file_size == 0) {
        if (r->stopped || r->closing) return SizeWait::ended;
        if (own_thread) ezv_thread_pause_point(ezv_thread_self());
        if (ezv_load(&ezv_read_abort)) {
            ezv_store(&ezv_read_abort, 0);
            r->stopped = true;
            return SizeWait::ended;
        }
        DXE_TASK_INFO info{};
        const int found = dxe_get_task_info(r->task_id, &info);
        if (found == DXE_ERR_NO_SUCH_TASK || found == DXE_ERR_INVALID_ARG) return SizeWait::gone;
        if (found != 0) return SizeWait::ended;
        r->task_state = info.state;
        r->play_only = info.play_only;
        r->file_size = info.file_size;
        if (r->file_size != 0) break;
        if (info.state == TASK_STATE_FAILED) {
            if (!own_thread) return SizeWait::failed;
            if (!reported && g_failure_fn != nullptr) g_failure_fn(r, g_failure_user);
            reported = true;
        }
        ezv_usleep(LOOK_AGAIN_US);
    }
    return SizeWait::known;
}

uint64_t clamp_to_end(ezv_net_reader* r, uint64_t start, uint64_t n) {
    uint64_t size = r->file_size;
    if (start >= size) return 0;
    return size - start < n ? size - start : n;
}

void store(ezv_net_reader* r, const uint8_t* data, uint64_t n) {
    if (n == 0) return;
    ring_put(&r->ring, data, static_cast<int>(n));
    r->fetch_pos += n;
}

// A fetch that a seek ends: flagged before the seek is looked at, so a seek
// either is seen here (nothing fetched) or sees the flag and ends the read.
uint64_t refill(ezv_net_reader* r, uint64_t from, uint8_t* buffer, uint64_t length, int wait) {
    r->refilling = true;
    uint64_t got = r->seek_pending ? 0 : fetch(r, from, buffer, length, wait);
    r->refilling = false;
    return got;
}

void end_seek(ezv_net_reader* r) {
    r->seek_pending = false;
    ezv_queue_wake(r->seek_served);
}

// A seek's chunk, stored as its read shows its bytes.
struct SeekChunk {
    ezv_net_reader* r;
    uint8_t* buffer;
    uint64_t stored;
    bool served;  // the seek ended with the first bytes stored
};

// On the reader thread while the chunk's read waits: the first bytes shown end
// the seek; the rest go on arriving for the reads after it, unless a further
// seek came (it ends the read, whose bytes are stale then).
void take_chunk(void* user, uint64_t count) {
    SeekChunk* c = static_cast<SeekChunk*>(user);
    ezv_net_reader* r = c->r;
    if (c->served && r->seek_pending) return;
    store(r, c->buffer + c->stored, count - c->stored);
    c->stored = count;
    if (c->served) {
        ezv_queue_wake(r->chunk_stored);
        return;
    }
    c->served = true;
    r->chunk_arriving = true;
    r->refilling = true;
    end_seek(r);
}

// The seek ends with the first bytes of the target's chunk in the ring; a read
// after it that lies in the chunk is answered as soon as its own bytes are
// stored, while the rest comes. When none came within the chunk's short wait,
// the seek ends with the first bytes there are (a short look). The figures and
// a second block follow once the chunk is in, the block as a refill a further
// seek ends.
void serve_seek(ezv_net_reader* r, uint8_t* buffer) {
    uint64_t target = r->seek_target;
    r->fetch_pos = target;
    r->ring.read = r->ring.write.load();
    r->engine_percent = 0;
    uint64_t chunk = static_cast<uint64_t>(r->chunk_size.load());
    const uint64_t chunk_end = target + clamp_to_end(r, target, chunk);
    SeekChunk shown{r, buffer, 0, false};
    uint64_t got = fetch(r, target, buffer, chunk_end - target, WAIT_AFTER_SEEK, Take::shown, take_chunk, &shown);
    if (shown.served) {
        if (got > shown.stored && !r->seek_pending) store(r, buffer + shown.stored, got - shown.stored);
        r->refilling = false;
        r->chunk_arriving = false;
        ezv_queue_wake(r->chunk_stored);
        if (r->seek_pending) return;  // a further seek ended the chunk: it is served next
        got = r->fetch_pos - target;
    } else {
        if (got == 0) got = fetch(r, target, buffer, chunk_end - target, WAIT_PROBE, Take::first);
        store(r, buffer, got);
        end_seek(r);
    }
    if (got != 0) refresh_engine_stats(r);
    uint32_t bitrate = r->bitrate;
    uint64_t threshold = bitrate != 0 ? static_cast<uint64_t>(bitrate / 8) * 5 : static_cast<uint64_t>(FIVE_SECONDS_UNKNOWN_RATE);
    if (buffer_percent(r) >= 100 || r->download_pos > r->fetch_pos + threshold) {
        uint64_t n = chunk;
        if (r->no_disk) {
            if (n < NO_DISK_STEP) n = NO_DISK_STEP;
            if (n > CHUNK_DEFAULT) n = CHUNK_DEFAULT;
            n -= n % NO_DISK_STEP;
        }
        uint64_t from = r->fetch_pos;
        got = refill(r, from, buffer, clamp_to_end(r, from, n), WAIT_BLOCK);
        if (!r->seek_pending) store(r, buffer, got);
    }
}

// The pause of a pass with nothing to fetch: 80 ms, cut short by a seek or a close.
void idle(ezv_net_reader* r) {
    for (int ms = 0; ms < IDLE_MS && !r->seek_pending && !r->closing && !r->stopped; ++ms) ezv_usleep(1000);
}

void* reader_thread(void* arg) {
    ezv_net_reader* r = static_cast<ezv_net_reader*>(arg);
    uint8_t* buffer = touched(static_cast<uint8_t*>(ezv_malloc(FETCH_BUFFER_SIZE)), FETCH_BUFFER_SIZE);
    if (buffer != nullptr) {
        uint8_t probe[16];
        dxe_vod_read_file(r->task_id, 0, sizeof probe, reinterpret_cast<char*>(probe), WAIT_PROBE);
        wait_for_size(r, true);  // the loop below ends on what ended the wait
        if (r->chunk_size <= 0 || r->chunk_size > FETCH_BUFFER_SIZE) r->chunk_size = CHUNK_DEFAULT;
    }
    while (buffer != nullptr && !r->closing && !r->stopped) {
        ezv_thread_pause_point(ezv_thread_self());
        suspended(r);
        if (r->seek_pending) serve_seek(r, buffer);
        bool episode_over = false;
        if (r->fetch_pos < r->file_size) {
            if (ring_held(&r->ring) < RING_REFILL_BELOW) {
                uint64_t n = r->no_disk ? static_cast<uint64_t>(NO_DISK_STEP) : static_cast<uint64_t>(r->chunk_size.load());
                uint64_t from = r->fetch_pos;
                uint64_t got = refill(r, from, buffer, clamp_to_end(r, from, n), WAIT_BLOCK);
                if (r->buffering) {
                    refresh_engine_stats(r);
                    int seconds = r->buffering_seconds;
                    int needed = seconds > 0 ? seconds * 20 : 100;
                    if (buffer_percent(r) >= needed) r->buffering = false;
                }
                // A seek may have emptied the ring meanwhile: its bytes are stale then.
                if (!r->seek_pending) store(r, buffer, got);
                continue;
            }
            episode_over = buffer_percent(r) >= 100;
        } else {
            episode_over = r->engine_percent >= 100;
        }
        if (r->buffering && episode_over) r->buffering = false;
        idle(r);
        refresh_stats(r);
    }
    r->thread_running = false;
    ezv_free(buffer);
    return nullptr;
}

ezv_net_reader* create(const char* url, ezv_open_record* record) {
    if (url == nullptr || url[0] == '\0') return nullptr;
    ezv_net_reader* r = new (std::nothrow) ezv_net_reader;
    if (r == nullptr) return nullptr;
    ezv_strncpy(r->url, url, URL_ROOM - 1);
    r->record = record;
    if (record != nullptr) {
        if (record->task_id > 0)
            r->task_id = static_cast<uint32_t>(record->task_id);
        else if (record->url[0] != '\0') {
            ezv_memset(r->url, 0, URL_ROOM);
            ezv_strncpy(r->url, record->url, sizeof record->url - 1);
        }
    }
    if (!g_ready || start_task(r) != 0 || ring_init(&r->ring, RING_DEFAULT_SIZE) != 0) {
        if (r->ring.memory != nullptr) ring_free(&r->ring);
        delete r;
        return nullptr;
    }
    r->seek_served = ezv_queue_create(1);  // without them the seek and the reads poll only
    r->chunk_stored = ezv_queue_create(1);
    r->thread = ezv_thread_create(reader_thread, r);
    if (r->thread == nullptr) {
        dxe_destroy_vod_task(r->task_id);
        ezv_queue_destroy(r->seek_served);
        ezv_queue_destroy(r->chunk_stored);
        ring_free(&r->ring);
        delete r;
        return nullptr;
    }
    return r;
}

}  // namespace

int ezv_net_init(const char*) {
    g_ready = true;
    dxe_set_vod_buffer_size(5120);
    return 1;
}

void ezv_net_set_failure_handler(ezv_net_failure_fn fn, void* user) {
    g_failure_fn = fn;
    g_failure_user = user;
}

ezv_net_reader* ezv_net_reader_create(const char* url) { return create(url, nullptr); }

ezv_net_reader* ezv_net_reader_create_with_record(const char* url, ezv_open_record* record) {
    return create(url, record);
}

void ezv_net_reader_close(ezv_net_reader* r) {
    if (r == nullptr) return;
    r->closing = true;
    if (r->refilling) dxe_vod_end_read(r->task_id, DXE_VOD_ANY_READ);
    while (r->thread_running) ezv_usleep(80000);
    dxe_destroy_vod_task(r->task_id);
    ezv_thread_join(r->thread, nullptr);
    ezv_queue_destroy(r->seek_served);
    ezv_queue_destroy(r->chunk_stored);
    ring_free(&r->ring);
    dk_stat_file_write_stat_record(STAT_SOURCE_PLAYER, STAT_EVENT_STOP, nullptr, 0);
    delete r;
}

void ezv_net_reader_stop(ezv_net_reader* r) {
    if (r != nullptr) r->stopped = true;
}

void ezv_net_reader_pause(ezv_net_reader* r) {
    if (r != nullptr) ezv_thread_pause(r->thread);
}

void ezv_net_reader_resume(ezv_net_reader* r) {
    if (r != nullptr) ezv_thread_resume(r->thread);
}

void ezv_net_reader_set_active(ezv_net_reader* r, int active) {
    if (r == nullptr) return;
    if (active) {
        r->suspend_request = false;
        r->suspend_ack = false;
        return;
    }
    r->suspend_ack = false;
    r->suspend_request = true;
    while (!r->suspend_ack && !r->closing && !r->stopped && r->thread_running) ezv_usleep(1000);
}

void ezv_net_reader_set_chunk_size(ezv_net_reader* r, int bytes) {
    if (r != nullptr && bytes > 0 && bytes <= FETCH_BUFFER_SIZE) r->chunk_size = bytes;
}

int ezv_net_reader_read(uint8_t* buffer, int* length, ezv_net_reader* r) {
    if (length == nullptr) return 0;
    int wanted = *length;
    *length = 0;
    if (buffer == nullptr || r == nullptr || wanted <= 0 || !g_ready) return 0;
    if (r->stopped) return EZV_NET_STOPPED;
    switch (wait_for_size(r, false)) {
        case SizeWait::known: break;
        case SizeWait::failed:
        case SizeWait::gone: return EZV_NET_TASK_FAILED;
        case SizeWait::ended: return r->stopped ? EZV_NET_STOPPED : 0;
    }
    uint64_t size = r->file_size;
    int held = ring_held(&r->ring);
    if (r->fetch_pos > size + static_cast<uint64_t>(held)) return 0;
    if (r->refused) return EZV_NET_STOPPED;
    uint64_t read_pos = r->read_pos;
    int n = 0;
    for (;;) {
        const bool arriving = r->chunk_arriving;  // looked at first: its last part is stored before it clears
        const int taken = ring_take(&r->ring, buffer + n, wanted - n);
        r->read_pos += static_cast<uint64_t>(taken);
        n += taken;
        if (n == wanted || !arriving || r->stopped || r->closing || r->refused || r->seek_pending) break;
        ezv_queue_wait(r->chunk_stored, 1000);
    }
    *length = n;
    if (read_pos >= size || n == wanted) return n;
    return r->fetch_pos < size ? EZV_NET_NOT_YET : n;
}

uint64_t ezv_net_reader_seek(uint64_t offset, ezv_net_reader* r) {
    if (r == nullptr || !g_ready) return 0;
    uint64_t size = r->file_size;
    if (offset > size) offset = size;
    r->seek_target = offset;
    r->engine_percent = 0;
    ezv_log("[NET DOWNLOAD SEEK ioffset = %llu , File_Size = %llu ]\n", static_cast<unsigned long long>(offset),
            static_cast<unsigned long long>(size));
    r->refused = false;
    // Before the size is known nothing was fetched: the read starts at 0 anyway,
    // and the thread could not serve the seek until the size comes.
    if (size == 0) return 0;
    r->seek_pending = true;
    // A refill read for the old position ends at once; it is ended again
    // until the thread has left it (it may reach the engine after the first end).
    while (r->seek_pending && !r->stopped && r->thread_running) {
        if (r->refilling) dxe_vod_end_read(r->task_id, offset);
        if (r->seek_pending) ezv_queue_wait(r->seek_served, 1000);
    }
    if (!r->seek_pending) r->read_pos = offset;  // served: the ring starts at the offset
    return offset;
}

uint64_t ezv_net_reader_get_size(ezv_net_reader* r) {
    if (r == nullptr) return 1;
    uint64_t size = r->file_size;
    return size != 0 ? size : 1;
}

uint64_t ezv_net_reader_get_read_pos(ezv_net_reader* r) { return r != nullptr ? r->read_pos.load() : 0; }

uint64_t ezv_net_reader_get_download_pos(ezv_net_reader* r) { return r != nullptr ? r->download_pos.load() : 0; }

uint64_t ezv_net_reader_get_fetch_pos(ezv_net_reader* r) { return r != nullptr ? r->fetch_pos.load() : 0; }

uint32_t ezv_net_reader_get_bitrate(ezv_net_reader* r) { return r != nullptr ? r->bitrate.load() : 0; }

int ezv_net_reader_get_rate(ezv_net_reader* r) {
    if (r == nullptr) return 0;
    DXE_RUNNING_STATUS status{};
    if (dxe_get_task_running_info(r->task_id, &status) != 0) return 0;
    return static_cast<int>(status.speed / 128);
}

int ezv_net_reader_get_block_percent(ezv_net_reader* r) {
    if (r == nullptr) return 0;
    int seconds = r->buffering_seconds;
    float p = static_cast<float>(buffer_percent(r)) * 5.0f / static_cast<float>(seconds > 0 ? seconds : 1);
    int value = static_cast<int>(p);
    return value > 100 ? 100 : value;
}

int ezv_net_reader_is_complete(ezv_net_reader* r) {
    if (r == nullptr) return 0;
    DXE_RUNNING_STATUS status{};
    if (dxe_get_task_running_info(r->task_id, &status) != 0) return 0;
    if (r->play_only != 0 || r->no_disk) {
        uint64_t held = static_cast<uint64_t>(ring_held(&r->ring));
        return status.file_size != 0 && r->fetch_pos >= status.file_size + held ? 1 : 0;
    }
    return status.file_size != 0 && status.downloaded >= status.file_size ? 1 : 0;
}

uint32_t ezv_net_reader_get_task_id(ezv_net_reader* r) { return r != nullptr ? r->task_id.load() : 0; }

void ezv_net_reader_block_in(ezv_net_reader* r, int seconds) {
    if (r == nullptr || r->buffering) return;
    ezv_log("[DO BLOCK]SEC IN = %d\n", seconds);
    r->buffering_seconds = seconds;
    r->buffering = true;
}

void ezv_net_reader_mark_buffering(ezv_net_reader* r) {
    if (r != nullptr) r->buffering_mark = r->ring.write.load();
}

void ezv_net_reader_refuse_reads(ezv_net_reader* r) {
    if (r != nullptr && r->task_id != 0) r->refused = true;
}

void ezv_net_reader_accept_reads(ezv_net_reader* r) {
    if (r == nullptr) return;
    r->refused = false;
    r->buffering = false;
}

int ezv_net_reader_report(ezv_net_reader* r, const void* record, int length) {
    if (r == nullptr || record == nullptr || length < REPORT_LENGTH) return 0;
    DXE_VOD_REPORT report{};
    ezv_memcpy(&report, record, sizeof report);
    return dxe_vod_report(r->task_id, &report) == 0 ? 1 : 0;
}
