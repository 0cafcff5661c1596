/*
 * Builds colours and fonts from names or images, and compares and prints colours. The values are
 * plain copies, except that a pattern colour shares its image with its copies.
 */
#include "host/ui/color.h"

#include <cstdio>
#include <map>

#include "host/ui/image.h"

namespace ui {

Color Color::pattern_image(std::shared_ptr<const Image> image) {
    Color c = white(1);
    c.pattern = std::move(image);
    return c;
}

std::optional<Color> Color::named(std::string_view name) {
    // Built once, on the first call; the string_view keys point at literals, which last as long as
    // the program.
    static const std::map<std::string_view, Color> table = {
        {"blackColor", black()},           {"whiteColor", white()},
        {"clearColor", clear()},           {"darkGrayColor", dark_gray()},
        {"lightGrayColor", light_gray()},  {"grayColor", gray()},
        {"redColor", rgba(1, 0, 0)},       {"greenColor", rgba(0, 1, 0)},
        {"blueColor", rgba(0, 0, 1)},      {"cyanColor", rgba(0, 1, 1)},
        {"yellowColor", rgba(1, 1, 0)},    {"magentaColor", rgba(1, 0, 1)},
        {"orangeColor", rgba(1, 0.5f, 0)}, {"purpleColor", rgba(0.5f, 0, 0.5f)},
        {"brownColor", rgba(0.6f, 0.4f, 0.2f)},
    };
    auto it = table.find(name);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

Color Color::with_alpha(float a) const {
    Color c = *this;
    c.alpha = a;
    return c;
}

// Patterns compare by pointer, so two images with equal pixels still make different colours.
bool Color::operator==(const Color& o) const {
    return red == o.red && green == o.green && blue == o.blue && alpha == o.alpha && pattern == o.pattern;
}

std::string Color::description() const {
    char buf[96];
    if (pattern)
        std::snprintf(buf, sizeof buf, "pattern %gx%g", double(pattern->size().width), double(pattern->size().height));
    else
        std::snprintf(buf, sizeof buf, "rgba(%g, %g, %g, %g)", double(red), double(green), double(blue), double(alpha));
    return buf;
}

Font Font::named(std::string name, float size) {
    Font f{std::move(name), size, false, false};
    // The search reads f.name because name has been moved from. It is case-sensitive, and
    // "Helvetica-BoldOblique" sets both flags.
    f.bold = f.name.find("Bold") != std::string::npos;
    f.italic = f.name.find("Italic") != std::string::npos || f.name.find("Oblique") != std::string::npos;
    return f;
}

}  // namespace ui
