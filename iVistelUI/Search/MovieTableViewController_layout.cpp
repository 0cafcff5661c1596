// The layout "iPhoneMovieTableCell": the 320 x 150 row of the movie result
// table: the poster on the left with the version band over its foot and the
// trailer mark on its corner, the title, five information lines, the score
// and the short description on the right.
#include "QN/QNUI/UIImage+QNUI.h"
#include "host/ui/image_view.h"
#include "host/ui/label.h"
#include "host/ui/layout.h"
#include "iVistelUI/Search/MovieTableViewController.h"

namespace {

constexpr float kTextX = 117;
constexpr float kTextWidth = 193;

std::shared_ptr<ui::Label> Line(ui::View& content, int tag, ui::Rect frame, float size, ui::Color colour) {
    auto label = std::make_shared<ui::Label>(frame);
    label->setTag(tag);
    label->setFont(ui::Font::system(size));
    label->setTextColor(colour);
    label->setBackgroundColor(ui::Color::clear());
    content.addSubview(label);
    return label;
}

}  // namespace

void registerMovieTableCellLayout() {
    using namespace movie_cell;
    ui::registerLayout(kLayoutName, [](ui::LayoutLoader& loader) {
        auto cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::default_style, kReuseIdentifier);
        cell->setFrame(ui::Rect(0, 0, 320, kHeight));
        ui::View& content = cell->contentView();

        auto poster = std::make_shared<ui::ImageView>(ui::Rect(kPosterX, kPosterY, kPosterWidth, kPosterHeight));
        poster->setTag(kPoster);
        poster->setImage(qn_imageNamed("default_poster_240_320.png"));
        content.addSubview(poster);
        auto band = std::make_shared<ui::View>(ui::Rect(kPosterX, kPosterY + kPosterHeight - 18, kPosterWidth, 18));
        band->setTag(kPosterBand);
        band->setBackgroundColor(ui::Color::white(0, 0.55f));
        band->setHidden(true);
        content.addSubview(band);
        auto version = Line(content, kVersion, ui::inset_rect(band->frame(), {0, 4, 0, 4}), 11, ui::Color::white());
        version->setTextAlignment(ui::TextAlignment::right);
        // Without its band (a default poster) the white text lies on the light picture: a dark shadow keeps it readable.
        version->setShadowColor(ui::Color::white(0, 0.75f));
        version->setShadowOffset(ui::Size{0, 1});
        auto trailer = std::make_shared<ui::View>(ui::Rect(kPosterX, kPosterY, 24, 14));
        trailer->setTag(kTrailerMark);
        trailer->setBackgroundColor(ui::Color::rgba255(245, 140, 30));
        trailer->setHidden(true);
        content.addSubview(trailer);

        Line(content, kTitle, ui::Rect(kTextX, 8, kTextWidth, 20), 17, ui::Color::black());
        for (int tag = kFirstInfo; tag <= kLastInfo; ++tag)
            Line(content, tag, ui::Rect(kTextX, 30 + (tag - kFirstInfo) * 16.f, kTextWidth, 16), 12,
                 ui::Color::white(0.35f));
        auto score = Line(content, kScore, ui::Rect(kTextX, 112, 60, 16), 14, ui::Color::rgba255(245, 140, 30));
        score->setFont(ui::Font::bold_system(14));
        Line(content, kBrief, ui::Rect(kTextX, 128, kTextWidth, 16), 12, ui::Color::white(0.5f));
        auto unused = std::make_shared<ui::View>(ui::Rect(290, 8, 20, 20));
        unused->setTag(kUnused);
        content.addSubview(unused);
        loader.addTopLevel(cell);
    });
}
