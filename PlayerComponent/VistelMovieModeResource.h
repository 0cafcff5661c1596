// VistelMovieModeResource: the images of the player's picture-size button,
// one a size mode (0 narrow, 1 expand, 2 original, 3 high), PNG files of
// the player's resource bundle. A negative mode reads as 0, one above 3 as 3.
#pragma once

#include <string>
#include <vector>

class VistelMovieModeResource {
public:
    // "controlbar_narrow_normal", "controlbar_expand_normal", "controlbar_original_normal", "controlbar_high_normal".
    static const std::vector<std::string>& enableNormalImageNames();
    // The "_hover" twins, but the fourth: "controlbar_high_normal".
    static const std::vector<std::string>& enableHighlightImageNames();
    static const std::string& normalImageName(int mode);
    static const std::string& highlightImageName(int mode);
    // The index of the mode's images.
    static int imageIndex(int mode);
};
