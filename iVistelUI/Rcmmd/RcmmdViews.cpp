/*
 * Backs the small views of the home page: the window notices, the pull header and the guide. The
 * first two meet elsewhere: a QNCommonView posts itself as the object of its notice, and a
 * listener asks qnViewAppeared whether the notice concerns its own view. The pull header hangs on
 * one flag, isUpdatedDateLabel_, which the scroll callbacks raise and lower so that the time line
 * is rewritten once per drag. The guide holds no removal logic; its tap goes by action name to a
 * weakly held host.
 */
#include "iVistelUI/Rcmmd/RcmmdViews.h"

#include "QN/QNTextUtil.h"
#include "QN/QNUI/QNUIValues.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/foundation/date_format.h"
#include "host/foundation/defaults.h"
#include "host/foundation/notification_center.h"
#include "host/foundation/resources.h"
#include "host/ui/control.h"
#include "host/ui/image.h"
#include "host/ui/layer.h"
#include "host/ui/screen.h"
#include "iVistelUI/Common/NSDate+Extension.h"

// Defined in Rcmmd_layout.cpp and declared here by hand, so a change of its name or parameters
// there shows up only at link time.
void registerRcmmdLayouts();

// QNCommonView

const fnd::Class& QNCommonView::class_info() {
    static const fnd::Class cls = fnd::Class::make<QNCommonView, ui::View>("QNCommonView");
    return cls;
}

void QNCommonView::didMoveToWindow() {
    ui::View::didMoveToWindow();
    // shared_from_this needs the view to be owned by a shared_ptr, as the layouts create it. The
    // window is read after the move, so the flag is true on entering and false on leaving.
    fnd::NotificationCenter::default_center().post(
        rcmmd::kAddWindowNotification, shared_from_this(),
        fnd::Value::dictionary({{rcmmd::kViewAppearKey, fnd::Value(window() != nullptr)}}));
}

// The null test comes first because a notice without an object would otherwise match a null view.
bool qnViewAppeared(const fnd::Notification& note, const ui::View* view) {
    return view && note.object().get() == view && note.user_info()[rcmmd::kViewAppearKey].bool_value();
}

// RecommendHolderView

const fnd::Class& RecommendHolderView::class_info() {
    static const fnd::Class cls = fnd::Class::make<RecommendHolderView, ui::View>("RecommendHolderView");
    return cls;
}

// RefreshTableHeaderLogoView

namespace {

std::shared_ptr<ui::Label> HeaderLabel(const ui::Rect& frame, const ui::Font& font, const ui::Color& colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setAutoresizingMask(ui::FlexibleWidth);
    label->setFont(font);
    label->setTextColor(colour);
    label->setShadowColor(ui::Color::white(0.9f, 1.0f));
    label->setShadowOffset(ui::Size{0, 1});
    label->setBackgroundColor(ui::Color::clear());
    label->setTextAlignment(ui::TextAlignment::left);
    return label;
}

}  // namespace

const fnd::Class& RefreshTableHeaderLogoView::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<RefreshTableHeaderLogoView, RefreshTableHeaderView>("RefreshTableHeaderLogoView");
    return cls;
}

void RefreshTableHeaderLogoView::refreshInit(const ui::Rect& frame) {
    const float W = frame.size.width, H = frame.size.height;
    isUpdatedDateLabel_ = false;
    setAutoresizingMask(ui::FlexibleWidth);
    setBackgroundColor(ui::Color::clear());
    setImgArrow(qn_imageNamed("refresh_arrow_down"));
    setStrTipBeforeRefresh(fnd::UString(kTipBeforeRefresh));
    setStrTipCanRefresh(fnd::UString(kTipCanRefresh));
    setStrTipRefreshing(fnd::UString(kTipRefreshing));
    setStrTipUpdateHead(fnd::UString(kTipUpdateHead));
    const ui::Color colour = qn_uiValue(qn_colorByRGBA(149, 149, 149, 1.0f));
    setFTriggerHeight(kTriggerHeight);

    // Both lines are placed up from the bottom edge: with H = 60 the status starts at 17 and the
    // time line at 35.
    _lastUpdatedLabel = HeaderLabel(ui::Rect(137, H - 25, W, 20), ui::Font::system(11), colour);
    addSubview(_lastUpdatedLabel);
    _statusLabel = HeaderLabel(ui::Rect(137, H - 43, W, 20), ui::Font::bold_system(13), colour);
    addSubview(_statusLabel);
    setTextColor(colour);

    _arrowImage = ui::Layer::layer();
    _arrowImage->setFrame(ui::Rect(100, H - 43, 25, 32));
    _arrowImage->setContentsGravity(ui::ContentsGravity::resize_aspect);
    // Reads back the picture stored by setImgArrow above, so that call has to come first.
    _arrowImage->setContents(imgArrow());
    _arrowImage->setContentsScale(ui::Screen::main().scale());
    layer().addSublayer(_arrowImage);

    const std::string gif = fnd::ResourceBundle::main().path_for("loading_ani_logo", "gif");
    // Takes the arrow's place: the picture is centred at 94 + 18 = 112, the arrow at 100 + 12.5.
    // If the file is not found, the view is still added, without a picture.
    _loadingAni = std::make_shared<ui::ImageView>(ui::Rect(94, H - 43, 36, 36));
    if (!gif.empty()) _loadingAni->setImage(ui::Image::imageWithContentsOfFile(gif));
    addSubview(_loadingAni);

    // Set last, once the labels, the arrow and the loading picture exist.
    setState(RefreshNormal);
}

