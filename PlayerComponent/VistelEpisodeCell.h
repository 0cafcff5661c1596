// The cells of the player's episode list, made from the layouts
// "EpisodeCell1" and "EpisodeCell2" of the player's resources.
//
// VistelEpisodeCell1: a grid row of four item buttons (titleLabel ...
// titleLabel4) with a trailer badge each (prevueView ... prevueView4). An
// item's look: 1 normal (not selected, not highlighted), 2 playing
// (highlighted), 3 marked (selected, not highlighted); the layout gives the
// pictures of each.
// VistelEpisodeCell2: one item a row: titleLabel, and a progress view the
// list leaves alone.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "PlayerComponent/VistelBarViews.h"
#include "host/ui/controls.h"
#include "host/ui/image.h"

class VistelEpisodeViewController;

inline constexpr const char* kEpisodeCell1Identifier = "VistelEpisodeCell1";
inline constexpr const char* kEpisodeCell2Identifier = "VistelEpisodeCell2";

enum VistelEpisodeItemState : int {
    VistelEpisodeItemNormal = 1,
    VistelEpisodeItemPlaying = 2,
    VistelEpisodeItemMarked = 3,
};

class VistelEpisodeCell1 : public fnd::Subclass<VistelEpisodeCell1, BaseTableViewCell> {
public:
    static const fnd::Class& class_info();  // "VistelEpisodeCell1"
    static constexpr int kSlots = 4;

    explicit VistelEpisodeCell1(const ui::LayoutCoder& coder) : Subclass(coder, kEpisodeCell1Identifier) {}

    std::weak_ptr<VistelEpisodeViewController> parent;
    std::array<std::shared_ptr<ui::Button>, kSlots> titleLabels;    // titleLabel, titleLabel2 ...
    std::array<std::shared_ptr<ui::ImageView>, kSlots> prevueViews;  // prevueView, prevueView2 ...

    void setIndexIsPlaying(int slot, bool playing) { updateEpisodeIndex(slot, playing ? VistelEpisodeItemPlaying : VistelEpisodeItemNormal); }
    void setIndexIsLooked(int slot, bool looked) { updateEpisodeIndex(slot, looked ? VistelEpisodeItemMarked : VistelEpisodeItemNormal); }
    void setIndexIsDownloaded(int slot, bool done) { updateEpisodeIndex(slot, done ? VistelEpisodeItemMarked : VistelEpisodeItemNormal); }
    // Any other state, or a slot outside 0-3, changes nothing.
    void updateEpisodeIndex(int slot, int state);
};

class VistelEpisodeCell2 : public fnd::Subclass<VistelEpisodeCell2, BaseTableViewCell> {
public:
    static const fnd::Class& class_info();  // "VistelEpisodeCell2"

    explicit VistelEpisodeCell2(const ui::LayoutCoder& coder) : Subclass(coder, kEpisodeCell2Identifier) {}

    std::weak_ptr<VistelEpisodeViewController> parent;
    std::shared_ptr<ui::Label> titleLabel;
    std::shared_ptr<ui::ProgressView> progressView;
};

// The layouts "EpisodeCell1", "EpisodeCell2", "RefreshHeader" and "RefreshFooter".
void registerEpisodeListLayouts();

// The image of that name in the player's resource bundle ("@2x" first on a
// double-resolution screen, its size half the pixels); null when there is none.
std::shared_ptr<ui::Image> vistel_bundleImage(std::string_view name);
