#pragma once

#include "ui/Color.h"
#include "ui/Image.h"

#include <optional>

namespace image_effects {

// The box size that three box passes need to approach a gaussian of the radius, in pixels; always odd.
int boxSizeForRadius(double radiusInPixels);

// The image blurred with a radius in points (three box passes, edges extended), then washed with the tint
// colour when one is given. Any thread. The upright image at its own scale; none for an empty image.
ui::ImageRef applyBlurWithRadius(const ui::ImageRef& image, double radius,
                                 const std::optional<ui::Color>& tintColor = std::nullopt);

} // namespace image_effects
