// Geometry in float points, as the view callers compute it: points, sizes,
// rectangles (origin at the top left, y growing down), edge insets and 2-D
// affine transforms. A rectangle with a negative size is read as its
// standardised form by the min/max helpers.
#pragma once

#include <string>

namespace ui {

struct Point {
    float x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    float width = 0, height = 0;
    bool operator==(const Size&) const = default;
};

struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
    Rect(Point o, Size s) : origin(o), size(s) {}
    float min_x() const;
    float min_y() const;
    float max_x() const;
    float max_y() const;
    float mid_x() const { return (min_x() + max_x()) / 2; }
    float mid_y() const { return (min_y() + max_y()) / 2; }
    bool is_empty() const { return size.width == 0 || size.height == 0; }
    bool contains(Point p) const;
    bool operator==(const Rect&) const = default;
};

// Insets from each edge (negative values grow the rectangle).
struct EdgeInsets {
    float top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const EdgeInsets&) const = default;
};

Rect inset_rect(const Rect& r, const EdgeInsets& in);
Rect intersect_rect(const Rect& a, const Rect& b);  // empty at the origin of a when apart
Rect union_rect(const Rect& a, const Rect& b);

// x' = a x + c y + tx, y' = b x + d y + ty.
struct AffineTransform {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform translation(float x, float y) { return {1, 0, 0, 1, x, y}; }
    static AffineTransform scaling(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(float radians);  // clockwise on screen for a positive angle

    bool is_identity() const { return *this == AffineTransform(); }
    // This transform followed by other.
    AffineTransform concat(const AffineTransform& other) const;
    // The inverse; this transform unchanged when it cannot be inverted.
    AffineTransform inverted() const;
    Point apply(Point p) const;
    Size apply(Size s) const;  // the linear part only
    Rect apply(const Rect& r) const;  // the bounding box of the transformed corners
    bool operator==(const AffineTransform&) const = default;
};

std::string to_string(Point p);
std::string to_string(Size s);
std::string to_string(const Rect& r);  // "{{x, y}, {w, h}}"

}  // namespace ui
