/*
 * Shows a row of dots, one per page, with the current page in its own colour, and steps a page
 * when tapped. Page count and current index are kept consistent by clamping, and the dot geometry
 * is worked out afresh from the bounds and content mode at each drawing. A tap goes through the
 * same clamped setter as code does, but only a tap that really moves the page sends the
 * value-changed event.
 */
#include "ui/PageControl.h"

#include "platform/SharedInstances.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace ui {

// Shared defaults read by the constructor. Changing them affects page controls made afterwards,
// not existing ones.
PageControl::Appearance& PageControl::appearance() {
    return *platform::Shared<Appearance>::get();
}

PageControl::PageControl() : PageControl(Rect{}) {}

PageControl::PageControl(const Rect& frame) : Control(frame) {
    setOpaque(false);
    const Appearance& defaults = appearance();
    if (defaults.pageIndicatorTintColor)
        pageIndicatorTintColor_ = *defaults.pageIndicatorTintColor;
    if (defaults.currentPageIndicatorTintColor)
        currentPageIndicatorTintColor_ = *defaults.currentPageIndicatorTintColor;
}

void PageControl::setNumberOfPages(long pages) {
    numberOfPages_ = std::max(0L, pages);
    // Clamps the index against the new count: at index 4 of 5 pages, a drop to 3 pages moves it to
    // 2. No event is sent for this.
    setCurrentPage(currentPage_);
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

void PageControl::setCurrentPage(long page) {
    // The inner max keeps the upper bound from being -1 when there are no pages, since std::clamp
    // needs low <= high; the index is then 0.
    currentPage_ = std::clamp(page, 0L, std::max(0L, numberOfPages_ - 1));
    setNeedsDisplay();
}

void PageControl::setHidesForSinglePage(bool hides) {
    hidesForSinglePage_ = hides;
    setNeedsDisplay();
}

void PageControl::setPageIndicatorTintColor(const Color& color) {
    pageIndicatorTintColor_ = color;
    setNeedsDisplay();
}

void PageControl::setCurrentPageIndicatorTintColor(const Color& color) {
    currentPageIndicatorTintColor_ = color;
    setNeedsDisplay();
}

Size PageControl::sizeForNumberOfPages(long pages) const {
    if (pages <= 0)
        return {0, kHeight};
    // Spacing lies between dots only: 3 pages take 3 diameters and 2 gaps. Zero pages are handled
    // above, as this formula would give a negative width.
    return {static_cast<double>(pages) * (kDotDiameter + kDotSpacing) - kDotSpacing, kHeight};
}

std::vector<Rect> PageControl::dotRects() const {
    std::vector<Rect> dots;
    Rect b = bounds();
    double width = sizeForNumberOfPages(numberOfPages_).width;
    // Centred unless the content mode names a side. A row wider than the bounds sticks out equally
    // at both ends: 120 wide in 100 starts 10 before the left edge.
    double x = b.minX() + (b.width() - width) / 2;
    if (contentMode() == ContentMode::Left || contentMode() == ContentMode::TopLeft ||
        contentMode() == ContentMode::BottomLeft)
        x = b.minX();
    else if (contentMode() == ContentMode::Right || contentMode() == ContentMode::TopRight ||
             contentMode() == ContentMode::BottomRight)
        x = b.maxX() - width;
    double y = b.minY() + (b.height() - kDotDiameter) / 2;
    for (long i = 0; i < numberOfPages_; ++i)
        dots.push_back({x + static_cast<double>(i) * (kDotDiameter + kDotSpacing), y, kDotDiameter, kDotDiameter});
    return dots;
}

void PageControl::endTrackingWithTouch(const Touch* touch, const Event*) {
    if (!touch || !isInsideWithSlop(touch->locationInView(this)) || !bounds().contains(touch->locationInView(this)))
        return;
    long old = currentPage_;
    // The half that was touched decides the direction, not the dot; a touch exactly on the middle
    // counts as forward.
    bool forward = touch->locationInView(this).x >= bounds().midX();
    setCurrentPage(currentPage_ + (forward ? 1 : -1));
    // At the first or last page the clamp leaves the index alone, so a tap pointing past the end
    // sends nothing.
    if (currentPage_ != old)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void PageControl::drawRect(cairo_t* cr, const Rect&) {
    // Covers zero pages as well as one.
    if (hidesForSinglePage_ && numberOfPages_ <= 1)
        return;
    auto dots = dotRects();
    for (size_t i = 0; i < dots.size(); ++i) {
        const Color& c =
            static_cast<long>(i) == currentPage_ ? currentPageIndicatorTintColor_ : pageIndicatorTintColor_;
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
        cairo_arc(cr, dots[i].midX(), dots[i].midY(), kDotDiameter / 2, 0, 2 * M_PI);
        cairo_fill(cr);
    }
}

} // namespace ui
