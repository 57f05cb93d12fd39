/*
 * Implements a fixed-size on/off switch that is toggled by a tap or set by a drag. Tracking
 * records the start point and whether the finger moved far enough to count as a drag; the state
 * itself changes on release. A user change sends a value-changed event, while setOn just redraws.
 */
#include "ui/Switch.h"

#include <cairo.h>
#include <cmath>

namespace ui {

namespace {
void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    // Starts a fresh sub-path so that cairo does not draw a line from an earlier current point to
    // the first arc; the straight sides come from cairo joining the arcs.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.maxX() - radius, r.minY() + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, r.maxX() - radius, r.maxY() - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, r.minX() + radius, r.maxY() - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, r.minX() + radius, r.minY() + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}
} // namespace

Switch::Switch() : Switch(Rect{}) {}

// Only the origin of the given frame is used, here and in setFrame, so callers cannot resize the
// switch.
Switch::Switch(const Rect& frame) : Control(Rect{frame.origin, kSize}) {
    setOpaque(false);
}

void Switch::setFrame(const Rect& frame) {
    Control::setFrame({frame.origin, kSize});
}

void Switch::setOn(bool on, bool) {
    if (on == on_)
        return;
    on_ = on;
    setNeedsDisplay();
}

void Switch::setOnTintColor(const Color& color) {
    onTintColor_ = color;
    setNeedsDisplay();
}

void Switch::setThumbTintColor(const Color& color) {
    thumbTintColor_ = color;
    setNeedsDisplay();
}

bool Switch::beginTrackingWithTouch(const Touch& touch, const Event*) {
    start_ = touch.locationInView(this);
    dragged_ = false;
    return true;
}

bool Switch::continueTrackingWithTouch(const Touch& touch, const Event*) {
    // Once set, the flag stays set for this touch, so returning to the start point does not turn a
    // drag back into a tap.
    if (std::abs(touch.locationInView(this).x - start_.x) >= kDragThreshold)
        dragged_ = true;
    return true;
}

void Switch::endTrackingWithTouch(const Touch* touch, const Event*) {
    if (!touch)
        return;
    Point at = touch->locationInView(this);
    bool old = on_;
    // A drag picks the side of the middle where it ends, so ending on the current side changes
    // nothing. A tap flips the state if released close enough.
    if (dragged_)
        on_ = at.x >= bounds().midX();
    else if (isInsideWithSlop(at))
        on_ = !on_;
    if (on_ != old) {
        setNeedsDisplay();
        sendActionsForControlEvents(ControlEventValueChanged);
    }
}

void Switch::drawRect(cairo_t* cr, const Rect& rect) {
    double radius = rect.height() / 2;
    Color track = on_ ? onTintColor_ : Color::colorWithWhite(0.9, 1);
    if (!isEnabled())
        track = track.withAlpha(track.alpha * 0.5);
    roundedRect(cr, rect, radius);
    cairo_set_source_rgba(cr, track.red, track.green, track.blue, track.alpha);
    cairo_fill(cr);
    // Leaves 2 points around the thumb: a height of 30 gives a 26-point circle.
    double thumb = rect.height() - 4;
    double x = on_ ? rect.maxX() - 2 - thumb : rect.minX() + 2;
    cairo_arc(cr, x + thumb / 2, rect.midY(), thumb / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, thumbTintColor_.red, thumbTintColor_.green, thumbTintColor_.blue, thumbTintColor_.alpha);
    cairo_fill(cr);
}

} // namespace ui
