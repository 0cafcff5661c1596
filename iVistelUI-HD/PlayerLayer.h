// PlayerLayer: the bridge from the screens to the player. Until the player
// screen joins, it is idle: it never plays, so nothing is paused, resumed or
// quit, and a play request shows nothing. Its operations are virtual so
// that the player's own layer takes their place.
#pragma once

#include <memory>

#include "host/foundation/object.h"
#include "host/foundation/value.h"

namespace ui {
class ViewController;
}

class PlayerLayer : public fnd::Subclass<PlayerLayer> {
public:
    static const fnd::Class& class_info();  // "PlayerLayer"

    virtual bool isPlaying() const { return false; }
    // The player's screen while it plays; null otherwise.
    virtual std::shared_ptr<ui::ViewController> ctrlPlayer() const { return nullptr; }
    // True when a playing movie was paused.
    virtual bool pausePlayer() { return false; }
    virtual void resumePlayer() {}
    virtual void quitPlayerAnimated(bool animated) { (void)animated; }
    // params: [play type, ...] as the play types define; false when nothing plays.
    virtual bool playVideo(const fnd::Value& params, const fnd::Ref& callBackTarget, ui::ViewController* presenter,
                           bool animated) {
        (void)params, (void)callBackTarget, (void)presenter, (void)animated;
        return false;
    }
};

// Play types the shell hands over.
inline constexpr int PLAY_TYPE_CAROUSEL_CHART = 5;
