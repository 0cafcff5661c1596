// What both side panels (phone and pad) hold for their two lists: the
// episode and related-movie items made from the player's arrays, what
// plays (online lists or local episodes), and the list helpers they share.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "PlayerComponent/VistelEpisodeViewController.h"
#include "host/foundation/value.h"
#include "iVistelUI/Common/VistelMovieData.h"

struct SidePanelItems {
    static constexpr int kNothingLoaded = 12;
    static constexpr int kPlayOnline = 0;
    static constexpr int kPlayLocal = 1;

    std::vector<std::shared_ptr<VistelEpisodeData>> episodes;
    std::vector<std::shared_ptr<VistelMovieData>> relatives;
    int playType = kNothingLoaded;

    // What a fill's params [episode, YES/NO, YES/NO(, YES/NO)] ask: nothing
    // (the second YES and the third NO), only the selection of their episode
    // (a fourth YES), or new lists.
    enum class Fill { nothing, selectOnly, refill };
    static Fill fillAskedBy(const fnd::Value& params);
    // Takes a fill's params for a panel showing `list`: true when the lists
    // are to be made anew; otherwise nothing is asked, or only the list's
    // selection, which is moved here.
    bool takeFill(const fnd::Value& params, VistelEpisodeViewController* list) const;

    SidePanelItems();
    void clear();
    // Online rows of movieId ([index, title, brief, label, chapter type] and
    // [id, name, brief, detail URL, score]); regularOnly leaves out all but chapter type 1.
    void fillOnline(int movieId, const fnd::Value& episodeRows, const fnd::Value& relatedRows, bool regularOnly);
    // Local episode rows; the movie id of the last row, 0 with none.
    int fillLocal(const fnd::Value& rows);
    // The position of the first episode of that index; -1 when none.
    int positionOfEpisode(uint32_t episodeIndex) const;
    // The episode at that list position: its local task id (local), episode index (online); else 0.
    int episodeId(int position) const;
    // The items a list of that type reads (the popup grid only where the panel shows it).
    std::vector<fnd::Ref> itemsFor(int listType, bool withPopupGrid) const;
    fnd::Ref itemAt(int listType, bool withPopupGrid, int index) const;
    // The related movie's play request: [movie id, movie type, name].
    static fnd::Value relatedRequest(const VistelMovieData& movie);
};

// Puts the list's view alone into the container, as large as it and centred.
void vistel_showListInContainer(ui::View* container, VistelEpisodeViewController* list);
