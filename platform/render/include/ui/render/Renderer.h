#pragma once

#include "ui/Color.h"
#include "ui/Geometry.h"

#include <memory>
#include <optional>
#include <string>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace ui {

class View;
class Layer;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const;
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

struct RenderOptions {
    // Pixels per point; 0 means the main screen's scale.
    double scale = 0;
    // Filled under the view before drawing; clear leaves the pixels transparent.
    Color background = Color::clearColor();
};

// Draws the view and its subtree into the context, whose user space is the view's bounds coordinates:
// backgrounds, borders, corner radii and clipping, alpha, transforms, shadows, free sublayers and each
// view's drawRect. Layers are drawn as presented at the main run loop's time (running animations
// interpolated). A node whose bounds and shadow lie wholly outside the clip draws nothing of its own, and
// nothing at all when it clips its subtree to its bounds; a layer flattened by its transform is skipped.
void drawViewHierarchy(cairo_t* cr, View& view);

// An ARGB image of the view's bounds at the scale.
SurfacePtr renderView(View& view, const RenderOptions& options = {});
// Writes the view's image as PNG; an error text when it could not.
std::optional<std::string> renderViewToPng(View& view, const std::string& path, const RenderOptions& options = {});

// An image of a rectangle of the screen: every visible window drawn where its frame puts it, lower levels
// first, as the screen shows them.
SurfacePtr renderScreen(const Rect& screenRect, const RenderOptions& options = {});
std::optional<std::string> renderScreenToPng(const Rect& screenRect, const std::string& path,
                                             const RenderOptions& options = {});

} // namespace ui
