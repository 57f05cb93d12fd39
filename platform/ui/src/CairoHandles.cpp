/*
 * Gives back one reference to a cairo context, surface, pattern or GObject; the object itself goes
 * when its last reference is dropped.
 */
#include "ui/CairoHandles.h"

#include <cairo.h>
#include <glib-object.h>

namespace ui {

void CairoDeleter::operator()(cairo_t* context) const {
    cairo_destroy(context);
}
void CairoDeleter::operator()(cairo_surface_t* surface) const {
    cairo_surface_destroy(surface);
}
void CairoDeleter::operator()(cairo_pattern_t* pattern) const {
    cairo_pattern_destroy(pattern);
}

void GObjectDeleter::operator()(void* object) const {
    g_object_unref(object);
}

} // namespace ui
