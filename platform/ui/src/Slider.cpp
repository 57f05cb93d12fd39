/*
 * Implements a horizontal slider that maps a value range onto the distance its thumb can travel.
 * thumbRectForBounds turns a value into a thumb position and valueAt does the reverse, so drawing,
 * hit testing and dragging share one geometry. A drag starts on the thumb, remembers where it was
 * grabbed, and feeds positions through valueAt into setValue. Value-changed events are sent from
 * the tracking methods, not from setValue, so setting the value from code sends none.
 */
#include "ui/Slider.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>

namespace ui {

Slider::Slider() : Slider(Rect{}) {}

Slider::Slider(const Rect& frame) : Control(frame) {
    setOpaque(false);
}

void Slider::setValue(float value, bool) {
    // NaN is handled first because std::clamp would let it through, its comparisons all being
    // false. Within 0 to 1, 1.5 is stored as 1 and NaN as 0.
    float clamped = std::isnan(value) ? minimumValue_ : std::clamp(value, minimumValue_, maximumValue_);
    if (clamped == value_)
        return;
    value_ = clamped;
    setNeedsDisplay();
}

// Keeps minimum <= value <= maximum by pushing the other bound along before clamping, as
// std::clamp needs ordered bounds. With a range of 0 to 1, a new minimum of 2 makes the maximum
// and the value 2 as well.
void Slider::setMinimumValue(float value) {
    minimumValue_ = value;
    maximumValue_ = std::max(maximumValue_, value);
    value_ = std::clamp(value_, minimumValue_, maximumValue_);
    setNeedsDisplay();
}

void Slider::setMaximumValue(float value) {
    maximumValue_ = value;
    minimumValue_ = std::min(minimumValue_, value);
    value_ = std::clamp(value_, minimumValue_, maximumValue_);
    setNeedsDisplay();
}

Color Slider::minimumTrackTintColor() const {
    return minimumTrackTintColor_.value_or(tintColor());
}

void Slider::setMinimumTrackTintColor(std::optional<Color> color) {
    minimumTrackTintColor_ = color;
    setNeedsDisplay();
}

void Slider::setMaximumTrackTintColor(const Color& color) {
    maximumTrackTintColor_ = color;
    setNeedsDisplay();
}

void Slider::setThumbTintColor(const Color& color) {
    thumbTintColor_ = color;
    setNeedsDisplay();
}

// A null image removes the entry rather than storing null, so the lookup for that state falls back
// to the normal image.
void Slider::setThumbImage(ImageRef image, unsigned state) {
    if (image)
        thumbImages_[state] = std::move(image);
    else
        thumbImages_.erase(state);
    setNeedsDisplay();
}

ImageRef Slider::thumbImageForState(unsigned state) const {
    if (auto it = thumbImages_.find(state); it != thumbImages_.end())
        return it->second;
    if (auto it = thumbImages_.find(ControlStateNormal); it != thumbImages_.end())
        return it->second;
    return nullptr;
}

Size Slider::thumbSize() const {
    auto image = currentThumbImage();
    return image ? image->size() : Size{kThumbSide, kThumbSide};
}

Rect Slider::trackRectForBounds(const Rect& b) const {
    return {b.minX(), b.minY() + (b.height() - kTrackHeight) / 2, b.width(), kTrackHeight};
}

Rect Slider::thumbRectForBounds(const Rect& b, const Rect& track, float value) const {
    Size thumb = thumbSize();
    // An empty range would divide by zero, so the thumb then rests at the left end.
    double span = maximumValue_ - minimumValue_;
    double fraction = span > 0 ? (value - minimumValue_) / span : 0;
    // The thumb stays within the track, so its travel is the track width less its own. On a
    // 200-point track with a 20-point thumb, value 5 of 0 to 10 gives x = 0.5 * 180 = 90.
    double x = track.minX() + fraction * std::max(0.0, track.width() - thumb.width);
    return {x, b.minY() + (b.height() - thumb.height) / 2, thumb.width, thumb.height};
}

Size Slider::sizeThatFits(Size size) const {
    return {size.width, std::max(kHeight, thumbSize().height)};
}

// Takes the thumb's left edge, not the finger's position. In the example of thumbRectForBounds, 90
// / 180 gives 5 again, and positions beyond either end clamp to the range.
float Slider::valueAt(double thumbX) const {
    Rect track = trackRectForBounds(bounds());
    double travel = std::max(0.0, track.width() - thumbSize().width);
    double fraction = travel > 0 ? std::clamp((thumbX - track.minX()) / travel, 0.0, 1.0) : 0;
    return static_cast<float>(minimumValue_ + fraction * (maximumValue_ - minimumValue_));
}

bool Slider::beginTrackingWithTouch(const Touch& touch, const Event*) {
    Rect b = bounds();
    Rect thumb = thumbRectForBounds(b, trackRectForBounds(b), value_);
    Point at = touch.locationInView(this);
    // A little room around the thumb, as fingers are wide.
    if (!thumb.insetBy(-10, -10).contains(at))
        return false;
    // Keeps the thumb from jumping under the finger: grabbed at 95 with its edge at 90, the offset
    // is 5, so a move to 105 puts the edge at 100.
    grabOffset_ = at.x - thumb.minX();
    valueAtStart_ = value_;
    return true;
}

bool Slider::continueTrackingWithTouch(const Touch& touch, const Event*) {
    float old = value_;
    setValue(valueAt(touch.locationInView(this).x - grabOffset_));
    // Comparing after setValue leaves out moves that changed nothing, such as dragging on past an
    // end.
    if (continuous_ && value_ != old)
        sendActionsForControlEvents(ControlEventValueChanged);
    return true;
}

void Slider::endTrackingWithTouch(const Touch* touch, const Event*) {
    if (touch)
        setValue(valueAt(touch->locationInView(this).x - grabOffset_));
    // A non-continuous slider reports once, on release, and not at all if the value is back where
    // the drag began. Without a touch the last tracked value stands.
    if (!continuous_ && value_ != valueAtStart_)
        sendActionsForControlEvents(ControlEventValueChanged);
}

void Slider::drawRect(cairo_t* cr, const Rect& rect) {
    Rect track = trackRectForBounds(rect);
    Rect thumb = thumbRectForBounds(rect, track, value_);
    Color minColor = minimumTrackTintColor(), maxColor = maximumTrackTintColor_;
    cairo_set_source_rgba(cr, maxColor.red, maxColor.green, maxColor.blue, maxColor.alpha);
    cairo_rectangle(cr, track.minX(), track.minY(), track.width(), track.height());
    cairo_fill(cr);
    // The minimum colour is painted over the full-length track up to the thumb's centre, so the
    // thumb hides the seam.
    cairo_set_source_rgba(cr, minColor.red, minColor.green, minColor.blue, minColor.alpha);
    cairo_rectangle(cr, track.minX(), track.minY(), thumb.midX() - track.minX(), track.height());
    cairo_fill(cr);
    if (auto image = currentThumbImage()) {
        image->drawInRect(cr, thumb);
        return;
    }
    cairo_arc(cr, thumb.midX(), thumb.midY(), thumb.width() / 2, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, thumbTintColor_.red, thumbTintColor_.green, thumbTintColor_.blue, thumbTintColor_.alpha);
    // Preserving the path lets the faint outline below reuse the same circle.
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.15);
    cairo_set_line_width(cr, 0.5);
    cairo_stroke(cr);
}

} // namespace ui
