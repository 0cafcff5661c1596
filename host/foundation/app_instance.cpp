/*
 * Lets one process at a time hold a data root and take messages from others. claim locks a file in
 * the root and, as the lock's holder, binds a Unix socket there; listen then starts a thread that
 * serves connections one by one until stop_listening wakes it through a pipe. Another process uses
 * hand_over to send one line to that socket and wait for one answer line. The thread only reads
 * the shared state, which changes before it starts or after it is joined, so no mutex guards it.
 */
#include "host/foundation/app_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace fnd {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMaxAnswer = 512;

std::string reason(const std::string& what, int err) { return what + ": " + std::strerror(err); }

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The socket's address under the root: its path when it fits, else through
// the root's directory handle dir_fd (-1: none, and the path must fit).
bool socket_address(const std::string& root, int dir_fd, sockaddr_un* address, socklen_t* length) {
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::string path = root + "/" + AppInstance::kSocketName;
    // sun_path holds 108 bytes with the ending zero, so a path of 107 characters fits and one of
    // 108 takes the /proc form. That form is resolved at bind or connect, so dir_fd must still be
    // open then.
    if (path.size() >= sizeof address->sun_path) {
        if (dir_fd < 0) return false;
        path = "/proc/self/fd/" + std::to_string(dir_fd) + "/" + AppInstance::kSocketName;
    }
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    *length = socklen_t(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

// Milliseconds left until the deadline, at least 0.
int left_ms(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative timeout would make poll wait without end, so a passed deadline becomes 0, which
    // still lets read_line pick up bytes already waiting.
    return left > 0 ? int(left) : 0;
}

enum class LineRead { line, too_long, ended, timed_out, failed };

// Reads one line (without its end) of at most limit bytes, newline included,
// by the deadline; extra tells whether bytes followed the line end.
LineRead read_line(int fd, size_t limit, Clock::time_point deadline, std::string* line, bool* extra) {
    line->clear();
    *extra = false;
    char buffer[1024];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // The wait is worked out anew each round, so the deadline covers the whole line however
        // slowly its pieces arrive.
        const int ready = ::poll(&p, 1, left_ms(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return LineRead::failed;
        if (ready == 0) return LineRead::timed_out;
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return LineRead::failed;
        if (n == 0) return LineRead::ended;
        const char* end = static_cast<const char*>(std::memchr(buffer, '\n', size_t(n)));
        const size_t take = end ? size_t(end - buffer) : size_t(n);
        // Checked before appending, so the line never outgrows the limit. With a limit of 8, 7
        // characters and the newline pass and 8 characters with one do not.
        if (line->size() + take + (end ? 1 : 0) > limit) return LineRead::too_long;
        line->append(buffer, take);
        if (end) {
            *extra = take + 1 < size_t(n);
            return LineRead::line;
        }
    }
}

// MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE that would end the process.
bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

}  // namespace

struct AppInstance::State {
    std::string root;
    int lock_fd = -1;
    int dir_fd = -1;    // the root, for the socket's long-path form
    int listen_fd = -1;
    bool bound = false;  // the socket file is ours to remove
    int wake[2] = {-1, -1};
    std::thread listener;
    std::function<void(const HandOver&)> deliver;

    // One connection: its line read, answered and, when accepted, delivered.
    void serve(int fd) const {
        HandOver message;
        std::string refusal;
        ucred peer{};
        socklen_t peer_size = sizeof peer;
        // The kernel supplies these credentials, so they do not depend on what the message says. A
        // root process can get past the socket's 0600 mode, yet is refused here unless this
        // process runs as root too.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peer_size) != 0 || peer.uid != ::geteuid()) {
            refusal = "another user's process";
        } else {
            const auto deadline = Clock::now() + std::chrono::milliseconds(long(kReadTimeout * 1000));
            std::string line;
            bool extra = false;
            switch (read_line(fd, kMaxMessage, deadline, &line, &extra)) {
            case LineRead::line: refusal = extra ? "more than one message" : decode(line, &message); break;
            case LineRead::too_long: refusal = "a message longer than " + std::to_string(kMaxMessage) + " bytes"; break;
            case LineRead::ended: refusal = "a message without its line end"; break;
            case LineRead::timed_out: refusal = "no message within " + std::to_string(int(kReadTimeout)) + " s"; break;
            case LineRead::failed: refusal = reason("the message could not be read", errno); break;
            }
        }
        // The answer goes out before deliver runs, so "ok" means accepted, not carried out.
        // deliver runs on the listener thread: the next connection waits for it, and calling
        // stop_listening from it would make the thread join itself.
        write_all(fd, refusal.empty() ? std::string("ok\n") : "refused: " + refusal + "\n");
        if (refusal.empty() && deliver) deliver(message);
    }

    void run() const {
        for (;;) {
            pollfd p[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const int ready = ::poll(p, 2, -1);
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0 || p[1].revents) return;
            int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            serve(fd);
            ::close(fd);
        }
    }
};

AppInstance::AppInstance() : s_(std::make_unique<State>()) {}

AppInstance::~AppInstance() {
    stop_listening();
    // Removed while the lock is still held, so this cannot delete a socket that a next holder has
    // bound.
    if (s_->bound) ::unlinkat(s_->dir_fd, kSocketName, 0);
    close_fd(s_->listen_fd);
    close_fd(s_->dir_fd);
    close_fd(s_->lock_fd);  // the lock goes last: a next holder binds afresh
}

AppInstance::Claim AppInstance::claim(const std::string& root, std::string* why) {
    if (s_->lock_fd >= 0) return Claim::owned;
    const std::string lock_path = root + "/" + kLockName;
    // The lock on the open file counts, not the file's existence, so the file is left in place and
    // the kernel drops the lock when the process ends, even by a crash. O_CLOEXEC keeps a started
    // program from inheriting the handle and with it the lock.
    int lock_fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock_fd < 0) {
        *why = reason("the lock file " + lock_path + " cannot be opened", errno);
        return Claim::failed;
    }
    if (::flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(lock_fd);
        if (err == EWOULDBLOCK) return Claim::in_use;
        *why = reason("the lock file " + lock_path + " cannot be locked", err);
        return Claim::failed;
    }
    s_->root = root;
    s_->lock_fd = lock_fd;
    s_->dir_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address;
    socklen_t length = 0;
    const std::string socket_path = root + "/" + kSocketName;
    if (s_->dir_fd < 0 || !socket_address(root, s_->dir_fd, &address, &length)) {
        *why = reason("the data root " + root + " cannot be opened", errno);
        return Claim::failed;
    }
    s_->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket left by a holder that crashed goes; only the lock's holder binds.
    ::unlinkat(s_->dir_fd, kSocketName, 0);
    if (s_->listen_fd < 0 || ::bind(s_->listen_fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        *why = reason("the hand-over socket " + socket_path + " cannot be made", errno);
        return Claim::failed;
    }
    // Set at once, so that the destructor removes the file even when a step below fails.
    s_->bound = true;
    // Owner only, before anyone can connect (a bound socket refuses until it listens).
    if (::fchmodat(s_->dir_fd, kSocketName, 0600, 0) != 0 || ::listen(s_->listen_fd, 16) != 0) {
        *why = reason("the hand-over socket " + socket_path + " cannot be opened to this user", errno);
        return Claim::failed;
    }
    return Claim::owned;
}

bool AppInstance::listen(std::function<void(const HandOver&)> deliver, std::string* why) {
    if (s_->listen_fd < 0 || s_->listener.joinable()) {
        *why = s_->listen_fd < 0 ? "the data root is not claimed" : "already listening";
        return false;
    }
    if (::pipe2(s_->wake, O_CLOEXEC) != 0) {
        *why = reason("no pipe for the listener", errno);
        return false;
    }
    s_->deliver = std::move(deliver);
    s_->listener = std::thread([state = s_.get()] { state->run(); });
    return true;
}

void AppInstance::stop_listening() {
    if (!s_->listener.joinable()) return;
    const char stop = 's';
    while (::write(s_->wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    // Waits for a connection in service to finish, its delivery included. The pipe and deliver are
    // given up only afterwards, as the thread uses both.
    s_->listener.join();
    close_fd(s_->wake[0]);
    close_fd(s_->wake[1]);
    s_->deliver = nullptr;
}

bool AppInstance::hand_over(const std::string& root, const HandOver& message, std::string* why, double timeout) {
    const std::string line = encode(message);
    HandOver check;
    // Runs the receiver's own decode first, so a URL with a control byte, a newline for example,
    // fails here without a connection. The size counts the newline, as read_line's limit does.
    if (const std::string bad = decode(line.substr(0, line.size() - 1), &check); !bad.empty() || line.size() > kMaxMessage) {
        *why = "cannot hand over " + (bad.empty() ? "a URL this long" : bad);
        return false;
    }
    int dir_fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    sockaddr_un address;
    socklen_t length = 0;
    const bool addressed = socket_address(root, dir_fd, &address, &length);
    int fd = addressed ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    const std::string socket_path = root + "/" + kSocketName;
    bool ok = false;
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        *why = reason("the app running on " + root + " takes no hand-over at " + socket_path, errno);
    } else if (!write_all(fd, line)) {
        *why = reason("the hand-over to the app running on " + root + " broke off", errno);
    } else {
        std::string answer;
        bool extra = false;
        const auto deadline = Clock::now() + std::chrono::milliseconds(long(timeout * 1000));
        // Connections queue from the moment claim puts the socket in the listening state, so
        // connect can succeed with no listener thread yet; only the answer shows that the message
        // was taken.
        const LineRead read = read_line(fd, kMaxAnswer, deadline, &answer, &extra);
        if (read == LineRead::line && answer == "ok") ok = true;
        else if (read == LineRead::line && answer.rfind("refused: ", 0) == 0)
            *why = "the app running on " + root + " refused the hand-over: " + answer.substr(9);
        else if (read == LineRead::timed_out)
            *why = "the app running on " + root + " did not answer within " + std::to_string(int(timeout)) + " s";
        else
            *why = "the app running on " + root + " gave no readable answer";
    }
    close_fd(fd);
    close_fd(dir_fd);
    return ok;
}

std::string AppInstance::encode(const HandOver& message) {
    return message.url.empty() ? std::string("raise\n") : "open " + message.url + "\n";
}

// Takes the line without its newline; an empty result means accepted, otherwise it is the reason.
// "open " with nothing after it is 5 characters long and counts as unknown, so an accepted open
// message has a URL that is not empty.
std::string AppInstance::decode(const std::string& line, HandOver* message) {
    // unsigned char matters: as signed values, bytes from 0x80 up would be below 0x20 and UTF-8
    // text would be refused.
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7f) return "a message with control bytes";
    if (line == "raise") {
        message->url.clear();
        return "";
    }
    if (line.rfind("open ", 0) == 0 && line.size() > 5) {
        message->url = line.substr(5);
        return "";
    }
    return "an unknown message";
}

}  // namespace fnd
