// Plays a local file, or an http(s) URL through a video-on-demand task of the
// download engine, with the headless video and audio sinks, and prints the
// play's state, position and dropped pictures once a second until the end of
// the stream.
//
//   ezv_play [--dir DIRECTORY] [--system-version VERSION] FILE|URL
//   ezv_play [--dir DIRECTORY] --read URL             reads the whole file
//   ezv_play [--dir DIRECTORY] --seeks COUNT [--bytes N] URL   random seeks
//
// Both decoder back-ends are registered; the system version (the host's
// setting, "8.0" by default) chooses between them as on the handheld: a
// version from 4.1 up to 8.0, such as "7.1", plays H.264 on the hardware
// back-end. Once the open ends the tool prints "opened on the hardware
// back-end" or "opened on the FFmpeg back-end".
//
// A URL needs the download engine: it keeps its settings, task list and VOD
// cache in DIRECTORY (a fresh temporary directory, removed at the end, when
// none is given). --read and --seeks use the network reader alone, without
// the player, for measurements: --read prints "read BYTES SECONDS" once the
// last byte came; --seeks prints "seek OFFSET MILLISECONDS" for each seek to
// a random offset, timed from the seek until reads have answered its first N
// bytes (4096 unless --bytes says otherwise).
//
// FFmpeg's own messages are silenced. Exit code 0 at the end of the stream
// (or of the measurement); 1 with one line on stderr naming the reason when the open, the play or the download
// task fails; 2 for wrong arguments or an engine that does not start; 130
// after SIGINT or SIGTERM.
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "decoder/ff_dec.h"
#include "decoder/ios_h264_dec.h"
#include "engine/ezv_instance.h"
#include "engine/ezv_player.h"
#include "host/player_env.h"
#include "sinks/headless_sinks.h"
#include "manager/dxe_interface.h"
#include "source/ezv_net_reader.h"
#include "subtitle/ezv_sub_embedded.h"
#include "subtitle/ezv_sub_media.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile sig_atomic_t g_interrupted = 0;
void on_signal(int) { g_interrupted = 1; }

// What the engine's callbacks report, read by the main loop.
std::atomic<int> g_opened{0};         // 1 opened, -1 failed
std::atomic<int> g_open_result{0};
std::atomic<bool> g_ended{false}, g_closed{false};
std::atomic<int> g_play_error{0}, g_task_failed{0};
std::atomic<int> g_buffering{0};

// The back-end tables as registered: each notes the kind of decoder the
// engine asks about, which it does before it reports the open.
std::atomic<int> g_kind{0};
ezv_decoder_ops g_ffmpeg_ops, g_hardware_ops;
int ffmpeg_kind(void* handle) { return g_kind = ff_dec_table()->get_kind(handle); }
int hardware_kind(void* handle) { return g_kind = ios_h264_dec_table()->get_kind(handle); }

void on_command(void* user, int, int result) {
    switch (static_cast<int>(reinterpret_cast<intptr_t>(user))) {
    case EZV_CMD_OPEN:
        g_open_result = result;
        g_opened = result == EZV_OK ? 1 : -1;
        break;
    case EZV_CB_PLAY_EOF: g_ended = true; break;
    case EZV_CMD_CLOSE: g_closed = true; break;
    case EZV_CB_PLAYING_ERROR: g_play_error = result != 0 ? result : -1; break;
    case EZV_CB_IO_TASK_FAILED: g_task_failed = result != 0 ? result : EZV_ERR_IO_TASK_FAILED; break;
    default: break;
    }
}

void on_buffering(void*, int, int buffering) {
    g_buffering = buffering;
    std::printf("buffering %s\n", buffering ? "starts" : "ends");
    std::fflush(stdout);
}

