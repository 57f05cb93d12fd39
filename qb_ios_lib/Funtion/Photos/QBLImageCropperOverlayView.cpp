#include "Funtion/Photos/QBLImageCropperOverlayView.h"

#include <cairo.h>

QBLImageCropperOverlayView::QBLImageCropperOverlayView(const ui::Rect& frame) : ui::View(frame) {
    // The dimming is drawn around the clear rectangle rather than filled behind it: views draw into one
    // surface, so a hole cleared after a background fill would show nothing of the picture beneath.
    setBackgroundColor(ui::Color::clearColor());
    setUserInteractionEnabled(false);
}

void QBLImageCropperOverlayView::setClearRect(const ui::Rect& rect) {
    clearRect_ = rect;
    setNeedsDisplay();
}

void QBLImageCropperOverlayView::drawRect(cairo_t* cr, const ui::Rect&) {
    const ui::Rect b = bounds();
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_rectangle(cr, b.minX(), b.minY(), b.width(), b.height());
    cairo_rectangle(cr, clearRect_.minX(), clearRect_.minY(), clearRect_.width(), clearRect_.height());
    cairo_set_source_rgba(cr, kDimColor.red, kDimColor.green, kDimColor.blue, kDimColor.alpha);
    cairo_fill(cr);
    // The platform's default line width.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, clearRect_.minX(), clearRect_.minY(), clearRect_.width(), clearRect_.height());
    cairo_stroke(cr);
}
