#pragma once

#include "platform/kits/PhotoLibrary.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// A photo of the phone's library as the rest of the system holds it: the library's asset and its key (the
// asset's local identifier). Pickers hand over lists of these; image models and drafts store the key.
class QBLAsset {
public:
    // 0 thumbnail, 1 full screen, 2 full resolution: accepted, and the request is the same for all.
    enum Type { Thumbnail = 0, FullScreen = 1, FullResolution = 2 };
    using CompleteBlock = std::function<void(const ui::ImageRef& image)>;

    // The asset may be none (a look-up that found nothing): an empty wrapper.
    static std::shared_ptr<QBLAsset> initWithAsset(platform::PhotoAssetRef asset);

    const platform::PhotoAssetRef& asset() const { return asset_; }
    // The key: the asset's local identifier; nothing for an empty wrapper.
    std::optional<std::string> localUrl() const;
    // Always 0: a consumer that needs the pixel size takes it from a loaded image.
    double thumbWidth() const { return 0; }
    double thumbHeight() const { return 0; }
    // The same item of the library; an empty wrapper equals no wrapper, itself included.
    bool isEqual(const QBLAsset& other) const;

    // Starts an asynchronous request at the size in pixels (aspect fill) and returns at once. The block runs on
    // the main run loop for every picture the library delivers: perhaps a smaller one first, then the final
    // one; never with nothing. An empty wrapper never calls it.
    void getImageWithSize(ui::Size size, int type, CompleteBlock completeBlock) const;
    // The whole picture, upright, or nothing. Waits for the library; only for background threads: on the main
    // run loop it answers nothing at once.
    ui::ImageRef fullResolutionImage() const;

    // A wrapper for the key, never none; empty when no asset has it.
    static std::shared_ptr<QBLAsset> assetWithAssetUrl(const std::optional<std::string>& key);
    // Synchronous: an aspect-fill picture at the size in pixels, or nothing.
    static ui::ImageRef thumbImageWithAssetUrl(const std::optional<std::string>& key, ui::Size size);
    // Synchronous: the whole picture, upright, or nothing.
    static ui::ImageRef originalImageWithAssetUrl(const std::optional<std::string>& key);
    // The first frame of a local video file, upright, or nothing.
    static ui::ImageRef thumbVideoWithAssetPath(const std::optional<std::string>& path);

private:
    platform::PhotoAssetRef asset_;
};
