#include "Funtion/Kit/UIKitAdditions/UIView+M80.h"

#include "ui/render/Renderer.h"

#include "ui/Screen.h"
#include <cairo.h>

std::shared_ptr<ui::Image> imageFromView(ui::View& view) {
    const ui::Rect bounds = view.bounds();
    return ui::Image::draw(bounds.size, ui::Screen::main().scale(), false, [&](cairo_t* cr) {
        // The hierarchy is drawn in bounds coordinates; the image starts at the bounds' origin.
        cairo_translate(cr, -bounds.origin.x, -bounds.origin.y);
        ui::drawViewHierarchy(cr, view);
    });
}
