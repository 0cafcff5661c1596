// Application: the app's life-cycle state, its background tasks, the idle
// timer flag and the opening of URLs in the desktop's browser.
//
// The state is active, inactive or background (0, 1, 2); the host (or a
// test) drives it with the platform's events, each allowed from the states
// of its row in the table of app_life.cpp; an event from any other state is
// refused and changes nothing. Every accepted event posts its notification
// on the calling thread after the state has changed; the event listener
// (the application main's delegate hook), when one is set, hears the event
// between the two.
//
// open_url hands an http or https URL to a fixed opener program (xdg-open
// unless set) as its one argument, through posix_spawn: no shell sees it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace fnd {

enum class AppState { active = 0, inactive = 1, background = 2 };
const char* app_state_name(AppState state);

enum class AppEvent { finish_launching, resign_active, enter_background, enter_foreground, become_active, terminate };

inline constexpr const char* application_did_finish_launching = "ApplicationDidFinishLaunchingNotification";
inline constexpr const char* application_will_resign_active = "ApplicationWillResignActiveNotification";
inline constexpr const char* application_did_enter_background = "ApplicationDidEnterBackgroundNotification";
inline constexpr const char* application_will_enter_foreground = "ApplicationWillEnterForegroundNotification";
inline constexpr const char* application_did_become_active = "ApplicationDidBecomeActiveNotification";
inline constexpr const char* application_will_terminate = "ApplicationWillTerminateNotification";

using BackgroundTaskId = uint32_t;
inline constexpr BackgroundTaskId invalid_background_task = 0;

class Application {
public:
    Application() = default;  // inactive, launching
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application& shared();

    AppState state() const;
    // False (nothing posted) when the event is not allowed in the current state.
    bool handle(AppEvent event);
    // Told every accepted event after its state change, before its
    // notification, on the calling thread; null stops it.
    void set_event_listener(std::function<void(AppEvent)> listener);
    // Back to the state before the launch (inactive, not terminated), for a
    // test that launches the application again in the same process.
    void reset_launch_state();

    // A task that keeps the app running in the background; expiration runs if
    // the time runs out first (expire_background_tasks).
    BackgroundTaskId begin_background_task(std::function<void()> expiration);
    bool end_background_task(BackgroundTaskId id);  // false for an unknown id
    size_t background_tasks() const;
    // Runs the expiration handler of every task still begun (they may end themselves).
    void expire_background_tasks();

    void set_idle_timer_disabled(bool disabled);
    bool idle_timer_disabled() const;

    // The program open_url runs; "/usr/bin/xdg-open" unless set.
    void set_url_opener(std::string path);
    // False for anything but an http or https URL without white space or
    // control characters, or when the opener could not be started.
    bool open_url(std::string_view url);
    // Waits for every opener started so far to exit (each is reaped, no zombies stay).
    void wait_for_openers();

private:
    void reap_finished_locked();

    mutable std::mutex mu_;
    AppState state_ = AppState::inactive;
    bool terminated_ = false;
    std::function<void(AppEvent)> listener_;
    BackgroundTaskId next_task_ = 1;
    std::map<BackgroundTaskId, std::function<void()>> tasks_;
    bool idle_timer_disabled_ = false;
    std::string opener_ = "/usr/bin/xdg-open";
    std::vector<pid_t> openers_;
};

}  // namespace fnd
