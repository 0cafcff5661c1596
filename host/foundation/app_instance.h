// AppInstance: one app per data root. The first process to start on a root
// holds an advisory lock (flock) on "<root>/app.lock"; the kernel drops it
// when the process ends however it ends, so a crash leaves nothing stale.
// The holder listens on a local socket, "<root>/app.sock" (mode 0600, only
// this user's processes are heard), where a later start on the same root
// hands over what it was opened with and ends.
//
// A hand-over is one connection carrying one line of at most
// kMaxMessage bytes, newline included: "open URL" or "raise" (nothing to
// open: the running app comes to the front). The holder answers one line,
// "ok", or "refused: REASON" for anything else (an over-long or unended
// line, control bytes, an unknown word, another user's process, a sender
// that stays silent for kReadTimeout seconds). Connections are read one at
// a time on the listener's own thread, which hands each accepted message to
// the caller's function there.
//
// A root whose socket path does not fit a socket address is reached through
// the root's directory handle ("/proc/self/fd/N/app.sock").
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace fnd {

class AppInstance {
public:
    static constexpr size_t kMaxMessage = 8192;
    static constexpr double kReadTimeout = 5;
    static constexpr const char* kLockName = "app.lock";
    static constexpr const char* kSocketName = "app.sock";

    // What a later start hands over: a URL to open, or none (raise the app).
    struct HandOver {
        std::string url;  // "" for "raise"
    };

    enum class Claim { owned, in_use, failed };

    AppInstance();
    ~AppInstance();  // stops listening, removes the socket, then drops the lock
    AppInstance(const AppInstance&) = delete;
    AppInstance& operator=(const AppInstance&) = delete;

    // Takes the lock of the root (an existing directory): owned; in_use when
    // another process holds it; failed (why set) when it cannot be tried.
    // Once owned, the socket is bound and listening, so later starts can
    // connect at once; their hand-overs wait until listen().
    Claim claim(const std::string& root, std::string* why);
    // Starts the listener thread; each accepted hand-over reaches deliver on it.
    bool listen(std::function<void(const HandOver&)> deliver, std::string* why);
    // Ends the listener thread (hand-overs then wait, or fail once the socket goes).
    void stop_listening();

    // A later start: hands the message to the root's running app and waits
    // up to timeout seconds for its answer; false with the reason.
    static bool hand_over(const std::string& root, const HandOver& message, std::string* why, double timeout = 30);

    // The message's line, and a line read back into a message ("" when it is
    // one, else why not).
    static std::string encode(const HandOver& message);
    static std::string decode(const std::string& line, HandOver* message);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace fnd
