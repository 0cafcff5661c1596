/*
 * Unpacks a reply into a movie record, writes byte counts as text, and runs a bar whose left image
 * widens with the progress.
 */
#include "iVistelUI/Farcel/FarcelData.h"

#include <cmath>
#include <cstdio>

// The fields are told apart by position alone, from index 2 to 9; a change in the reply's order
// has to be followed here.
FarcelMovieData FarcelMovieData::fromReply(const fnd::Value& reply) {
    FarcelMovieData movie;
    movie.movieTaskId = reply.at(2).uint64_value();
    movie.s_cidString = reply.at(3).text();
    movie.s_titleString = reply.at(4).text();
    movie.s_normal_vod_urlString = reply.at(5).text();
    movie.s_high_vod_urlString = reply.at(6).text();
    movie.normalFileSize = reply.at(7).uint64_value();
    movie.highFileSize = reply.at(8).uint64_value();
    movie.s_cookieString = reply.at(9).text();
    return movie;
}

// Exactly 1000 still prints as "1000.00MB"; 1572864000 bytes give 1500 and so "1.50GB".
std::string FarcelSizeText(uint64_t bytes) {
    const float mib = static_cast<float>(bytes) / 1048576.0f;
    char text[64];
    if (mib > 1000)
        std::snprintf(text, sizeof text, "%.2fGB", static_cast<double>(mib / 1000));
    else
        std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(mib));
    return text;
}

const fnd::Class& ZVFarcelSpaceProgressView::class_info() {
    static const fnd::Class cls =
        fnd::Class::make<ZVFarcelSpaceProgressView, ui::View>("ZVFarcelSpaceProgressView", [](auto& ops) {
            ops.def("setProgress:",
                    [](ZVFarcelSpaceProgressView& v, const fnd::Value& p) { v.setProgress(float(p.double_value())); });
        });
    return cls;
}

// Only makes the three parts; create() attaches them, background first and title on top. A bar
// built by the constructor alone has no subviews.
ZVFarcelSpaceProgressView::ZVFarcelSpaceProgressView(const ui::Rect& frame) : Subclass(frame) {
    bgImageView = std::make_shared<ui::ImageView>(bounds());
    leftImageView = std::make_shared<ui::ImageView>(ui::Rect(0, 0, 0, frame.size.height));
    titleLabel = std::make_shared<ui::Label>(bounds());
    titleLabel->setBackgroundColor(ui::Color::clear());
    titleLabel->setTextAlignment(ui::TextAlignment::center);
}

std::shared_ptr<ZVFarcelSpaceProgressView> ZVFarcelSpaceProgressView::create(const ui::Rect& frame) {
    auto bar = std::make_shared<ZVFarcelSpaceProgressView>(frame);
    bar->addSubview(bar->bgImageView);
    bar->addSubview(bar->leftImageView);
    bar->addSubview(bar->titleLabel);
    return bar;
}

// The width is a share of kFullWidth, not of the view's own width, cut down to whole points. The
// progress is used as given, so the caller has to keep it between 0 and 1.
void ZVFarcelSpaceProgressView::setProgress(float progress) {
    progress_ = progress;
    ui::Rect frame = leftImageView->frame();
    frame.size.width = std::trunc(progress * kFullWidth);
    leftImageView->setFrame(frame);
}
