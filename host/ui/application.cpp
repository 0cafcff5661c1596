/*
 * Keeps the state shared by the whole application and drives its frames. Windows are held weakly
 * and listed once made key; events and actions find their receiver through them or the responder
 * chain. Display-link listeners share one ticker: each tick calls them, runs a display pass over
 * the windows and schedules the next, and the ticking ends when no listener is left.
 */
#include "host/ui/application.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "host/foundation/run_loop.h"
#include "host/ui/device.h"
#include "host/ui/screen.h"
#include "host/ui/view.h"

namespace ui {

const fnd::Class& Application::class_info() {
    static const fnd::Class cls = fnd::Class::make<Application, Responder>("UIApplication");
    return cls;
}

Application& Application::shared() {
    static std::shared_ptr<Application>* app = new std::shared_ptr<Application>(std::make_shared<Application>());
    return **app;
}

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (const auto& w : windows_)
        if (auto s = w.lock()) out.push_back(std::move(s));
    return out;
}

Window* Application::keyWindow() const {
    // The newest window still alive is the key one; when it dies the one made key before it takes
    // over.
    for (auto it = key_order_.rbegin(); it != key_order_.rend(); ++it)
        if (auto w = it->lock()) return w.get();
    return nullptr;
}

void Application::makeKeyWindow(Window& window) {
    auto ref = std::static_pointer_cast<Window>(window.shared_from_this());
    std::erase_if(windows_, [](const std::weak_ptr<Window>& w) { return w.expired(); });
    bool known = std::any_of(windows_.begin(), windows_.end(),
                             [&](const std::weak_ptr<Window>& w) { return w.lock() == ref; });
    // windows_ keeps the order of first use while key_order_ moves the window to the end: making
    // A, B, A key gives A, B in one and B, A in the other.
    if (!known) windows_.push_back(ref);
    std::erase_if(key_order_, [&](const std::weak_ptr<Window>& w) { return w.expired() || w.lock() == ref; });
    key_order_.push_back(ref);
    window.setStatusBarHidden(status_bar_hidden_);
}

void Application::resetWindows() {
    windows_.clear();
    key_order_.clear();
    ignoring_ = 0;
    status_bar_hidden_ = false;
}

void Application::sendEvent(const Event& event) {
    if (isIgnoringInteractionEvents() || event.changedTouches().empty()) return;
    Window* w = event.changedTouches().front()->window();
    if (!w) w = keyWindow();
    if (w) w->sendEvent(event);
}

bool Application::sendAction(const std::string& action, const fnd::Ref& target, const fnd::Ref& sender) {
    if (target) return target->perform(action, fnd::Value(sender)).implemented();
    // Without a target, the nearest responder up the chain that knows the action gets it, and the
    // search ends there even if the call reports false.
    for (Responder* r = Responder::firstResponder(); r; r = r->nextResponder())
        if (r->responds_to(action)) return r->perform(action, fnd::Value(sender)).implemented();
    return false;
}

namespace {

// Bars under the status bar move with it: every view lays out again.
void mark_for_layout(View& v) {
    v.setNeedsLayout();
    for (const auto& sub : v.subviews()) mark_for_layout(*sub);
}

}  // namespace

void Application::setStatusBarHidden(bool hidden, bool) {
    status_bar_hidden_ = hidden;
    for (const auto& w : windows()) {
        w->setStatusBarHidden(hidden);
        mark_for_layout(*w);
    }
}

Rect Application::statusBarFrame() const {
    if (status_bar_hidden_) return Rect();
    return statusBarBand(Screen::main().bounds().size);
}

void Application::setApplicationIconBadgeNumber(int number) {
    // Going from 3 to 0 clears the delivered list; setting 0 over 0 leaves it.
    if (number == 0 && badge_ != 0) delivered_.clear();
    badge_ = number;
}

void Application::registerForRemoteNotifications(int types) {
    registered_types_ = types;
    ++remote_registrations_;
}

void Application::resetNotifications() {
    badge_ = registered_types_ = remote_registrations_ = local_cancellations_ = 0;
    delivered_.clear();
}

void Application::displayPass() {
    for (const auto& w : windows()) w->displayPass();
}

namespace {

struct Ticker {
    std::map<DisplayLink::Id, std::function<void(double)>> listeners;
    DisplayLink::Id next_id = 1;
    fnd::RunLoop* loop = nullptr;
    fnd::TimerId timer = 0;
    double origin = 0;   // clock time of tick 0
    uint64_t frame = 0;  // the tick scheduled next
};

Ticker& ticker() {
    static Ticker* t = new Ticker();
    return *t;
}

void schedule_tick();

void tick() {
    Ticker& t = ticker();
    t.timer = 0;
    double now = t.loop->clock().now();
    // Runs over a copy because a listener may add or remove others. One removed earlier in this
    // tick is skipped, and one added waits for a later tick.
    for (const auto& [id, listener] : std::map<DisplayLink::Id, std::function<void(double)>>(t.listeners))
        if (t.listeners.count(id)) listener(now);
    // After the listeners, so this frame shows what they changed.
    Application::shared().displayPass();
    schedule_tick();
}

// Ticks fall on whole frames from the first one, so rounding never drifts.
void schedule_tick() {
    Ticker& t = ticker();
    if (t.listeners.empty() || !t.loop) return;
    double now = t.loop->clock().now();
    // Late ticks are skipped, not made up: from frame 3 with 5.4 intervals gone, next is max(4, 6)
    // = 6. If the timer fires a little early, at 2.99, it is max(4, 3) = 4, so no frame comes
    // twice.
    uint64_t next = std::max<uint64_t>(t.frame + 1, uint64_t(std::floor((now - t.origin) / DisplayLink::kFrameInterval)) + 1);
    t.frame = next;
    double due = t.origin + double(next) * DisplayLink::kFrameInterval;
    t.timer = t.loop->call_after(std::max(due - now, 0.0), tick, &t, fnd::Modes::common);
}

}  // namespace

DisplayLink::Id DisplayLink::add(std::function<void(double)> listener) {
    Ticker& t = ticker();
    Id id = t.next_id++;
    t.listeners.emplace(id, std::move(listener));
    fnd::RunLoop* loop = fnd::RunLoop::main();
    // The first listener, or a new main loop, starts the beat afresh at this moment; later ones
    // join the running beat.
    if (t.listeners.size() == 1 || t.loop != loop) {
        if (t.loop == loop && loop) loop->cancel_calls(&t);
        t.loop = loop;
        t.timer = 0;
        if (loop) {
            t.origin = loop->clock().now();
            t.frame = 0;
            schedule_tick();
        }
    }
    return id;
}

void DisplayLink::remove(Id id) {
    Ticker& t = ticker();
    t.listeners.erase(id);
    // &t is the owner given to call_after, so this drops the pending tick once nobody listens.
    if (t.listeners.empty() && t.loop && t.loop == fnd::RunLoop::main()) t.loop->cancel_calls(&t);
    if (t.listeners.empty()) t.timer = 0;
}

size_t DisplayLink::listenerCount() { return ticker().listeners.size(); }

}  // namespace ui
