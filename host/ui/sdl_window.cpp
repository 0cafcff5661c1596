/*
 * Shows a Window's screen in an SDL window and turns SDL's events into touches, text input and app
 * life-cycle events. open sets SDL up and puts an SdlWaiter on the main run loop; whenever the
 * loop waits, the waiter draws the screen, writes reports that are due, then sleeps in SDL until
 * an event, a timeout or a wake. Waiter and window share one State, which the window owns. The
 * waiter holds plain pointers to both, so it must leave the loop before they go.
 */
#include "host/ui/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "host/foundation/app_life.h"
#include "host/foundation/run_loop.h"
#include "host/ui/alert_view.h"
#include "host/ui/animation.h"
#include "host/ui/application.h"
#include "host/ui/device.h"
#include "host/ui/renderer.h"
#include "host/ui/screen_script.h"
#include "host/ui/text_field.h"
#include "host/ui/view_dump.h"

namespace ui {

class SdlWaiter;

// Has no destructor that frees the SDL handles: open does so when it fails, and the SdlWindow's
// destructor otherwise.
struct SdlWindow::State {
    std::shared_ptr<Window> window;
    Options options;
    fnd::RunLoop* loop = nullptr;
    SDL_Window* sdl = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    Uint32 wake_event = 0;
    std::shared_ptr<SdlWaiter> waiter;
    // The finger.
    TouchRef finger, mirror;
    // Where the button went down, the centre in which the mirror touch reflects the finger.
    Point press;
    // Negative until a first release, so the first press cannot count as a second tap.
    double last_tap_time = -1;
    Point last_tap_point;
    int tap_count = 0;
    // Reports: one is due after an input; the dump last written tells a
    // change that came without one (a timer's, a post's).
    bool report_due = true;
    std::string reported_dump;
    bool holding_screen_saver = false;  // off while the idle timer is disabled
};

namespace {

// Writes beside the target and renames, so a reader polling the path does not meet a half-written
// file. A failed write leaves the old file in place.
bool write_whole(const std::string& path, const std::string& text) {
    std::string tmp = path + ".part";
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream out(tmp, std::ios::binary);
        out << text;
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

bool write_png_whole(const Bitmap& b, const std::string& path) {
    std::string tmp = path + ".part";
    if (!writePng(b, tmp)) return false;
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    return !ec;
}

// Takes in the windows lying over the main one, so a change in them also shows as a changed dump.
std::string full_dump(Window& window) {
    std::string out = dump(window);
    for (Window* over : windowsOver(window)) out += dump(*over);
    return out;
}

}  // namespace

class SdlWaiter : public fnd::Waiter {
public:
    explicit SdlWaiter(SdlWindow* owner, SdlWindow::State* s) : owner_(owner), s_(s) {}

    // Draws before sleeping, so what the loop has just done is on screen while it waits. The
    // reports come after the drawing and may draw once more to read the pixels back.
    void wait(std::optional<double> timeout) override {
        hold_screen_saver(fnd::Application::shared().idle_timer_disabled());
        owner_->present();
        report_if_still();
        SDL_Event e;
        int got = 0;
        // A wake since the last wait means there is work: events are polled without sleeping.
        if (woken_.exchange(false)) {
            got = SDL_PollEvent(&e);
        } else if (timeout) {
            // Rounded up: 0.4 ms would become 0 and keep the loop spinning until the timer is due,
            // while 1 ms sleeps past it. A time already gone counts as 0.
            got = SDL_WaitEventTimeout(&e, int(std::ceil(std::max(0.0, *timeout) * 1000)));
        } else {
            got = SDL_WaitEvent(&e);
        }
        // Empties the queue before going back to the loop, so a burst of mouse moves costs one
        // drawing instead of one for each event.
        while (got) {
            handle(e);
            got = SDL_PollEvent(&e);
        }
    }

    // SDL lets other threads push events, and the flag is atomic for the same reason. While it is
    // set, further wakes push nothing, so they cannot fill the queue.
    void wake() override {
        if (woken_.exchange(true)) return;
        SDL_Event e{};
        e.type = s_->wake_event;
        SDL_PushEvent(&e);
    }

private:
    double now() const { return s_->loop->clock().now(); }

    // From window pixels to points: at a zoom of 2, pixel 300 is point 150.
    Point at(int x, int y) const { return Point{float(x) / float(s_->options.zoom), float(y) / float(s_->options.zoom)}; }

