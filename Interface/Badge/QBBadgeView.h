#pragma once

#include "ui/Button.h"

#include <optional>

// A filled circle: the red dot that marks something new. Its background image is the circle of its colour and
// height, shared through QBBadgeViewCache.
class QBBadgeView : public ui::Button {
public:
    QBBadgeView(double height, std::optional<ui::Color> color);

    // The hidden state only; nothing is played.
    void showWithAnimation();
    void hideWithAnimation();

    // The circle of diameter height at the screen's scale, from the cache or drawn and kept there.
    static ui::ImageRef circleImage(double height, const std::optional<ui::Color>& color);
};
