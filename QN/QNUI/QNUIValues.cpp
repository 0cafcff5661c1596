/*
 * Copies each value field by field, without scaling or clamping; the insets go top, left, bottom,
 * right.
 */
#include "QN/QNUI/QNUIValues.h"

ui::Color qn_uiValue(const QNColor& color) { return ui::Color::rgba(color.red, color.green, color.blue, color.alpha); }

ui::Font qn_uiValue(const QNFont& font) { return ui::Font::named(font.name, font.size); }

ui::EdgeInsets qn_uiValue(const QNEdgeInsets& insets) {
    return ui::EdgeInsets{insets.top, insets.left, insets.bottom, insets.right};
}
