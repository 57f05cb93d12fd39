#pragma once

#include "ui/Color.h"
#include "ui/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

// One-colour images, kept by the colour's description text. Main run loop only.
class M80ColorCache {
public:
    static std::shared_ptr<M80ColorCache> sharedCache();

    // Nothing for no colour or an unknown one.
    ui::ImageRef imageForColor(const std::optional<ui::Color>& color) const;
    // Does nothing when either is missing.
    void storeImage(const ui::ImageRef& image, const std::optional<ui::Color>& color);

private:
    std::unordered_map<std::string, ui::ImageRef> colorCache_;
};

struct UIColorM80 {
    // A 1 × 1 point image of the colour at the main screen's scale, from the shared cache when made before.
    static ui::ImageRef m80ToImage(const ui::Color& color);
};
