/*
 * Sizes and shapes a count badge from its text. setBadge stores the text and asks for a constraint
 * update; updateConstraints then picks the width from the height and the number of characters, or
 * hides the badge, and layoutSubviews rounds the ends to the final height.
 */
#include "Interface/Badge/MVBadgeView.h"

#include "Interface/Skin/MVInterfaceStyle.h"
#include "platform/SharedFrom.h"
#include "platform/Utf16.h"
#include "ui/Screen.h"

MVBadgeView::MVBadgeView() {
    setUp();
}

MVBadgeView::MVBadgeView(const ui::Rect& frame) : ui::Button(frame) {
    setUp();
}

void MVBadgeView::setUp() {
    setClipsToBounds(true);
    setUserInteractionEnabled(false);
    setHidden(true);
    setTitleColor(ui::Color::whiteColor(), ui::ControlStateNormal);
}

const ui::LayoutConstraintRef& MVBadgeView::widthCt() {
    // Made on first use: inside the constructor the badge is not yet held by a shared_ptr.
    if (!widthCt_) {
        widthCt_ = ui::anchor(sharedFrom(this), ui::LayoutAttribute::Width).equalToConstant(1);
        ui::addConstraint(*this, widthCt_);
    }
    return widthCt_;
}

double MVBadgeView::layoutHeight() const {
    // sizeToFit has just changed the bounds, and the layout that fixes them runs after this update.
    for (const auto& constraint : ui::constraints(*this))
        if (constraint->firstItem().get() == this && constraint->firstAttribute() == ui::LayoutAttribute::Height &&
            !constraint->secondItem() && constraint->relation() == ui::LayoutRelation::Equal)
            return constraint->constant();
    return bounds().size.height;
}

void MVBadgeView::setBadge(std::optional<std::string> badge) {
    badge_ = std::move(badge);
    setTitle(badge_, ui::ControlStateNormal);
    setBackgroundImage(imageWithSize({1, 1}), ui::ControlStateNormal);
    sizeToFit();
    setNeedsUpdateConstraints();
}

void MVBadgeView::updateConstraints() {
    ui::Button::updateConstraints();
    const auto& width = widthCt();
    // No text and an empty text both hide the badge; the width keeps its last value until a new
    // text sets it.
    if (!badge_ || badge_->empty()) {
        setHidden(true);
        return;
    }
    double height = layoutHeight();
    size_t characters = platform::utf16::length(*badge_);
    // At a height of 18 one character gives a width of 18, two give 24 and three or more give 36.
    // The count is in UTF-16 units, so a single emoji outside the basic plane counts as two.
    width->setConstant(characters == 1 ? height : characters == 2 ? height * 4 / 3 : height * 2);
    setHidden(false);
}

void MVBadgeView::layoutSubviews() {
    ui::Button::layoutSubviews();
    // Half the height turns the ends into semicircles, and a badge as wide as it is high into a
    // circle.
    layer().setCornerRadius(bounds().size.height / 2);
}

ui::ImageRef MVBadgeView::imageWithSize(ui::Size size) {
    return ui::Image::withColor(MVInterfaceStyle::kBadge, size, ui::Screen::main().scale());
}
