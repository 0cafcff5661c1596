// Downloads one URL into a directory through the download engine's public
// calls and prints the task's progress and speed once a second until it
// finishes or fails. The engine keeps its settings and its task list in
// DIRECTORY/.dxe, so a later run finds the task again and continues it.
//
//   dxe_download [--set KEY=VALUE]... [--mirror URL]... URL DIRECTORY
//
// Each --mirror names another URL of the same file (another path or server);
// the mirrors are added to the task as sources beside URL, so that the file
// comes over more connections while every URL is fetched as it was given.
// --set stores a kernel setting before the kernel starts (for instance
// --set http_data_pipe.tls_ca_file=/path/ca.pem). A download whose ".rw" data
// file and ".rw.cfg" block map are already in the directory continues from the
// block map; a task the list holds as finished is reported done at once. Exit code 0 only once the whole file is in place under its final
// name; 1 when the download failed (one line on stderr names the reason); 2
// for wrong arguments, a directory that cannot be written, a URL the kernel
// refuses or a kernel that does not start; 130 after SIGINT or SIGTERM (the
// block map stays for a later continue).
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "manager/dxe_interface.h"
#include "platform/zs_result.h"

namespace {

volatile sig_atomic_t g_interrupted = 0;

void on_signal(int) { g_interrupted = 1; }

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The file name the task gets: the URL's last path segment without query or
// fragment; "download" when the URL names no file.
std::string name_from_url(const std::string& url) {
    std::string rest = url;
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
    size_t cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.resize(cut);
    size_t slash = rest.find('/');
    if (slash == std::string::npos) return "download";
    rest = rest.substr(slash);
    std::string name = rest.substr(rest.rfind('/') + 1);
    return name.empty() ? "download" : name;
}

// Names of the codes a failed download ends with. The task's failure code
// carries flag bits above the origin's last error (its low 16 bits: a system
// error number, an HTTP status or an engine code); a code without the
// computed-code bit is the data side's own state, or a call's result.
const char* state_name(uint32_t code) {
    switch (code) {
    case 107: return "DK_DM_STATE_OPEN_FAILED (the data file cannot be created)";
    case 108: return "DK_DM_STATE_WRITE_FAILED (the data file cannot be written)";
    case 110: return "DK_DM_STATE_NO_MEMORY";
    case 112: return "DK_DM_STATE_NO_SPACE (the disk is full)";
    case 116: return "DK_DM_STATE_FILE_TOO_BIG (the announced size is above the bound)";
    default: return nullptr;
    }
}

std::string origin_name(uint32_t code) {
    if (code == 401 || code == 403 || code == 404 || code == 410) return "HTTP " + std::to_string(code);
    const char* name = zs_result_text(static_cast<int>(code));
    if (std::strcmp(name, "unknown") != 0) return name;
    if (code >= 500 && code < 600) return "HTTP server error";
    if (code >= 400 && code < 500) return "HTTP client error";
    if (code > 0 && code < 200) return std::strerror(static_cast<int>(code));  // the system's error number
    return "unnamed code";
}

std::string failure_text(uint32_t error) {
    const uint32_t kComputed = 0x80000000u;  // the task computed the code from its sources
    if (error & kComputed) {
        const uint32_t code = error & 0xFFFFu;
        if (code == 0) return "no source could deliver the file (task code " + std::to_string(error) + ")";
        return "error " + std::to_string(code) + " " + origin_name(code);
    }
    const char* state = state_name(error);
    return "error " + std::to_string(error) + " " + (state ? std::string(state) : origin_name(error));
}

const char* state_text(uint32_t state) {
    switch (state) {
    case DXE_STATE_WAITING: return "waiting";
    case DXE_STATE_RUNNING: return "running";
    case DXE_STATE_PAUSED: return "paused";
    case DXE_STATE_FINISHED: return "finished";
    case DXE_STATE_FAILED: return "failed";
    default: return "recycled";
    }
}

std::string mib(uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

double now_seconds() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The whole file under its final name, and no data file left beside it.
bool file_in_place(const std::string& target, uint64_t size) {
    struct stat st;
    return ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) == size &&
           !exists(target + ".rw");
}

bool writable_directory(const std::string& dir, std::string* why) {
    const std::string probe = dir + "/.dxe_download_probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s [--set KEY=VALUE]... [--mirror URL]... URL DIRECTORY\n", self);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> args;
    std::vector<std::string> mirrors;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--mirror") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                std::fprintf(stderr, "--mirror needs a URL\n");
                return 2;
            }
            mirrors.emplace_back(argv[++i]);
        } else if (arg == "--set") {
            const std::string pair = i + 1 < argc ? argv[++i] : "";
            const size_t eq = pair.find('=');
            if (eq == std::string::npos || eq == 0) {
                std::fprintf(stderr, "--set needs KEY=VALUE\n");
                return 2;
            }
            settings.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
        } else {
            args.push_back(arg);
        }
    }
    if (args.size() != 2) return usage(argv[0]);
    const std::string url = args[0];
    std::string dir = args[1];
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
        return 2;
    }
    char* real = ::realpath(dir.c_str(), nullptr);
    if (real) {
        dir = real;
        std::free(real);
    }
    std::string why;
    if (!writable_directory(dir, &why)) {
        std::fprintf(stderr, "cannot write to %s: %s\n", dir.c_str(), why.c_str());
        return 2;
    }
    const std::string name = name_from_url(url);
    const std::string target = dir + "/" + name;
    const std::string work = dir + "/.dxe";
    if (::mkdir(work.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "cannot create %s: %s\n", work.c_str(), std::strerror(errno));
        return 2;
    }
    // The engine's settings: one bulk download, pieces of 64 data units
    // (512 KiB) received straight into pool buffers of that size. Blocks are
    // hashed two at a time, so a block's bytes wait in memory for the next
    // block's; pieces are hashed from the kernel loop once the pipe's next
    // receive is under way, so receiving, hashing and writing overlap. Ranges
    // are split among the sources at multiples of 256 units (2 MiB, a
    // multiple of every block size), so that a block comes over one
    // connection and is not read back for want of its first bytes. What is
    // hashed goes to the file in batches of 256 units (2 MiB), and everything
    // once 512 units (4 MiB) are held; the pool holds 6 MiB for one source
    // and 6/5 MiB more per further one (12 MiB for six): each source's pipe
    // fills one piece while earlier pieces wait for their partner or their
    // write. Every freed buffer stays cached for the next piece, so the
    // pool's memory is not given back and faulted in again. (The kernel's
    // defaults, 5 units in 2 MiB with 1 MiB cached, writes from 128 units
    // held, hashing within the receive and ranges split anywhere, suit many
    // small tasks at once.) --set overrides any of them.
    const size_t sources = 1 + mirrors.size();
    const size_t further = sources < 6 ? sources - 1 : 5;
    const std::string pool = std::to_string((6 * 1048576 * 5 + further * 6 * 1048576) / 5);
    std::string cfg = "system.download_path=" + dir + "\nsystem.tick_interval_ms=100\nsystem.max_running_tasks=1\n"
                      "http_data_pipe.receive_ranges_number=64\ndata_buffer.max_block=64\n"
                      "data_receiver.max_flush_unit_num=512\ndata_receiver.hashed_flush_unit_num=256\n"
                      "data_receiver.hash_in_loop=1\ndispatcher.share_align_units=256\n"
                      "data_buffer.max_alloc_buffer_size=" + pool + "\ndata_buffer.max_cache_buffer_size=" + pool + "\n";
    for (const auto& kv : settings) cfg += kv.first + "=" + kv.second + "\n";
    {
        FILE* f = std::fopen((work + "/dxe.cfg").c_str(), "w");
        if (f == nullptr || std::fwrite(cfg.data(), 1, cfg.size(), f) != cfg.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "cannot write %s/dxe.cfg\n", work.c_str());
            return 2;
        }
    }

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    int rc = dxe_init(work.c_str(), static_cast<uint32_t>(work.size()));
    if (rc == 0) rc = dxe_set_download_path(dir.c_str(), static_cast<uint32_t>(dir.size()));
    // Starts the platform's network now; -1 when it is not idle, that is started already.
    if (rc == 0) dxe_set_iap_id(static_cast<uint32_t>(-1));
    if (rc != 0) {
        if (rc != DXE_ERR_NOT_INIT) dxe_uninit();
        if (rc == ENOSPC || rc == DXE_ERR_DISK_FULL) {
            // The engine's own files do not fit: the disk is full for the download as well.
            std::fprintf(stderr, "download failed: %s\n", failure_text(112).c_str());
            return 1;
        }
        std::fprintf(stderr, "engine start failed: %s\n", failure_text(static_cast<uint32_t>(rc)).c_str());
        return 2;
    }
    // The list of an earlier run is there once this answers.
    uint32_t count = 0;
    dxe_get_task_id_by_state(DXE_STATE_RUNNING, nullptr, &count);
    DXE_TASK_KEY key{};
    key.type = DXE_TASK_URL;
    key.url = url.c_str();
    key.url_len = static_cast<uint32_t>(url.size());
    uint32_t task = 0;
    DXE_TASK_INFO info{};
    bool resume = false;
    bool done_before = false;
    if (dxe_get_task_id_by_url(&key, &task) == 0 && dxe_get_task_info(task, &info) == 0) {
        if (info.state == DXE_STATE_FINISHED && file_in_place(target, info.file_size)) {
            done_before = true;
        } else if (info.state == DXE_STATE_FINISHED) {
            dxe_delete_task(task, 1);  // its file is gone: fetched again
            task = 0;
        } else {
            resume = true;
            if (info.state == DXE_STATE_PAUSED || info.state == DXE_STATE_FAILED) rc = dxe_resume_task(task);
        }
    } else {
        task = 0;
    }
    if (!done_before && task == 0) {
        resume = exists(target + ".rw") && exists(target + ".rw.cfg");
        DXE_CREATE_TASK req{};
        req.type = DXE_TASK_URL;
        req.url = url.c_str();
        req.url_len = static_cast<uint32_t>(url.size());
        req.dir = dir.c_str();
        req.dir_len = static_cast<uint32_t>(dir.size());
        req.name = name.c_str();
        req.name_len = static_cast<uint32_t>(name.size());
        do {
            rc = dxe_create_task(&req, &task);
        } while (rc == DXE_ERR_LOADING && !g_interrupted && usleep(1000) == 0);
    }
    if (rc != 0) {
        std::string why = rc == DXE_ERR_BAD_URL ? "error " + std::to_string(rc) + " DK_ERR_BAD_URL (not a URL the engine fetches)"
                                               : failure_text(static_cast<uint32_t>(rc));
        std::fprintf(stderr, "cannot %s %s: %s\n", resume ? "continue" : "download", url.c_str(), why.c_str());
        dxe_uninit();
        return 2;
    }
    if (done_before) {
        std::printf("done: %s (finished in an earlier run)\n", target.c_str());
        dxe_uninit();
        return 0;
    }
    int added = 0;
    for (const std::string& mirror : mirrors) {
        int mrc = dxe_add_task_source(task, mirror.c_str(), static_cast<uint32_t>(mirror.size()));
        if (mrc == 0) ++added;
        else std::fprintf(stderr, "mirror %s refused: %d %s\n", mirror.c_str(), mrc, zs_result_text(mrc));
    }
    std::printf("%s %s -> %s (%d mirror%s)\n", resume ? "continuing" : "downloading", url.c_str(), target.c_str(),
                added, added == 1 ? "" : "s");
    std::fflush(stdout);

    // The rate shown is what arrived between two lines; the final line gives
    // the average over the bytes fetched in this run.
    dxe_get_task_info(task, &info);
    const uint64_t written_at_start = info.downloaded;
    const double started = now_seconds();
    double line_time = started;
    uint64_t line_bytes = info.downloaded;
    int exit_code = 1;
    std::string failure;
    for (;;) {
        usleep(10 * 1000);  // the end is seen within 10 ms; a line is printed once a second
        if (g_interrupted) {
            std::printf("interrupted\n");
            exit_code = 130;
            break;
        }
        rc = dxe_get_task_info(task, &info);
        if (rc != 0) {
            failure = "task info read failed: " + failure_text(static_cast<uint32_t>(rc));
            break;
        }
        DXE_RUNNING_STATUS st{};
        bool running = dxe_get_task_running_info(task, &st) == 0;
        const bool ended = info.state == DXE_STATE_FINISHED || info.state == DXE_STATE_FAILED;
        const double now = now_seconds();
        if (now - line_time >= 1.0 || ended) {
            const uint64_t size = running && st.file_size != 0 ? st.file_size : info.file_size;
            const uint64_t done = running ? st.downloaded : info.downloaded;
            const double rate = running ? static_cast<double>(st.speed) : 0.0;
            const unsigned percent = size != 0 ? static_cast<unsigned>(done * 100 / size) : 0;
            std::printf("%3u%%  %s / %s  %.2f MiB/s  pipes %u (+%u connecting)  %s\n", percent, mib(done).c_str(),
                        size ? mib(size).c_str() : "?", rate / (1024.0 * 1024.0), running ? st.transferring : 0,
                        running ? st.connecting : 0, state_text(info.state));
            std::fflush(stdout);
            line_time = now;
            line_bytes = done;
        }
        if (info.state == DXE_STATE_FINISHED) {
            exit_code = 0;
            break;
        }
        if (info.state == DXE_STATE_FAILED) {
            failure = failure_text(info.fail_code);
            break;
        }
    }
    (void)line_bytes;
    const double seconds = now_seconds() - started;
    dxe_uninit();  // a task still running is saved paused
    if (exit_code == 0 && !file_in_place(target, info.file_size)) {
        exit_code = 1;
        failure = "the task finished but " + target + " is not the whole file";
    }
    if (exit_code == 0) {
        const uint64_t fetched = info.file_size - std::min<uint64_t>(written_at_start, info.file_size);
        std::printf("done: %s in %.1f s, %.2f MiB/s\n", target.c_str(), seconds,
                    seconds > 0 ? static_cast<double>(fetched) / (1024.0 * 1024.0) / seconds : 0.0);
    } else if (exit_code == 1) {
        std::fprintf(stderr, "download failed: %s\n", failure.c_str());
    }
    return exit_code;
}
