/*
 * Draws a spinning ring of spokes whose brightest one follows the main run loop's clock. Starting
 * records the time and reveals the view; stopping hides it again if so configured. No spoke
 * position is stored: each draw works it out afresh from the start time, so a late or skipped
 * redraw cannot make the spin drift.
 */
#include "ui/ActivityIndicatorView.h"

#include "platform/RunLoop.h"

#include <cairo.h>
#include <cmath>

namespace ui {

namespace {
constexpr int kSpokes = 12;
}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style) : View(Rect{}), style_(style) {
    Size s = sizeThatFits({});
    setFrame({0, 0, s.width, s.height});
    setOpaque(false);
    setHidden(true);
}

ActivityIndicatorView::ActivityIndicatorView(const Rect& frame)
    : View(frame), style_(ActivityIndicatorViewStyle::White) {
    setOpaque(false);
    setHidden(true);
}

void ActivityIndicatorView::setActivityIndicatorViewStyle(ActivityIndicatorViewStyle style) {
    style_ = style;
    invalidateIntrinsicContentSize();
    setNeedsDisplay();
}

Color ActivityIndicatorView::color() const {
    if (color_)
        return *color_;
    return style_ == ActivityIndicatorViewStyle::Gray ? Color::grayColor() : Color::whiteColor();
}

void ActivityIndicatorView::setColor(std::optional<Color> color) {
    color_ = color;
    setNeedsDisplay();
}

// Takes effect at once while stopped. During a spin the flag is only stored, and stopAnimating
// acts on it.
void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    if (!animating_)
        setHidden(hides);
}

// A repeated start is ignored, so startTime_ stays put and the spin does not jump back to spoke 0.
void ActivityIndicatorView::startAnimating() {
    if (animating_)
        return;
    animating_ = true;
    startTime_ = platform::RunLoop::main().now();
    setHidden(false);
    setNeedsDisplay();
}

void ActivityIndicatorView::stopAnimating() {
    if (!animating_)
        return;
    animating_ = false;
    if (hidesWhenStopped_)
        setHidden(true);
    setNeedsDisplay();
}

int ActivityIndicatorView::leadingSpoke() const {
    if (!animating_)
        return 0;
    double turns = (platform::RunLoop::main().now() - startTime_) / kSecondsPerTurn;
    // The fraction of the current turn picks the spoke: 2.25 turns leave 0.25, times 12 is spoke
    // 3. The final modulo covers a fraction that rounds up to a whole turn, which would otherwise
    // give 12.
    return static_cast<int>(std::floor((turns - std::floor(turns)) * kSpokes)) % kSpokes;
}

Size ActivityIndicatorView::sizeThatFits(Size) const {
    double side = style_ == ActivityIndicatorViewStyle::WhiteLarge ? kLargeSide : kSmallSide;
    return {side, side};
}

void ActivityIndicatorView::drawRect(cairo_t* cr, const Rect& rect) {
    double radius = std::min(rect.width(), rect.height()) / 2;
    if (radius <= 0)
        return;
    Color c = color();
    int lead = leadingSpoke();
    cairo_save(cr);
    cairo_translate(cr, rect.midX(), rect.midY());
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, radius * 0.18);
    for (int i = 0; i < kSpokes; ++i) {
        // Spokes fade behind the leading one.
        int behind = (lead - i + kSpokes) % kSpokes;
        // With spoke 3 leading, spoke 3 gets alpha 1.0, spoke 2 is one behind, and spoke 4 is
        // eleven behind and gets the minimum, 0.3.
        double alpha = 1.0 - 0.7 * behind / (kSpokes - 1);
        // The quarter turn taken off puts spoke 0 at the top; with y pointing down, higher spokes
        // follow clockwise.
        double angle = 2 * M_PI * i / kSpokes - M_PI / 2;
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
        cairo_move_to(cr, std::cos(angle) * radius * 0.5, std::sin(angle) * radius * 0.5);
        cairo_line_to(cr, std::cos(angle) * radius * 0.9, std::sin(angle) * radius * 0.9);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

} // namespace ui