    std::shared_ptr<Window> touch_window() const {
        return std::static_pointer_cast<Window>(touchedWindow(*s_->window).shared_from_this());
    }

    // The event lists the touches that are down as well as those that changed. Phase and time are
    // set before it is built, so its receivers see the new phase.
    void send(const TouchSet& changed, TouchPhase phase) {
        TouchSet all;
        for (const TouchRef& t : {s_->finger, s_->mirror})
            if (t) all.push_back(t);
        for (const TouchRef& t : changed) t->setPhase(phase), t->setTimestamp(now());
        Application::shared().sendEvent(Event(changed, all, now()));
    }

    TouchRef make_touch(Point p, int taps) {
        auto t = std::make_shared<Touch>();
        t->setInitialLocation(p);
        t->setWindow(touch_window());
        t->setTapCount(taps);
        return t;
    }

    // Minimising sends the app to the background, restoring brings it back.
    static void life_cycle(Uint8 window_event) {
        // Both ways pass through the inactive state: active, inactive, background, and back in the
        // opposite order.
        fnd::Application& app = fnd::Application::shared();
        if (window_event == SDL_WINDOWEVENT_MINIMIZED) {
            app.handle(fnd::AppEvent::resign_active);
            app.handle(fnd::AppEvent::enter_background);
        } else if (window_event == SDL_WINDOWEVENT_RESTORED) {
            app.handle(fnd::AppEvent::enter_foreground);
            app.handle(fnd::AppEvent::become_active);
        }
    }

    // A case that breaks marks a report as due; one that returns does not. What a life-cycle event
    // or a wake changes is still noticed by comparing dumps.
    void handle(const SDL_Event& e) {
        switch (e.type) {
        case SDL_QUIT:
            // Sent before the loop is stopped, so the app hears of its end while the loop is still
            // there.
            fnd::Application::shared().handle(fnd::AppEvent::terminate);
            s_->loop->stop();
            return;
        case SDL_WINDOWEVENT: life_cycle(e.window.event); return;
        case SDL_MOUSEBUTTONDOWN: {
            // A press while the finger is down is ignored, so a second finger comes from the
            // mirror alone.
            if (e.button.button != SDL_BUTTON_LEFT || s_->finger) return;
            Point p = at(e.button.x, e.button.y);
            // Measured from the last release to this press: released at 1.00 s and pressed at 1.30
            // s no more than 10 points away counts as the next tap; at 1.40 s the count starts
            // again at 1.
            bool counts_up = s_->last_tap_time >= 0 && now() - s_->last_tap_time <= 0.35 &&
                             std::hypot(p.x - s_->last_tap_point.x, p.y - s_->last_tap_point.y) <= 10;
            s_->tap_count = counts_up ? s_->tap_count + 1 : 1;
            s_->press = p;
            s_->finger = make_touch(p, s_->tap_count);
            TouchSet changed{s_->finger};
            // Control is looked at just when the button goes down. Letting go of it during the
            // drag keeps the second finger.
            if (SDL_GetModState() & KMOD_CTRL) {
                s_->mirror = make_touch(p, 1);
                changed.push_back(s_->mirror);
            }
            send(changed, TouchPhase::began);
            break;
        }
        case SDL_MOUSEMOTION: {
            if (!s_->finger) return;
            Point p = at(e.motion.x, e.motion.y);
            s_->finger->moveTo(p);
            TouchSet changed{s_->finger};
            if (s_->mirror) {
                // A reflection in the press point: pressed at (100, 100) with the finger at (110,
                // 90), the mirror is at (90, 110). Moving away from the press spreads the two, as
                // in a pinch.
                s_->mirror->moveTo(Point{2 * s_->press.x - p.x, 2 * s_->press.y - p.y});
                changed.push_back(s_->mirror);
            }
            send(changed, TouchPhase::moved);
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            if (e.button.button != SDL_BUTTON_LEFT || !s_->finger) return;
            TouchSet changed{s_->finger};
            if (s_->mirror) changed.push_back(s_->mirror);
            // The touches are dropped after sending, because send still has to list them in the
            // event.
            send(changed, TouchPhase::ended);
            s_->finger = s_->mirror = nullptr;
            s_->last_tap_time = now();
            s_->last_tap_point = at(e.button.x, e.button.y);
            break;
        }
        case SDL_TEXTINPUT:
            if (TextInput* input = Keyboard::activeInput()) input->insertText(fnd::UString(e.text.text));
            break;
        case SDL_KEYDOWN: key(e.key.keysym.sym); break;
        default:
            // Lets the next wake push an event again. The wait under way returns to the loop once
            // the queue is empty, so the work behind this wake gets its turn.
            if (e.type == s_->wake_event) woken_.store(false);
            return;  // nothing the user did
        }
        s_->report_due = true;
    }

