/*
 * Keeps the episode and related-movie items of a side panel and answers its lists by list type. A
 * panel first passes a fill's params to takeFill and calls fillOnline only when that returns true;
 * fillLocal needs no such step. Positions count places in the stored vector, not the source rows,
 * and playType decides which id an episode is known by.
 */
#include "PlayerComponent/SidePanelItems.h"

#include "QN/QNUI/UIView+QNUI.h"
#include "host/foundation/optional_text.h"

SidePanelItems::SidePanelItems() {
    episodes.reserve(20);
    relatives.reserve(20);
}

SidePanelItems::Fill SidePanelItems::fillAskedBy(const fnd::Value& params) {
    // This pair is tested first and beats the optional fourth flag: [5, YES, NO, YES] asks
    // nothing, [5, YES, YES, YES] only selects, and [5, NO, NO] refills.
    if (params.at(1).bool_value() && !params.at(2).bool_value()) return Fill::nothing;
    if (params.items().size() > 3 && params.at(3).bool_value()) return Fill::selectOnly;
    return Fill::refill;
}

bool SidePanelItems::takeFill(const fnd::Value& params, VistelEpisodeViewController* list) const {
    switch (fillAskedBy(params)) {
        case Fill::nothing:
            return false;
        case Fill::selectOnly:
            // An unknown episode or a null list leaves the selection as it was.
            if (const int position = positionOfEpisode(params.at(0).uint_value()); position >= 0 && list)
                list->setSelectIndex(position);
            return false;
        case Fill::refill:
            break;
    }
    return true;
}

void SidePanelItems::clear() {
    // playType is left alone, so an emptied panel still counts as online or local.
    episodes.clear();
    relatives.clear();
}

void SidePanelItems::fillOnline(int movieId, const fnd::Value& episodeRows, const fnd::Value& relatedRows,
                                bool regularOnly) {
    clear();
    playType = kPlayOnline;
    for (const fnd::Value& row : episodeRows.items()) {
        auto episode = VistelEpisodeData::fromOnlineEpisode(movieId, row, true);
        // Skipped rows shift the positions: chapter types 1, 2, 1 put the third row at position 1.
        if (regularOnly && episode->chapterType != 1) continue;
        episodes.push_back(std::move(episode));
    }
    for (const fnd::Value& row : relatedRows.items()) relatives.push_back(VistelMovieData::fromRelatedMovie(row));
}

int SidePanelItems::fillLocal(const fnd::Value& rows) {
    clear();
    playType = kPlayLocal;
    int movieId = 0;
    for (const fnd::Value& row : rows.items()) {
        episodes.push_back(VistelEpisodeData::fromLocalEpisode(row));
        // Each row overwrites the id, so the last one stands.
        movieId = episodes.back()->movieId;
    }
    return movieId;
}

int SidePanelItems::positionOfEpisode(uint32_t episodeIndex) const {
    for (size_t i = 0; i < episodes.size(); ++i)
        if (uint32_t(episodes[i]->episodeIndex) == episodeIndex) return int(i);
    return -1;
}

int SidePanelItems::episodeId(int position) const {
    // A list with no selection passes -1 and gets 0.
    if (position < 0 || position >= int(episodes.size())) return 0;
    const VistelEpisodeData& episode = *episodes[size_t(position)];
    return playType == kPlayLocal ? episode.localTaskId : playType == kPlayOnline ? episode.episodeIndex : 0;
}

std::vector<fnd::Ref> SidePanelItems::itemsFor(int listType, bool withPopupGrid) const {
    switch (listType) {
        case VistelEpisodeRelative:
            // The result shares ownership of the items, so they outlive a later clear().
            return {relatives.begin(), relatives.end()};
        case VistelEpisodePopupGrid:
            if (!withPopupGrid) return {};
            [[fallthrough]];
        case VistelEpisodeTextOneLine:
        case VistelEpisodeTextTwoLine:
        case VistelEpisodeShortMovie:
            return {episodes.begin(), episodes.end()};
        default:
            return {};
    }
}

fnd::Ref SidePanelItems::itemAt(int listType, bool withPopupGrid, int index) const {
    // Builds the whole vector for each lookup. The range check gives null for a row that a newer,
    // shorter fill no longer has.
    std::vector<fnd::Ref> items = itemsFor(listType, withPopupGrid);
    return index >= 0 && index < int(items.size()) ? items[size_t(index)] : nullptr;
}

fnd::Value SidePanelItems::relatedRequest(const VistelMovieData& movie) {
    return fnd::Value::array({fnd::Value(movie.movieId), fnd::Value(movie.movieType), fnd::text_value(movie.name)});
}

void vistel_showListInContainer(ui::View* container, VistelEpisodeViewController* list) {
    if (!container || !list) return;
    clearSubviews(container);
    container->addSubview(list->viewRef());
    setSize(&list->view(), container->frame().size);
    // The centre is taken from the container's bounds, the coordinates its subviews are placed in.
    list->view().setCenter(boundsCenter(container));
}
