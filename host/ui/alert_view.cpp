/*
 * Runs modal alerts: builds their views, stacks them in one shared window and tells the delegate
 * about each stage. Showing an alert lays it out, pushes it on the shared list and fades it in; a
 * button's action leads through the tap handler to the dismissal, whose last step takes the alert
 * off the list and uncovers the one below. The flags visible_ and dismissing_ decide which steps
 * may run, so repeated taps and late fade completions fall through.
 */
#include "host/ui/alert_view.h"

#include <algorithm>
#include <cmath>

#include "host/ui/application.h"
#include "host/ui/screen.h"
#include "host/ui/text.h"

namespace ui {
namespace {

constexpr float kMargin = 12;
constexpr float kButtonHeight = 43;
constexpr float kButtonGap = 8;
constexpr float kContentWidth = AlertView::kWidth - 2 * kMargin;

// The default value, with no window and no alerts, is the idle state, and assigning it tears the
// window down. The list's strong references keep a shown alert alive when its caller lets go.
struct AlertWindow {
    std::shared_ptr<Window> window;
    std::shared_ptr<View> dimming;
    std::vector<std::shared_ptr<AlertView>> alerts;  // oldest first
};

AlertWindow& alert_window() {
    static auto* w = new AlertWindow();
    return *w;
}

// The alert window, made for the main screen when it is missing.
Window& open_alert_window() {
    AlertWindow& a = alert_window();
    if (!a.window) {
        a.window = std::make_shared<Window>(Screen::main().bounds());
        a.window->setStatusBarHidden(true);
        a.window->setWindowLevel(WindowLevelAlert);
        a.dimming = std::make_shared<View>(a.window->bounds());
        a.dimming->setBackgroundColor(Color::black().with_alpha(0.4f));
        a.window->addSubview(a.dimming);
    }
    return *a.window;
}

std::shared_ptr<Label> make_label(const std::optional<fnd::UString>& text, const Font& font, float y) {
    auto label = std::make_shared<Label>(Rect(kMargin, y, kContentWidth, 0));
    label->setText(text);
    label->setFont(font);
    label->setTextColor(Color::white());
    label->setBackgroundColor(Color::clear());
    label->setTextAlignment(TextAlignment::center);
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreak::word_wrap);
    // Measured after the label is made, hence its zero height at first. Rounding up keeps a
    // fraction from cutting the last line: 43.2 becomes 44.
    Size s = sizeWithFont(text.value_or(fnd::UString()), font, Size{kContentWidth, 1000}, LineBreak::word_wrap);
    label->setFrame(Rect(kMargin, y, kContentWidth, std::ceil(s.height)));
    return label;
}

}  // namespace

const fnd::Class& AlertView::class_info() {
    static const fnd::Class cls = fnd::Class::make<AlertView, View>("UIAlertView", [](auto& ops) {
        ops.def("alertButtonTapped:", [](AlertView& alert, const fnd::Value& sender) {
            auto button = sender.object_as<Button>();
            // Matching by identity accepts only buttons of the latest build. The tag is the index
            // in titles_, which can differ from the place in buttons_, where a stacked cancel
            // button comes last.
            auto it = std::find(alert.buttons_.begin(), alert.buttons_.end(), button);
            if (it != alert.buttons_.end()) alert.buttonTapped(button->tag());
        });
    });
    return cls;
}

AlertView::AlertView(std::optional<fnd::UString> title, std::optional<fnd::UString> message,
                     std::weak_ptr<AlertViewDelegate> delegate, std::optional<fnd::UString> cancel_title,
                     std::vector<fnd::UString> other_titles)
    : Subclass(Rect(0, 0, kWidth, 0)), title_(std::move(title)), message_(std::move(message)), delegate_(std::move(delegate)) {
    if (cancel_title) {
        cancel_index_ = 0;
        titles_.push_back(*cancel_title);
    }
    for (auto& t : other_titles) titles_.push_back(std::move(t));
}

void AlertView::setTitle(std::optional<fnd::UString> t) {
    title_ = std::move(t);
    if (title_label_) title_label_->setText(title_);
}

void AlertView::setMessage(std::optional<fnd::UString> m) {
    message_ = std::move(m);
    if (message_label_) message_label_->setText(message_);
}

