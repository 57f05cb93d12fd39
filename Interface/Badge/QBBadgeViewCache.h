#pragma once

#include "platform/NotificationCenter.h"
#include "ui/Color.h"
#include "ui/Image.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

// The badge circles, drawn once per colour and height and shared; emptied on a memory warning. Main run loop
// only.
class QBBadgeViewCache {
public:
    static std::shared_ptr<QBBadgeViewCache> sharedCache();

    QBBadgeViewCache();

    // None when the colour is none or nothing is kept for it.
    ui::ImageRef imageForColor(const std::optional<ui::Color>& color, double height) const;
    // Only with an image, a colour and a height above 0.
    void storeImage(const ui::ImageRef& image, const std::optional<ui::Color>& color, double height);

    // The colour's description followed by the height.
    static std::string keyFor(const ui::Color& color, double height);

private:
    std::unordered_map<std::string, ui::ImageRef> cache_;
    platform::NotificationToken memoryWarning_;
};
