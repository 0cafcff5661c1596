// The loading indicator of the player's ad pages (the landing page and the
// pause-time page): the kit's activity indicator, 100 x 100, no time-out,
// the player bundle's "loading_ani_gray.gif" playing at 1.5 times its
// speed (54 x 54) as its loading view, the text "加载中" and the picture
// "buffer_bar_no_logo_back" behind, centred in the page. Both pages reach
// it only through these two calls. Main thread only.
#pragma once

#include <memory>

#include "QN/QNUI/QNActivityIndicatorView.h"
#include "host/ui/view.h"

// Makes the indicator in slot the first time (delegate: the page) and adds
// it to page; starts it every time.
void vistel_showPageIndicator(std::shared_ptr<QNActivityIndicatorView>& slot, ui::View& page,
                              const std::shared_ptr<QNActivityIndicatorDelegate>& delegate);
// Stops the indicator in slot, if any, and lets it go.
void vistel_hidePageIndicator(std::shared_ptr<QNActivityIndicatorView>& slot);
