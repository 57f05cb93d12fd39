/*
 * Builds one sorted list of colour stops from the layer's colours and locations, then uses it in
 * two ways: to paint the gradient with cairo and to work out the colour at a single point. Both
 * paths scale the start and end points by the layer's bounds and hold the end colours beyond the
 * line, so a change to the geometry or the stops has to reach both for them to agree.
 */
#include "ui/GradientLayer.h"

#include "ui/CairoHandles.h"

#include <cairo.h>

#include <algorithm>

namespace ui {

std::vector<std::pair<double, Color>> GradientLayer::stops() const {
    std::vector<std::pair<double, Color>> result;
    size_t n = colors_.size();
    // Locations count only when there is one for each colour. Otherwise the colours are spread
    // evenly: three land at 0, 0.5 and 1, a lone one at 0.
    bool placed = locations_.size() == n;
    for (size_t i = 0; i < n; ++i) {
        double at = placed ? std::clamp(locations_[i], 0.0, 1.0) : (n > 1 ? static_cast<double>(i) / (n - 1) : 0);
        result.emplace_back(at, colors_[i]);
    }
    // Stable, so colours that share a location keep their given order and form a hard edge in the
    // intended direction.
    std::stable_sort(result.begin(), result.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return result;
}

Color GradientLayer::colorAtPoint(Point point) const {
    auto list = stops();
    if (list.empty())
        return Color::clearColor();
    Rect b = bounds();
    Point start{b.minX() + startPoint_.x * b.width(), b.minY() + startPoint_.y * b.height()};
    Point end{b.minX() + endPoint_.x * b.width(), b.minY() + endPoint_.y * b.height()};
    double dx = end.x - start.x, dy = end.y - start.y;
    double length2 = dx * dx + dy * dy;
    // Where the point projects onto the gradient's line, 0 at the start and 1 at the end.
    double t = length2 > 0 ? ((point.x - start.x) * dx + (point.y - start.y) * dy) / length2 : 0;
    if (t <= list.front().first)
        return list.front().second;
    if (t >= list.back().first)
        return list.back().second;
    for (size_t i = 1; i < list.size(); ++i) {
        double at = list[i].first;
        if (t > at)
            continue;
        const Color& color = list[i].second;
        double fromAt = list[i - 1].first;
        const Color& from = list[i - 1].second;
        // Here t lies above fromAt and no higher than at: between stops at 0 and 0.5, t = 0.25
        // gives f = 0.5.
        double f = at > fromAt ? (t - fromAt) / (at - fromAt) : 1;
        // Interpolated premultiplied, as drawing blends them.
        double alpha = from.alpha + (color.alpha - from.alpha) * f;
        auto channel = [&](double a, double c) {
            double premultiplied = a * from.alpha + (c * color.alpha - a * from.alpha) * f;
            // Undoes the premultiplying; zero alpha would divide by zero. Halfway from opaque red
            // to a clear colour, red is 0.5 / 0.5 = 1, so it fades without darkening.
            return alpha > 0 ? premultiplied / alpha : 0;
        };
        return Color::rgba(channel(from.red, color.red), channel(from.green, color.green),
                           channel(from.blue, color.blue), alpha);
    }
    return list.back().second;
}

void GradientLayer::drawInContext(cairo_t* cr) {
    auto list = stops();
    if (list.empty())
        return;
    Rect b = bounds();
    CairoPattern pattern(
        cairo_pattern_create_linear(b.minX() + startPoint_.x * b.width(), b.minY() + startPoint_.y * b.height(),
                                    b.minX() + endPoint_.x * b.width(), b.minY() + endPoint_.y * b.height()));
    for (auto& [at, color] : list)
        cairo_pattern_add_color_stop_rgba(pattern.get(), at, color.red, color.green, color.blue, color.alpha);
    // Matches the early returns in colorAtPoint(), which give the first or last colour outside the
    // line.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_set_source(cr, pattern.get());
    cairo_fill(cr);
}

} // namespace ui
