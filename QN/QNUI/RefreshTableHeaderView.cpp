/*
 * Implements pull-to-refresh for either end of a scroll view: a shared base runs the states and
 * the look, and the header and footer classes forward its questions to their own delegates. The
 * owner passes scroll events in. Scrolling during a drag moves between RefreshNormal and
 * RefreshPulling, a release far enough out enters RefreshLoading and tells the delegate, and
 * refreshScrollViewDataSourceDidFinishedLoading returns to RefreshNormal. customTriggerLoading
 * starts a load without a drag. The state decides the tip, arrow and loading image, while the
 * scroll view's inset keeps the view in sight during loading.
 */
#include "QN/QNUI/RefreshTableHeaderView.h"

#include <algorithm>
#include <cmath>

#include "QN/QNCommonKits.h"
#include "QN/QNFramework.h"
#include "QN/QNFrameworkConfig.h"
#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNUIValues.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/date_format.h"
#include "host/foundation/defaults.h"
#include "host/ui/animation.h"
#include "host/ui/graphics.h"
#include "host/ui/screen.h"
#include "host/ui/table_view_controller.h"

namespace {

constexpr float kLabelHeight = 20;
constexpr float kBackgroundExtra = 20;  // the background image is this much taller than the trigger height

std::shared_ptr<ui::Label> make_label(const ui::Rect& frame, const ui::Font& font, const ui::Color& colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setAutoresizingMask(ui::FlexibleWidth);
    label->setFont(font);
    label->setTextColor(colour);
    label->setShadowColor(ui::Color::white(0.9f, 1));
    label->setShadowOffset(ui::Size{0, 1});
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::center);
    return label;
}

}  // namespace

// RefreshTableEndView

const fnd::Class& RefreshTableEndView::class_info() {
    static const fnd::Class cls = fnd::Class::make<RefreshTableEndView, ui::View>("RefreshTableEndView");
    return cls;
}

// Creates no subviews. buildDefaultLook has to run on the finished object, because it reaches
// delegateLastUpdated, which the subclasses supply and a base constructor could not call.
RefreshTableEndView::RefreshTableEndView(const ui::Rect& frame, End end) : Subclass(frame), end_(end) {}

void RefreshTableEndView::buildDefaultLook(const ui::Rect& frame) {
    const float W = frame.size.width, H = frame.size.height, T = fTriggerHeight_;
    const bool top = end_ == End::top;
    std::shared_ptr<QNFrameworkConfig> config = QNFramework::getConfig();
    imgArrow_ = qn_imageNamed(top ? config->imgRefreshHeaderDefaultArrow : config->imgRefreshFooterDefaultArrow);
    setAutoresizingMask(ui::FlexibleWidth);
    if (top) {
        setBackgroundColor(ui::Color::clear());
        // The header is laid out from its bottom edge, the one next to the list. With a height of
        // 480 and a trigger height of 65 this view starts at 395 and is 85 high.
        addSubview(std::make_shared<ui::ImageView>(ui::Rect(0, H - (T + kBackgroundExtra), W, T + kBackgroundExtra)));
    } else {
        setBackgroundColor(qn_uiValue(qn_colorByRGBA(192, 192, 192, 1.0f)));
        auto background = std::make_shared<ui::ImageView>(createBackgroundImage(ui::Size{W, T + kBackgroundExtra}));
        background->setFrame(ui::Rect(0, 0, W, T + kBackgroundExtra));
        addSubview(background);
    }

    // The date sits 30 points above the header's bottom edge, or 10 below the footer's top edge,
    // so that it lies close to the list at either end.
    _lastUpdatedLabel = make_label(ui::Rect(0, top ? H - 30 : 10, W, kLabelHeight), ui::Font::system(12), textColor_);
    addSubview(_lastUpdatedLabel);
    _statusLabel = make_label(ui::Rect(0, statusLabelY(true), W, kLabelHeight), ui::Font::bold_system(13), textColor_);
    addSubview(_statusLabel);

    _arrowImage = ui::Layer::layer();
    _arrowImage->setFrame(top ? ui::Rect(25, H - T + 9, 25, 45) : ui::Rect(25, 5, 25, 45));
    _arrowImage->setContentsGravity(ui::ContentsGravity::resize_aspect);
    _arrowImage->setContents(imgArrow_);
    _arrowImage->setContentsScale(ui::Screen::main().scale());
    layer().addSublayer(_arrowImage);

    _loadingAni = QNCommonKits::createGrayLoadingAniImageView();
    _loadingAni->setFrame(top ? ui::Rect(25, H - 43, 27, 27) : ui::Rect(25, 13, 27, 27));
    addSubview(_loadingAni);

    // Comes after the parts exist, since it writes the tip and the date into the labels and hides
    // the loading image.
    setState(RefreshNormal);
    setDateEnabled(true);
}