    // Return and backspace arrive as keys, since SDL's text events carry just typed characters.
    void key(SDL_Keycode k) {
        TextInput* input = Keyboard::activeInput();
        switch (k) {
        case SDLK_RETURN: if (input) input->returnKey(); break;
        case SDLK_BACKSPACE: if (input) input->deleteBackward(); break;
        case SDLK_F1: std::fputs(full_dump(*s_->window).c_str(), stdout), std::fflush(stdout); break;
        case SDLK_F2: snapshot(); break;
        case SDLK_F3: sendMemoryWarning(); break;
        case SDLK_F4:
            // Switches between two orientations; from one that is neither, it goes to portrait.
            Device::currentDevice().setOrientation(Device::currentDevice().orientation() == DeviceOrientation::portrait
                                                       ? DeviceOrientation::landscape_left
                                                       : DeviceOrientation::portrait);
            break;
        default: break;
        }
    }

    void snapshot() {
        // Prefers the pixels read back from SDL, and renders the screen anew when they cannot be
        // read.
        std::shared_ptr<Bitmap> shown = owner_->present(true);
        if (!shown) shown = renderScreen(*s_->window, float(s_->options.zoom));
        std::string dir = s_->options.snapshot_dir.empty() ? snapshotDirectory() : s_->options.snapshot_dir;
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::string path;
        // Finds the first free number, so older snapshots are kept: with 1 and 2 there, it writes
        // 3. The empty path lets the first round run.
        for (int n = 1; path.empty() || std::filesystem::exists(path, ec); ++n) path = dir + "/snapshot-" + std::to_string(n) + ".png";
        if (writePng(*shown, path)) std::printf("%s\n", path.c_str());
        else std::fprintf(stderr, "the snapshot %s cannot be written\n", path.c_str());
        std::fflush(stdout);
    }

    // The loop thread's view of the idle timer, mirrored on the desktop's screen saver.
    void hold_screen_saver(bool hold) {
        // wait calls this each time round, so SDL is asked only when the wish changes.
        if (hold == s_->holding_screen_saver) return;
        s_->holding_screen_saver = hold;
        if (hold) SDL_DisableScreenSaver();
        else SDL_EnableScreenSaver();
    }

    void report_if_still() {
        // While a finger is down nothing is written, so a report shows the outcome of a gesture
        // and not its middle.
        if (s_->options.report_dir.empty() || s_->finger) return;
        bool moving = animationsInFlight(s_->window->layer(), now());
        for (Window* over : windowsOver(*s_->window)) moving = moving || animationsInFlight(over->layer(), now());
        if (moving) return;
        std::string tree = full_dump(*s_->window);
        // After an input a report is written even if the tree is the same, since the picture may
        // differ or a reader may wait for it. Without one, a changed dump is needed.
        if (!s_->report_due && tree == s_->reported_dump) return;
        s_->report_due = false;
        const std::string& dir = s_->options.report_dir;
        // Two pictures are written: window.png holds the pixels read back from SDL, render.png the
        // renderer's own output, so the two can be compared.
        auto shown = owner_->present(true);
        write_whole(dir + "/dump.txt", tree);
        s_->reported_dump = std::move(tree);
        if (shown) write_png_whole(*shown, dir + "/window.png");
        write_png_whole(*renderScreen(*s_->window, float(s_->options.zoom)), dir + "/render.png");
        // Made last and just once, so its presence tells that the first report has been gone
        // through.
        if (!std::filesystem::exists(dir + "/ready")) write_whole(dir + "/ready", "");
    }

