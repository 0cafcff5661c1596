// What the media player tests share: the media made once per test process
// in its own temporary folder, and an owner of the player control that
// records every posted result and timer call.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "PlayerControl/CPlayerControl.h"
#include "PlayerControl/MediaPlayer.h"
#include "host/foundation/data_root.h"
#include "host/foundation/run_loop.h"
#include "host/player_env.h"
#include "support/main_loop_pump.h"
#include "support/test_servers.h"

namespace harness {

// Runs loop until done answers true, at most seconds; whether it did. What
// was seen counts: a state the engine leaves again at once (playing, then
// buffering on a loaded machine) was still reached.
inline bool pump(fnd::RunLoop& loop, const std::function<bool()>& done, double seconds) {
    return test_support::pump_main_loop(loop, done, seconds);
}

// The origin's protected folders under www: "/share/" asks for the viewer's
// basic login (viewer / s3cret; its password file is written into dir),
// "/farcel/" for the session cookie "sid=farcel6". False when the password
// file cannot be written.
inline bool protected_origin(const std::string& dir, const std::string& www, test_support::NginxOptions* options) {
    if (!test_support::write_file(dir + "/htpasswd", "viewer:{PLAIN}s3cret\n")) return false;
    options->root = www;
    options->extra_server = "location /share/ { auth_basic \"share\"; auth_basic_user_file " + dir +
                            "/htpasswd; }\n"
                            "location /farcel/ { if ($http_cookie !~ \"sid=farcel6\") { return 403; } }\n";
    return true;
}

// A fresh temporary folder; removed at process exit.
inline const std::string& temp_dir() {
    static const std::string dir = [] {
        const std::string path = test_support::make_temp_dir("player_control");
        static std::string removed;
        removed = path;
        std::atexit([] { test_support::remove_tree(removed); });
        return path;
    }();
    return dir;
}

inline std::string media(const std::string& name) {
    static const bool made =
        std::system(("sh '" VOD_TEST_DATA_DIR "/make_media.sh' '" + temp_dir() + "'").c_str()) == 0;
    return made ? temp_dir() + "/" + name : "";
}

// The engine's directories inside the temporary folder.
inline void use_temp_player_env() {
    host::PlayerEnv env = host::player_env();
    std::snprintf(env.home_dir, sizeof(env.home_dir), "%s/", temp_dir().c_str());
    std::snprintf(env.app_container_dir, sizeof(env.app_container_dir), "%s/", temp_dir().c_str());
    std::snprintf(env.config_dir, sizeof(env.config_dir), "%s/Documents/.config/", temp_dir().c_str());
    host::set_player_env(&env);
    fnd::DataRoot::set_current(temp_dir());
}

struct Posted {
    std::string name;
    PostedResult result;
};

class RecordingOwner : public PlayerControlOwner {
public:
    ~RecordingOwner() override {
        for (Posted& p : posted_)
            if (p.name == "setPlayerSubtitleInfo:") delete reinterpret_cast<FoundSubtitleList*>(p.result.third);
    }
    int post(const char* name, const PostedResult& result) override {
        std::function<void()> hold;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            posted_.push_back({name, result});
            if (hold_name_ == name) hold = hold_;
            // Under the lock: a waiter that sees this post may end the test and
            // destroy the owner as soon as it has the lock back.
            cond_.notify_all();
        }
        if (hold) hold();
        return 0;
    }
    int post_empty(const char* name) override { return post(name, PostedResult{0, 0, 0}); }
    int call(const char* name, const PostedResult& result) override { return post(name, result); }
    void set_timer(unsigned int timerId, unsigned int milliseconds, bool repeats, TimerFunc callback,
                   void* userData) override {
        std::lock_guard<std::mutex> lock(mutex_);
        timers_set_.push_back(timerId);
        timer_calls_.push_back({timerId, milliseconds, repeats, callback, userData});
    }
    void kill_timer(unsigned int timerId) override {
        std::lock_guard<std::mutex> lock(mutex_);
        timers_killed_.push_back(timerId);
    }
    // Runs fn on the posting thread whenever `name` is posted.
    void hold_on(const std::string& name, std::function<void()> fn) {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_name_ = name;
        hold_ = std::move(fn);
    }
    // Waits for the count-th post of name (1-based); its record, or engine id -2.
    PostedResult wait(const std::string& name, int count = 1, int timeout_s = 30) {
        std::unique_lock<std::mutex> lock(mutex_);
        PostedResult found = {-2, 0, 0};
        cond_.wait_for(lock, std::chrono::seconds(timeout_s), [&] {
            int seen = 0;
            for (const Posted& p : posted_)
                if (p.name == name && ++seen == count) {
                    found = p.result;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::vector<Posted> posted() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return posted_;
    }
    int count(const std::string& name) const {
        std::lock_guard<std::mutex> lock(mutex_);
        int n = 0;
        for (const Posted& p : posted_) n += p.name == name;
        return n;
    }
    struct TimerCall {
        unsigned id, milliseconds;
        bool repeats;
        TimerFunc callback;
        void* userData;
    };
    std::vector<TimerCall> timer_calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timer_calls_;
    }
    std::vector<unsigned> timers_killed() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timers_killed_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Posted> posted_;
    std::vector<unsigned> timers_set_, timers_killed_;
    std::vector<TimerCall> timer_calls_;
    std::string hold_name_;
    std::function<void()> hold_;
};

// Polls a condition the engine reaches on its own threads, up to timeout_s.
inline bool eventually(const std::function<bool()>& done, int timeout_s = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

}  // namespace harness