std::shared_ptr<ui::Image> RefreshTableEndView::createBackgroundImage(ui::Size size) const {
    ui::ImageContext context(size);
    // At the bottom end the gradient finishes in the same 192 grey that buildDefaultLook gives the
    // view's background, so the image runs into it without an edge.
    ui::Color bottom = end_ == End::top ? ui::Color::white() : ui::Color::white(192 / 255.f);
    context.context().draw_linear_gradient({ui::Color::white(), bottom}, {0, 1}, ui::Point{0, 0},
                                           ui::Point{0, size.height});
    return context.image();
}

void RefreshTableEndView::setImgArrow(std::shared_ptr<const ui::Image> image) {
    imgArrow_ = std::move(image);
    if (_arrowImage) _arrowImage->setContents(imgArrow_);
}

void RefreshTableEndView::setStrTipBeforeRefresh(fnd::UString tip) {
    strTipBeforeRefresh_ = std::move(tip);
    // In other states the tip is only stored; the next setState(RefreshNormal) shows it.
    if (_state == RefreshNormal) setStatusText(strTipBeforeRefresh_);
}

void RefreshTableEndView::setTextColor(ui::Color color) {
    textColor_ = std::move(color);
    if (_lastUpdatedLabel) _lastUpdatedLabel->setTextColor(textColor_);
    if (_statusLabel) _statusLabel->setTextColor(textColor_);
}

float RefreshTableEndView::statusLabelY(bool date_shown) const {
    if (end_ == End::bottom) return date_shown ? 28 : 23;
    return bounds().size.height - (date_shown ? 48 : 43);
}

void RefreshTableEndView::setDateEnabled(bool enabled) {
    dateEnabled_ = enabled;
    if (_statusLabel) _statusLabel->setFrame(ui::Rect(0, statusLabelY(enabled), bounds().size.width, kLabelHeight));
    if (_lastUpdatedLabel) _lastUpdatedLabel->setHidden(!enabled);
}

void RefreshTableEndView::setStatusText(const fnd::UString& text) {
    if (_statusLabel) _statusLabel->setText(text);
}

void RefreshTableEndView::turnArrow(const ui::AffineTransform& transform, bool animated) {
    if (!_arrowImage) return;
    // Layers animate property changes by themselves. The transaction limits the chosen duration,
    // or the switched-off animation, to this one change.
    ui::Transaction::begin();
    if (animated) ui::Transaction::setAnimationDuration(kArrowTurnDuration);
    else ui::Transaction::setDisableActions(true);
    _arrowImage->setAffineTransform(transform);
    ui::Transaction::commit();
}

void RefreshTableEndView::setState(int state) {
    switch (state) {
    case RefreshPulling:
        setStatusText(strTipCanRefresh_);
        turnArrow(ui::AffineTransform::rotation(float(M_PI)), true);
        break;
    case RefreshNormal:
        // Only a pull that was taken back turns the arrow visibly; after loading it was hidden
        // anyway.
        if (_state == RefreshPulling) turnArrow(ui::AffineTransform(), true);
        setStatusText(strTipBeforeRefresh_);
        if (_loadingAni) _loadingAni->setHidden(true);
        if (_arrowImage) {
            ui::Transaction::begin();
            ui::Transaction::setDisableActions(true);
            _arrowImage->setHidden(false);
            // After a pull that led to loading, the hidden arrow is still upside down, so it is
            // set upright without animation as it reappears.
            _arrowImage->setAffineTransform(ui::AffineTransform());
            ui::Transaction::commit();
        }
        // Every return to RefreshNormal asks the delegate for the date again, so the delegate
        // should have its new date before loading is reported as finished.
        refreshLastUpdatedDate();
        break;
    case RefreshLoading:
        setStatusText(strTipRefreshing_);
        if (_loadingAni) _loadingAni->setHidden(false);
        if (_arrowImage) {
            ui::Transaction::begin();
            ui::Transaction::setDisableActions(true);
            _arrowImage->setHidden(true);
            ui::Transaction::commit();
        }
        break;
    default:
        break;
    }
    // Stored last, because the RefreshNormal case compares against the state being left.
    _state = state;
}

