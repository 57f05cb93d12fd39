/*
 * Does the arithmetic on rectangles and affine transforms and prints the geometry types as text.
 * Nothing is changed in place: each operation returns a new value.
 */
#include "ui/Geometry.h"

#include <cstdio>

namespace ui {

Rect Rect::intersection(const Rect& r) const {
    double x0 = std::max(minX(), r.minX());
    double y0 = std::max(minY(), r.minY());
    double x1 = std::min(maxX(), r.maxX());
    double y1 = std::min(maxY(), r.maxY());
    // Rectangles that only share an edge do not intersect and give the default rectangle.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

// An empty rectangle adds nothing, so its origin does not stretch the result.
Rect Rect::unionWith(const Rect& r) const {
    if (isEmpty())
        return r.standardized();
    if (r.isEmpty())
        return standardized();
    double x0 = std::min(minX(), r.minX());
    double y0 = std::min(minY(), r.minY());
    return {x0, y0, std::max(maxX(), r.maxX()) - x0, std::max(maxY(), r.maxY()) - y0};
}

// Rounds outward: x from 0.5 to 1.5 becomes 0 to 2.
Rect Rect::integral() const {
    double x0 = std::floor(minX());
    double y0 = std::floor(minY());
    return {x0, y0, std::ceil(maxX()) - x0, std::ceil(maxY()) - y0};
}

AffineTransform AffineTransform::makeRotation(double radians) {
    double s = std::sin(radians);
    double c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

// Applies this transform first and o second, so order matters: a shift by 10 followed by a scale
// of 2 has tx 20.
AffineTransform AffineTransform::concat(const AffineTransform& o) const {
    return {a * o.a + b * o.c, a * o.b + b * o.d,          c * o.a + d * o.c,
            c * o.b + d * o.d, tx * o.a + ty * o.c + o.tx, tx * o.b + ty * o.d + o.ty};
}

AffineTransform AffineTransform::inverted() const {
    double det = a * d - b * c;
    // A transform that flattens the plane has no inverse and comes back unchanged.
    if (det == 0)
        return *this;
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

// Returns the upright box around the four moved corners, so a unit square turned by 45 degrees
// gives a box about 1.41 wide.
Rect AffineTransform::apply(const Rect& r) const {
    Rect s = r.standardized();
    Point corners[4] = {apply(Point{s.minX(), s.minY()}), apply(Point{s.maxX(), s.minY()}),
                        apply(Point{s.minX(), s.maxY()}), apply(Point{s.maxX(), s.maxY()})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const auto& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

namespace {
std::string format(const char* pattern, double v0, double v1, double v2 = 0, double v3 = 0, double v4 = 0,
                   double v5 = 0) {
    char buffer[160];
    // Surplus values are ignored by the pattern, and longer text is cut to the buffer.
    std::snprintf(buffer, sizeof buffer, pattern, v0, v1, v2, v3, v4, v5);
    return buffer;
}
} // namespace

std::string toString(const Point& p) {
    return format("{%g, %g}", p.x, p.y);
}
std::string toString(const Size& s) {
    return format("{%g, %g}", s.width, s.height);
}
std::string toString(const Rect& r) {
    return format("{{%g, %g}, {%g, %g}}", r.origin.x, r.origin.y, r.size.width, r.size.height);
}
std::string toString(const AffineTransform& t) {
    return format("[%g, %g, %g, %g, %g, %g]", t.a, t.b, t.c, t.d, t.tx, t.ty);
}

} // namespace ui
