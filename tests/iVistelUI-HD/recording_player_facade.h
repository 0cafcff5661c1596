// A player facade for tests, made by the player layer from the class
// registry under "VistelPlayerController" as the player's own would be. It
// keeps every operation it is sent, by name with its argument, in order;
// answers "pause" YES while it plays (it plays from the start), "viewController"
// and "controller" with a plain screen, the two questions by its flags (NO
// unless a test sets them); and removes
// every "useSamllPlayer" from the parameters it is made with, as the real
// one does. The test speaks for the player through tell (a delegate message
// by name) and end (the end of playback: the screen let go, then
// "playerVideoEnd:" with the end information). An operation of two
// arguments ("configureSettings:enable:") gets them as one array.
//
//   RecordingFacadeClass registered;              // registered for the scope
//   ... playVideo ...
//   auto facade = RecordingPlayerFacade::latest();
//   EXPECT_EQ(facade->count("loadPlugin:"), 1u);
//   facade->end(fnd::Value());
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/foundation/object.h"
#include "host/ui/device.h"
#include "host/ui/view_controller.h"

namespace shell_test {

class RecordingPlayerFacade : public fnd::Subclass<RecordingPlayerFacade> {
public:
    struct Call {
        std::string op;
        fnd::Value arg;
    };
    static constexpr const char* kMarker = "useSamllPlayer";

    static const fnd::Class& class_info() {
        static const fnd::Class cls = fnd::Class::make<RecordingPlayerFacade>("VistelPlayerController", [](auto& ops) {
            for (const char* op : kRecorded)
                ops.def(op, [name = std::string(op)](RecordingPlayerFacade& self, const fnd::Value& arg) {
                    self.calls.push_back({name, arg});
                });
            ops.def("initWithParams:", [](RecordingPlayerFacade& self, const fnd::Value& params) {
                self.calls.push_back({"initWithParams:", params});
                made().push_back(std::static_pointer_cast<RecordingPlayerFacade>(self.shared_from_this()));
                fnd::Value::Array kept;
                for (const fnd::Value& item : params.items())
                    if (item.text() == kMarker) self.small = true;
                    else kept.push_back(item);
                self.params = fnd::Value::array(std::move(kept));
                return fnd::Value(self.shared_from_this());
            });
            ops.def("setDelegate:", [](RecordingPlayerFacade& self, const fnd::Value& delegate) {
                self.calls.push_back({"setDelegate:", fnd::Value()});  // kept weakly below, as the real one does
                self.delegate = delegate.object();
            });
            ops.def("pause", [](RecordingPlayerFacade& self) {
                self.calls.push_back({"pause", fnd::Value()});
                bool paused = self.screen && self.playing;
                self.playing = false;
                return paused;
            });
            ops.def("play", [](RecordingPlayerFacade& self) {
                self.calls.push_back({"play", fnd::Value()});
                if (self.screen) self.playing = true;
            });
            for (const char* op : {"viewController", "controller"})
                ops.def(op, [](RecordingPlayerFacade& self) { return fnd::Value(self.screen); });
            for (const char* op : {"isInSmallFullMode", "playerShouldAutorotate"})
                ops.def(op, [name = std::string(op)](RecordingPlayerFacade& self) {
                    self.calls.push_back({name, fnd::Value()});
                    return name == "playerShouldAutorotate" ? self.autorotates : self.smallFullMode;
                });
        });
        return cls;
    }

    // Every facade made (given its parameters) since the last reset, oldest first, held weakly.
    static std::vector<std::weak_ptr<RecordingPlayerFacade>>& made() {
        static std::vector<std::weak_ptr<RecordingPlayerFacade>> list;
        return list;
    }
    static size_t madeCount() { return made().size(); }
    // The facade made last (as long as someone holds it); null when none.
    static std::shared_ptr<RecordingPlayerFacade> latest() { return made().empty() ? nullptr : made().back().lock(); }

    // The names of the operations sent, in order; how often one was sent; the argument of its last sending.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Call& c : calls) out.push_back(c.op);
        return out;
    }
    size_t count(std::string_view op) const {
        return size_t(std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.op == op; }));
    }
    fnd::Value last(std::string_view op) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->op == op) return it->arg;
        return fnd::Value();
    }

    // A delegate message from the player, by name; not implemented when the delegate is gone.
    fnd::Reply tell(std::string_view op, const fnd::Value& arg = fnd::Value()) {
        fnd::Ref d = delegate.lock();
        return d ? d->perform(op, arg) : fnd::Reply();
    }
    // The end of playback as the facade routes it: it lets go of its screen
    // and tells the delegate the end information.
    void end(const fnd::Value& info) {
        screen.reset();
        playing = false;
        tell("playerVideoEnd:", info);
    }

    fnd::Value params;  // as made, without the marker
    bool small = false;  // made with the marker: the small window
    bool playing = true;
    bool autorotates = false;    // the answer to "playerShouldAutorotate"
    bool smallFullMode = false;  // the answer to "isInSmallFullMode"
    std::shared_ptr<ui::ViewController> screen = std::make_shared<ui::ViewController>();
    std::weak_ptr<fnd::Object> delegate;
    std::vector<Call> calls;

private:
    static constexpr const char* kRecorded[] = {
        "close", "stop", "resumePlayerWhen3GNetwork:", "configureSettings:enable:", "loadPlugin:",
        "startDownloadMovie:", "downloadButtonClicked:", "willRotateToInterfaceOrientation:",
        "adjustPlayerViewAfterRotation", "playVodEpisodeAtIndex:", "playVodRelativeWihtMovieData:",
        "updateSDownloadState:", "s_pausePlayer", "s_resumePlayer", "playWithParams:"};
};

// The recording facade registered under its name while this lives; the list
// of facades made starts afresh.
class RecordingFacadeClass {
public:
    RecordingFacadeClass() {
        RecordingPlayerFacade::made().clear();
        ui::registerClassByName(RecordingPlayerFacade::class_info());
    }
    ~RecordingFacadeClass() {
        ui::unregisterClassByName("VistelPlayerController");
        RecordingPlayerFacade::made().clear();
    }
    RecordingFacadeClass(const RecordingFacadeClass&) = delete;
    RecordingFacadeClass& operator=(const RecordingFacadeClass&) = delete;
};

}  // namespace shell_test
