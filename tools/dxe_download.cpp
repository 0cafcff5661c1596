// Downloads one URL into a directory with the download kernel and prints the
// task's progress and speed once a second until it finishes or fails.
//
//   dxe_download URL DIRECTORY [PIPES]
//
// PIPES (1..64, default 1) is the number of connections wanted to the server:
// beyond the first, the URL is added again as extra sources (see add_mirrors). A
// download whose ".rw" data file and ".rw.cfg" block map are already in the
// directory continues from the block map. Exit code 0 once the file is
// complete, 1 when the task failed, 2 for wrong arguments or a kernel that
// does not start, 130 after SIGINT or SIGTERM (the block map stays for a
// later continue).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "kernel/dk_interface.h"
#include "p2p/dk_p2p_layer.h"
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

// The kernel opens one connection per ordinary server source and up to
// kMirrorPipes to a source the caller adds. More connections to the one
// server therefore come from the same URL added again as caller sources, each
// told apart by a "pipe" query parameter that a static file server ignores.
// Returns the number of sources added.
int add_mirrors(uint32_t task, const std::string& url, int pipes) {
    const int kMirrorPipes = 4;
    const int mirrors = (pipes - 1 + kMirrorPipes - 1) / kMirrorPipes;
    int added = 0;
    for (int i = 1; i <= mirrors; ++i) {
        std::string mirror = url + (url.find('?') == std::string::npos ? "?" : "&") + "pipe=" + std::to_string(i);
        DK_TASK_RESOURCE_INFO info{};
        info.kind = DK_TASK_RES_SERVER;
        info.file_index = -1;
        info.url = mirror.c_str();
        info.url_length = static_cast<uint32_t>(mirror.size());
        int rc = dk_add_task_resource(task, &info);
        if (rc == 0) ++added;
        else std::fprintf(stderr, "extra source %s refused: %d %s\n", mirror.c_str(), rc, zs_result_text(rc));
    }
    return added;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s URL DIRECTORY [PIPES]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    std::string dir = argv[2];
    int pipes = 1;
    if (argc == 4) {
        char* end = nullptr;
        long n = std::strtol(argv[3], &end, 10);
        if (!end || *end || n < 1 || n > 64) {
            std::fprintf(stderr, "pipe count must be 1..64\n");
            return 2;
        }
        pipes = static_cast<int>(n);
    }
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "cannot create %s: %s\n", dir.c_str(), std::strerror(errno));
        return 2;
    }
    char* real = ::realpath(dir.c_str(), nullptr);
    if (real) {
        dir = real;
        std::free(real);
    }
    const std::string name = name_from_url(url);
    const std::string target = dir + "/" + name;
    const bool resume = exists(target + ".rw") && exists(target + ".rw.cfg");

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    int rc = dk_p2p_layer_install();
    if (rc == 0) rc = dk_init(nullptr);
    if (rc != 0) {
        std::fprintf(stderr, "kernel start failed: %d %s\n", rc, zs_result_text(rc));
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
        std::fprintf(stderr, "%s task failed: %d %s\n", resume ? "continue" : "new", rc, zs_result_text(rc));
        dk_uninit();
        return 2;
    }
    const int mirrors = add_mirrors(task, url, pipes);
    std::printf("%s %s -> %s (%d pipes wanted, %d extra source%s)\n", resume ? "continuing" : "downloading",
                url.c_str(), target.c_str(), pipes, mirrors, mirrors == 1 ? "" : "s");
    std::fflush(stdout);

    const double started = now_seconds();
    uint64_t first_written = UINT64_MAX;
    DK_TASK_RUNNING_STATUS st{};
    int exit_code = 1;
    for (;;) {
        for (int i = 0; i < 10 && !g_interrupted; ++i) usleep(100 * 1000);
        if (g_interrupted) {
            std::printf("interrupted\n");
            exit_code = 130;
            break;
        }
        rc = dk_get_task_running_status(task, &st);
        if (rc != 0) {
            std::fprintf(stderr, "status read failed: %d %s\n", rc, zs_result_text(rc));
            break;
        }
        if (first_written == UINT64_MAX) first_written = st.written_bytes;
        std::printf("%3u%%  %s / %s  %.2f MiB/s  pipes %u (+%u connecting)  %s\n", st.percent,
                    mib(st.written_bytes).c_str(), st.file_size ? mib(st.file_size).c_str() : "?",
                    static_cast<double>(st.speed) / (1024.0 * 1024.0), st.server_pipes, st.connecting_servers,
                    dk_task_state_text(st.state));
        std::fflush(stdout);
        if (st.state == DK_TASK_FINISHED) {
            exit_code = 0;
            break;
        }
        if (st.state == DK_TASK_FAILED || st.state == DK_TASK_STOPPED) {
            std::fprintf(stderr, "download %s: error %u %s\n", dk_task_state_text(st.state), st.error_code,
                         zs_result_text(static_cast<int>(st.error_code)));
            break;
        }
    }
    const double seconds = now_seconds() - started;
    dk_stop_task(task);
    dk_delete_task(task);
    dk_uninit();
    if (exit_code == 0) {
        uint64_t fetched = first_written == UINT64_MAX ? st.file_size : st.file_size - first_written;
        std::printf("done: %s in %.1f s, %.2f MiB/s\n", target.c_str(), seconds,
                    seconds > 0 ? static_cast<double>(fetched) / (1024.0 * 1024.0) / seconds : 0.0);
    }
    return exit_code;
}
