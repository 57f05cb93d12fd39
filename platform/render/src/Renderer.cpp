#include "ui/Renderer.h"

#include "ui/Layer.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <cairo.h>
#include <cmath>

namespace ui {

namespace {

void setColor(cairo_t* cr, const Color& c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * alpha);
}

void roundedRect(cairo_t* cr, const Rect& r, double radius) {
    radius = std::min(radius, std::min(r.width(), r.height()) / 2);
    if (radius <= 0) {
        cairo_rectangle(cr, r.minX(), r.minY(), r.width(), r.height());
        return;
    }
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
    cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
    cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}

// From a node's bounds coordinates to its parent's.
cairo_matrix_t childMatrix(const Rect& bounds, Point position, const AffineTransform& transform) {
    AffineTransform m = AffineTransform::makeTranslation(-bounds.origin.x - bounds.size.width / 2,
                                                         -bounds.origin.y - bounds.size.height / 2)
                            .concat(transform)
                            .concat(AffineTransform::makeTranslation(position.x, position.y));
    cairo_matrix_t matrix;
    cairo_matrix_init(&matrix, m.a, m.b, m.c, m.d, m.tx, m.ty);
    return matrix;
}

void drawNode(cairo_t* cr, Layer& layer, View* view, const LayerPresentation& shown);

void drawPositioned(cairo_t* cr, Layer& layer, View* view) {
    LayerPresentation shown = layer.presentation();
    if (layer.isHidden() || shown.opacity <= 0)
        return;
    cairo_matrix_t matrix = childMatrix(shown.bounds, shown.position, shown.transform);
    // A flattened transform (a zero scale) shows nothing, and cairo would refuse it and stop drawing at all.
    cairo_matrix_t inverse = matrix;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS)
        return;
    cairo_save(cr);
    cairo_transform(cr, &matrix);
    drawNode(cr, layer, view, shown);
    cairo_restore(cr);
}

// Shadows are drawn as the layer's shape offset and softened with a few widening strokes; close enough to
// see where a shadow falls.
void drawShadow(cairo_t* cr, Layer& layer, const Rect& bounds, const Color& background) {
    double opacity = layer.shadowOpacity() * layer.shadowColor().alpha;
    if (opacity <= 0 || background.isClear())
        return;
    Rect shape = bounds.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height);
    double radius = layer.shadowRadius();
    int steps = radius > 0 ? 4 : 1;
    for (int i = steps; i >= 1; --i) {
        double grow = radius * i / steps;
        roundedRect(cr, shape.insetBy(-grow / 2, -grow / 2), layer.cornerRadius() + grow / 2);
        setColor(cr, layer.shadowColor().withAlpha(1), opacity / steps);
        cairo_fill(cr);
    }
}

// Where the layer's own drawing can reach, in its bounds coordinates: the bounds (drawing is confined to
// them, as a layer's backing store is) and its shadow, widened by a whole radius to stay on the safe side.
Rect ownExtent(Layer& layer, const Rect& bounds, const Color& background) {
    Rect extent = bounds.standardized();
    if (layer.shadowOpacity() * layer.shadowColor().alpha > 0 && !background.isClear()) {
        double grow = std::abs(layer.shadowRadius()) + 1;
        extent = extent.unionWith(bounds.offsetBy(layer.shadowOffset().width, layer.shadowOffset().height)
                                      .standardized()
                                      .insetBy(-grow, -grow));
    }
    return extent;
}

// The clip in user space, a bounding box (conservative under rotation).
Rect clipExtent(cairo_t* cr) {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
    return {x0, y0, x1 - x0, y1 - y0};
}

