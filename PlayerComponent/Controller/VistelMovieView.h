// VistelMovieView: a plain view of the player component with a weakly held
// delegate (VistelMovieViewDelegate, which has no operations). It only
// logs when it moves into a window and when it goes. No screen uses it;
// it is offered for hosts that want a movie area of their own.
#pragma once

#include <memory>

#include "host/ui/view.h"

class VistelMovieViewDelegate {
public:
    virtual ~VistelMovieViewDelegate() = default;
};

class VistelMovieView : public fnd::Subclass<VistelMovieView, ui::View> {
public:
    static const fnd::Class& class_info();  // "VistelMovieView"

    explicit VistelMovieView(const ui::Rect& frame) : Subclass(frame) {}
    static std::shared_ptr<VistelMovieView> initWithFrame(const ui::Rect& frame) {
        return std::make_shared<VistelMovieView>(frame);
    }
    ~VistelMovieView() override;

    std::shared_ptr<VistelMovieViewDelegate> delegate() const { return _delegate.lock(); }
    void setDelegate(std::weak_ptr<VistelMovieViewDelegate> delegate) { _delegate = std::move(delegate); }

    void didMoveToWindow() override;

private:
    std::weak_ptr<VistelMovieViewDelegate> _delegate;
};