int AlertView::addButtonWithTitle(fnd::UString title) {
    titles_.push_back(std::move(title));
    return int(titles_.size()) - 1;
}

std::optional<fnd::UString> AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= int(titles_.size())) return std::nullopt;
    return titles_[size_t(index)];
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < int(titles_.size()); ++i)
        if (i != cancel_index_) return i;
    return -1;
}

void AlertView::build() {
    // Walks a copy, since each removal changes the list of subviews.
    for (const auto& v : std::vector<std::shared_ptr<View>>(subviews())) v->removeFromSuperview();
    buttons_.clear();
    background_ = std::make_shared<ImageView>(Rect());
    background_->setBackgroundColor(Color::rgba255(14, 32, 74, 0.92f));
    background_->setAutoresizingMask(FlexibleWidth | FlexibleHeight);
    addSubview(background_);
    float y = 16;
    if (title_) {
        title_label_ = make_label(title_, Font::bold_system(18), y);
        addSubview(title_label_);
        y = title_label_->frame().max_y() + 6;
    }
    if (message_) {
        message_label_ = make_label(message_, Font::system(16), y);
        addSubview(message_label_);
        y = message_label_->frame().max_y() + 6;
    }
    y += 8;
    // Two buttons side by side; more one under the other with the cancel button last.
    std::vector<int> order;
    for (int i = 0; i < int(titles_.size()); ++i)
        if (i != cancel_index_) order.push_back(i);
    // setCancelButtonIndex takes any number; one out of range must not be used to read titles_
    // below, and the alert then has no cancel button.
    if (cancel_index_ >= 0 && cancel_index_ < int(titles_.size())) {
        // Three titles with cancel at 0 give the order 1, 2, 0. Two titles with cancel at 1 give
        // 1, 0, so cancel stands on the left.
        if (titles_.size() == 2) order.insert(order.begin(), cancel_index_);
        else order.push_back(cancel_index_);
    }
    bool side_by_side = titles_.size() == 2;
    float half = (kContentWidth - kButtonGap) / 2;
    auto self = shared_from_this();
    for (size_t k = 0; k < order.size(); ++k) {
        int index = order[k];
        // Side by side, half is (260 - 8) / 2 = 126: the second button starts at 12 + 134 = 146
        // and ends at 272, 12 short of the right edge.
        Rect r = side_by_side ? Rect(kMargin + float(k) * (half + kButtonGap), y, half, kButtonHeight)
                              : Rect(kMargin, y + float(k) * (kButtonHeight + kButtonGap), kContentWidth, kButtonHeight);
        auto b = std::make_shared<Button>(r, ButtonType::custom);
        b->setTag(index);
        b->setTitle(titles_[size_t(index)], ControlStateNormal);
        b->setTitleColor(Color::white(), ControlStateNormal);
        b->setBackgroundColor(index == cancel_index_ ? Color::rgba255(60, 70, 96) : Color::rgba255(82, 104, 150));
        b->titleLabel().setFont(Font::bold_system(17));
        b->addTarget(self, "alertButtonTapped:", ControlEventTouchUpInside);
        addSubview(b);
        buttons_.push_back(b);
    }
    // Asked once per build, after the buttons exist, and only if there is a button besides cancel.
    if (int first = firstOtherButtonIndex(); first >= 0)
        if (auto d = delegate(); d && !d->alertViewShouldEnableFirstOtherButton(*this))
            for (const auto& b : buttons_)
                if (b->tag() == first) b->setEnabled(false);
    // Without buttons the foot keeps the room of one row, as the platform's
    // alert does (callers put an indicator there).
    size_t rows = order.empty() ? 0 : side_by_side ? 1 : order.size();
    // Three stacked buttons add 3 * 51 + 4 = 157 to y; no buttons add 51 + 8 = 59.
    float height = y + float(std::max<size_t>(rows, 1)) * (kButtonHeight + kButtonGap) + (rows ? 4 : 8);
    Rect wb = open_alert_window().bounds();
    setFrame(Rect(std::round((wb.size.width - kWidth) / 2), std::round((wb.size.height - height) / 2), kWidth, height));
    background_->setFrame(bounds());
}

