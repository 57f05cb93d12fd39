#pragma once

#include "Media/MVPhotoModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBListModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ui/Image.h"

class QBLAsset;

// One user's album ("media/photo/get"), with the class operations that add picked photos to the own album and
// delete photos from it. Not saved to a file. Requests and callbacks run on the main run loop.
class MVAlbumModel : public QBModelOf<MVAlbumModel, QBListModel, "MVAlbumModel"> {
public:
    using Assets = std::vector<std::shared_ptr<QBLAsset>>;
    using Photos = std::vector<std::shared_ptr<MVPhotoModel>>;
    using Success = std::function<void()>;
    // The number of photos already added.
    using Progress = std::function<void(int64_t uploaded)>;
    using PhotosSuccess = std::function<void(const Photos& photos)>;
    // The added photo; none when the reply listed none.
    using PhotoSuccess = std::function<void(const std::shared_ptr<MVPhotoModel>& photo)>;

    int64_t userId = 0;
    // Page size asked of the service; 0 or less leaves it to the service.
    int64_t limit = 0;

    static std::shared_ptr<MVAlbumModel> initWithUserId(int64_t userId);

    const QBModelClass* itemClass() const override { return &MVPhotoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;

    Photos photos() const;

    static void deletePhotosWithIds(const std::vector<int64_t>& photoIds, Success success, MVErrorFailure failure);
    // Adds the pictures one at a time, in order; progress(k) comes before the (k + 1)-th. The first failure ends
    // the run: what was added before stays in the album.
    static void uploadPhotosWithAssetArray(const Assets& assets, Progress progress, PhotosSuccess success,
                                           MVErrorFailure failure);
    // One step of that run over the remaining assets and the photos added so far.
    static void uploadPhotosWithAssetArrayPhotos(const std::shared_ptr<Assets>& assets,
                                                 const std::shared_ptr<Photos>& photos, Progress progress,
                                                 PhotosSuccess success, MVErrorFailure failure);
    static void uploadPhotoWithImage(const ui::ImageRef& image, PhotoSuccess success, MVErrorFailure failure);
};
