/*
 * Keeps drawn circles in a map from a text key to an image. Lookup and storing both build the key
 * with keyFor, so they must go on sharing it to find each other's entries. Clearing the map costs
 * only a redraw, since QBBadgeView::circleImage draws again on a miss.
 */
#include "Interface/Badge/QBBadgeViewCache.h"

#include "platform/Application.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <fmt/format.h>

std::shared_ptr<QBBadgeViewCache> QBBadgeViewCache::sharedCache() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBBadgeViewCache>::get();
}

QBBadgeViewCache::QBBadgeViewCache() {
    // The action captures a bare this, so it must not run once the cache is gone; the token is
    // held as a member beside the map.
    memoryWarning_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::Application::DidReceiveMemoryWarningNotification, nullptr,
        [this](const platform::Notification&) { cache_.clear(); });
}

std::string QBBadgeViewCache::keyFor(const ui::Color& color, double height) {
    MV_CHECK_MAIN_LOOP();
    // Shortest form of the number: 7 reads "7", 7.5 reads "7.5".
    return color.description() + fmt::format("{}", height);
}

ui::ImageRef QBBadgeViewCache::imageForColor(const std::optional<ui::Color>& color, double height) const {
    MV_CHECK_MAIN_LOOP();
    if (!color)
        return nullptr;
    auto it = cache_.find(keyFor(*color, height));
    return it == cache_.end() ? nullptr : it->second;
}

void QBBadgeViewCache::storeImage(const ui::ImageRef& image, const std::optional<ui::Color>& color, double height) {
    MV_CHECK_MAIN_LOOP();
    // Written as a negation so that NaN is turned away along with zero and negative heights.
    if (!image || !color || !(height > 0))
        return;
    cache_[keyFor(*color, height)] = image;
}