void RefreshTableEndView::refreshLastUpdatedDate() {
    std::optional<fnd::Date> date = delegateLastUpdated();
    if (!date) {
        // Without a date the label is emptied, but the line saved in the defaults by an earlier
        // call stays.
        if (_lastUpdatedLabel) _lastUpdatedLabel->setText(std::nullopt);
        return;
    }
    fnd::DateFormatter formatter(kDateFormat);
    formatter.set_am_pm_symbols("上午", "下午");
    fnd::UString line(strTipUpdateHead_.utf8() + formatter.format(*date));
    if (_lastUpdatedLabel) _lastUpdatedLabel->setText(line);
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    // The whole displayed line is saved, head text included, not the bare date. Header and footer
    // write the same key, so the later one wins.
    defaults.set_string(kLastRefreshKey, line.utf8());
    defaults.synchronize();
}

// Pulling the header down makes the offset negative. With a trigger height of 65, -66 is beyond
// and -65 is not.
bool RefreshTableEndView::pulledBeyond(ui::ScrollView& v) const {
    float y = v.contentOffset().y;
    return end_ == End::top ? y < -fTriggerHeight_ : y > pullingOffsetOf(v);
}

// Both limits are excluded. An offset exactly at the trigger point is neither beyond nor back
// inside, so the state holds there instead of flickering.
bool RefreshTableEndView::backInside(ui::ScrollView& v) const {
    float y = v.contentOffset().y;
    if (end_ == End::top) return y > -fTriggerHeight_ && y < 0;
    return y > 0 && y < pullingOffsetOf(v);
}

// Unlike pulledBeyond this includes the trigger point itself, so letting go at exactly -65 with a
// trigger height of 65 counts as a release.
bool RefreshTableEndView::releasedBeyond(ui::ScrollView& v) const {
    float y = v.contentOffset().y;
    return end_ == End::top ? y <= -fTriggerHeight_ : y >= pullingOffsetOf(v);
}

// The offset at which the footer's trigger height has been pulled into view. Content 1000 high in
// a view of 480 with a trigger height of 65 gives 585.
float RefreshTableEndView::pullingOffsetOf(const ui::ScrollView& v) const {
    return v.contentSize().height - v.bounds().size.height + fTriggerHeight_;
}

ui::EdgeInsets RefreshTableEndView::loadingInset(float extent) const {
    return end_ == End::top ? ui::EdgeInsets{extent, 0, 0, 0} : ui::EdgeInsets{0, 0, extent, 0};
}

void RefreshTableEndView::refreshScrollViewDidScroll(ui::ScrollView& v) {
    const float T = fTriggerHeight_;
    if (_state == RefreshLoading) {
        // Dragged while loading: the view stays in sight, no further than its loading inset.
        float extent = end_ == End::top ? std::min(std::max(-v.contentOffset().y, 0.f), T - 5) : T - 5;
        // With a trigger height of 65 the header's inset follows the offset: -100 gives 60, -30
        // gives 30 and 10 gives 0. The footer's stays at 60.
        v.setContentInset(loadingInset(extent));
        return;
    }
    // Scrolling that is not a drag changes neither the state nor the inset.
    if (!v.isDragging()) return;
    // The data source may be loading for a reason of its own while this view is not in
    // RefreshLoading; the state then stays as it is.
    bool loading = delegateIsLoading();
    if (_state == RefreshPulling && backInside(v) && !loading) setState(RefreshNormal);
    else if (_state == RefreshNormal && pulledBeyond(v) && !loading) setState(RefreshPulling);
    ui::EdgeInsets in = v.contentInset();
    // Drops an inset left at this view's end. The replacement sets all four edges to zero.
    if ((end_ == End::top ? in.top : in.bottom) != 0) v.setContentInset(ui::EdgeInsets{});
}

void RefreshTableEndView::refreshScrollViewDidEndDragging(ui::ScrollView& v) {
    bool loading = delegateIsLoading();
    if (!releasedBeyond(v) || loading) return;
    // The state and the inset are set before the delegate is told, so a delegate that finishes
    // within the call still leaves the view in RefreshNormal.
    setState(RefreshLoading);
    ui::EdgeInsets open = loadingInset(fTriggerHeight_ - 5);
    ui::View::animateWithDuration(kTriggerInsetDuration, [&] { v.setContentInset(open); });
    delegateDidTrigger();
}

// The owner must call this when a load ends, failed ones included. Until then
// refreshScrollViewDidScroll stays in its loading branch and tracks no new pull.
void RefreshTableEndView::refreshScrollViewDataSourceDidFinishedLoading(ui::ScrollView& v) {
    ui::View::animateWithDuration(kInsetDuration, [&] { v.setContentInset(ui::EdgeInsets{}); });
    setState(RefreshNormal);
}

