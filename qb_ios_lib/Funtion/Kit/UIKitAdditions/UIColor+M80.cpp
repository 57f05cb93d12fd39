/*
 * Makes 1 × 1 point images of single colours and keeps them in one shared map, so a colour is
 * drawn on its first request and served from memory afterwards. A request looks the colour up,
 * draws on a miss and stores the result before returning it.
 */
#include "Funtion/Kit/UIKitAdditions/UIColor+M80.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"
#include "ui/Screen.h"

#include <cairo.h>

std::shared_ptr<M80ColorCache> M80ColorCache::sharedCache() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<M80ColorCache>::get();
}

ui::ImageRef M80ColorCache::imageForColor(const std::optional<ui::Color>& color) const {
    MV_CHECK_MAIN_LOOP();
    if (!color)
        return nullptr;
    // The key is text, so two colours with the same description share one image.
    auto it = colorCache_.find(color->description());
    return it == colorCache_.end() ? nullptr : it->second;
}

void M80ColorCache::storeImage(const ui::ImageRef& image, const std::optional<ui::Color>& color) {
    MV_CHECK_MAIN_LOOP();
    if (!image || !color)
        return;
    colorCache_[color->description()] = image;
}

ui::ImageRef UIColorM80::m80ToImage(const ui::Color& color) {
    auto cache = M80ColorCache::sharedCache();
    if (auto image = cache->imageForColor(color))
        return image;
    bool opaque = color.alpha == 1;
    auto image = ui::Image::draw({1, 1}, ui::Screen::main().scale(), opaque, [&](cairo_t* cr) {
        // Writes the colour's own alpha into the pixel instead of blending it with the surface.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
        cairo_paint(cr);
    });
    cache->storeImage(image, color);
    return image;
}
