#pragma once

#include "ui/Color.h"
#include "ui/Label.h"
#include "ui/View.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <cairo.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace home_test {

// The relative luminance of a colour, as the accessibility guidelines reckon it.
inline double luminance(double r, double g, double b) {
    auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// How well a label's text stands out from what is drawn behind it: the contrast ratio between the text colour
// and the median of the pixels under the label in a picture of the window (the strokes are a small part of the
// box, so the median is the background). Nothing when the picture cannot be made or read.
inline std::optional<double> contrastUnder(ui::TestDriver& driver, const ui::Label& label, const std::string& png) {
    // Read back from a file of this process's own: the three shell programs write the same picture at once.
    const std::string own = png + "." + std::to_string(getpid());
    if (!driver.savePng(own))
        return std::nullopt;
    cairo_surface_t* surface = cairo_image_surface_create_from_png(own.c_str());
    std::rename(own.c_str(), png.c_str());
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return std::nullopt;
    }
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const auto box = label.convertRectTo(label.bounds(), nullptr);
    const double scale = width / (label.window() ? label.window()->bounds().width() : width);
    std::vector<double> under;
    for (int y = std::max(0, int(box.minY() * scale)); y < std::min(height, int(box.maxY() * scale)); ++y)
        for (int x = std::max(0, int(box.minX() * scale)); x < std::min(width, int(box.maxX() * scale)); ++x) {
            // ARGB32, native order: blue, green, red, alpha on little-endian machines.
            const unsigned char* p = data + y * stride + x * 4;
            under.push_back(luminance(p[2] / 255.0, p[1] / 255.0, p[0] / 255.0));
        }
    cairo_surface_destroy(surface);
    if (under.empty())
        return std::nullopt;
    std::nth_element(under.begin(), under.begin() + long(under.size() / 2), under.end());
    const double background = under[under.size() / 2];
    const auto text = label.textColor();
    const double foreground = luminance(text.red, text.green, text.blue);
    return (std::max(foreground, background) + 0.05) / (std::min(foreground, background) + 0.05);
}

} // namespace home_test
