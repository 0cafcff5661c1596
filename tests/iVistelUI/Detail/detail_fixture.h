// What the detail page's tests share beyond the common views' fixture: the
// colours of a drawn score or update line, one letter a UTF-16 unit.
#pragma once

#include <string>

#include "iVistelUI/Common/common_views_fixture.h"
#include "iVistelUI/Detail/QNiPhoneCoreTextLabel.h"

namespace common_views_test {

// 'o' orange, 'g' grey, '-' the label's own colour.
inline std::string colours_of(const ui::AttributedString& line) {
    std::string out;
    for (size_t i = 0; i < line.text.length(); ++i) {
        ui::Color c = look_at(line, i).colour;
        out += c == QNiPhoneCoreTextLabel::orange() ? 'o' : c == QNiPhoneCoreTextLabel::grey() ? 'g' : '-';
    }
    return out;
}

}  // namespace common_views_test
