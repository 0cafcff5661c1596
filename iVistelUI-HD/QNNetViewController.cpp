/*
 * Decides when a screen's content is fetched again. Returning to the foreground leads to
 * refreshIfNeed, which weighs state and age and then calls the virtual refresh.
 */
#include "iVistelUI-HD/QNNetViewController.h"

#include "host/foundation/app_life.h"
#include "host/foundation/date_format.h"
#include "host/foundation/notification_center.h"
#include "iVistelUI-HD/AppDelegate.h"
#include "iVistelUI-HD/PlayerLayer.h"

const fnd::Class& QNNetViewController::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<QNNetViewController, ui::ViewController>("QNNetViewController", [](auto& ops) {
            ops.def("appWillEnterForeground", [](QNNetViewController& self) { self.appWillEnterForeground(); });
        });
    return cls;
}

QNNetViewController::~QNNetViewController() {
    if (observing_) fnd::NotificationCenter::default_center().remove_observer(this);
}

void QNNetViewController::viewDidLoad() {
    // A view can load more than once; the flag keeps the observer single and tells the destructor
    // whether there is one to remove.
    if (observing_) return;
    fnd::NotificationCenter::default_center().add_observer(shared_from_this(), "appWillEnterForeground",
                                                           fnd::application_will_enter_foreground);
    observing_ = true;
}

bool QNNetViewController::refreshIfNeed() {
    if (state_ == QNNetStateRefreshing) return false;
    const double now = fnd::date_now().seconds;
    // With an interval of 300, content 120 seconds old stays and content 400 seconds old is
    // fetched; the default interval of 0 makes loaded content stale at once.
    if (state_ != QNNetStateNothing && now - _timestamp < refreshInterval_ && now >= _timestamp) return false;
    if (!refresh()) return false;
    // A refused refresh keeps the old time, so it doesn't pass for fresh content.
    _timestamp = now;
    return true;
}

bool QNNetViewController::refresh() {
    state_ = QNNetStateLoaded;
    return false;
}

void QNNetViewController::appWillEnterForeground() {
    if (!isViewLoaded()) return;
    PlayerLayer* player = appPlayerLayer();
    if (player && player->isPlaying()) return;
    refreshIfNeed();
}
