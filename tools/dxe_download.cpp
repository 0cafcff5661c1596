// Downloads one URL into a directory with the download kernel and prints the
// task's progress and speed once a second until it finishes or fails.
//
//   dxe_download [--set KEY=VALUE]... [--mirror URL]... URL DIRECTORY
//
// Each --mirror names another URL of the same file (another path or server);
// the mirrors are added to the task as sources beside URL, so that the file
// comes over more connections while every URL is fetched as it was given.
// --set stores a kernel setting before the kernel starts (for instance
// --set http_data_pipe.tls_ca_file=/path/ca.pem). A download whose ".rw" data
// file and ".rw.cfg" block map are already in the directory continues from the
// block map. Exit code 0 only once the whole file is in place under its final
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

#include "kernel/dk_interface.h"
#include "p2p/dk_p2p_layer.h"
#include "platform/zs_result.h"
#include "platform/zs_settings.h"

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

// The mirrors become sources of the task, each URL unchanged. Returns the
// number of sources added.
int add_mirrors(uint32_t task, const std::vector<std::string>& mirrors) {
    int added = 0;
    for (const std::string& mirror : mirrors) {
        DK_TASK_RESOURCE_INFO info{};
        info.kind = DK_TASK_RES_SERVER;
        info.file_index = -1;
        info.url = mirror.c_str();
        info.url_length = static_cast<uint32_t>(mirror.size());
        int rc = dk_add_task_resource(task, &info);
        if (rc == 0) ++added;
        else std::fprintf(stderr, "mirror %s refused: %d %s\n", mirror.c_str(), rc, zs_result_text(rc));
    }
    return added;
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
    const bool resume = exists(target + ".rw") && exists(target + ".rw.cfg");

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    zs_settings_init();  // the kernel start-up keeps a table that exists already
    // One bulk download: pieces of 64 data units (512 KiB) received straight
    // into pool buffers of that size, in a pool of 4 MiB (the kernel's
    // defaults, 5 units in 2 MiB, suit many small tasks at once). --set
    // overrides any of them.
    zs_settings_set_int("http_data_pipe.receive_ranges_number", 64);
    zs_settings_set_int("data_buffer.max_block", 64);
    zs_settings_set_int("data_buffer.max_alloc_buffer_size", 4 * 1024 * 1024);
    zs_settings_set_int("data_buffer.max_cache_buffer_size", 2 * 1024 * 1024);
    for (const auto& kv : settings) zs_settings_set_str(kv.first.c_str(), kv.second.c_str());
    int rc = dk_p2p_layer_install();
    if (rc == 0) rc = dk_init(nullptr);
    if (rc != 0) {
        std::fprintf(stderr, "kernel start failed: %s\n", failure_text(static_cast<uint32_t>(rc)).c_str());
        return 2;
    }
    uint32_t task = 0;
    if (resume) {
        rc = dk_create_continue_task_by_url(url.data(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0,
                                            dir.data(), static_cast<uint32_t>(dir.size()), name.data(),
                                            static_cast<uint32_t>(name.size()), &task);
    } else {
        rc = dk_create_new_task_by_url(url.data(), static_cast<uint32_t>(url.size()), nullptr, 0, nullptr, 0,
                                       dir.data(), static_cast<uint32_t>(dir.size()), name.data(),
                                       static_cast<uint32_t>(name.size()), &task);
    }
    if (rc == 0) rc = dk_start_task(task);
    if (rc != 0) {
        std::fprintf(stderr, "cannot %s %s: %s\n", resume ? "continue" : "download", url.c_str(),
                     failure_text(static_cast<uint32_t>(rc)).c_str());
        dk_uninit();
        return 2;
    }
    const int added = add_mirrors(task, mirrors);
    std::printf("%s %s -> %s (%d mirror%s)\n", resume ? "continuing" : "downloading", url.c_str(), target.c_str(),
                added, added == 1 ? "" : "s");
    std::fflush(stdout);

    // The rate shown is what arrived between two lines; the final line gives
    // the average over the bytes fetched in this run.
    DK_TASK_RUNNING_STATUS st{};
    dk_get_task_running_status(task, &st);
    const uint64_t written_at_start = st.written_bytes;
    const double started = now_seconds();
    double line_time = started;
    uint64_t line_bytes = st.received_bytes;
    int exit_code = 1;
    std::string failure;
    for (;;) {
        usleep(10 * 1000);  // the end is seen within 10 ms; a line is printed once a second
        if (g_interrupted) {
            std::printf("interrupted\n");
            exit_code = 130;
            break;
        }
        rc = dk_get_task_running_status(task, &st);
        if (rc != 0) {
            failure = "status read failed: " + failure_text(static_cast<uint32_t>(rc));
            break;
        }
        const bool ended = st.state == DK_TASK_FINISHED || st.state == DK_TASK_FAILED || st.state == DK_TASK_STOPPED;
        const double now = now_seconds();
        if (now - line_time >= 1.0 || ended) {
            const double rate = now > line_time && st.received_bytes >= line_bytes
                                    ? static_cast<double>(st.received_bytes - line_bytes) / (now - line_time)
                                    : 0.0;
            std::printf("%3u%%  %s / %s  %.2f MiB/s  pipes %u (+%u connecting)  %s\n", st.percent,
                        mib(st.written_bytes).c_str(), st.file_size ? mib(st.file_size).c_str() : "?",
                        rate / (1024.0 * 1024.0), st.server_pipes, st.connecting_servers, dk_task_state_text(st.state));
            std::fflush(stdout);
            line_time = now;
            line_bytes = st.received_bytes;
        }
        if (st.state == DK_TASK_FINISHED) {
            exit_code = 0;
            break;
        }
        if (st.state == DK_TASK_FAILED || st.state == DK_TASK_STOPPED) {
            failure = failure_text(st.error_code);
            break;
        }
    }
    const double seconds = now_seconds() - started;
    dk_stop_task(task);
    dk_delete_task(task);
    dk_uninit();
    if (exit_code == 0 && !file_in_place(target, st.file_size)) {
        exit_code = 1;
        failure = "the task finished but " + target + " is not the whole file";
    }
    if (exit_code == 0) {
        const uint64_t fetched = st.file_size - std::min<uint64_t>(written_at_start, st.file_size);
        std::printf("done: %s in %.1f s, %.2f MiB/s\n", target.c_str(), seconds,
                    seconds > 0 ? static_cast<double>(fetched) / (1024.0 * 1024.0) / seconds : 0.0);
    } else if (exit_code == 1) {
        std::fprintf(stderr, "download failed: %s\n", failure.c_str());
    }
    return exit_code;
}
