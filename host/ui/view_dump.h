// Reading the tree as data: dump prints one line per view, indented by
// depth: class, tag, frame, origin in the window, hidden, alpha, then the
// view's own details (text, image, states). Finders by tag, text and class
// name search depth first, self included. A tree in a window is laid out first.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/ui/view.h"

namespace ui {

std::string dump(View& root);
View* findViewByTag(View& root, int tag);
std::vector<View*> findViewsByText(View& root, std::string_view text);
// Views of that class or a subclass, by the toolkit's class names.
std::vector<View*> findViewsByClass(View& root, std::string_view class_name);

}  // namespace ui
