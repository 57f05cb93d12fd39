/*
 * Blurs a copy of an image with three box passes along each axis, which together come close to a
 * Gaussian blur, and may paint a tint over the result. The source is first drawn upright into a
 * new surface, whose bytes are then changed in place. A missing image or a surface that cannot be
 * made gives null.
 */
#include "Interface/ImageView/UIImage+ImageEffects.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

namespace image_effects {

namespace {

// One box pass over `count` pixels of 4 bytes, `step` bytes apart, edges extended.
void boxPass(unsigned char* first, int count, long step, int box, std::vector<unsigned char>& scratch) {
    // The window reaches r pixels to either side, so the box must be odd: 5 gives r = 2 and 2 + 1
    // + 2 pixels.
    const int r = box / 2;
    // The pass overwrites its input, so it reads from a copy. The caller's buffer is reused from
    // line to line.
    scratch.resize(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i)
        std::memcpy(&scratch[static_cast<size_t>(i) * 4], first + i * step, 4);
    auto at = [&](int i, int c) -> int { return scratch[static_cast<size_t>(std::clamp(i, 0, count - 1)) * 4 + c]; };
    for (int c = 0; c < 4; ++c) {
        long sum = 0;
        for (int i = -r; i <= r; ++i)
            sum += at(i, c);
        // The sum slides along, so the cost per pixel does not grow with the box. With box 3 and
        // values 10, 20, 30 it starts at 10 + 10 + 20 = 40 and writes 41 / 3 = 13, then becomes 40
        // + 30 - 10 = 60 and writes 20. Adding half the box rounds to the nearest value.
        for (int i = 0; i < count; ++i) {
            first[i * step + c] = static_cast<unsigned char>((sum + box / 2) / box);
            sum += at(i + r + 1, c) - at(i - r, c);
        }
    }
}

} // namespace

int boxSizeForRadius(double radiusInPixels) {
    // A radius of 25 pixels gives 46.999 + 0.5, cut to 47. A radius of 50 gives 94, which is
    // raised to 95 below to keep a centre pixel.
    int box = static_cast<int>(std::floor(radiusInPixels * 3 * std::sqrt(2 * std::numbers::pi) / 4 + 0.5));
    if (box < 1)
        box = 1;
    return box % 2 == 1 ? box : box + 1;
}

ui::ImageRef applyBlurWithRadius(const ui::ImageRef& image, double radius, const std::optional<ui::Color>& tintColor) {
    if (!image)
        return nullptr;
    auto upright = image->upright();
    if (!upright || !upright->surface())
        return nullptr;
    const int width = upright->pixelWidth();
    const int height = upright->pixelHeight();
    if (width <= 0 || height <= 0)
        return nullptr;

    ui::CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    {
        ui::CairoContext cr(cairo_create(surface.get()));
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), upright->surface(), 0, 0);
        cairo_paint(cr.get());
    }
    // Cairo needs a flush before its pixels are accessed directly and a dirty mark after they are
    // changed.
    cairo_surface_flush(surface.get());
    unsigned char* pixels = cairo_image_surface_get_data(surface.get());
    const long stride = cairo_image_surface_get_stride(surface.get());

    // The radius is in points, so the scale turns it into pixels. A box of 1 would change nothing
    // and is skipped.
    const int box = boxSizeForRadius(radius * upright->scale());
    if (box > 1) {
        std::vector<unsigned char> scratch;
        // Premultiplied channels blur without darkening the edges of transparent areas.
        for (int pass = 0; pass < 3; ++pass) {
            // Neighbours in a row are 4 bytes apart, those in a column one stride, which may be
            // more than width * 4.
            for (int y = 0; y < height; ++y)
                boxPass(pixels + y * stride, width, 4, box, scratch);
            for (int x = 0; x < width; ++x)
                boxPass(pixels + x * 4, height, stride, box, scratch);
        }
    }
    cairo_surface_mark_dirty(surface.get());

    // Painted over the blur with the tint's alpha, so an opaque tint would cover it completely.
    if (tintColor) {
        ui::CairoContext cr(cairo_create(surface.get()));
        cairo_set_source_rgba(cr.get(), tintColor->red, tintColor->green, tintColor->blue, tintColor->alpha);
        cairo_paint(cr.get());
    }
    return ui::Image::withSurface(surface.get(), upright->scale());
}

} // namespace image_effects
