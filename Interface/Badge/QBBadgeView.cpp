/*
 * Gives a button a filled circle as its background. circleImage asks the shared cache first and
 * draws only on a miss, then stores the result, so dots of equal colour and height can share one
 * image.
 */
#include "Interface/Badge/QBBadgeView.h"

#include "Interface/Badge/QBBadgeViewCache.h"
#include "ui/Screen.h"

#include <cairo.h>

#include <algorithm>
#include <numbers>

QBBadgeView::QBBadgeView(double height, std::optional<ui::Color> color) {
    setBackgroundImage(circleImage(height, color), ui::ControlStateNormal);
}

void QBBadgeView::showWithAnimation() {
    setHidden(false);
}

void QBBadgeView::hideWithAnimation() {
    setHidden(true);
}

ui::ImageRef QBBadgeView::circleImage(double height, const std::optional<ui::Color>& color) {
    auto cache = QBBadgeViewCache::sharedCache();
    if (auto image = cache->imageForColor(color, height))
        return image;
    if (!color || !(height > 0))
        return nullptr;
    // A flat colour needs no more than scale 1; the smooth edge comes from the clip on the
    // screen-scale canvas below.
    auto square = ui::Image::withColor(*color, {height, height}, 1);
    if (!square)
        return nullptr;
    // A rounded rectangle whose radius is the whole height is clamped to a circle.
    auto image = ui::Image::draw({height, height}, ui::Screen::main().scale(), false, [&](cairo_t* cr) {
        // A height of 7 gives a centre of (3.5, 3.5) and a radius of 3.5. The clip must be set
        // before the square is drawn, or its corners would show.
        cairo_arc(cr, height / 2, height / 2, height / 2, 0, 2 * std::numbers::pi);
        cairo_clip(cr);
        square->drawInRect(cr, {0, 0, height, height});
    });
    cache->storeImage(image, color, height);
    return image;
}
