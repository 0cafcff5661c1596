// The look settings' colours, fonts and insets as the view toolkit's values.
#pragma once

#include "QN/QNColor.h"
#include "QN/QNFrameworkConfig.h"
#include "host/ui/color.h"
#include "host/ui/geometry.h"

ui::Color qn_uiValue(const QNColor& color);
ui::Font qn_uiValue(const QNFont& font);  // by family name, "Bold" in it making it bold
ui::EdgeInsets qn_uiValue(const QNEdgeInsets& insets);
