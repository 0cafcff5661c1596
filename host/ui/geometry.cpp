/*
 * Does the arithmetic for rectangles and transforms and prints them as text. Containment,
 * intersection, union and transforming go through the min/max edges, so a negative width or height
 * means the same area measured from its other corner. inset_rect works on the stored origin and
 * size instead.
 */
#include "host/ui/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

float Rect::min_x() const { return std::min(origin.x, origin.x + size.width); }
float Rect::min_y() const { return std::min(origin.y, origin.y + size.height); }
float Rect::max_x() const { return std::max(origin.x, origin.x + size.width); }
float Rect::max_y() const { return std::max(origin.y, origin.y + size.height); }

// The right and bottom edges are outside, so two rectangles that abut never both claim a point,
// and a zero-sized one contains nothing.
bool Rect::contains(Point p) const {
    return p.x >= min_x() && p.x < max_x() && p.y >= min_y() && p.y < max_y();
}

// Insets are not clamped to the size: width 10 at x 0 with left and right 8 gives origin 8 and
// width -6, which the edge helpers read as 2 to 8.
Rect inset_rect(const Rect& r, const EdgeInsets& in) {
    return Rect(r.origin.x + in.left, r.origin.y + in.top, r.size.width - in.left - in.right,
                r.size.height - in.top - in.bottom);
}

Rect intersect_rect(const Rect& a, const Rect& b) {
    float x0 = std::max(a.min_x(), b.min_x()), y0 = std::max(a.min_y(), b.min_y());
    float x1 = std::min(a.max_x(), b.max_x()), y1 = std::min(a.max_y(), b.max_y());
    if (x1 <= x0 || y1 <= y0) return Rect(a.origin, Size());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// An empty rectangle still counts: a default Rect stretches the result to take in (0, 0).
Rect union_rect(const Rect& a, const Rect& b) {
    float x0 = std::min(a.min_x(), b.min_x()), y0 = std::min(a.min_y(), b.min_y());
    float x1 = std::max(a.max_x(), b.max_x()), y1 = std::max(a.max_y(), b.max_y());
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

AffineTransform AffineTransform::rotation(float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return {c, s, -s, c, 0, 0};
}

// Order matters: scaling by 2 and then moving by 10 takes x = 3 to 16, the other way round to 26.
AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    return {a * o.a + b * o.c,  a * o.b + b * o.d,  c * o.a + d * o.c,
            c * o.b + d * o.d,  tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::inverted() const {
    float det = a * d - b * c;
    if (det == 0) return *this;
    AffineTransform r{d / det, -b / det, -c / det, a / det, 0, 0};
    // The translation is undone through the inverted linear part: scale 2 with tx 10 gives -5, so
    // 16 goes back to 8 - 5 = 3.
    r.tx = -(tx * r.a + ty * r.c);
    r.ty = -(tx * r.b + ty * r.d);
    return r;
}

Point AffineTransform::apply(Point p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
Size AffineTransform::apply(Size s) const { return {a * s.width + c * s.height, b * s.width + d * s.height}; }

Rect AffineTransform::apply(const Rect& r) const {
    Point p[4] = {apply(Point{r.min_x(), r.min_y()}), apply(Point{r.max_x(), r.min_y()}),
                  apply(Point{r.min_x(), r.max_y()}), apply(Point{r.max_x(), r.max_y()})};
    float x0 = p[0].x, x1 = p[0].x, y0 = p[0].y, y1 = p[0].y;
    for (const Point& q : p) {
        x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
    }
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

static std::string num(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", double(v) == 0 ? 0.0 : double(v));
    return buf;
}

std::string to_string(Point p) { return "{" + num(p.x) + ", " + num(p.y) + "}"; }
std::string to_string(Size s) { return "{" + num(s.width) + ", " + num(s.height) + "}"; }
std::string to_string(const Rect& r) { return "{" + to_string(r.origin) + ", " + to_string(r.size) + "}"; }

}  // namespace ui
