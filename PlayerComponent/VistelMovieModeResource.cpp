/*
 * Turns a size mode into an image name by clamping it to an index that both name lists share, so
 * the lists must keep the same length and order.
 */
#include "PlayerComponent/VistelMovieModeResource.h"

#include <algorithm>

const std::vector<std::string>& VistelMovieModeResource::enableNormalImageNames() {
    static const std::vector<std::string> names = {"controlbar_narrow_normal", "controlbar_expand_normal",
                                                   "controlbar_original_normal", "controlbar_high_normal"};
    return names;
}

const std::vector<std::string>& VistelMovieModeResource::enableHighlightImageNames() {
    static const std::vector<std::string> names = {"controlbar_narrow_hover", "controlbar_expand_hover",
                                                   "controlbar_original_hover", "controlbar_high_normal"};
    return names;
}

int VistelMovieModeResource::imageIndex(int mode) {
    // The upper bound is the normal list's length less one, 4 - 1 = 3, so mode 7 gives 3; a
    // shorter highlight list would be read past its end.
    return std::clamp(mode, 0, int(enableNormalImageNames().size()) - 1);
}

const std::string& VistelMovieModeResource::normalImageName(int mode) { return enableNormalImageNames()[imageIndex(mode)]; }

const std::string& VistelMovieModeResource::highlightImageName(int mode) {
    return enableHighlightImageNames()[imageIndex(mode)];
}
