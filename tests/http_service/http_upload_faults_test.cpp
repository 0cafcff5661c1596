// Uploads as a hostile but fair client sends them, raw and as a form, over a
// small loopback client: paced past the idle limit, resumed while still
// running, sent right after the connect, with the descriptors exhausted, cut
// by a killed server, and with the framing, header and boundary tricks and
// the space of running uploads. One table, a case per fault and kind.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "http_fixture.h"

namespace {

enum Kind { kRaw, kForm };

const char* kind_name(Kind kind) { return kind == kRaw ? "raw" : "form"; }

std::string pattern(size_t size, int seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 977 + seed) & 0xff);
    return bytes;
}

// One TCP connection to the server; the socket is made at once and connected on demand.
class LoopbackClient {
  public:
    LoopbackClient() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    explicit LoopbackClient(int port) : LoopbackClient() { connect_to(port); }
    ~LoopbackClient() {
        if (fd_ >= 0) close(fd_);
    }
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool connect_to(int port) {
        struct sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    bool send_all(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            ssize_t sent = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (sent <= 0) return false;
            at += static_cast<size_t>(sent);
        }
        return true;
    }
    // Everything the server sends until it closes; what came so far once
    // nothing arrived for 30 s (a stalled server).
    std::string answer() {
        std::string got;
        char chunk[4096];
        for (;;) {
            struct pollfd wait = {fd_, POLLIN, 0};
            if (poll(&wait, 1, 30000) <= 0) return got;
            ssize_t count = recv(fd_, chunk, sizeof(chunk), 0);
            if (count <= 0) return got;
            got.append(chunk, static_cast<size_t>(count));
        }
    }
    void end_sending() { shutdown(fd_, SHUT_WR); }
    // The server ended the connection (nothing was sent to this client).
    bool closed_by_server() {
        char byte;
        return recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }
    int local_port() const {
        struct sockaddr_in address = {};
        socklen_t length = sizeof(address);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

  private:
    int fd_;
};

// An upload's request: the header block, the body, and where the file's data starts in the body.
struct Upload {
    std::string head;
    std::string body;
    size_t data_at;
};

Upload make_upload(Kind kind, const std::string& name, const std::string& data, const std::string& headers = "") {
    Upload upload;
    if (kind == kRaw) {
        upload.body = data;
        upload.data_at = 0;
        upload.head = "POST /" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: KEY=t\r\n";
    } else {
        std::string lead = "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + name +
                           "\"\r\nContent-Type: video/mp4\r\n\r\n";
        upload.body = lead + data + "\r\n--XyZ--\r\n";
        upload.data_at = lead.size();
        upload.head = "POST /upload HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=XyZ\r\n";
    }
    upload.head += headers + "Content-Length: " + std::to_string(upload.body.size()) + "\r\n\r\n";
    return upload;
}

std::string status_line(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

// The body of a refusal: what follows the header block.
std::string answer_body(const std::string& answer) {
    size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? answer : answer.substr(end + 4);
}

// Waits until done() holds; false after 30 s without it.
bool wait_until(const std::function<bool()>& done) {
    return test_support::wait_on_progress(
        done, [] { return 0; },
        [](test_support::ProgressClock::time_point until) {
            std::this_thread::sleep_until(std::min(until, test_support::ProgressClock::now() +
                                                              std::chrono::milliseconds(5)));
        });
}

off_t size_of(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

// Unread bytes in the receive queue of the loopback socket from local_port
// to remote_port (/proc/net/tcp); -1 when there is no such socket.
long unread_bytes(int local_port, int remote_port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char wanted_local[16], wanted_remote[16];
    snprintf(wanted_local, sizeof(wanted_local), "0100007F:%04X", local_port);
    snprintf(wanted_remote, sizeof(wanted_remote), "0100007F:%04X", remote_port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        fields >> slot >> local >> remote >> state >> queues;
        if (local != wanted_local || remote != wanted_remote) continue;
        return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return -1;
}

// The clock of the paced upload: the test moves it on between the pieces.
std::atomic<time_t> g_clock_offset{0};
time_t offset_clock() { return time(nullptr) + g_clock_offset.load(); }

std::atomic<uint64_t> g_free_kib{0};
int fixed_volume(const char*, uint64_t* block_size, uint64_t* blocks_available) {
    *block_size = 1024;
    *blocks_available = g_free_kib.load();
    return 0;
}

// The descriptor of the first entry of /proc/self/fd whose link starts with prefix and that fits; -1 when none.
int find_descriptor(const std::string& prefix, const std::function<bool(int)>& fits) {
    for (const std::string& name : folder_names("/proc/self/fd")) {
        char link[256];
        ssize_t length = readlink(("/proc/self/fd/" + name).c_str(), link, sizeof(link) - 1);
        if (length <= 0) continue;
        link[length] = '\0';
        int fd = std::stoi(name);
        if (std::string(link).rfind(prefix, 0) == 0 && fits(fd)) return fd;
    }
    return -1;
}

// The transfer web server as a process of its own (http_serve), which the test may kill.
class ServeProcess {
  public:
    // Starts it on the folders; false when it did not say its port.
    bool start(const std::string& resources, const std::string& upload_parent) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execl(HTTP_SERVE_TOOL, HTTP_SERVE_TOOL, "127.0.0.1", resources.c_str(), upload_parent.c_str(), "15642",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        FILE* said = fdopen(out[0], "r");
        int port = 0;
        bool told = said != nullptr && fscanf(said, "port %d", &port) == 1;
        if (said != nullptr) fclose(said);
        port_ = port;
        return pid_ > 0 && told;
    }
    void kill_hard() {
        kill(pid_, SIGKILL);
        reap();
    }
    // Ends its input, on which it stops; its exit status.
    int stop() {
        close(input_);
        input_ = -1;
        return reap();
    }
    int port() const { return port_; }
    ~ServeProcess() {
        if (pid_ > 0) kill_hard();
    }

  private:
    int reap() {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        if (input_ >= 0) close(input_);
        input_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t pid_ = -1;
    int input_ = -1;
    int port_ = 0;
};

// What the descriptor case changes in the test process, put back however it ends.
class ProcessRestore {
  public:
    ~ProcessRestore() { now(); }
    void redirect_stderr(int fd) {
        saved_stderr_ = dup(2);
        dup2(fd, 2);
    }
    void lower_descriptor_limit(rlim_t limit) {
        getrlimit(RLIMIT_NOFILE, &saved_limit_);
        struct rlimit lowered = saved_limit_;
        lowered.rlim_cur = limit;
        limit_lowered_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    std::vector<int> fillers;  // descriptors that use up the limit, closed at the end
    void now() {
        for (int fd : fillers) close(fd);
        fillers.clear();
        if (limit_lowered_) setrlimit(RLIMIT_NOFILE, &saved_limit_);
        limit_lowered_ = false;
        if (saved_stderr_ >= 0) {
            dup2(saved_stderr_, 2);
            close(saved_stderr_);
        }
        saved_stderr_ = -1;
    }

  private:
    int saved_stderr_ = -1;
    struct rlimit saved_limit_ = {};
    bool limit_lowered_ = false;
};

class HttpUploadFaults : public HttpServiceFixture {
  public:  // the cases are taken by address in the table
    std::string stored(const std::string& name) { return read_file(uploads_ + name); }
    size_t events_of(const std::string& name) { return EventLog::get().of(name).size(); }
    // Sends the upload whole on a new connection; the answer.
    std::string send_upload(const Upload& upload) {
        LoopbackClient client(port_);
        EXPECT_TRUE(client.send_all(upload.head + upload.body));
        return client.answer();
    }

    // The server under a 5 s idle limit, on a clock the test moves on.
    void start_with_moved_clock() {
        g_clock_offset = 0;
        http_service_set_clock(offset_clock);
        http_service_set_request_timeout(5);
        start();
    }

    // A paced upload under a 5 s idle limit: four pieces, the server clock
    // moved 4 s on before each, 16 s in all; no pause is longer than the
    // limit, so it ends whole.
    void paced_upload(Kind kind) {
        start_with_moved_clock();
        const std::string name = std::string("paced-") + kind_name(kind) + ".mp4";
        const std::string data = pattern(4000, 1);
        Upload upload = make_upload(kind, name, data);
        LoopbackClient client(port_);
        ASSERT_TRUE(client.send_all(upload.head + upload.body.substr(0, upload.data_at)));
        ASSERT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_NEW, name));
        std::string rest = upload.body.substr(upload.data_at);
        const size_t piece = (rest.size() + 3) / 4;
        for (size_t at = 0; at < rest.size(); at += piece) {
            g_clock_offset += 4;
            ASSERT_TRUE(client.send_all(rest.substr(at, piece)));
            // The server has read the piece before the clock moves on again.
            ASSERT_TRUE(wait_until([&] { return unread_bytes(port_, client.local_port()) <= 0; }));
        }
        EXPECT_EQ(status_line(client.answer()), "HTTP/1.0 200 OK");
        EXPECT_TRUE(stored(name) == data) << "stored " << stored(name).size() << " of " << data.size() << " bytes";
        EXPECT_EQ(event_codes(EventLog::get().of(name)).back(), HTTP_UPLOAD_FINISHED);
    }

    // A header block sent a byte at a time, 2 s of the server clock apart,
    // under a 5 s idle limit: header bytes do not hold the connection open,
    // it is closed past the limit.
    void slow_header(Kind kind) {
        start_with_moved_clock();
        const std::string name = std::string("slow-") + kind_name(kind) + ".mp4";
        Upload upload = make_upload(kind, name, pattern(3000, 11), "X-Pad: " + std::string(200, 'p') + "\r\n");
        LoopbackClient client(port_);
        bool closed = false;
        for (size_t at = 0; at < upload.head.size() && !closed; ++at) {
            g_clock_offset += 2;
            closed = !client.send_all(upload.head.substr(at, 1));
            ASSERT_TRUE(wait_until([&] {
                closed = closed || client.closed_by_server();
                return closed || unread_bytes(port_, client.local_port()) <= 0;
            }));
        }
        EXPECT_TRUE(closed) << "the whole header block came at a byte per 2 s";
        EXPECT_EQ(client.answer(), "");
        EXPECT_EQ(events_of(name), 0u);
        EXPECT_TRUE(folder_names(uploads_).empty());
    }

    // A resume of a name another connection is still uploading is refused,
    // and the first upload ends whole.
    void concurrent_resume(Kind) {
        start();
        const std::string data = pattern(65536, 2);
        Upload first = make_upload(kRaw, "twice.mp4", data);
        LoopbackClient running(port_);
        ASSERT_TRUE(running.send_all(first.head + data.substr(0, 32768)));
        ASSERT_TRUE(wait_until([&] { return size_of(uploads_ + "twice.mp4") == 32768; }));
        Upload again = make_upload(kRaw, "twice.mp4", data.substr(32768),
                                   "Content-Range: bytes 32768-65535/65536\r\n");
        std::string refused = send_upload(again);
        EXPECT_EQ(status_line(refused), "HTTP/1.0 400 Bad Request");
        EXPECT_EQ(answer_body(refused), "25604\n");
        ASSERT_TRUE(running.send_all(data.substr(32768)));
        EXPECT_EQ(status_line(running.answer()), "HTTP/1.0 200 OK");
        EXPECT_TRUE(stored("twice.mp4") == data);
        for (int code : event_codes(EventLog::get().of("twice.mp4"))) EXPECT_NE(code, HTTP_UPLOAD_RESUMED);
    }

    // A raw upload cut early keeps what it sent (here all with its header
    // block), and a resume goes on at the stored size: one that asks for
    // another offset learns the stored size and changes nothing.
    void resume_elsewhere(Kind) {
        start();
        const std::string data = pattern(65536, 3);
        {
            LoopbackClient cut(port_);
            ASSERT_TRUE(cut.send_all(make_upload(kRaw, "moved.mp4", data).head + data.substr(0, 2000)));
            cut.end_sending();
            EXPECT_EQ(status_line(cut.answer()), "HTTP/1.0 400 Bad Request");
        }
        ASSERT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_FAILED, "moved.mp4"));
        std::string answer =
            send_upload(make_upload(kRaw, "moved.mp4", data.substr(100), "Content-Range: bytes 100-65535/65536\r\n"));
        EXPECT_EQ(answer_body(answer), "25607, received bytes=2000\n");
        EXPECT_TRUE(stored("moved.mp4") == data.substr(0, 2000));
        std::string resumed = send_upload(
            make_upload(kRaw, "moved.mp4", data.substr(2000), "Content-Range: bytes 2000-65535/65536\r\n"));
        EXPECT_EQ(status_line(resumed), "HTTP/1.0 200 OK");
        EXPECT_TRUE(stored("moved.mp4") == data);
    }

    // The request follows the connect once the server has read from the
    // socket and found nothing more: it is answered without waiting for the
    // loop's wake-up, here an hour away.
    void request_after_connect(Kind kind) {
        http_service_set_wake_period(3600 * 1000);
        start();
        const std::string name = std::string("prompt-") + kind_name(kind) + ".mp4";
        const std::string data = pattern(70000, 4);
        Upload upload = make_upload(kind, name, data);
        LoopbackClient client(port_);
        size_t line_end = upload.head.find("\r\n") + 2;
        ASSERT_TRUE(client.send_all(upload.head.substr(0, line_end)));
        ASSERT_TRUE(wait_until([&] { return unread_bytes(port_, client.local_port()) == 0; }));
        ASSERT_TRUE(client.send_all(upload.head.substr(line_end) + upload.body));
        EXPECT_EQ(status_line(client.answer()), "HTTP/1.0 200 OK");
        EXPECT_TRUE(stored(name) == data);
    }

    // Out of descriptors: the listening socket leaves the poller, one line
    // says so, and the waiting client is served once descriptors are free.
    void descriptors_exhausted(Kind kind) {
        const std::string log_path = dir_ + "/server.log";
        ProcessRestore restore;
        int log = open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(log, 0);
        restore.redirect_stderr(log);
        close(log);
        start();
        int listener = find_descriptor("socket:", [&](int fd) {
            struct sockaddr_in address = {};
            socklen_t length = sizeof(address);
            int listening = 0;
            socklen_t flag_length = sizeof(listening);
            return getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
                   ntohs(address.sin_port) == port_ &&
                   getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &flag_length) == 0 && listening;
        });
        int poller = find_descriptor("anon_inode:[eventpoll]", [](int) { return true; });
        ASSERT_GE(listener, 0);
        ASSERT_GE(poller, 0);
        int poller_info = open(("/proc/self/fdinfo/" + std::to_string(poller)).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(poller_info, 0);
        std::unique_ptr<int, void (*)(int*)> info_closer(&poller_info, [](int* fd) { close(*fd); });
        auto listener_watched = [&] {
            char text[16384];
            ssize_t length = pread(poller_info, text, sizeof(text) - 1, 0);
            text[length > 0 ? length : 0] = '\0';
            char entry[32];
            snprintf(entry, sizeof(entry), "tfd: %8d", listener);
            return strstr(text, entry) != nullptr;
        };
        ASSERT_TRUE(listener_watched());
        const std::string name = std::string("starved-") + kind_name(kind) + ".mp4";
        const std::string data = pattern(30000, 5);
        LoopbackClient waiting;

        int probe = dup(0);
        close(probe);
        restore.lower_descriptor_limit(static_cast<rlim_t>(probe + 32));
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) restore.fillers.push_back(fd);
        ASSERT_EQ(errno, EMFILE);
        ASSERT_TRUE(waiting.connect_to(port_));
        Upload upload = make_upload(kind, name, data);
        ASSERT_TRUE(waiting.send_all(upload.head + upload.body));
        EXPECT_TRUE(wait_until([&] { return !listener_watched(); })) << "the listening socket stays in the poller";
        // A connection's socket and its upload file, and room to spare.
        for (int i = 0; i < 4; ++i) {
            close(restore.fillers.back());
            restore.fillers.pop_back();
        }
        std::string answer = waiting.answer();
        restore.now();
        EXPECT_EQ(status_line(answer), "HTTP/1.0 200 OK");
        EXPECT_TRUE(stored(name) == data);
        EXPECT_TRUE(wait_until(listener_watched)) << "watched again once the connection closed";
        std::istringstream lines(read_file(log_path));
        int accept_lines = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("accept") != std::string::npos) ++accept_lines;
        }
        EXPECT_EQ(accept_lines, 1) << read_file(log_path).substr(0, 2000);
    }

    // The server killed in the middle of an upload: a form's data never
    // carries the final name, and the next start removes its temporary file;
    // a raw upload keeps what it has under its name, for a resume.
    void killed_server(Kind kind) {
        ServeProcess serve;
        ASSERT_TRUE(serve.start(resources_, dir_ + "/up/"));
        const std::string name = std::string("killed-") + kind_name(kind) + ".mp4";
        const std::string data = pattern(200000, 6);
        Upload upload = make_upload(kind, name, data);
        const size_t sent = 100000;
        LoopbackClient client(serve.port());
        ASSERT_TRUE(client.send_all(upload.head + upload.body.substr(0, upload.data_at + sent)));
        // Everything but the bytes a form holds back while they may start its boundary.
        ASSERT_TRUE(wait_until([&] {
            off_t total = 0;
            for (const std::string& entry : folder_names(uploads_)) total += size_of(uploads_ + entry);
            return total + 16 >= static_cast<off_t>(sent);
        }));
        serve.kill_hard();
        if (kind == kForm) {
            EXPECT_FALSE(file_exists(uploads_ + name));
            EXPECT_EQ(folder_names(uploads_).size(), 1u) << "the temporary file of the cut form";
        } else {
            EXPECT_TRUE(stored(name) == data.substr(0, sent));
        }
        ServeProcess again;
        ASSERT_TRUE(again.start(resources_, dir_ + "/up/"));
        std::vector<std::string> left = folder_names(uploads_);
        if (kind == kForm) {
            EXPECT_TRUE(left.empty()) << left.front();
        } else {
            EXPECT_EQ(left, std::vector<std::string>{name});
        }
        EXPECT_EQ(again.stop(), 0);
    }

    // A chunked body that also carries a Content-Length is refused, not stored with its framing.
    void chunked_with_length(Kind kind) {
        start();
        const std::string name = std::string("chunked-") + kind_name(kind) + ".mp4";
        Upload upload = make_upload(kind, name, pattern(3000, 7), "Transfer-Encoding: chunked\r\n");
        std::ostringstream chunked;
        chunked << std::hex << upload.body.size() << "\r\n" << upload.body << "\r\n0\r\n\r\n";
        upload.head.replace(upload.head.find("Content-Length: "), std::string::npos,
                            "Content-Length: " + std::to_string(chunked.str().size()) + "\r\n\r\n");
        upload.body = chunked.str();
        EXPECT_EQ(status_line(send_upload(upload)), "HTTP/1.0 400 Bad Request");
        EXPECT_TRUE(folder_names(uploads_).empty());
        EXPECT_EQ(events_of(name), 0u);
    }

    // A bare CR in a header value (here the cookie the answer repeats) is refused.
    void bare_cr_in_header(Kind kind) {
        start();
        const std::string name = std::string("header-") + kind_name(kind) + ".mp4";
        Upload upload = make_upload(kind, name, pattern(3000, 8),
                                    kind == kRaw ? "Cookie: KEY=t\rSet-Cookie: admin=1\r\n" : "X-Note: a\rb\r\n");
        std::string answer = send_upload(upload);
        EXPECT_EQ(status_line(answer), "HTTP/1.0 400 Bad Request");
        EXPECT_EQ(answer.find("Set-Cookie"), std::string::npos);
        EXPECT_TRUE(folder_names(uploads_).empty());
    }

    // Only CRLF "--" boundary followed by CRLF or "--" ends a form's data;
    // the same bytes followed by others are data.
    void boundary_lookalikes(Kind kind) {
        start();
        const std::string name = std::string("lookalike-") + kind_name(kind) + ".mp4";
        const std::string data = "head\r\n--XyZ and more\r\n--XyZx\r\n--XyZ-\r\n--XyZ\r\r\n" + pattern(20000, 9) +
                                 "\r\n--XyZ!";
        Upload upload = make_upload(kind, name, data);
        LoopbackClient client(port_);
        // In small pieces, so that lookalikes also straddle reads.
        std::string request = upload.head + upload.body;
        for (size_t at = 0; at < request.size(); at += 7) ASSERT_TRUE(client.send_all(request.substr(at, 7)));
        EXPECT_EQ(status_line(client.answer()), "HTTP/1.0 200 OK");
        EXPECT_TRUE(stored(name) == data) << "stored " << stored(name).size() << " of " << data.size() << " bytes";
    }

    // The free-space check counts what running uploads have still to write.
    void space_of_running_uploads(Kind kind) {
        http_service_set_volume_query(fixed_volume);
        start();
        const std::string data = pattern(40960, 10);
        Upload running = make_upload(kRaw, "running.mp4", data);
        const std::string name = std::string("second-") + kind_name(kind) + ".mp4";
        Upload second = make_upload(kind, name, data);
        // Room for the second upload alone and the spare, not for both.
        g_free_kib = (second.body.size() + running.body.size()) / 1024 + 102400 - 1;
        ASSERT_GE(g_free_kib.load(), second.body.size() / 1024 + 102400);
        LoopbackClient first(port_);
        ASSERT_TRUE(first.send_all(running.head));
        ASSERT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_NEW, "running.mp4"));
        EXPECT_EQ(answer_body(send_upload(second)), "25603\n");
        EXPECT_FALSE(file_exists(uploads_ + name));
        ASSERT_TRUE(first.send_all(running.body));
        EXPECT_EQ(status_line(first.answer()), "HTTP/1.0 200 OK");
        EXPECT_EQ(status_line(send_upload(second)), "HTTP/1.0 200 OK") << "once the first is stored";
    }
};

