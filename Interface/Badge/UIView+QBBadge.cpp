/*
 * Hangs a dot on an existing view without subclassing it. The dot is stored as an associated value
 * of the view, and adding, showing and hiding all find it through that one value. Adding creates
 * it hidden and fixes its size and place with constraints; a later show or hide only flips its
 * visibility, so a dot must be added before it can be shown.
 */
#include "Interface/Badge/UIView+QBBadge.h"

#include "Interface/Skin/MVInterfaceStyle.h"
#include "ui/LayoutConstraint.h"

namespace {

constexpr const char* kBadgeViewKey = "qb_badgeView";

// Ties one edge of the badge to the same edge of the host, shifted by constant points; positive
// values move it right or down.
void constrain(ui::View& host, const std::shared_ptr<ui::View>& badge, ui::LayoutAttribute attribute, double constant) {
    auto constraint = ui::LayoutConstraint::constraintWithItem(badge, attribute, ui::LayoutRelation::Equal,
                                                               host.shared_from_this(), attribute, 1, constant);
    if (constraint)
        ui::addConstraint(host, constraint);
}

} // namespace

void UIViewQBBadge::qb_addBadgeDot(ui::View& view) {
    qb_addBadgeDotAtPosition(view, QBBadgePositionTopRight);
}

void UIViewQBBadge::qb_addBadgeDotAtPosition(ui::View& view, long position) {
    qb_addBadgeDotAtPosition(view, position, {0, 0}, kDefaultHeight, MVInterfaceStyle::kBadge);
}

void UIViewQBBadge::qb_addBadgeDotAtPosition(ui::View& view, long position, ui::Point badgeOffset, double height,
                                             std::optional<ui::Color> color) {
    // The first dot wins: a later call with another position, height or colour leaves it as it is.
    if (qb_badgeView(view))
        return;
    auto badge = std::make_shared<QBBadgeView>(height, color);
    setQb_badgeView(view, badge);
    // Otherwise the constraints derived from the autoresizing mask would compete with the explicit
    // ones below.
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    badge->setHidden(true);
    // The dot lies partly or wholly outside the view's bounds, where clipping would cut it off.
    view.setClipsToBounds(false);
    view.addSubview(badge);
    ui::addConstraint(*badge, ui::anchor(badge, ui::LayoutAttribute::Width).equalToConstant(height));
    ui::addConstraint(*badge, ui::anchor(badge, ui::LayoutAttribute::Height).equalToConstant(height));

    using A = ui::LayoutAttribute;
    switch (position) {
    case QBBadgePositionTopRight:
        // With a height of 7 and no offset the top constant is -3.5, which centres the dot on the
        // top edge. The right constant is 7, the dot's full width, so its left edge meets the
        // view's right edge.
        constrain(view, badge, A::Top, badgeOffset.y - height / 2);
        constrain(view, badge, A::Right, badgeOffset.x + height);
        break;
    case QBBadgePositionTopLeft:
        constrain(view, badge, A::Top, badgeOffset.y - height / 2);
        // Mirrors the right side: -7 puts the dot's right edge on the view's left edge.
        constrain(view, badge, A::Left, badgeOffset.x - height);
        break;
    case QBBadgePositionBottomRight:
        constrain(view, badge, A::Bottom, badgeOffset.y + height / 2);
        constrain(view, badge, A::Right, badgeOffset.x + height);
        break;
    case QBBadgePositionBottomLeft:
        constrain(view, badge, A::Bottom, badgeOffset.y + height / 2);
        constrain(view, badge, A::Left, badgeOffset.x - height);
        break;
    // The dot is still stored, added and sized here, but gets no constraint that places it.
    default:
        break;
    }
}

void UIViewQBBadge::qb_showBadgeAnimated(ui::View& view, bool animated) {
    auto badge = qb_badgeView(view);
    if (!badge)
        return;
    if (animated)
        badge->showWithAnimation();
    else
        badge->setHidden(false);
}

void UIViewQBBadge::qb_hideBadgeAnimated(ui::View& view, bool animated) {
    auto badge = qb_badgeView(view);
    if (!badge)
        return;
    if (animated)
        badge->hideWithAnimation();
    else
        badge->setHidden(true);
}

std::shared_ptr<QBBadgeView> UIViewQBBadge::qb_badgeView(const ui::View& view) {
    auto* badge = view.associatedValue<std::shared_ptr<QBBadgeView>>(kBadgeViewKey);
    return badge ? *badge : nullptr;
}

// Changes the association only; adding the dot as a subview is left to the caller, and null clears
// the entry.
void UIViewQBBadge::setQb_badgeView(ui::View& view, std::shared_ptr<QBBadgeView> badgeView) {
    if (badgeView)
        view.setAssociatedValue(kBadgeViewKey, std::move(badgeView));
    else
        view.removeAssociatedValue(kBadgeViewKey);
}
