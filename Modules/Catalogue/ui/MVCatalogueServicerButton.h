#pragma once

#include "ui/Button.h"
#include "ui/Geometry.h"

#include <functional>
#include <memory>

class MVUserModel;

// The round customer-service button that floats at the bottom right of the subject and group pages; hidden until
// the customer-service account is known.
struct MVCatalogueServicerButton {
    static constexpr double kSide = 50;
    static constexpr double kMargin = 15;
    static constexpr double kTitleFontSize = 14;
    static constexpr double kMinimumTitleFontSize = 10;
    // The title's room on either side inside the round button.
    static constexpr double kTitlePadding = 4;

    static std::shared_ptr<ui::Button> create(std::function<void()> action);
    static ui::Rect frameInBounds(const ui::Rect& bounds);
    // Asks the service for the customer-service account: the button shows once there is one, which `found` is
    // given; a failure keeps it hidden and says why. The button is held weakly.
    static void loadServicer(const std::shared_ptr<ui::Button>& button,
                             std::function<void(const std::shared_ptr<MVUserModel>&)> found);
};
