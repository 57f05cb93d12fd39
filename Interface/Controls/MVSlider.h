#pragma once

#include "ui/Slider.h"

// A slider whose touch area reaches 10 points above and below it, so a thin track is easy to hit.
class MVSlider : public ui::Slider {
public:
    static constexpr double kTouchOutset = 10;

    using ui::Slider::Slider;

    bool pointInside(ui::Point point, const ui::Event* event) const override;
};