void RefreshTableEndView::customTriggerLoading(ui::ScrollView& v) {
    // A load already under way is left alone, so the delegate is not triggered twice.
    if (delegateIsLoading()) return;
    delegateDidTrigger();
    setState(RefreshLoading);
    if (end_ == End::top) {
        // The full trigger height; the offset stays.
        ui::EdgeInsets open = loadingInset(fTriggerHeight_);
        ui::View::animateWithDuration(kInsetDuration, [&] { v.setContentInset(open); });
        return;
    }
    // The footer: the loading inset, and the list scrolled to where it shows the footer (never above the top).
    ui::EdgeInsets open = loadingInset(fTriggerHeight_ - 5);
    ui::View::animateWithDuration(kInsetDuration, [&] { v.setContentInset(open); });
    // Content 1000 high, a view of 480 and a trigger height of 65 give 585 - 5 = 580, the end of
    // the content plus the 60 inset. Content of 300 would give -120 and is held at 0.
    float to = std::max(pullingOffsetOf(v) - 5, 0.f);
    v.setContentOffset(ui::Point{0, to}, true);
}

// RefreshTableHeaderView

const fnd::Class& RefreshTableHeaderView::class_info() {
    static const fnd::Class cls = fnd::Class::make<RefreshTableHeaderView, RefreshTableEndView>("RefreshTableHeaderView");
    return cls;
}

std::shared_ptr<RefreshTableHeaderView> RefreshTableHeaderView::createForTableViewCtrl(ui::TableViewController& controller) {
    ui::TableView& table = controller.tableView();
    const float W = table.frame().size.width, H = table.bounds().size.height;
    // Placed directly above the first row and as tall as the table, so it comes into view only
    // when the list is pulled below its top.
    auto header = make(ui::Rect(0, -H, W, H));
    // The delegate is null if the controller does not implement the protocol or is not owned by a
    // shared pointer. The header then counts as not loading and shows no date.
    header->setDelegate(std::dynamic_pointer_cast<RefreshTableHeaderDelegate>(controller.weak_from_this().lock()));
    table.addSubview(header);
    // The header was made before it had a delegate, so the date is asked for once more here.
    header->refreshLastUpdatedDate();
    return header;
}

bool RefreshTableHeaderView::delegateIsLoading() {
    auto d = delegate();
    // No delegate, or a delegate that gives no answer, counts as not loading.
    return d && d->refreshTableHeaderDataSourceIsLoading(*this).value_or(false);
}

void RefreshTableHeaderView::delegateDidTrigger() {
    if (auto d = delegate()) d->refreshTableHeaderDidTriggerRefresh(*this);
}

std::optional<fnd::Date> RefreshTableHeaderView::delegateLastUpdated() {
    auto d = delegate();
    return d ? d->refreshTableHeaderDataSourceLastUpdated(*this) : std::nullopt;
}

// RefreshTableFooterView

const fnd::Class& RefreshTableFooterView::class_info() {
    static const fnd::Class cls = fnd::Class::make<RefreshTableFooterView, RefreshTableEndView>("RefreshTableFooterView");
    return cls;
}

// Footers are to be made here, since the constructor alone leaves them without labels, arrow and
// loading image. The delegate is set afterwards, so the date stays empty until it is next
// refreshed.
std::shared_ptr<RefreshTableFooterView> RefreshTableFooterView::make(const ui::Rect& frame) {
    auto footer = std::make_shared<RefreshTableFooterView>(frame);
    footer->buildDefaultLook(frame);
    return footer;
}

float RefreshTableFooterView::pullingOffset(const ui::ScrollView& v) const { return pullingOffsetOf(v); }

void RefreshTableFooterView::startAnimating() {
    if (!_loadingAni) return;
    // Stopped first so that an animation already running begins again.
    _loadingAni->stopAnimating();
    _loadingAni->startAnimating();
}

bool RefreshTableFooterView::delegateIsLoading() {
    auto d = delegate();
    // As for the header, a missing delegate or answer means not loading, so pulls are still
    // tracked.
    return d && d->refreshTableFooterDataSourceIsLoading(*this).value_or(false);
}

void RefreshTableFooterView::delegateDidTrigger() {
    if (auto d = delegate()) d->refreshTableFooterDidTriggerRefresh(*this);
}

std::optional<fnd::Date> RefreshTableFooterView::delegateLastUpdated() {
    auto d = delegate();
    return d ? d->refreshTableFooterDataSourceLastUpdated(*this) : std::nullopt;
}
