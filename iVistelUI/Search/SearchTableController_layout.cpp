// The layouts of the empty search result: "iPhoneSearchNoResultViewController",
// a band that takes a tap (tag 1100) above the grid of recommended titles
// (tag 1000); and "SimilarMovie", one 92 x 138 grid cell: the poster (100)
// with its mark (105), version band (104) and checked mark (103), the name
// (101) and score (102).
#include "QN/QNUI/QNGridView.h"
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "host/ui/screen.h"
#include "iVistelUI/Search/SearchTableController.h"

namespace {

constexpr float kBandHeight = 40;
constexpr float kPosterHeight = 116;

std::shared_ptr<ui::Label> CellLabel(ui::View& cell, int tag, ui::Rect frame, float size, ui::Color colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTag(tag);
    label->setFont(ui::Font::system(size));
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clear());
    cell.addSubview(label);
    return label;
}

}  // namespace

void registerSearchResultLayouts() {
    using namespace search_result;
    ui::registerLayout(kNoResultLayout, [](ui::LayoutLoader& loader) {
        ui::Size screen = ui::Screen::main().bounds().size;
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, screen.height - 53));
        root->setBackgroundColor(ui::Color::white(0.96f));
        root->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        auto band = std::make_shared<ui::View>(ui::Rect(0, 0, screen.width, kBandHeight));
        band->setTag(kTapViewTag);
        band->setAutoresizingMask(ui::FlexibleWidth);
        auto icon = std::make_shared<ui::ImageView>(ui::Rect((screen.width - 28) / 2, 6, 28, 28));
        icon->setImage(qn_imageNamed("search_icon"));
        band->addSubview(icon);
        root->addSubview(band);
        auto grid = QNGridView2::make(ui::Rect(0, kBandHeight, screen.width, root->frame().size.height - kBandHeight));
        grid->setTag(kGridTag);
        grid->setAutoresizingMask(ui::FlexibleWidth | ui::FlexibleHeight);
        root->addSubview(grid);
        loader.addTopLevel(root);
    });
    // The detail page's similar movies are cells of the same layout: the one
    // registered first serves both (the search fills tags 104 and 105 only
    // where they exist).
    if (ui::hasLayout(kSimilarCellLayout)) return;
    ui::registerLayout(kSimilarCellLayout, [](ui::LayoutLoader& loader) {
        auto cell = std::make_shared<ui::View>(ui::Rect(0, 0, kCellWidth, kCellHeight));
        auto poster = std::make_shared<ui::ImageView>(ui::Rect(0, 0, kCellWidth, kPosterHeight));
        poster->setTag(kCellPoster);
        cell->addSubview(poster);
        auto mark = std::make_shared<ui::View>(ui::Rect(0, kPosterHeight - 16, kCellWidth, 16));
        mark->setTag(kCellMark);
        mark->setBackgroundColor(ui::Color::white(0, 0.55f));
        mark->setHidden(true);
        cell->addSubview(mark);
        auto version = CellLabel(*cell, kCellVersion, ui::Rect(2, kPosterHeight - 16, kCellWidth - 4, 16), 10,
                                 ui::Color::white());
        version->setTextAlignment(ui::TextAlignment::right);
        // Without its band (a default poster) the white text lies on the light picture: a dark shadow keeps it readable.
        version->setShadowColor(ui::Color::white(0, 0.75f));
        version->setShadowOffset(ui::Size{0, 1});
        CellLabel(*cell, kCellName, ui::Rect(0, kPosterHeight + 2, kCellWidth - 26, 20), 13, ui::Color::black());
        auto score = CellLabel(*cell, kCellScore, ui::Rect(kCellWidth - 26, kPosterHeight + 2, 26, 20), 12,
                               ui::Color::rgba255(245, 140, 30));
        score->setTextAlignment(ui::TextAlignment::right);
        auto checked = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 14, 14));
        checked->setImage(qn_imageNamed("detail_episode_checked"));
        checked->setTag(kCellChecked);
        checked->setHidden(true);
        cell->addSubview(checked);
        loader.addTopLevel(cell);
    });
}
