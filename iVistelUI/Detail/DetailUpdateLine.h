// What the detail page's header shows on its score and update labels, from
// the detail reply: the score ("%0.1f", hidden at 0.1 or less) and the line
// that tells how far the series has been updated, chosen by how the
// episodes are shown (displayType 1 numbered pages, 2 variety issues, 3 list
// rows), the movie's type, whether the series is finished, its total T, the
// latest episode's version text V (empty when nil or "") and the episodes
// now available E. The line also says the label mode (its tag) and which of
// the label's highlighted numbers it sets. Main thread.
#pragma once

#include <optional>

#include "host/foundation/optional_text.h"
#include "host/foundation/ustring.h"

class QNiPhoneCoreTextLabel;

struct DetailUpdateLine {
    bool hidden = false;     // the label is hidden
    bool unchanged = false;  // the label keeps what it shows (and is shown)
    fnd::UString text;
    int tag = 0;
    bool setsVersion = false, setsTotal = false;
    fnd::OptionalText version, total;
};

DetailUpdateLine detailUpdateLine(int displayType, int movieType, bool finished, int total,
                                  const fnd::OptionalText& version, int episodeCount);
// Puts the line on the label (its drawn text, text, tag and numbers) and shows or hides it.
void applyDetailUpdateLine(QNiPhoneCoreTextLabel& label, const DetailUpdateLine& line);

struct DetailScore {
    bool hidden = true;
    fnd::UString text;  // "%0.1f"
};
DetailScore detailScore(float score);
// Puts the score on the label in the score mode and shows or hides it.
void applyDetailScore(QNiPhoneCoreTextLabel& label, const DetailScore& score);
