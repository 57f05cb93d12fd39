/*
 * Draws a rounded box behind a text field and shrinks the three rectangles the platform field
 * gives for its text, editing area and placeholder. The setters store a value and ask for a
 * redraw; drawRect reads the stored colours and radius, paints the box and then hands over to the
 * base, so the text lands on top of the fill.
 */
#include "Interface/TextField/MVTextField.h"

#include <cairo.h>

#include <algorithm>
#include <numbers>

MVTextField::MVTextField() {
    buildUI();
}

MVTextField::MVTextField(const ui::Rect& frame) : ui::TextField(frame) {
    buildUI();
}

void MVTextField::buildUI() {
    borderColor_ = ui::Color::clearColor();
    contentColor_ = ui::Color::clearColor();
    cornerRadius_ = kDefaultCornerRadius;
}

void MVTextField::setTextEdgeInsets(double top, double left, double bottom, double right) {
    textEdgeInsets_ = {top, left, bottom, right};
    // The insets change the text rectangles as well as the drawing, so layout is requested here
    // but not in the colour and radius setters.
    setNeedsLayout();
    setNeedsDisplay();
}

void MVTextField::setBorderColor(std::optional<ui::Color> color) {
    borderColor_ = color;
    setNeedsDisplay();
}

void MVTextField::setContentColor(std::optional<ui::Color> color) {
    contentColor_ = color;
    setNeedsDisplay();
}

void MVTextField::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    setNeedsDisplay();
}

ui::Rect MVTextField::insetRect(const ui::Rect& rect) const {
    const auto& in = textEdgeInsets_;
    return {rect.origin.x + in.left, rect.origin.y + in.top, rect.size.width - (in.left + in.right),
            rect.size.height - (in.top + in.bottom)};
}

ui::Rect MVTextField::textRectForBounds(const ui::Rect& bounds) const {
    return insetRect(ui::TextField::textRectForBounds(bounds));
}

ui::Rect MVTextField::editingRectForBounds(const ui::Rect& bounds) const {
    return insetRect(ui::TextField::editingRectForBounds(bounds));
}

ui::Rect MVTextField::placeholderRectForBounds(const ui::Rect& bounds) const {
    return insetRect(ui::TextField::placeholderRectForBounds(bounds));
}

void MVTextField::drawRect(cairo_t* cr, const ui::Rect& rect) {
    if (borderColor_ || contentColor_) {
        ui::Rect box = bounds();
        // Half the 0.5 line width, so the whole stroke falls inside the bounds.
        double x = box.origin.x + 0.25, y = box.origin.y + 0.25;
        double w = box.size.width - 0.5, h = box.size.height - 0.5;
        // A field of 100 by 30 leaves h at 29.5, so a radius of 20 is cut to 14.75 and the corner
        // arcs cannot overlap.
        double r = std::clamp(cornerRadius_, 0.0, std::min(w, h) / 2);
        cairo_save(cr);
        cairo_new_sub_path(cr);
        // cairo joins each arc to the end of the previous one with a straight line, which gives
        // the sides of the box.
        cairo_arc(cr, x + w - r, y + r, r, -std::numbers::pi / 2, 0);
        cairo_arc(cr, x + w - r, y + h - r, r, 0, std::numbers::pi / 2);
        cairo_arc(cr, x + r, y + h - r, r, std::numbers::pi / 2, std::numbers::pi);
        cairo_arc(cr, x + r, y + r, r, std::numbers::pi, 3 * std::numbers::pi / 2);
        cairo_close_path(cr);
        cairo_set_line_width(cr, 0.5);
        if (contentColor_) {
            const auto& c = *contentColor_;
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
            // Keeps the path for the outline, which is stroked after the fill so that its inner
            // half stays visible.
            cairo_fill_preserve(cr);
        }
        if (borderColor_) {
            const auto& c = *borderColor_;
            cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha);
            cairo_stroke_preserve(cr);
        }
        // cairo_restore does not bring back an earlier path, so the box is cleared here to keep it
        // out of the base's drawing.
        cairo_new_path(cr);
        cairo_restore(cr);
    }
    ui::TextField::drawRect(cr, rect);
}