void AlertView::show() {
    if (visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    Window& window = open_alert_window();
    AlertWindow& a = alert_window();
    // Told before build, so a title or button the delegate changes here is still laid out.
    if (auto d = delegate()) d->willPresentAlertView(*this);
    build();
    for (const auto& older : a.alerts) older->setHidden(true);
    a.alerts.push_back(self);
    window.addSubview(self);
    visible_ = true;
    setAlpha(0);
    // The completion holds the alert weakly and checks the flags, so one dismissed during the
    // fade-in gets no did-present.
    std::weak_ptr<AlertView> weak = self;
    View::animateWithDuration(kFadeDuration, [&] { setAlpha(1); }, [weak](bool) {
        if (auto alert = weak.lock(); alert && alert->visible_ && !alert->dismissing_)
            if (auto d = alert->delegate()) d->didPresentAlertView(*alert);
    });
}

void AlertView::buttonTapped(int index) {
    if (!visible_ || dismissing_) return;
    // The delegate may dismiss the alert without animation while handling the click, which takes
    // it off the shared list; this reference keeps it alive for the call below, which then returns
    // at once.
    auto keep = shared_from_this();
    if (auto d = delegate()) d->alertViewClickedButtonAtIndex(*this, index);
    dismissWithClickedButtonIndex(index, true);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool animated) {
    if (!visible_ || dismissing_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    // Set before the delegate is told, so a dismissal from inside will-dismiss returns at the
    // check above.
    dismissing_ = true;
    if (auto d = delegate()) d->alertViewWillDismissWithButtonIndex(*this, index);
    if (!animated) return gone(index);
    std::weak_ptr<AlertView> weak = self;
    View::animateWithDuration(kFadeDuration, [&] { setAlpha(0); }, [weak, index](bool) {
        if (auto alert = weak.lock()) alert->gone(index);
    });
}

void AlertView::gone(int index) {
    // A reset during the fade clears visible_, and the late completion then stops here.
    if (!visible_) return;
    auto self = std::static_pointer_cast<AlertView>(shared_from_this());
    AlertWindow& a = alert_window();
    removeFromSuperview();
    setAlpha(1);
    std::erase(a.alerts, self);
    // Both flags are cleared before did-dismiss goes out, so they do not turn away a show made
    // from that callback.
    visible_ = false;
    dismissing_ = false;
    // With A under B, B's going uncovers A. When the list is empty the window and its dimming go
    // too.
    if (!a.alerts.empty()) a.alerts.back()->setHidden(false);
    else a = AlertWindow();
    if (auto d = delegate()) d->alertViewDidDismissWithButtonIndex(*this, index);
}

std::string AlertView::dumpDetails() const {
    std::string out = "title=\"" + title_.value_or(fnd::UString()).utf8() + "\" buttons=" + std::to_string(titles_.size());
    if (visible_) out += " visible";
    return out;
}

Window* shownAlertWindow() {
    AlertWindow& a = alert_window();
    // Tests the list and not the window, because show makes the window before its alert is listed.
    // The pointer holds until the last alert goes.
    return a.alerts.empty() ? nullptr : a.window.get();
}

std::vector<Window*> windowsOver(const Window& main) {
    std::vector<Window*> over;
    for (const auto& w : Application::shared().windows())
        if (w.get() != &main && !w->isHidden() && w->windowLevel() >= WindowLevelAlert) over.push_back(w.get());
    // Stable, so windows on one level keep the order of windows(). The alert window is added after
    // the sort and is last whatever the levels are.
    std::stable_sort(over.begin(), over.end(), [](Window* a, Window* b) { return a->windowLevel() < b->windowLevel(); });
    if (Window* alerts = shownAlertWindow()) over.push_back(alerts);
    return over;
}

Window& touchedWindow(Window& main) {
    std::vector<Window*> over = windowsOver(main);
    return over.empty() ? main : *over.back();
}

std::vector<std::shared_ptr<AlertView>> shownAlerts() { return alert_window().alerts; }

void resetAlertWindow() {
    // The shared state is emptied first and the old list is kept until the flags are cleared, so
    // fade completions still to come find nothing to do and tell no delegate.
    AlertWindow old = std::move(alert_window());
    alert_window() = AlertWindow();
    for (const auto& alert : old.alerts) alert->visible_ = false, alert->dismissing_ = false;
}

}  // namespace ui
