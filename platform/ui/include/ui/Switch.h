#pragma once

#include "ui/Control.h"

#include <optional>

namespace ui {

// An on/off switch of the platform's fixed size. A tap flips it; a drag leaves it on the side the finger
// ends on. Value-changed goes out only when the user changed the value.
class Switch : public Control {
public:
    static constexpr Size kSize{51, 31};
    // Moves shorter than this count as a tap.
    static constexpr double kDragThreshold = 5;

    Switch();
    explicit Switch(const Rect& frame);

    bool isOn() const { return on_; }
    // No event: the program changed it, not the user.
    void setOn(bool on, bool animated = false);

    Color onTintColor() const { return onTintColor_; }
    void setOnTintColor(const Color& color);
    Color thumbTintColor() const { return thumbTintColor_; }
    void setThumbTintColor(const Color& color);

    // The size stays the platform's; only the origin moves.
    void setFrame(const Rect& frame) override;
    Size sizeThatFits(Size) const override { return kSize; }
    Size intrinsicContentSize() const override { return kSize; }

    bool beginTrackingWithTouch(const Touch& touch, const Event* event) override;
    bool continueTrackingWithTouch(const Touch& touch, const Event* event) override;
    void endTrackingWithTouch(const Touch* touch, const Event* event) override;
    void drawRect(cairo_t* cr, const Rect& rect) override;

private:
    bool on_ = false;
    Color onTintColor_ = Color::fromHex(0x4CD964);
    Color thumbTintColor_ = Color::whiteColor();
    Point start_;
    bool dragged_ = false;
};

} // namespace ui
