// Color and Font, the two style values every view and drawing call takes.
// A colour is RGBA in 0..1 (device RGB, not premultiplied) or a pattern that
// tiles an image from the drawing's origin. A font is a name and a size in
// points with bold and italic flags; every font draws with the toolkit's one
// face (see text.h), so the name only decides bold and italic.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ui {

class Image;

struct Color {
    float red = 0, green = 0, blue = 0, alpha = 0;
    std::shared_ptr<const Image> pattern;  // set: tiles this image; the components are unused

    static Color rgba(float r, float g, float b, float a = 1) { return Color{r, g, b, a, nullptr}; }
    // From 0..255 components, as the callers' colour helpers give them.
    static Color rgba255(int r, int g, int b, float a = 1) { return rgba(r / 255.f, g / 255.f, b / 255.f, a); }
    static Color white(float w, float a = 1) { return rgba(w, w, w, a); }
    static Color pattern_image(std::shared_ptr<const Image> image);
    // The platform's named colours: "blackColor", "whiteColor", "clearColor",
    // "darkGrayColor" (0.333), "lightGrayColor" (0.667), "grayColor" (0.5),
    // "redColor", "greenColor", "blueColor", "cyanColor", "yellowColor",
    // "magentaColor", "orangeColor", "purpleColor", "brownColor"; none for others.
    static std::optional<Color> named(std::string_view name);
    static Color black() { return white(0); }
    static Color white() { return white(1); }
    static Color clear() { return white(0, 0); }
    static Color dark_gray() { return white(1.f / 3); }
    static Color light_gray() { return white(2.f / 3); }
    static Color gray() { return white(0.5f); }

    Color with_alpha(float a) const;
    bool is_clear() const { return !pattern && alpha <= 0; }
    bool operator==(const Color& o) const;
    std::string description() const;  // "rgba(r, g, b, a)" or "pattern WxH"
};

struct Font {
    std::string name = "Helvetica";
    float size = 12;
    bool bold = false;
    bool italic = false;

    static Font system(float size) { return Font{"Helvetica", size, false, false}; }
    static Font bold_system(float size) { return Font{"Helvetica-Bold", size, true, false}; }
    static Font italic_system(float size) { return Font{"Helvetica-Oblique", size, false, true}; }
    // A font by name: "Bold" in the name makes it bold, "Italic" or "Oblique" italic.
    static Font named(std::string name, float size);
    Font with_size(float s) const { Font f = *this; f.size = s; return f; }
    bool operator==(const Font&) const = default;
};

}  // namespace ui