// During a drag the line stays as its start made it.
void RefreshTableHeaderLogoView::refreshLastUpdatedDate() {
    if (!isUpdatedDateLabel_) updateLastRefreshLine();
}

// Without a date the label is cleared and the line kept in the defaults stays as it was. With one,
// the finished sentence is stored, not the date, so a reader of the defaults gets the age as of
// this call.
void RefreshTableHeaderLogoView::updateLastRefreshLine() {
    std::optional<fnd::Date> date = delegateLastUpdated();
    if (!date) {
        if (_lastUpdatedLabel) _lastUpdatedLabel->setText(std::nullopt);
        return;
    }
    const std::string line = strTipUpdateHead().utf8() + leftDaysFromDate(date, fnd::date_now());
    if (_lastUpdatedLabel) _lastUpdatedLabel->setText(fnd::UString(line));
    fnd::UserDefaults& defaults = fnd::UserDefaults::standard();
    defaults.set_string(kLastRefreshKey, line);
    defaults.synchronize();
}

void RefreshTableHeaderLogoView::refreshScrollViewDidScroll(ui::ScrollView& scrollView) {
    // Of the many scroll calls in a drag only the first gets in here, which spares the others the
    // formatting and the write to the defaults.
    if (!isUpdatedDateLabel_ && scrollView.isDragging()) {
        updateLastRefreshLine();
        isUpdatedDateLabel_ = true;
    } else if (scrollView.isDecelerating()) {
        isUpdatedDateLabel_ = false;
    }
    RefreshTableHeaderView::refreshScrollViewDidScroll(scrollView);
}

void RefreshTableHeaderLogoView::refreshScrollViewDidEndDragging(ui::ScrollView& scrollView) {
    RefreshTableHeaderView::refreshScrollViewDidEndDragging(scrollView);
    // Lowered after the base has handled the release, so a refreshLastUpdatedDate during that
    // handling still leaves the line alone.
    isUpdatedDateLabel_ = false;
}

// RcmmdGuideViewController

const fnd::Class& RcmmdGuideViewController::class_info() {
    using Self = RcmmdGuideViewController;
    // The setter names follow the layout's outlet names, startButton and backgroundImageView;
    // rename both sides together.
    static const fnd::Class cls = fnd::Class::make<Self, ui::ViewController>("RcmmdGuideViewController", [](auto& ops) {
        ops.def("tapBackgroundView:", [](Self& self) { self.tapBackgroundView(); });
        ops.def("setStartButton:", [](Self& self, const fnd::Value& v) { self.startButton_ = v.object_as<ui::Button>(); });
        ops.def("setBackgroundImageView:", [](Self& self, const fnd::Value& v) {
            self.backgroundImageView_ = v.object_as<ui::ImageView>();
        });
    });
    return cls;
}

RcmmdGuideViewController::RcmmdGuideViewController() : Subclass(std::string(rcmmd::kGuideLayout)) {
    registerRcmmdLayouts();
}

// Does nothing once the host is gone or if it lacks the action; the guide then stays up.
void RcmmdGuideViewController::tapBackgroundView() {
    fnd::Ref host = myParentViewController();
    if (host && host->responds_to("tapGuideViewController:")) host->perform("tapGuideViewController:");
}
