// An image stretched between cap insets, for backgrounds of any size.
#pragma once

#include <memory>

#include "host/ui/geometry.h"
#include "host/ui/image.h"

// A copy of image that keeps the insets (top, left, bottom, right) and
// stretches what lies between them; null for a null image.
std::shared_ptr<ui::Image> stretchableImageWithCapInsets(const std::shared_ptr<const ui::Image>& image,
                                                         ui::EdgeInsets insets);