void drawNode(cairo_t* cr, Layer& layer, View* view, const LayerPresentation& shown) {
    double alpha = shown.opacity;
    if (layer.isHidden() || alpha <= 0)
        return;
    Rect bounds = shown.bounds;
    Color background = shown.backgroundColor;
    double radius = layer.cornerRadius();

    // Culling: a node wholly outside the clip draws nothing of its own; its sublayers and subviews may still
    // reach into the clip unless it clips them to its bounds.
    Rect clip = clipExtent(cr);
    bool ownVisible = ownExtent(layer, bounds, background).intersects(clip);
    if (!ownVisible && layer.masksToBounds())
        return;
    if (!ownVisible && layer.sublayers().empty() && (!view || view->subviews().empty()))
        return;

    if (ownVisible)
        drawShadow(cr, layer, bounds, background);
    bool group = alpha < 1;
    if (group)
        cairo_push_group(cr);
    bool masked = layer.mask() != nullptr;
    if (masked)
        cairo_push_group(cr);

    cairo_save(cr);
    if (ownVisible && !background.isClear()) {
        roundedRect(cr, bounds, radius);
        setColor(cr, background);
        cairo_fill(cr);
    }
    if (layer.masksToBounds()) {
        roundedRect(cr, bounds, radius);
        cairo_clip(cr);
    }
    if (ownVisible && layer.contents()) {
        cairo_save(cr);
        layer.drawContents(cr);
        cairo_restore(cr);
    }
    if (ownVisible && view) {
        cairo_save(cr);
        view->drawRect(cr, bounds);
        cairo_restore(cr);
    } else if (ownVisible) {
        cairo_save(cr);
        layer.drawInContext(cr);
        cairo_restore(cr);
    }
    auto sublayers = layer.sublayers();
    for (auto& sub : sublayers)
        drawPositioned(cr, *sub, nullptr);
    if (view) {
        auto subviews = view->subviews();
        for (auto& sub : subviews)
            drawPositioned(cr, sub->layer(), sub.get());
        if (ownVisible) {
            cairo_save(cr);
            view->drawOverSubviews(cr, bounds);
            cairo_restore(cr);
        }
    }
    cairo_restore(cr);

    // The border lies inside the bounds, above the content.
    if (ownVisible && layer.borderWidth() > 0 && !layer.borderColor().isClear()) {
        double w = layer.borderWidth();
        roundedRect(cr, bounds.insetBy(w / 2, w / 2), std::max(0.0, radius - w / 2));
        cairo_set_line_width(cr, w);
        setColor(cr, layer.borderColor());
        cairo_stroke(cr);
    }

    if (masked) {
        cairo_pattern_t* content = cairo_pop_group(cr);
        cairo_push_group(cr);
        drawPositioned(cr, *layer.mask(), nullptr);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
        cairo_pattern_destroy(content);
    }
    if (group) {
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, alpha);
    }
}

} // namespace

void SurfaceDeleter::operator()(cairo_surface_t* surface) const {
    if (surface)
        cairo_surface_destroy(surface);
}

void drawViewHierarchy(cairo_t* cr, View& view) {
    if (!cr)
        return;
    cairo_save(cr);
    drawNode(cr, view.layer(), &view, view.layer().presentation());
    cairo_restore(cr);
}

SurfacePtr renderView(View& view, const RenderOptions& options) {
    double scale = options.scale > 0 ? options.scale : Screen::main().scale();
    Rect bounds = view.bounds();
    int width = std::max(1, static_cast<int>(std::ceil(bounds.width() * scale)));
    int height = std::max(1, static_cast<int>(std::ceil(bounds.height() * scale)));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    cairo_t* cr = cairo_create(surface.get());
    if (!options.background.isClear()) {
        setColor(cr, options.background);
        cairo_paint(cr);
    }
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -bounds.origin.x, -bounds.origin.y);
    drawViewHierarchy(cr, view);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

namespace {
SurfacePtr newSurface(const Rect& rect, const RenderOptions& options, cairo_t** cr) {
    double scale = options.scale > 0 ? options.scale : Screen::main().scale();
    int width = std::max(1, static_cast<int>(std::ceil(rect.width() * scale)));
    int height = std::max(1, static_cast<int>(std::ceil(rect.height() * scale)));
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    *cr = cairo_create(surface.get());
    if (!options.background.isClear()) {
        setColor(*cr, options.background);
        cairo_paint(*cr);
    }
    cairo_scale(*cr, scale, scale);
    cairo_translate(*cr, -rect.origin.x, -rect.origin.y);
    return surface;
}

std::optional<std::string> writePng(cairo_surface_t* surface, const std::string& path) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return std::string(cairo_status_to_string(cairo_surface_status(surface)));
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        return std::string(cairo_status_to_string(status));
    return std::nullopt;
}
} // namespace

SurfacePtr renderScreen(const Rect& screenRect, const RenderOptions& options) {
    cairo_t* cr = nullptr;
    SurfacePtr surface = newSurface(screenRect, options, &cr);
    for (auto& window : Window::windowsByLevel()) {
        window->layoutIfNeeded();
        cairo_save(cr);
        Point origin = window->convertPointToScreen(window->bounds().origin);
        cairo_translate(cr, origin.x - window->bounds().origin.x, origin.y - window->bounds().origin.y);
        drawViewHierarchy(cr, *window);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return surface;
}

std::optional<std::string> renderScreenToPng(const Rect& screenRect, const std::string& path,
                                             const RenderOptions& options) {
    SurfacePtr surface = renderScreen(screenRect, options);
    return writePng(surface.get(), path);
}

std::optional<std::string> renderViewToPng(View& view, const std::string& path, const RenderOptions& options) {
    SurfacePtr surface = renderView(view, options);
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return std::string(cairo_status_to_string(cairo_surface_status(surface.get())));
    cairo_status_t status = cairo_surface_write_to_png(surface.get(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS)
        return std::string(cairo_status_to_string(status));
    return std::nullopt;
}

} // namespace ui
