// UILabel(QNUI): labels sized to their text in their own font and line-break
// mode, the origin kept; a label without text gets 0. Main thread only.
#pragma once

#include <cfloat>

namespace ui {
class Label;
}

// The width of the text on one line, at most maxWidth; the height kept.
void qn_adjustsWidthToFitText(ui::Label* label, float maxWidth = FLT_MAX);
// Width and height of the text laid into the width (as many lines as it takes).
void qn_adjustsSizeToFitText(ui::Label* label, float width);
