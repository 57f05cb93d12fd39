#pragma once

#include "ui/Control.h"
#include "ui/Image.h"

#include <map>

namespace ui {

// A value between a minimum and a maximum, set by dragging the thumb along the track. A touch that does not
// start on the thumb does nothing. Continuous sliders send value-changed on every move that changes the
// value, others once when the finger lifts.
class Slider : public Control {
public:
    static constexpr double kThumbSide = 28;
    static constexpr double kTrackHeight = 2;
    static constexpr double kHeight = 31;

    Slider();
    explicit Slider(const Rect& frame);

    float value() const { return value_; }
    // Kept within the bounds; no event.
    void setValue(float value, bool animated = false);
    float minimumValue() const { return minimumValue_; }
    void setMinimumValue(float value);
    float maximumValue() const { return maximumValue_; }
    void setMaximumValue(float value);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }

    Color minimumTrackTintColor() const;
    void setMinimumTrackTintColor(std::optional<Color> color);
    Color maximumTrackTintColor() const { return maximumTrackTintColor_; }
    void setMaximumTrackTintColor(const Color& color);
    Color thumbTintColor() const { return thumbTintColor_; }
    void setThumbTintColor(const Color& color);
    // Per state, falling back to normal; the thumb takes the image's size.
    void setThumbImage(ImageRef image, unsigned state);
    ImageRef thumbImageForState(unsigned state) const;
    ImageRef currentThumbImage() const { return thumbImageForState(state()); }

    Rect trackRectForBounds(const Rect& bounds) const;
    Rect thumbRectForBounds(const Rect& bounds, const Rect& trackRect, float value) const;

    Size sizeThatFits(Size size) const override;
    Size intrinsicContentSize() const override { return {kViewNoIntrinsicMetric, kHeight}; }
    bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
    bool continueTrackingWithTouch(const Touch& touch, const Event* event) override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    void drawRect(cairo_t* cr, const Rect& rect) override;

private:
    Size thumbSize() const;
    float valueAt(double x) const;

    float value_ = 0;
    float minimumValue_ = 0;
    float maximumValue_ = 1;
    bool continuous_ = true;
    std::optional<Color> minimumTrackTintColor_;
    Color maximumTrackTintColor_ = Color::fromHex(0xB7B7B7);
    Color thumbTintColor_ = Color::whiteColor();
    std::map<unsigned, ImageRef> thumbImages_;
    // Where on the thumb the finger went down, so the thumb does not jump under it.
    double grabOffset_ = 0;
    float valueAtStart_ = 0;
};

} // namespace ui
