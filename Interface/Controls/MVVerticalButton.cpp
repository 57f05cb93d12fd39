/*
 * Lets the base button lay itself out first, then restacks the image and the title using the sizes
 * that pass gave them.
 */
#include "Interface/Controls/MVVerticalButton.h"

void MVVerticalButton::setVerticalInsert(double insert) {
    verticalInsert_ = insert;
    setNeedsLayout();
}

void MVVerticalButton::layoutSubviews() {
    ui::Button::layoutSubviews();
    double width = bounds().size.width;
    double imageHeight = imageView()->frame().size.height;
    imageView()->setCenter({width / 2, imageHeight / 2});
    auto& title = *titleLabel();
    // An image 40 high with an insert of 6 puts the title's top at 46.
    title.setFrame({0, imageHeight + verticalInsert_, width, title.frame().size.height});
    title.setTextAlignment(ui::TextAlignment::Center);
}
