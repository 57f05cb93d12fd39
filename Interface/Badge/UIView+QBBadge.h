#pragma once

#include "Interface/Badge/QBBadgeView.h"
#include "ui/View.h"

#include <memory>
#include <optional>

// Where a dot sits on its view.
enum QBBadgePosition : long {
    QBBadgePositionTopRight = 0,
    QBBadgePositionTopLeft = 1,
    QBBadgePositionBottomRight = 2,
    QBBadgePositionBottomLeft = 3,
};

// A red dot on any view: added once, hidden until shown. With a zero offset it sits just outside the view's
// side, centred on its top or bottom edge. The view must be held by a std::shared_ptr.
struct UIViewQBBadge {
    static constexpr double kDefaultHeight = 7;

    static void qb_addBadgeDot(ui::View& view);
    static void qb_addBadgeDotAtPosition(ui::View& view, long position);
    // Nothing changes when the view has a dot already. A position outside 0 to 3 places nothing.
    static void qb_addBadgeDotAtPosition(ui::View& view, long position, ui::Point badgeOffset, double height,
                                         std::optional<ui::Color> color);
    // Nothing happens on a view without a dot; animated or not, the effect is the same.
    static void qb_showBadgeAnimated(ui::View& view, bool animated);
    static void qb_hideBadgeAnimated(ui::View& view, bool animated);

    static std::shared_ptr<QBBadgeView> qb_badgeView(const ui::View& view);
    static void setQb_badgeView(ui::View& view, std::shared_ptr<QBBadgeView> badgeView);
};
