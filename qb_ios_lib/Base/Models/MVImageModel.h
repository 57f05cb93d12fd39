#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBModel.h"

#include "ui/Geometry.h"
#include "ui/Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QBLAsset;

// One picture: a thumbnail ("tiny", with its size in pixels) and the original ("origin"), each with its address
// and its path on the service. A picture picked on the phone is local until it is uploaded: both addresses hold
// its photo-library key.
//
// Stored form: thumbWidth, thumbHeight, thumbUrl and oriUrl; the paths on the service are not kept.
class MVImageModel : public QBModelOf<MVImageModel, QBModel, "MVImageModel"> {
public:
    using Models = std::vector<std::shared_ptr<MVImageModel>>;

    int64_t thumbWidth = 0;
    int64_t thumbHeight = 0;
    // For a local picture the photo-library key.
    std::optional<std::string> thumbUrl;
    // For a local picture the same photo-library key.
    std::optional<std::string> oriUrl;
    std::optional<std::string> thumbUri;
    std::optional<std::string> oriUri;

    static void describeProperties(QBPropertyTable<MVImageModel>& table);

    // ---- local pictures

    static std::shared_ptr<MVImageModel> initWithLocalUrl(const std::optional<std::string>& localUrl,
                                                          int64_t thumbWidth, int64_t thumbHeight);
    static std::shared_ptr<MVImageModel> initWithLocalUrl(const std::optional<std::string>& localUrl);
    // Of a picked photo (a QBLAsset): its key, size 0 × 0.
    template <class Asset = QBLAsset>
    static std::shared_ptr<MVImageModel> initWithLocalAsset(const std::shared_ptr<Asset>& asset) {
        return initWithLocalUrl(asset ? asset->localUrl() : std::nullopt);
    }
    // One local model per photo, in order; nothing (not an empty list) for no photos.
    template <class Asset = QBLAsset>
    static std::optional<Models> imageModelsWithLocalAssets(const std::vector<std::shared_ptr<Asset>>& assets) {
        if (assets.empty())
            return std::nullopt;
        Models models;
        models.reserve(assets.size());
        for (const auto& asset : assets)
            models.push_back(initWithLocalAsset(asset));
        return models;
    }

    // Not yet on the service: the original address is neither "http://" nor "https://".
    bool isLocal() const;

    // These read the photo library synchronously and answer nothing for a picture that is not local.
    template <class Asset = QBLAsset> std::shared_ptr<Asset> localAsset() const {
        if (!isLocal())
            return nullptr;
        return Asset::assetWithAssetUrl(thumbUrl);
    }
    // Aspect fill at the size given.
    ui::ImageRef localThumbImageWithSize(ui::Size size) const;
    // The whole picture, upright.
    ui::ImageRef localOriginalImage() const;

    // The same object, or one of exactly this class with the same original address. Two models without an
    // original address are never equal.
    bool isEqual(const QBModel& other) const override;
    // Of the original address, as equality compares.
    size_t hash() const override;

    // ---- upload (main run loop; each block may be empty)

    // The count of pictures handled so far.
    using ProgressBlock = std::function<void(int64_t handled)>;
    using SuccessBlock = std::function<void(const Models& images)>;
    using FailureBlock = std::function<void(const QBError& error)>;
    using MessageFailureBlock = MVErrorFailure;
    using StepProgressBlock = std::function<void(const Models& uploaded)>;
    using ImageSuccessBlock = std::function<void(const std::shared_ptr<MVImageModel>& image)>;

    // Uploads the local pictures one after another in list order; the result keeps the list's order, holds the
    // remote models as given and a new model from the service's reply for each local one. Entries with the same
    // original address go up once. The first failure ends the batch. Progress sees 0 to n - 1.
    static void uploadPhotosWithMVImages(const Models& images, ProgressBlock progressBlock, SuccessBlock successBlock,
                                         FailureBlock failureBlock);
    // The same; the failure block gets only the error's message.
    static void uploadPhotosWithMVImagesProgressSuccessFailure(const Models& images, ProgressBlock progress,
                                                               SuccessBlock success, MessageFailureBlock failure);
    // One step of the batch: the pending list and the result list, both changed as it goes.
    static void uploadImagesWithMVImages(const std::shared_ptr<Models>& images, const std::shared_ptr<Models>& mvImages,
                                         StepProgressBlock progress, SuccessBlock success, FailureBlock failure);
    // The picture through the photo upload ("upload/photo"); success gets the model of the reply.
    static void uploadImagesWithImage(const ui::ImageRef& image, ImageSuccessBlock success, FailureBlock failure);
};
