/*
 * Drives the app's life cycle from a fixed table: handle() finds the event's row, checks and
 * changes the state under the mutex, then calls the listener and posts the notification with the
 * mutex released. Background tasks and opener processes sit in containers guarded by the same
 * mutex; code that runs handlers or blocks on a child first copies or swaps out what it needs. An
 * opener's pid stays listed until a later open_url() or wait_for_openers() collects it.
 */
#include "host/foundation/app_life.h"

#include <cerrno>
#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>

#include "host/foundation/notification_center.h"

extern char** environ;

namespace fnd {

namespace {

struct StateName {
    AppState state;
    const char* name;
};
constexpr StateName state_names[] = {
    {AppState::active, "active"}, {AppState::inactive, "inactive"}, {AppState::background, "background"}};

// Which states an event may come in, the state it leaves, and what it posts.
struct Transition {
    AppEvent event;
    bool from_active, from_inactive, from_background;
    AppState to;
    const char* notification;
};
// Going from active to background takes two events, resign_active and then enter_background,
// because enter_background is accepted from inactive alone. The way back is enter_foreground, then
// become_active.
constexpr Transition transitions[] = {
    {AppEvent::finish_launching, false, true, false, AppState::inactive, application_did_finish_launching},
    {AppEvent::resign_active, true, false, false, AppState::inactive, application_will_resign_active},
    {AppEvent::enter_background, false, true, false, AppState::background, application_did_enter_background},
    {AppEvent::enter_foreground, false, false, true, AppState::inactive, application_will_enter_foreground},
    {AppEvent::become_active, false, true, false, AppState::active, application_did_become_active},
    {AppEvent::terminate, true, true, true, AppState::background, application_will_terminate},
};

bool allowed(const Transition& t, AppState from) {
    switch (from) {
    case AppState::active: return t.from_active;
    case AppState::inactive: return t.from_inactive;
    case AppState::background: return t.from_background;
    }
    return false;
}

bool is_openable(std::string_view url) {
    size_t scheme = 0;
    if (url.size() > 7 && ::strncasecmp(url.data(), "http://", 7) == 0) scheme = 7;
    else if (url.size() > 8 && ::strncasecmp(url.data(), "https://", 8) == 0) scheme = 8;
    if (!scheme || url[scheme] == '/') return false;  // no host
    // Read as unsigned, bytes from 0x80 up pass; as negative signed values they would fall under
    // the 0x20 limit.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

const char* app_state_name(AppState state) {
    for (const auto& s : state_names)
        if (s.state == state) return s.name;
    return "";
}

Application& Application::shared() {
    // Never deleted, so it stays usable while other statics are destroyed at exit.
    static Application* app = new Application();
    return *app;
}

AppState Application::state() const {
    std::lock_guard<std::mutex> lock(mu_);
    return state_;
}

bool Application::handle(AppEvent event) {
    const Transition* t = nullptr;
    for (const auto& candidate : transitions)
        if (candidate.event == event) t = &candidate;
    std::function<void(AppEvent)> listener;
    {
        std::lock_guard<std::mutex> lock(mu_);
        if (!t || terminated_ || !allowed(*t, state_)) return false;
        state_ = t->to;  // the one place the state changes
        // From here every event is refused until reset_launch_state(), even enter_foreground,
        // which the background state alone would allow.
        terminated_ = event == AppEvent::terminate;
        // The copy is called after the lock is released, so a listener may call state() or
        // set_event_listener() without deadlocking on mu_. A listener replaced in between may
        // still hear this event.
        listener = listener_;
    }
    if (listener) listener(event);
    NotificationCenter::default_center().post(t->notification);
    return true;
}

void Application::set_event_listener(std::function<void(AppEvent)> listener) {
    std::lock_guard<std::mutex> lock(mu_);
    listener_ = std::move(listener);
}

void Application::reset_launch_state() {
    std::lock_guard<std::mutex> lock(mu_);
    state_ = AppState::inactive;
    terminated_ = false;
}

BackgroundTaskId Application::begin_background_task(std::function<void()> expiration) {
    std::lock_guard<std::mutex> lock(mu_);
    BackgroundTaskId id = next_task_++;
    // The unsigned counter wraps from 4294967295 to 0, the invalid id, and so moves on to 1.
    if (next_task_ == invalid_background_task) next_task_ = 1;
    tasks_.emplace(id, std::move(expiration));
    return id;
}

bool Application::end_background_task(BackgroundTaskId id) {
    std::lock_guard<std::mutex> lock(mu_);
    return tasks_.erase(id) != 0;
}

size_t Application::background_tasks() const {
    std::lock_guard<std::mutex> lock(mu_);
    return tasks_.size();
}

void Application::expire_background_tasks() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Handlers are copied and run unlocked because one that calls end_background_task() takes
        // mu_ and erases from tasks_. Expiring removes nothing itself: a task counts until it is
        // ended.
        for (const auto& [id, handler] : tasks_)
            if (handler) handlers.push_back(handler);
    }
    for (const auto& handler : handlers) handler();
}

void Application::set_idle_timer_disabled(bool disabled) {
    std::lock_guard<std::mutex> lock(mu_);
    idle_timer_disabled_ = disabled;
}

bool Application::idle_timer_disabled() const {
    std::lock_guard<std::mutex> lock(mu_);
    return idle_timer_disabled_;
}

void Application::set_url_opener(std::string path) {
    std::lock_guard<std::mutex> lock(mu_);
    opener_ = std::move(path);
}

bool Application::open_url(std::string_view url) {
    if (!is_openable(url)) return false;
    std::lock_guard<std::mutex> lock(mu_);
    reap_finished_locked();
    std::string target(url);
    // argv points into opener_, so the lock must last until posix_spawn returns, or
    // set_url_opener() could replace the string meanwhile. posix_spawn does not search PATH.
    char* argv[] = {opener_.data(), target.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, opener_.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    openers_.push_back(pid);
    return true;
}

void Application::wait_for_openers() {
    std::vector<pid_t> pids;
    {
        std::lock_guard<std::mutex> lock(mu_);
        // Swapping hands each pid to a single waiter and lets the blocking waits below run without
        // the lock.
        pids.swap(openers_);
    }
    for (pid_t pid : pids)
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
}

void Application::reap_finished_locked() {
    // WNOHANG makes waitpid return 0 for a child still running, which therefore stays listed. The
    // caller holds mu_.
    std::erase_if(openers_, [](pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == pid; });
}

}  // namespace fnd
