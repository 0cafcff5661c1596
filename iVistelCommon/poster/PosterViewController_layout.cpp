// The layouts "PosterViewController" (a tablet) and
// "PosterViewController_iPhone": the full-screen picture and, a little
// below its middle, the place of the loading animation.
#include "host/ui/image_view.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelCommon/poster/PosterViewController.h"

namespace {

constexpr float kLoadingSide = 42;

void BuildPoster(ui::LayoutLoader& loader) {
    ui::Size screen = ui::Screen::main().bounds().size;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height));
    root->setBackgroundColor(ui::Color::black());
    root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    auto poster = std::make_shared<ui::ImageView>(ui::Rect(0, 0, screen.width, screen.height));
    poster->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
    poster->setUserInteractionEnabled(false);
    root->addSubview(poster);
    auto loading = std::make_shared<ui::ImageView>(ui::Rect((screen.width - kLoadingSide) / 2,
                                                            screen.height * 0.7f, kLoadingSide, kLoadingSide));
    loading->setAutoresizingMask(ui::FlexibleLeftMargin | ui::FlexibleRightMargin | ui::FlexibleTopMargin);
    root->addSubview(loading);
    loader.connect("ivPoster", poster);
    loader.connect("ivLoadingAni", loading);
    loader.connect("view", root);
}

}  // namespace

void registerPosterLayouts() {
    ui::registerLayout("PosterViewController", BuildPoster);
    ui::registerLayout("PosterViewController_iPhone", BuildPoster);
}
