#include "iVistelUI/MyOrder/iPhoneMyOrderViewController.h"

#include <algorithm>

#include "host/foundation/notification_center.h"
#include "host/usage_analytics.h"
#include "host/ui/layer.h"
#include "iVistelUI-HD/PlayerLayer.h"

namespace {

constexpr const char* kPosterLayerName = "poster";

// The largest rectangle of the picture's shape inside the place, centred in it.
ui::Rect AspectFitted(ui::Size picture, const ui::Rect& place) {
    if (picture.width <= 0 || picture.height <= 0) return place;
    const float k = std::min(place.size.width / picture.width, place.size.height / picture.height);
    const float w = picture.width * k, h = picture.height * k;
    return ui::Rect(place.origin.x + (place.size.width - w) / 2, place.origin.y + (place.size.height - h) / 2, w, h);
}

}  // namespace

const fnd::Class& iPhoneMyOrderViewController::class_info() {
    using Self = iPhoneMyOrderViewController;
    static const fnd::Class cls =
        fnd::Class::make<Self, iPhoneMyFavoriteViewController>("iPhoneMyOrderViewController", [](auto& ops) {
            ops.def("onMovieSeenFromPlayer:", [](Self& self) { self.onMovieSeenFromPlayer(); });
        });
    return cls;
}

std::shared_ptr<iPhoneMyOrderViewController> iPhoneMyOrderViewController::create() {
    auto page = std::make_shared<iPhoneMyOrderViewController>();
    fnd::NotificationCenter::default_center().add_observer(page, "onMovieSeenFromPlayer:",
                                                           PlayerLayer::kMovieSeenNotification);
    return page;
}

iPhoneMyOrderViewController::iPhoneMyOrderViewController() : Subclass(std::string(kLayoutName)) {
    static const bool layout = (registerFavoritePageLayout(kLayoutName), true);
    (void)layout;
}

iPhoneMyOrderViewController::RecordOps iPhoneMyOrderViewController::recordOps() const {
    return {"getMovieUpdateList:", "getMovieUpdateInfo:", "removeMovieUpdateItem:", "removeAllMovieUpdateItems:"};
}

void iPhoneMyOrderViewController::viewDidLoad() {
    iPhoneMyFavoriteViewController::viewDidLoad();
    reloadData();
    refresh();
}

// The list is read when the view loads, on "mvsn", after a playback started
// here and after deletions, not on every appearance.
void iPhoneMyOrderViewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    host::usage_analytics_begin_page(analyticsPage());
}

void iPhoneMyOrderViewController::showPoster(ui::ImageView& poster, std::shared_ptr<ui::Image> image) {
    // One clipped layer per poster view, replaced when the cell is used again.
    std::vector<std::shared_ptr<ui::Layer>> old = poster.layer().sublayers();
    for (const std::shared_ptr<ui::Layer>& layer : old)
        if (layer->name() == kPosterLayerName) layer->removeFromSuperlayer();
    poster.setImage(nullptr);
    auto layer = std::make_shared<ui::Layer>();
    layer->setName(kPosterLayerName);
    // The picture keeps its shape inside the poster's place (an upright
    // poster stands in its middle), its own corners rounded.
    layer->setFrame(image ? AspectFitted(image->size(), poster.bounds()) : poster.bounds());
    layer->setCornerRadius(kPosterCornerRadius);
    layer->setMasksToBounds(true);
    layer->setContents(std::move(image));
    poster.layer().addSublayer(layer);
}

void iPhoneMyOrderViewController::didClearAll() {
    fnd::NotificationCenter::default_center().post(kCleanHistoryNotification, nullptr, fnd::Value());
}