    SdlWindow* owner_;
    SdlWindow::State* s_;
    std::atomic<bool> woken_{false};
};

std::unique_ptr<SdlWindow> SdlWindow::open(std::shared_ptr<Window> window, const Options& options, std::string* error) {
    // Stores the reason if the caller wants one and gives back null. The checks above SDL_Init
    // leave nothing to undo.
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return nullptr;
    };
    if (!window) return fail("no window to show");
    fnd::RunLoop* loop = fnd::RunLoop::main();
    if (!loop) return fail("no main run loop");
    if (options.zoom != 1 && options.zoom != 2) return fail("the zoom is 1 or 2");
    // The pictures are composed on the CPU: the window's surface stays a
    // plain shared-memory image. Left to itself, SDL probes OpenGL for it on
    // this thread, which leaves the thread bound to the window system's GL,
    // so that no EAGLContext could be made current here afterwards.
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
    // A press is a touch whenever it comes. Left alone, SDL drops a press
    // that follows the window's gaining focus within a few milliseconds,
    // which is what a first click on a fresh window, queued while the app
    // was busy, looks like.
    SDL_SetHintWithPriority(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1", SDL_HINT_OVERRIDE);
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return fail(std::string("SDL: ") + SDL_GetError());
    auto s = std::make_unique<State>();
    s->window = std::move(window);
    s->options = options;
    s->loop = loop;
    Rect b = s->window->bounds();
    // One point becomes zoom pixels each way: 320 by 480 points at 2 open a window of 640 by 960.
    int w = int(b.size.width) * options.zoom, h = int(b.size.height) * options.zoom;
    s->sdl = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, SDL_WINDOW_SHOWN);
    // Each step runs only if the one before it worked, so checking the texture below covers all
    // three.
    if (s->sdl) s->renderer = SDL_CreateRenderer(s->sdl, -1, SDL_RENDERER_SOFTWARE);
    if (s->renderer) s->texture = SDL_CreateTexture(s->renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    s->wake_event = SDL_RegisterEvents(1);
    if (!s->texture || s->wake_event == Uint32(-1)) {
        // Read before the clean-up, whose own SDL calls could replace the message. Destroying the
        // renderer also frees its textures.
        std::string why = std::string("SDL: ") + SDL_GetError();
        if (s->renderer) SDL_DestroyRenderer(s->renderer);
        if (s->sdl) SDL_DestroyWindow(s->sdl);
        SDL_Quit();
        return fail(why);
    }
    if (!options.report_dir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options.report_dir, ec);
    }
    // SDL holds the screen saver off from its start; here it runs unless the app asks otherwise.
    SDL_EnableScreenSaver();
    SDL_StartTextInput();
    std::unique_ptr<SdlWindow> out(new SdlWindow(std::move(s)));
    // The waiter keeps these two addresses. They stay valid when the unique_ptr is handed to the
    // caller, since both objects live on the heap.
    out->state_->waiter = std::make_shared<SdlWaiter>(out.get(), out->state_.get());
    loop->set_waiter(out->state_->waiter);
    return out;
}

SdlWindow::SdlWindow(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The waiter goes first, so the loop cannot call into a window being taken down. Then texture,
// renderer and window go in the reverse order of their making, and SDL itself last.
SdlWindow::~SdlWindow() {
    state_->loop->set_waiter(nullptr);
    SDL_EnableScreenSaver();
    SDL_StopTextInput();
    SDL_DestroyTexture(state_->texture);
    SDL_DestroyRenderer(state_->renderer);
    SDL_DestroyWindow(state_->sdl);
    SDL_Quit();
}

void SdlWindow::raise() {
    // Raising alone does not bring back a minimised window. The restore event that follows takes
    // the app to the foreground through life_cycle.
    if (SDL_GetWindowFlags(state_->sdl) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(state_->sdl);
    SDL_RaiseWindow(state_->sdl);
}

std::shared_ptr<Bitmap> SdlWindow::present(bool read_back) {
    State& s = *state_;
    auto picture = renderScreen(*s.window, float(s.options.zoom));
    // A null rectangle fills the whole texture, which open made as large as the window in pixels;
    // the stride is the length of a row in bytes.
    SDL_UpdateTexture(s.texture, nullptr, picture->pixels.data(), picture->stride);
    SDL_RenderClear(s.renderer);
    SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
    std::shared_ptr<Bitmap> shown;
    // Read before SDL_RenderPresent, after which SDL no longer promises what the back buffer
    // holds. A failed read gives null, as does a call that asked for none, so callers must check.
    if (read_back) {
        shown = Bitmap::make(picture->width, picture->height);
        if (SDL_RenderReadPixels(s.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown->pixels.data(), shown->stride) != 0)
            shown = nullptr;
    }
    SDL_RenderPresent(s.renderer);
    return shown;
}

}  // namespace ui
