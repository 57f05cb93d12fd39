#pragma once

#include "ui/TextField.h"

#include <optional>

// A text field that draws its own rounded box (a 0.5-point outline 0.25 points inside its bounds, filled)
// and keeps its text, editing area and placeholder inside edge insets, so the placeholder sits where typing
// starts.
class MVTextField : public ui::TextField {
public:
    static constexpr double kDefaultCornerRadius = 8;

    MVTextField();
    explicit MVTextField(const ui::Rect& frame);

    const ui::EdgeInsets& textEdgeInsets() const { return textEdgeInsets_; }
    void setTextEdgeInsets(double top, double left, double bottom, double right);
    // Clear by default; none draws no box (when the fill is none as well).
    const std::optional<ui::Color>& borderColor() const { return borderColor_; }
    void setBorderColor(std::optional<ui::Color> color);
    const std::optional<ui::Color>& contentColor() const { return contentColor_; }
    void setContentColor(std::optional<ui::Color> color);
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius);

    ui::Rect textRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect editingRectForBounds(const ui::Rect& bounds) const override;
    ui::Rect placeholderRectForBounds(const ui::Rect& bounds) const override;
    // The box, then the platform's text or placeholder.
    void drawRect(cairo_t* cr, const ui::Rect& rect) override;

protected:
    // This class's set-up, run by its constructors; a subclass adds its own in its constructors.
    void buildUI();

private:
    ui::Rect insetRect(const ui::Rect& rect) const;

    ui::EdgeInsets textEdgeInsets_;
    std::optional<ui::Color> borderColor_;
    std::optional<ui::Color> contentColor_;
    double cornerRadius_ = kDefaultCornerRadius;
};
