// Uploads as a hostile but fair client sends them, raw and as a form, over a
// small loopback client: paced past the idle limit, resumed while still
// running or without their partial file, sent right after the connect, with
// the descriptors exhausted or a thousand connections stalled, cut by a
// killed server or by a file-size limit, under a FIFO, with a length that
// wraps the sums, waiting for "100 Continue", with the framing, header,
// path and boundary tricks and the space of running uploads; and the page's
// own requests with tricks in their paths. One table, a case per fault and
// kind.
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

enum Kind { kRaw, kForm, kPage };  // an upload of each kind, or a request for a file of the page

const char* kind_name(Kind kind) { return kind == kRaw ? "raw" : kind == kForm ? "form" : "page"; }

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

    // The connection will come from this loopback address (127.0.0.x).
    bool bind_to(const char* address) {
        struct sockaddr_in local = {};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, address, &local.sin_addr);
        return bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0;
    }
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
    // The answer's header block (through its blank line) once it is all
    // there, and nothing more; what came so far once nothing arrived for 30 s.
    std::string head_block() {
        std::string got;
        char byte;
        while (got.size() < 4 || got.compare(got.size() - 4, 4, "\r\n\r\n") != 0) {
            struct pollfd wait = {fd_, POLLIN, 0};
            if (poll(&wait, 1, 30000) <= 0 || recv(fd_, &byte, 1, 0) != 1) return got;
            got += byte;
        }
        return got;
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

// The upload with its Content-Length header set to length.
Upload with_length(Upload upload, const std::string& length) {
    size_t at = upload.head.find("Content-Length: ");
    upload.head.replace(at, upload.head.find("\r\n", at) - at, "Content-Length: " + length);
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
    // Starts it on the folders, its files limited to file_size_limit bytes
    // when that is not 0; false when it did not say its port.
    bool start(const std::string& resources, const std::string& upload_parent, rlim_t file_size_limit = 0) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            if (file_size_limit != 0) {
                // The signal as a fresh process has it: the server itself must keep it from ending it.
                signal(SIGXFSZ, SIG_DFL);
                struct rlimit limit = {file_size_limit, file_size_limit};
                if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
            }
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
    void lower_descriptor_limit(rlim_t limit) { set_descriptor_limit(limit); }
    // The soft limit raised to limit, or to the hard one when that is lower; the soft limit now.
    rlim_t raise_descriptor_limit(rlim_t limit) {
        struct rlimit now = {};
        getrlimit(RLIMIT_NOFILE, &now);
        set_descriptor_limit(std::min(limit, now.rlim_max));
        getrlimit(RLIMIT_NOFILE, &now);
        return now.rlim_cur;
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
    void set_descriptor_limit(rlim_t limit) {
        if (!limit_lowered_) getrlimit(RLIMIT_NOFILE, &saved_limit_);
        struct rlimit changed = saved_limit_;
        changed.rlim_cur = limit;
        limit_lowered_ = setrlimit(RLIMIT_NOFILE, &changed) == 0 || limit_lowered_;
    }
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

    // A raw upload of data that stops after its first sent bytes (sent with
    // the header block); the answer, once the server took the end.
    std::string cut_raw_upload(const std::string& name, const std::string& data, size_t sent) {
        LoopbackClient cut(port_);
        EXPECT_TRUE(cut.send_all(make_upload(kRaw, name, data).head + data.substr(0, sent)));
        cut.end_sending();
        std::string answer = cut.answer();
        EXPECT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_FAILED, name));
        return answer;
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
        EXPECT_EQ(status_line(cut_raw_upload("moved.mp4", data, 2000)), "HTTP/1.0 400 Bad Request");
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

    // A raw upload cut early, whose partial file is then deleted (on the
    // phone): its resume is refused with nothing stored, so that its tail
    // never passes for the whole file, and the client then sends from 0.
    void resume_without_partial(Kind) {
        start();
        const std::string data = pattern(65536, 12);
        cut_raw_upload("gone.mp4", data, 2000);
        ASSERT_EQ(unlink((uploads_ + "gone.mp4").c_str()), 0);
        const size_t events_before = events_of("gone.mp4");
        std::string refused =
            send_upload(make_upload(kRaw, "gone.mp4", data.substr(2000), "Content-Range: bytes 2000-65535/65536\r\n"));
        EXPECT_EQ(status_line(refused), "HTTP/1.0 400 Bad Request");
        EXPECT_EQ(answer_body(refused), "25607, received bytes=0\n");
        EXPECT_FALSE(file_exists(uploads_ + "gone.mp4"));
        EXPECT_EQ(events_of("gone.mp4"), events_before) << "no upload began";
        EXPECT_EQ(status_line(send_upload(make_upload(kRaw, "gone.mp4", data))), "HTTP/1.0 200 OK");
        EXPECT_TRUE(stored("gone.mp4") == data);
    }

    // A FIFO under the upload's name is a name that cannot be used: refused
    // at once, without waiting for a reader, and the server goes on serving.
    void fifo_under_name(Kind kind) {
        start();
        const std::string name = std::string("fifo-") + kind_name(kind) + ".mp4";
        const std::string fifo = uploads_ + name;
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        std::string refused = send_upload(make_upload(kind, name, pattern(3000, 13)));
        if (refused.empty()) {
            // The server waits in the open: a reader frees it, so that the case can end.
            int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            if (reader >= 0) close(reader);
        }
        EXPECT_EQ(answer_body(refused), "25605\n");
        struct stat info;
        EXPECT_TRUE(lstat(fifo.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
        EXPECT_EQ(events_of(name), 0u);
        LoopbackClient page(port_);
        ASSERT_TRUE(page.send_all("GET / HTTP/1.0\r\n\r\n"));
        EXPECT_EQ(status_line(page.answer()), "HTTP/1.0 200 OK");
    }

    // Lengths that would wrap the sum of sizes with a running upload's, or
    // that are no file size, are refused before anything is stored: a
    // Content-Length, a resume's stored size plus its length, a range start.
    void overflowing_length(Kind kind) {
        http_service_set_volume_query(fixed_volume);
        g_free_kib = uint64_t{1} << 40;
        start();
        const std::string data = pattern(40960, 14);
        Upload running = make_upload(kRaw, "running.mp4", data);
        LoopbackClient first(port_);
        ASSERT_TRUE(first.send_all(running.head));
        ASSERT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_NEW, "running.mp4"));
        auto expect_refused = [&](const Upload& upload) {
            LoopbackClient client(port_);
            EXPECT_TRUE(client.send_all(upload.head + upload.body));
            client.end_sending();
            std::string answer = client.answer();
            EXPECT_EQ(status_line(answer), "HTTP/1.0 400 Bad Request");
            EXPECT_NE(answer.find("malformed or illegal request"), std::string::npos) << answer;
        };
        const std::string name = std::string("huge-") + kind_name(kind) + ".mp4";
        // With what the running upload has still to send: 2^64 + 1.
        expect_refused(with_length(make_upload(kind, name, pattern(3000, 15)),
                                   std::to_string(UINT64_MAX - running.body.size() + 2)));
        EXPECT_FALSE(file_exists(uploads_ + name));
        EXPECT_EQ(events_of(name), 0u);
        if (kind == kRaw) {
            cut_raw_upload("part.mp4", data, 2000);
            Upload rest = make_upload(kRaw, "part.mp4", data.substr(2000), "Content-Range: bytes 2000-\r\n");
            expect_refused(with_length(rest, std::to_string(INT64_MAX)));
            expect_refused(make_upload(kRaw, "part.mp4", data.substr(2000),
                                       "Content-Range: bytes 99999999999999999999-\r\n"));
            EXPECT_TRUE(stored("part.mp4") == data.substr(0, 2000));
            for (int code : event_codes(EventLog::get().of("part.mp4"))) EXPECT_NE(code, HTTP_UPLOAD_RESUMED);
        }
        ASSERT_TRUE(first.send_all(running.body));
        EXPECT_EQ(status_line(first.answer()), "HTTP/1.0 200 OK");
    }

    // 1100 stalled uploads from 35 loopback addresses under a descriptor
    // limit far above 1024: the server keeps every one (descriptors past
    // 1024 included), an address past its 32 connections is told to come
    // back later, and a new peer still gets the page.
    void stalled_connections(Kind) {
        ProcessRestore restore;
        // The test's and the server's sockets and the upload files.
        ASSERT_GE(restore.raise_descriptor_limit(8192), rlim_t{4096}) << "the hard descriptor limit is too low";
        http_service_set_volume_query(fixed_volume);
        g_free_kib = uint64_t{1} << 40;
        start();
        const int kStalled = 1100, kPerPeer = 32;
        const std::string data = pattern(100000, 16);
        std::vector<std::unique_ptr<LoopbackClient>> stalled;
        for (int i = 0; i < kStalled; ++i) {
            const std::string address = "127.0.0." + std::to_string(2 + i / kPerPeer);
            auto client = std::make_unique<LoopbackClient>();
            ASSERT_TRUE(client->bind_to(address.c_str()) && client->connect_to(port_)) << i;
            Upload upload = make_upload(kRaw, "stalled-" + std::to_string(i) + ".mp4", data);
            ASSERT_TRUE(client->send_all(upload.head + upload.body.substr(0, 1000)));
            stalled.push_back(std::move(client));
        }
        EXPECT_TRUE(EventLog::get().wait_for([&](const std::vector<RecordedEvent>& events) {
            return std::count_if(events.begin(), events.end(),
                                 [](const RecordedEvent& e) { return e.event == HTTP_UPLOAD_NEW; }) >= kStalled;
        })) << "every stalled connection became a running upload";
        LoopbackClient crowded;
        ASSERT_TRUE(crowded.bind_to("127.0.0.2") && crowded.connect_to(port_));
        EXPECT_EQ(status_line(crowded.answer()), "HTTP/1.0 503 Service Unavailable") << "a 33rd of one address";
        LoopbackClient page;
        ASSERT_TRUE(page.bind_to("127.0.0.200") && page.connect_to(port_));
        ASSERT_TRUE(page.send_all("GET / HTTP/1.0\r\n\r\n"));
        EXPECT_EQ(status_line(page.answer()), "HTTP/1.0 200 OK") << "a new peer";
    }

    // The server's files may not grow past 64 KiB: the upload that reaches
    // the limit is refused with 25605, a raw one keeps what it wrote for a
    // resume, and the server, which SIGXFSZ does not end, goes on.
    void file_size_limit(Kind kind) {
        ServeProcess serve;
        ASSERT_TRUE(serve.start(resources_, dir_ + "/up/", 65536));
        const std::string name = std::string("limited-") + kind_name(kind) + ".mp4";
        const std::string data = pattern(200000, 17);
        Upload upload = make_upload(kind, name, data);
        LoopbackClient client(serve.port());
        client.send_all(upload.head + upload.body);  // a killed server leaves the rest unsent
        EXPECT_EQ(answer_body(client.answer()), "25605\n");
        LoopbackClient again(serve.port());
        if (kind == kRaw) {
            EXPECT_TRUE(stored(name) == data.substr(0, 65536)) << stored(name).size() << " bytes stored";
            // Sent again whole, it learns the size to resume from.
            again.send_all(upload.head + upload.body);
            EXPECT_EQ(answer_body(again.answer()), "25607, received bytes=65536\n");
        } else {
            EXPECT_TRUE(folder_names(uploads_).empty()) << folder_names(uploads_).front();
            again.send_all("GET / HTTP/1.0\r\n\r\n");
            EXPECT_EQ(status_line(again.answer()), "HTTP/1.0 200 OK");
        }
        EXPECT_EQ(serve.stop(), 0);
    }

    // "Expect: 100-continue": the client hears "100 Continue" before it
    // sends its body; a request refused already gets its final answer instead.
    void expect_continue(Kind kind) {
        start();
        const std::string name = std::string("continue-") + kind_name(kind) + ".mp4";
        const std::string data = pattern(30000, 18);
        Upload upload = make_upload(kind, name, data, "Expect: 100-continue\r\n");
        LoopbackClient client(port_);
        ASSERT_TRUE(client.send_all(upload.head));
        EXPECT_EQ(client.head_block(), "HTTP/1.1 100 Continue\r\n\r\n");
        ASSERT_TRUE(client.send_all(upload.body));
        EXPECT_EQ(status_line(client.answer()), "HTTP/1.0 200 OK");
        EXPECT_TRUE(stored(name) == data);
        // Raw: the name is taken now; a form: a length of 0.
        Upload refused = kind == kRaw ? upload : with_length(upload, "0");
        LoopbackClient second(port_);
        ASSERT_TRUE(second.send_all(refused.head));
        std::string answer = second.answer();
        EXPECT_EQ(status_line(answer), "HTTP/1.0 400 Bad Request");
        EXPECT_EQ(answer.find("100 Continue"), std::string::npos) << answer;
        if (kind == kRaw) {
            EXPECT_EQ(answer_body(answer), "25604\n");
        }
    }

    // Header tricks: a client asking for keep-alive is told the connection
    // closes; two Content-Lengths that differ are refused; a request idle
    // past the limit after its request line is answered 408.
    void header_tricks(Kind kind) {
        start_with_moved_clock();
        const std::string data = pattern(5000, 19);
        const std::string kept = std::string("kept-") + kind_name(kind) + ".mp4";
        std::string answer = send_upload(make_upload(kind, kept, data, "Connection: Keep-Alive\r\n"));
        EXPECT_EQ(status_line(answer), "HTTP/1.0 200 OK");
        EXPECT_NE(answer.find("\r\nConnection: close\r\n"), std::string::npos) << answer;
        EXPECT_EQ(answer.find("Keep-Alive"), std::string::npos) << answer;
        // The first would frame 7 bytes, the second the whole body.
        const std::string twice = std::string("twice-") + kind_name(kind) + ".mp4";
        EXPECT_EQ(status_line(send_upload(make_upload(kind, twice, data, "Content-Length: 7\r\n"))),
                  "HTTP/1.0 400 Bad Request");
        EXPECT_FALSE(file_exists(uploads_ + twice));
        EXPECT_EQ(events_of(twice), 0u);
        const std::string idle = std::string("idle-") + kind_name(kind) + ".mp4";
        Upload upload = make_upload(kind, idle, data);
        LoopbackClient client(port_);
        ASSERT_TRUE(client.send_all(upload.head + upload.body.substr(0, upload.data_at + 1000)));
        ASSERT_TRUE(EventLog::get().wait_for_event(HTTP_UPLOAD_NEW, idle));
        ASSERT_TRUE(wait_until([&] { return unread_bytes(port_, client.local_port()) <= 0; }));
        g_clock_offset += 6;
        EXPECT_EQ(status_line(client.answer()), "HTTP/1.0 408 Request Timeout");
        EXPECT_EQ(event_codes(EventLog::get().of(idle)).back(), HTTP_UPLOAD_FAILED);
        EXPECT_EQ(file_exists(uploads_ + idle), kind == kRaw) << "a raw upload keeps its part";
    }

    // Requests for the page's files with tricks in their paths: a decoded NUL
    // or another control byte, a raw NUL, and symlinks in the page folder to a
    // folder inside it and to one outside: none of them serves a file.
    void path_tricks(Kind) {
        start();
        const std::string www = resources_ + "www/";
        ASSERT_EQ(symlink("sub", (www + "linked").c_str()), 0);
        ASSERT_EQ(symlink(resources_.c_str(), (www + "outside").c_str()), 0);
        struct Request {
            std::string line;
            const char* status;
        };
        const Request kRequests[] = {
            {"GET /index.html HTTP/1.0", "HTTP/1.0 200 OK"},
            {"GET /index.html%00.png HTTP/1.0", "HTTP/1.0 400 Bad Request"},
            {"GET /index.html%0A HTTP/1.0", "HTTP/1.0 400 Bad Request"},
            {"GET /linked/index.html HTTP/1.0", "HTTP/1.0 403 Forbidden"},
            {"GET /linked/ HTTP/1.0", "HTTP/1.0 403 Forbidden"},
            {"GET /outside/www/index.html HTTP/1.0", "HTTP/1.0 403 Forbidden"},
        };
        for (const Request& request : kRequests) {
            LoopbackClient client(port_);
            ASSERT_TRUE(client.send_all(request.line + "\r\n\r\n"));
            EXPECT_EQ(status_line(client.answer()), request.status) << request.line;
        }
        // A raw NUL cuts no line short: the request is refused whole (as
        // simple, before its version is read: a body without header).
        LoopbackClient client(port_);
        ASSERT_TRUE(client.send_all(std::string("GET /index.html\0.png HTTP/1.0\r\n\r\n", 33)));
        EXPECT_EQ(client.answer().substr(0, 40), "<HTML><HEAD><TITLE>400 Bad Request</TITL");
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
        {"resumed without its partial file", &HttpUploadFaults::resume_without_partial, {kRaw}},
        {"FIFO under the name", &HttpUploadFaults::fifo_under_name, {kRaw, kForm}},
        {"overflowing Content-Length", &HttpUploadFaults::overflowing_length, {kRaw, kForm}},
        {"1100 stalled connections", &HttpUploadFaults::stalled_connections, {kRaw}},
        {"file-size limit", &HttpUploadFaults::file_size_limit, {kRaw, kForm}},
        {"100-continue", &HttpUploadFaults::expect_continue, {kRaw, kForm}},
        {"header tricks", &HttpUploadFaults::header_tricks, {kRaw, kForm}},
        {"path tricks", &HttpUploadFaults::path_tricks, {kPage}},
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