TEST_F(HttpUploadFaults, EachFaultOfAHostileButFairClient) {
    signal(SIGPIPE, SIG_IGN);
    struct Case {
        const char* fault;
        void (HttpUploadFaults::*run)(Kind);
        std::vector<Kind> kinds;
    };
    const Case kCases[] = {
        {"paced past the idle limit", &HttpUploadFaults::paced_upload, {kRaw, kForm}},
        {"header sent slowly", &HttpUploadFaults::slow_header, {kRaw, kForm}},
        {"resumed while running", &HttpUploadFaults::concurrent_resume, {kRaw}},
        {"resumed at another offset", &HttpUploadFaults::resume_elsewhere, {kRaw}},
        {"request right after the connect", &HttpUploadFaults::request_after_connect, {kRaw, kForm}},
        {"descriptors exhausted", &HttpUploadFaults::descriptors_exhausted, {kRaw}},
        {"server killed", &HttpUploadFaults::killed_server, {kRaw, kForm}},
        {"chunked with a length", &HttpUploadFaults::chunked_with_length, {kRaw, kForm}},
        {"bare CR in a header", &HttpUploadFaults::bare_cr_in_header, {kRaw, kForm}},
        {"boundary lookalikes", &HttpUploadFaults::boundary_lookalikes, {kForm}},
        {"space of running uploads", &HttpUploadFaults::space_of_running_uploads, {kRaw, kForm}},
    };
    for (const Case& c : kCases) {
        for (Kind kind : c.kinds) {
            SCOPED_TRACE(std::string(c.fault) + ", " + kind_name(kind));
            EventLog::get().clear();
            (this->*c.run)(kind);
            stop();
            http_service_set_clock(nullptr);
            http_service_set_volume_query(nullptr);
            http_service_set_wake_period(0);
            http_service_set_request_timeout(0);
            for (const std::string& name : folder_names(uploads_)) unlink((uploads_ + name).c_str());
        }
    }
}

}  // namespace
