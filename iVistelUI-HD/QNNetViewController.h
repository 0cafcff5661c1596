// QNNetViewController: the base of the screens whose content comes from the
// service and goes stale. It keeps a load state and the time the last
// accepted refresh started, and refreshes a screen shown again, or an app
// back in the foreground, only when nothing is loaded or the content is
// older than the refresh interval (or the clock was set back). A subclass
// fetches in refresh (answering true when a request went out) and moves the
// state: refreshing when the request goes out, loaded on a good reply,
// nothing on a failure or when its view is unloaded. Subclasses that
// override viewDidLoad call this one. Time is fnd::date_now(). Main thread.
#pragma once

#include "host/ui/view_controller.h"

enum QNNetState {
    QNNetStateNothing = 0,     // nothing loaded, or the last load failed
    QNNetStateRefreshing = 1,  // a refresh is running
    QNNetStateLoaded = 2,
};

class QNNetViewController : public fnd::Subclass<QNNetViewController, ui::ViewController> {
public:
    static const fnd::Class& class_info();  // "QNNetViewController"
    using Subclass::Subclass;
    ~QNNetViewController() override;

    int state() const { return state_; }
    void setState(int state) { state_ = state; }
    double refreshInterval() const { return refreshInterval_; }
    void setRefreshInterval(double seconds) { refreshInterval_ = seconds; }

    // Refreshes when stale; true when a refresh was started.
    bool refreshIfNeed();
    // The subclass's fetch; true when it started a request. This one only
    // marks the content loaded.
    virtual bool refresh();
    // Back in the foreground: refreshes when stale, unless the view is not
    // loaded or the player plays.
    void appWillEnterForeground();

    void viewDidLoad() override;

protected:
    double _timestamp = 0;  // seconds since 1970 at the start of the last accepted refresh

private:
    int state_ = QNNetStateNothing;
    double refreshInterval_ = 0;
    bool observing_ = false;
};
