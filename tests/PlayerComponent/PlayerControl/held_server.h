// A loopback server for the player control's tests whose every request
// waits until the test releases it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "support/test_servers.h"

namespace control_test {

// A loopback server whose every request waits until the test releases it,
// then finds nothing (404): a source that never opens, a download that never
// ends. Released and stopped when it goes.
class HeldServer {
public:
    HeldServer() {
        server.set_handler([this](const test_support::SeenRequest&, test_support::ScriptedReply* reply) {
            std::unique_lock<std::mutex> lock(mutex);
            ++held;
            changed.notify_all();
            changed.wait(lock, [this] { return released; });
            reply->bytes = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            reply->close = true;
            return true;
        });
    }
    ~HeldServer() {
        release();
        server.stop();
    }
    bool start() { return server.start(); }
    std::string url(const std::string& path) const { return server.url(path); }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    // Whether a request is (or was) held.
    bool wait_held(int seconds = 30) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(seconds), [this] { return held > 0; });
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int held = 0;
    bool released = false;
    test_support::FaultServer server;
};

}  // namespace control_test
