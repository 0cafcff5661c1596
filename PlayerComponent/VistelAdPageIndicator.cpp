#include "PlayerComponent/VistelAdPageIndicator.h"

#include "PlayerComponent/Controller/NSBundle+Extension.h"
#include "PlayerComponent/VistelEpisodeCell.h"
#include "host/foundation/ustring.h"
#include "host/ui/controls.h"
#include "host/ui/image_view.h"

namespace {

constexpr float kIndicatorSize = 100;
constexpr float kAnimationSize = 54;
constexpr double kAnimationSpeed = 1.5;

// The animated picture of the bundle's GIF; null when there is no such picture.
std::shared_ptr<ui::ImageView> loadingAnimation() {
    const fnd::ResourceBundle* bundle = myResourcesBundle();
    if (!bundle) return nullptr;
    const std::string path = bundle->path_for("loading_ani_gray", "gif");
    std::shared_ptr<ui::Image> gif = path.empty() ? nullptr : ui::Image::imageWithContentsOfFile(path);
    if (!gif) return nullptr;
    auto view = std::make_shared<ui::ImageView>(gif);
    view->setFrame(ui::Rect(0, 0, kAnimationSize, kAnimationSize));
    view->setSpeed(kAnimationSpeed);
    return view;
}

}  // namespace

void vistel_showPageIndicator(std::shared_ptr<QNActivityIndicatorView>& slot, ui::View& page,
                              const std::shared_ptr<QNActivityIndicatorDelegate>& delegate) {
    if (!slot) {
        slot = std::make_shared<QNActivityIndicatorView>(ui::Rect(0, 0, kIndicatorSize, kIndicatorSize));
        slot->setDelegate(delegate);
        slot->setTimeout(0);
        auto background = std::make_shared<ui::ImageView>(vistel_bundleImage("buffer_bar_no_logo_back"));
        background->setFrame(slot->bounds());
        slot->addSubview(background);
        slot->setText(fnd::UString("加载中"));
        if (std::shared_ptr<ui::ImageView> animation = loadingAnimation()) slot->setLoadingView(animation);
        else slot->setLoadingView(std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::white));
        slot->setCenter(ui::Point{page.bounds().size.width / 2, page.bounds().size.height / 2});
        page.addSubview(slot);
    }
    slot->start();
}

void vistel_hidePageIndicator(std::shared_ptr<QNActivityIndicatorView>& slot) {
    if (!slot) return;
    slot->stop();
    slot.reset();
}
