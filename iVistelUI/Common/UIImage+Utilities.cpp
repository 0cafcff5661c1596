#include "iVistelUI/Common/UIImage+Utilities.h"

std::shared_ptr<ui::Image> stretchableImageWithCapInsets(const std::shared_ptr<const ui::Image>& image,
                                                         ui::EdgeInsets insets) {
    if (!image) return nullptr;
    // The toolkit's images all take insets, so the left-and-top-cap form is never needed.
    return image->resizableImageWithCapInsets(insets, ui::ResizingMode::stretch);
}
