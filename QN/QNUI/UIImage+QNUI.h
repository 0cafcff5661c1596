// UIImage(QNUI): the kit's image loading and its two image operations, as
// free functions (the image first). Stretches and cuts work in the bitmap's
// pixels: a size in points is points x the image's scale in pixels, so an
// "@2x" image stretches and cuts to the same look as its plain twin, at
// twice the pixels. Main thread only.
#pragma once

#include <memory>
#include <string_view>

#include "host/ui/geometry.h"
#include "host/ui/image.h"

// The main bundle's "<name>.png" read from its file, not cached ("<name>@2x.png"
// first on a screen of scale 2 or more); without such a file, the cached
// lookup of the name. Null when neither finds an image.
std::shared_ptr<ui::Image> qn_imageNamed(std::string_view name);
// The cached image "<name>.<type>", or "<name>-568h.<type>" on a 4-inch phone.
std::shared_ptr<ui::Image> qn_autoLayoutImageNamed(std::string_view name, std::string_view type);
// A fully transparent image of that size in points at the main screen's scale.
std::shared_ptr<ui::Image> qn_createEmptyImageOfSize(ui::Size size);
// A new image of newSize points at the image's scale, drawn in nine parts
// with the insets in points: the four corners at their inset sizes, the four
// edges stretched along their length, the centre stretched both ways; a
// corner or edge with a zero inset is left out. Null for a null image.
std::shared_ptr<ui::Image> qn_stretchToImageWithCapInsets(const ui::Image* image, ui::EdgeInsets insets,
                                                          ui::Size newSize);
// A stretchable image (left and top caps, the point after each cap
// stretched) drawn at newSize through the nine-part stretch above, as bars
// draw their backgrounds. Null for a null image.
std::shared_ptr<ui::Image> qn_stretchableImageAtSize(const ui::Image* image, ui::Size newSize);
// The top-left part of that size in points, the size first multiplied by the
// whole factor image width / size width when that is 2 or more; at the
// image's scale. Null for a null image or when nothing is left.
std::shared_ptr<ui::Image> qn_adjustImageOfSize(const ui::Image* image, ui::Size size);
