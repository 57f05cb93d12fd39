#pragma once

#include "ui/Layer.h"

#include <vector>

namespace ui {

// A free layer filled with a linear gradient along the line from startPoint to endPoint (unit coordinates of
// its bounds: {0.5, 0} to {0.5, 1}, top to bottom, by default). Without locations the colours are spread
// evenly; with them, each colour sits at its location (0 to 1, one per colour, otherwise ignored). Before the
// first stop and after the last the end colours continue.
class GradientLayer : public Layer {
public:
    static std::shared_ptr<GradientLayer> create() { return std::make_shared<GradientLayer>(); }

    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors) { colors_ = std::move(colors); }
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> locations) { locations_ = std::move(locations); }
    Point startPoint() const { return startPoint_; }
    void setStartPoint(Point point) { startPoint_ = point; }
    Point endPoint() const { return endPoint_; }
    void setEndPoint(Point point) { endPoint_ = point; }

    // The colour the gradient gives at a point of the bounds (what drawing fills there).
    Color colorAtPoint(Point point) const;

    void drawInContext(cairo_t* cr) override;

private:
    // The stops as drawn: (location, colour), locations rising.
    std::vector<std::pair<double, Color>> stops() const;

    std::vector<Color> colors_;
    std::vector<double> locations_;
    Point startPoint_{0.5, 0};
    Point endPoint_{0.5, 1};
};

using GradientLayerRef = std::shared_ptr<GradientLayer>;

} // namespace ui
