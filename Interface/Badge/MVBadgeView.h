#pragma once

#include "ui/Button.h"
#include "ui/LayoutConstraint.h"

#include <optional>
#include <string>

// A red pill with a white count of one to three characters: a circle for one character, 4/3 of the height
// wide for two, twice the height for three or more. Hidden while it has no text. Its height comes from its
// owner's layout; touches pass through it.
class MVBadgeView : public ui::Button {
public:
    MVBadgeView();
    explicit MVBadgeView(const ui::Rect& frame);

    const std::optional<std::string>& badge() const { return badge_; }
    void setBadge(std::optional<std::string> badge);
    // Installed on the badge, 1 point until a text sizes it.
    const ui::LayoutConstraintRef& widthCt();

    void updateConstraints() override;
    void layoutSubviews() override;

    // A 1 × 1 point image of the system red at the screen's scale, stretched over the whole badge.
    static ui::ImageRef imageWithSize(ui::Size size);

private:
    void setUp();
    // The height the owner's layout gives: the badge's own height constraint, else its bounds.
    double layoutHeight() const;

    std::optional<std::string> badge_;
    ui::LayoutConstraintRef widthCt_;
};
