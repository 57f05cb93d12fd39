#include "ui/render/Renderer.h"

#include "ui/Layer.h"
#include "ui/Screen.h"
#include "ui/View.h"
#include "ui/Window.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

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

// The mask's extent in its layer's bounds coordinates, a bounding box: nothing of the layer shows outside it.
Rect maskExtent(Layer& mask) {
    LayerPresentation shown = mask.presentation();
    cairo_matrix_t matrix = childMatrix(shown.bounds, shown.position, shown.transform);
    Rect b = shown.bounds.standardized();
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    const Point corners[] = {{b.minX(), b.minY()}, {b.maxX(), b.minY()}, {b.minX(), b.maxY()}, {b.maxX(), b.maxY()}};
    for (size_t i = 0; i < 4; ++i) {
        double x = corners[i].x, y = corners[i].y;
        cairo_matrix_transform_point(&matrix, &x, &y);
        minX = i == 0 ? x : std::min(minX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxX = i == 0 ? x : std::max(maxX, x);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// The node's own drawing and everything above it, in its bounds coordinates.
void drawBody(cairo_t* cr, Layer& layer, View* view, const Rect& bounds, const Color& background, bool ownVisible) {
    double radius = layer.cornerRadius();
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
}

// Pairs of pixel buffers (content and mask) for masked layers, one pair per nesting depth, kept from frame to
// frame: a chat table masks every bubble of every frame, and buffers made afresh for each (as groups are) cost
// more in new memory, its page faults and its clearing than the drawing itself.
class MaskBuffers {
public:
    // Past this many pixels a masked layer is drawn through groups instead: nothing that large stays allocated.
    static constexpr long kMaxPixels = 1L << 21;

    struct Pair {
        cairo_surface_t* content = nullptr;
        cairo_surface_t* mask = nullptr;
    };

    MaskBuffers() = default;
    MaskBuffers(const MaskBuffers&) = delete;
    MaskBuffers& operator=(const MaskBuffers&) = delete;
    ~MaskBuffers() {
        for (auto& pair : pairs_)
            for (auto* surface : {pair.content, pair.mask})
                if (surface)
                    cairo_surface_destroy(surface);
    }

    // The pair for the next depth, each at least width by height pixels; nothing when that is too large.
    std::optional<Pair> acquire(int width, int height) {
        if (static_cast<long>(width) * height > kMaxPixels)
            return std::nullopt;
        if (depth_ == pairs_.size())
            pairs_.emplace_back();
        Pair& pair = pairs_[depth_];
        for (auto* surface : {&pair.content, &pair.mask}) {
            if (*surface && cairo_image_surface_get_width(*surface) >= width &&
                cairo_image_surface_get_height(*surface) >= height)
                continue;
            int w = width, h = height;
            if (*surface) {
                w = std::max(w, cairo_image_surface_get_width(*surface));
                h = std::max(h, cairo_image_surface_get_height(*surface));
                cairo_surface_destroy(*surface);
            }
            *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        }
        if (cairo_surface_status(pair.content) != CAIRO_STATUS_SUCCESS ||
            cairo_surface_status(pair.mask) != CAIRO_STATUS_SUCCESS)
            return std::nullopt;
        ++depth_;
        return pair;
    }
    void release() { --depth_; }

private:
    std::vector<Pair> pairs_;
    size_t depth_ = 0;
};

MaskBuffers& maskBuffers() {
    thread_local MaskBuffers buffers;
    return buffers;
}

// A context drawing into the top-left width by height pixels of the buffer, cleared, with the user space of cr
// moved so that the device pixel (x, y) of cr lands on the buffer's origin.
cairo_t* bufferContext(cairo_surface_t* buffer, int width, int height, int x, int y, const cairo_matrix_t& ctm) {
    cairo_t* cr = cairo_create(buffer);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_translate(cr, -x, -y);
    cairo_transform(cr, &ctm);
    return cr;
}

// Draws a masked node through the kept buffers when the drawing is not rotated; false when it must go through
// groups instead.
bool drawMaskedInBuffers(cairo_t* cr, Layer& layer, View* view, const Rect& bounds, const Color& background,
                         bool ownVisible) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    if (ctm.xy != 0 || ctm.yx != 0)
        return false;
    // Where anything can show, in device pixels: the mask's extent within the clip.
    Rect extent = maskExtent(*layer.mask()).intersection(clipExtent(cr));
    if (extent.isEmpty())
        return true;
    double x0 = extent.minX(), y0 = extent.minY(), x1 = extent.maxX(), y1 = extent.maxY();
    cairo_user_to_device(cr, &x0, &y0);
    cairo_user_to_device(cr, &x1, &y1);
    const int x = static_cast<int>(std::floor(std::min(x0, x1)));
    const int y = static_cast<int>(std::floor(std::min(y0, y1)));
    const int width = static_cast<int>(std::ceil(std::max(x0, x1))) - x;
    const int height = static_cast<int>(std::ceil(std::max(y0, y1))) - y;
    if (width <= 0 || height <= 0)
        return true;
    auto& buffers = maskBuffers();
    auto pair = buffers.acquire(width, height);
    if (!pair)
        return false;
    cairo_t* content = bufferContext(pair->content, width, height, x, y, ctm);
    drawBody(content, layer, view, bounds, background, ownVisible);
    cairo_destroy(content);
    cairo_t* mask = bufferContext(pair->mask, width, height, x, y, ctm);
    drawPositioned(mask, *layer.mask(), nullptr);
    cairo_destroy(mask);
    cairo_surface_flush(pair->content);
    cairo_surface_flush(pair->mask);

    // The buffers hold older pixels past the part drawn now: only that part is used.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_rectangle(cr, x, y, width, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, pair->content, x, y);
    cairo_mask_surface(cr, pair->mask, x, y);
    cairo_restore(cr);
    buffers.release();
    return true;
}

void drawNode(cairo_t* cr, Layer& layer, View* view, const LayerPresentation& shown) {
    double alpha = shown.opacity;
    if (layer.isHidden() || alpha <= 0)
        return;
    Rect bounds = shown.bounds;
    Color background = shown.backgroundColor;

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
    if (!layer.mask()) {
        drawBody(cr, layer, view, bounds, background, ownVisible);
    } else if (!drawMaskedInBuffers(cr, layer, view, bounds, background, ownVisible)) {
        // A group is as large as the clip: confined to the mask, it is no larger than what can show.
        cairo_save(cr);
        Rect extent = maskExtent(*layer.mask());
        cairo_rectangle(cr, extent.minX(), extent.minY(), extent.width(), extent.height());
        cairo_clip(cr);
        cairo_push_group(cr);
        drawBody(cr, layer, view, bounds, background, ownVisible);
        cairo_pattern_t* content = cairo_pop_group(cr);
        cairo_push_group(cr);
        drawPositioned(cr, *layer.mask(), nullptr);
        cairo_pattern_t* mask = cairo_pop_group(cr);
        cairo_set_source(cr, content);
        cairo_mask(cr, mask);
        cairo_pattern_destroy(mask);
        cairo_pattern_destroy(content);
        cairo_restore(cr);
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

// Screenshots are written for people and tests to look at, often (every walk step that shoots, a first start's
// picture): the fastest compression with the sub filter, a third of the time cairo's own writer takes for files
// a fifth larger.
std::optional<std::string> writePng(cairo_surface_t* surface, const std::string& path) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return std::string(cairo_status_to_string(cairo_surface_status(surface)));
    if (cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
        if (status != CAIRO_STATUS_SUCCESS)
            return std::string(cairo_status_to_string(status));
        return std::nullopt;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* pixels = cairo_image_surface_get_data(surface);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return std::string("cannot write ") + path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    std::vector<unsigned char> row(static_cast<size_t>(width) * 4);
    // libpng reports its errors by a jump back here; nothing below owns a destructor that the jump would skip.
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::remove(path.c_str());
        return std::string("cannot write ") + path;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Cairo keeps premultiplied native-endian 0xAARRGGBB; PNG wants straight R, G, B, A bytes.
        const auto* in = reinterpret_cast<const uint32_t*>(pixels + static_cast<size_t>(y) * stride);
        unsigned char* out = row.data();
        for (int x = 0; x < width; ++x, out += 4) {
            const uint32_t pixel = in[x];
            const uint32_t alpha = pixel >> 24;
            uint32_t red = (pixel >> 16) & 0xFF, green = (pixel >> 8) & 0xFF, blue = pixel & 0xFF;
            if (alpha != 0xFF && alpha != 0) {
                red = (red * 255 + alpha / 2) / alpha;
                green = (green * 255 + alpha / 2) / alpha;
                blue = (blue * 255 + alpha / 2) / alpha;
            }
            out[0] = static_cast<unsigned char>(red);
            out[1] = static_cast<unsigned char>(green);
            out[2] = static_cast<unsigned char>(blue);
            out[3] = static_cast<unsigned char>(alpha);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0) {
        std::remove(path.c_str());
        return std::string("cannot write ") + path;
    }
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
    return writePng(surface.get(), path);
}

} // namespace ui