const char* state_name(int state) {
    switch (state) {
    case EZV_STATE_NONE: return "none";
    case EZV_STATE_READY: return "ready";
    case EZV_STATE_PLAYING: return "playing";
    case EZV_STATE_PAUSED: return "paused";
    case EZV_STATE_OPENING: return "opening";
    case EZV_STATE_BUFFERING: return "buffering";
    case EZV_STATE_ENDED: return "ended";
    case EZV_STATE_CLOSING: return "closing";
    case EZV_STATE_SEEKING: return "seeking";
    case EZV_STATE_CLOSED: return "closed";
    default: return "unknown";
    }
}

int fail(const std::string& reason, int code = 1) {
    std::fprintf(stderr, "ezv_play: %s\n", reason.c_str());
    return code;
}

bool is_url(const std::string& text) { return text.rfind("http://", 0) == 0 || text.rfind("https://", 0) == 0; }

void remove_tree(const std::string& dir) {
    std::string command = "rm -rf '" + dir + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "ezv_play: %s not removed\n", dir.c_str());
}

// The download engine in dir with its network up; "" or the reason it did not start.
std::string start_download_engine(const std::string& dir) {
    const std::string cache = dir + "/vod_cache";
    ::mkdir(cache.c_str(), 0755);
    const std::string config = dir + "/dxe.cfg";
    struct stat st;
    if (::stat(config.c_str(), &st) != 0) {
        FILE* f = std::fopen(config.c_str(), "w");
        if (f == nullptr) return "cannot write " + config;
        std::fprintf(f, "ptl_setting.tcp_port=0\nptl_setting.udp_port=0\nsystem.download_path=%s\n", dir.c_str());
        std::fclose(f);
    }
    int result = dxe_init(dir.c_str(), static_cast<uint32_t>(dir.size()));
    if (result != 0) return "the download engine does not start: " + std::to_string(result);
    if ((result = dxe_set_vod_cache_path(cache.c_str(), static_cast<uint32_t>(cache.size()))) != 0)
        return "the VOD cache directory is refused: " + std::to_string(result);
    dxe_set_iap_id(static_cast<uint32_t>(-1));
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (dxe_get_network_status() != DXE_NET_CONNECTED) {
        if (Clock::now() > until || g_interrupted) return "the download engine's network does not come up";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "";
}

// The network reader's next bytes at its position; -1 when it stopped or failed.
int64_t read_some(ezv_net_reader* reader, std::vector<uint8_t>* buffer) {
    int n = static_cast<int>(buffer->size());
    int result = ezv_net_reader_read(buffer->data(), &n, reader);
    if (result == EZV_NET_STOPPED || result == EZV_NET_TASK_FAILED) return -1;
    return n;
}

int measure_read(const std::string& url) {
    const auto start = Clock::now();
    ezv_net_reader* reader = ezv_net_reader_create(url.c_str());
    if (reader == nullptr) return fail("no video-on-demand task for " + url);
    std::vector<uint8_t> buffer(262144);
    uint64_t got = 0;
    int status = 0;
    for (;;) {
        if (g_interrupted) {
            status = 130;
            break;
        }
        int64_t n = read_some(reader, &buffer);
        if (n < 0) {
            status = fail("the download task failed or stopped after " + std::to_string(got) + " bytes");
            break;
        }
        got += static_cast<uint64_t>(n);
        if (got >= ezv_net_reader_get_size(reader) && ezv_net_reader_get_size(reader) > 1) break;
        if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (status == 0) std::printf("read %llu %.6f\n", static_cast<unsigned long long>(got), seconds);
    ezv_net_reader_close(reader);
    return status;
}

int measure_seeks(const std::string& url, int count, size_t bytes) {
    ezv_net_reader* reader = ezv_net_reader_create(url.c_str());
    if (reader == nullptr) return fail("no video-on-demand task for " + url);
    std::vector<uint8_t> buffer(bytes);
    int status = 0;
    // The size first: a seek before it is known lands on 0.
    while (ezv_net_reader_get_size(reader) <= 1 && !g_interrupted) {
        if (read_some(reader, &buffer) < 0) {
            status = fail("the download task failed before its size was known");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const uint64_t size = ezv_net_reader_get_size(reader);
    std::mt19937_64 random(12345);
    for (int i = 0; i < count && status == 0; ++i) {
        if (g_interrupted) {
            status = 130;
            break;
        }
        const uint64_t offset = size > buffer.size() ? random() % (size - buffer.size()) : 0;
        const auto start = Clock::now();
        ezv_net_reader_seek(offset, reader);
        int64_t n = 0;
        for (size_t got = 0; got < bytes && n >= 0 && !g_interrupted;) {
            int wanted = static_cast<int>(bytes - got);
            int result = ezv_net_reader_read(buffer.data() + got, &wanted, reader);
            n = result == EZV_NET_STOPPED || result == EZV_NET_TASK_FAILED ? -1 : wanted;
            if (n > 0) got += static_cast<size_t>(n);
            else if (n == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (n < 0) {
            status = fail("the download task failed or stopped at a seek to " + std::to_string(offset));
            break;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::printf("seek %llu %.3f\n", static_cast<unsigned long long>(offset), ms);
    }
    ezv_net_reader_close(reader);
    return status;
}

// The dropped pictures of the instance playing source (the engine's own count).
int dropped_frames(const std::string& target) {
    ezv_player_instance* inst = ezv_engine_find_by_handle(ezv_source_find(target.c_str()));
    return inst != nullptr ? ezv_load(&inst->dropped_frames) : 0;
}

// Whether the byte source of target last answered that its download task
// failed (while the open waits, the engine does not report it yet).
bool source_failed(const std::string& target) {
    void* source = ezv_source_find(target.c_str());
    return source != nullptr && ezv_source_failed_code(source) == EZV_NET_TASK_FAILED;
}

int play(const std::string& target) {
    int id = 0;
    const auto create_until = Clock::now() + std::chrono::seconds(10);
    while (ezv_player_create(&id) != EZV_OK) {
        if (Clock::now() > create_until) return fail("no player instance can be created", 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int index : {EZV_CMD_OPEN, EZV_CMD_CLOSE, EZV_CB_PLAY_EOF, EZV_CB_PLAYING_ERROR, EZV_CB_IO_TASK_FAILED})
        ezv_player_set_command_callback(id, index, on_command, reinterpret_cast<void*>(static_cast<intptr_t>(index)));
    ezv_player_set_buffering_callback(id, on_buffering, nullptr);
    ezv_sinks::VideoSink video;
    ezv_sinks::AudioSink audio;
    video.install(id);
    audio.install(id);
    if (ezv_player_open(id, target.c_str()) != EZV_OK) return fail("the open is refused: " + target);

    std::string reason;
    int status = 0;
    bool playing = false;
    auto next_line = Clock::now();
    const auto open_until = next_line + std::chrono::seconds(60);
    while (status == 0 && !g_ended) {
        if (g_interrupted) status = 130;
        else if (g_opened < 0) reason = "the open failed with " + std::to_string(g_open_result.load());
        else if (g_task_failed != 0) reason = "the download task failed (" + std::to_string(g_task_failed.load()) + ")";
        else if (g_opened == 0 && source_failed(target)) reason = "the download task failed before the open ended";
        else if (g_opened == 0 && Clock::now() > open_until) reason = "the open did not end within 60 s";
        else if (g_play_error != 0) reason = "the play failed with " + std::to_string(g_play_error.load());
        if (!reason.empty()) status = 1;
        if (status != 0) break;
        if (g_opened > 0 && !playing) {
            playing = true;
            std::printf("opened on the %s back-end\n", g_kind == EZV_DECODER_KIND_HW ? "hardware" : "FFmpeg");
            std::fflush(stdout);
            if (ezv_player_play(id) != EZV_OK) {
                reason = "the play is refused";
                status = 1;
                break;
            }
        }
        if (Clock::now() >= next_line) {
            next_line += std::chrono::seconds(1);
            int state = 0;
            int64_t position = 0, duration = 0;
            ezv_player_get_state(id, &state);
            ezv_player_get_position(id, &position);
            ezv_player_get_duration(id, &duration);
            std::printf("state %s position %lld/%lld s frames %d dropped %d\n", state_name(state),
                        static_cast<long long>(position), static_cast<long long>(duration), video.frames(),
                        dropped_frames(target));
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (status == 0) std::printf("end of stream: %d pictures, %d dropped\n", video.frames(), dropped_frames(target));
    ezv_player_close(id);
    const auto close_until = Clock::now() + std::chrono::seconds(10);
    while (!g_closed && Clock::now() < close_until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (g_closed) ezv_player_shutdown();  // the instance's control thread has ended too
    if (!reason.empty()) return fail(reason);
    if (status == 0 && !g_closed) return fail("the close did not end within 10 s");
    return status;
}

int usage() {
    std::fprintf(stderr,
                 "usage: ezv_play [--dir DIRECTORY] [--system-version VERSION] FILE|URL\n"
                 "       ezv_play [--dir DIRECTORY] --read URL\n"
                 "       ezv_play [--dir DIRECTORY] --seeks COUNT [--bytes N] URL\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir, target, version;
    bool read_mode = false;
    int seeks = 0;
    long bytes = 4096;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) dir = argv[++i];
        else if (arg == "--system-version" && i + 1 < argc) version = argv[++i];
        else if (arg == "--read") read_mode = true;
        else if (arg == "--seeks" && i + 1 < argc) seeks = std::atoi(argv[++i]);
        else if (arg == "--bytes" && i + 1 < argc) bytes = std::atol(argv[++i]);
        else if (!arg.empty() && arg[0] != '-' && target.empty()) target = arg;
        else return usage();
    }
    if (target.empty() || (read_mode && seeks > 0) || ((read_mode || seeks > 0) && !is_url(target))) return usage();
    if (bytes <= 0 || bytes > (1 << 20)) return usage();
    if (!version.empty()) {
        host::PlayerEnv env = host::player_env();
        if (version.size() >= sizeof env.os_version) return usage();
        std::snprintf(env.os_version, sizeof env.os_version, "%s", version.c_str());
        host::set_player_env(&env);
    }
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);

    bool temporary = false;
    if (dir.empty()) {
        char pattern[] = "/tmp/ezv_play.XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return fail("no temporary directory", 2);
        dir = pattern;
        temporary = true;
    } else if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        return fail("cannot make " + dir, 2);
    }
    int status = 0;
    const bool network = is_url(target);
    if (network) {
        std::string problem = start_download_engine(dir);
        if (!problem.empty()) status = fail(problem, 2);
    }
    if (status == 0) {
        g_ffmpeg_ops = *ff_dec_table();
        g_ffmpeg_ops.get_kind = ffmpeg_kind;
        g_hardware_ops = *ios_h264_dec_table();
        g_hardware_ops.get_kind = hardware_kind;
        ezv_decoder_register(&g_ffmpeg_ops, &g_hardware_ops);
        ezv_sub_set_media(ezv_sub_ffmpeg_media());  // embedded subtitle streams through the same back-end
        if (ezv_player_global_init(dir.c_str()) != EZV_OK) status = fail("the player engine does not start", 2);
        av_log_set_level(AV_LOG_QUIET);  // after the back-end's init: stderr carries the one line of a failure
    }
    if (status == 0) {
        ezv_player_set_app_active(1);
        if (read_mode) status = measure_read(target);
        else if (seeks > 0) status = measure_seeks(target, seeks, static_cast<size_t>(bytes));
        else status = play(target);
    }
    if (network) dxe_uninit();
    if (temporary) remove_tree(dir);
    return status;
}
