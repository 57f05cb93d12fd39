/*
 * Wraps one asset of the photo library and reads pictures from it in three ways: delivered later
 * to a block, waited for on a background thread, or read at once by key. The static readers first
 * turn the key into a wrapper and stop when that wrapper is empty. Whole pictures are decoded with
 * the orientation the library reports and then turned upright, while sized ones are passed on as
 * delivered.
 */
#include "Funtion/Photos/QBLAsset.h"

#include "Base/QBAdditions/QBImageAdditions.h"

#include "platform/Dispatch.h"
#include "platform/MainLoopChecker.h"
#include "platform/media/VideoFirstFrame.h"

#include <spdlog/spdlog.h>

#include <utility>

namespace {

// One option set per operation, made once.
const platform::PhotoImageRequestOptions& fullResolutionOptions() {
    static const platform::PhotoImageRequestOptions options{platform::PhotoImageDeliveryMode::Opportunistic,
                                                            platform::PhotoImageResizeMode::Fast, false};
    return options;
}

const platform::PhotoImageRequestOptions& thumbOptions() {
    // The last value differs from the full-resolution set because the reader using this one takes
    // its result straight after the request, without waiting.
    static const platform::PhotoImageRequestOptions options{platform::PhotoImageDeliveryMode::Opportunistic,
                                                            platform::PhotoImageResizeMode::Fast, true};
    return options;
}

const platform::PhotoImageRequestOptions& originalOptions() {
    static const platform::PhotoImageRequestOptions options{platform::PhotoImageDeliveryMode::Opportunistic,
                                                            platform::PhotoImageResizeMode::Fast, true};
    return options;
}

} // namespace

std::shared_ptr<QBLAsset> QBLAsset::initWithAsset(platform::PhotoAssetRef asset) {
    auto wrapper = std::make_shared<QBLAsset>();
    wrapper->asset_ = std::move(asset);
    return wrapper;
}

std::optional<std::string> QBLAsset::localUrl() const {
    if (!asset_)
        return std::nullopt;
    return asset_->localIdentifier;
}

bool QBLAsset::isEqual(const QBLAsset& other) const {
    // Both sides need an asset, so two empty wrappers are not equal.
    return asset_ && other.asset_ && asset_->isSameItem(*other.asset_);
}

void QBLAsset::getImageWithSize(ui::Size size, int /*type*/, CompleteBlock completeBlock) const {
    // Without a block there is nobody to answer, so no request is started.
    if (!asset_ || !completeBlock)
        return;
    platform::PhotoLibrary::shared()->requestImage(
        asset_, size, platform::PhotoImageContentMode::AspectFill, std::nullopt,
        [completeBlock = std::move(completeBlock)](const ui::ImageRef& image, bool) {
            if (image)
                completeBlock(image);
        });
}

ui::ImageRef QBLAsset::fullResolutionImage() const {
    // The wait below would hold the loop that shows everything else; callers read on background queues.
    if (platform::MainLoopChecker::calledOnMainLoop()) {
        spdlog::error("QBLAsset: the full-resolution image is not read on the main run loop");
        return nullptr;
    }
    if (!asset_)
        return nullptr;
    // Starts at 0, so the wait below blocks until the answer has signalled.
    platform::DispatchSemaphore answered(0);
    ui::ImageRef image;
    // The library answers image data on a worker of its own, so this wait never holds up its answer.
    platform::PhotoLibrary::shared()->requestImageData(
        asset_, fullResolutionOptions(),
        [&image, &answered](std::optional<std::string> data, ui::ImageOrientation orientation) {
            if (data)
                image = platform::PhotoLibrary::imageFromData(*data, orientation);
            // Signalled even when no data came; otherwise a failed read would leave the caller
            // waiting for good. The block writes to locals of this call, so the call must not
            // return before this point.
            answered.signal();
        });
    answered.wait();
    return UIImageQBAdditions::fixOrientation(image);
}

std::shared_ptr<QBLAsset> QBLAsset::assetWithAssetUrl(const std::optional<std::string>& key) {
    if (!key)
        return initWithAsset(nullptr);
    // The key is a local identifier, not an assets-library address, hence this look-up.
    auto assets = platform::PhotoLibrary::shared()->fetchAssetsWithLocalIdentifiers({*key});
    return initWithAsset(assets.empty() ? nullptr : assets.front());
}

ui::ImageRef QBLAsset::thumbImageWithAssetUrl(const std::optional<std::string>& key, ui::Size size) {
    auto wrapper = assetWithAssetUrl(key);
    if (!wrapper->asset())
        return nullptr;
    ui::ImageRef image;
    // The block holds a reference to the local image and nothing here waits, so the request has to
    // answer before it returns. Options that answer later would return nothing and leave the block
    // with a dangling reference.
    platform::PhotoLibrary::shared()->requestImage(
        wrapper->asset(), size, platform::PhotoImageContentMode::AspectFill, thumbOptions(),
        [&image](const ui::ImageRef& delivered, bool) { image = delivered; });
    return image;
}

ui::ImageRef QBLAsset::originalImageWithAssetUrl(const std::optional<std::string>& key) {
    auto wrapper = assetWithAssetUrl(key);
    if (!wrapper->asset())
        return nullptr;
    ui::ImageRef image;
    // Relies on an answer before the return, like the thumbnail; missing data leaves the image
    // empty.
    platform::PhotoLibrary::shared()->requestImageData(
        wrapper->asset(), originalOptions(),
        [&image](std::optional<std::string> data, ui::ImageOrientation orientation) {
            if (data)
                image = platform::PhotoLibrary::imageFromData(*data, orientation);
        });
    return UIImageQBAdditions::fixOrientation(image);
}

ui::ImageRef QBLAsset::thumbVideoWithAssetPath(const std::optional<std::string>& path) {
    if (!path || path->empty())
        return nullptr;
    return platform::videoFirstFrame(*path);
}
