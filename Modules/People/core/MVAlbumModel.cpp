/*
 * Requests one user's album, deletes photos by id, and adds picked pictures through a chain of
 * asynchronous steps. In a batch, uploadStep reads the first remaining asset off the main run
 * loop, comes back to it, uploads the picture, adds it to the album, drops the asset and starts
 * the next step. The shared vectors of remaining assets and added photos carry the state between
 * steps, so nothing else may change them during a run.
 */
#include "People/MVAlbumModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Base/QBHttpRequest/Upload/MVUploadRequest.h"
#include "Funtion/Photos/QBLAsset.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <utility>

namespace {

void failWith(const MVErrorFailure& failure, const QBError& error) {
    if (failure)
        failure(error);
}

// One step; handled counts the assets done so far (an upload whose reply listed no photo is done too).
void uploadStep(const std::shared_ptr<MVAlbumModel::Assets>& assets,
                const std::shared_ptr<MVAlbumModel::Photos>& photos, int64_t handled, MVAlbumModel::Progress progress,
                MVAlbumModel::PhotosSuccess success, MVErrorFailure failure) {
    // An empty list counts as success, also on the very first step, and then no progress is
    // reported.
    if (assets->empty()) {
        if (success)
            success(*photos);
        return;
    }
    // For three different assets the calls are progress(0), progress(1) and progress(2); the end
    // of the third is told by success, not by progress(3).
    if (progress)
        progress(handled);
    // The asset stays in the vector until its upload has succeeded, so after a failure it is still
    // the first one left.
    auto asset = assets->front();
    // Reading the whole picture may wait for the library: off the main run loop, then back for the upload.
    platform::DispatchQueue::global()->async([=]() mutable {
        ui::ImageRef image = asset ? asset->fullResolutionImage() : nullptr;
        platform::DispatchQueue::mainQueue()->async([=]() mutable {
            if (!image) {
                // A photo deleted from the library meanwhile: an upload of nothing would store nothing.
                if (failure)
                    failure(QBError{.errMessage = "图片读取失败，可能已被删除"});
                return;
            }
            MVAlbumModel::uploadPhotoWithImage(
                image,
                [=](const std::shared_ptr<MVPhotoModel>& photo) {
                    if (photo)
                        photos->push_back(photo);
                    // The same library item listed twice goes up once.
                    std::erase_if(*assets, [&](const std::shared_ptr<QBLAsset>& other) {
                        // For assets A, A, B the first step removes both A, so two uploads run and
                        // handled goes 0, 1, 2.
                        return other == asset || (other && asset && other->isEqual(*asset));
                    });
                    uploadStep(assets, photos, handled + 1, progress, success, failure);
                },
                failure);
        });
    });
}

} // namespace

std::shared_ptr<MVAlbumModel> MVAlbumModel::initWithUserId(int64_t userId) {
    auto album = create();
    album->userId = userId;
    return album;
}

std::shared_ptr<QBRequestHandle> MVAlbumModel::postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                                  FailureBlock failureBlock) {
    // Set on top of the caller's parameters, so the album's user replaces an "owner" given there;
    // a caller's "limit" stays when the field is 0 or less.
    parameters["owner"] = userId;
    if (limit > 0)
        parameters["limit"] = limit;
    return MVHttpRequest::postWithSuffix(
        "media/photo/get", parameters,
        [success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failureBlock)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

MVAlbumModel::Photos MVAlbumModel::photos() const {
    Photos photos;
    // Items of another type are skipped, so the result can be shorter than list_; the photo
    // objects are shared with it.
    for (const auto& item : list_)
        if (auto photo = std::dynamic_pointer_cast<MVPhotoModel>(item))
            photos.push_back(std::move(photo));
    return photos;
}

// Changes no loaded album: a caller that shows the photos has to take them out of its own list on
// success.
void MVAlbumModel::deletePhotosWithIds(const std::vector<int64_t>& photoIds, Success success, MVErrorFailure failure) {
    MVHttpRequest::postWithSuffix(
        "media/photo/del", {{"pids", photoIds}},
        [success = std::move(success)](const nlohmann::json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) { failWith(failure, error); });
}

void MVAlbumModel::uploadPhotosWithAssetArray(const Assets& assets, Progress progress, PhotosSuccess success,
                                              MVErrorFailure failure) {
    // The vector is copied because the run erases from it; the caller's list stays whole.
    uploadPhotosWithAssetArrayPhotos(std::make_shared<Assets>(assets), std::make_shared<Photos>(), std::move(progress),
                                     std::move(success), std::move(failure));
}

void MVAlbumModel::uploadPhotosWithAssetArrayPhotos(const std::shared_ptr<Assets>& assets,
                                                    const std::shared_ptr<Photos>& photos, Progress progress,
                                                    PhotosSuccess success, MVErrorFailure failure) {
    // The caller's own vectors are worked on, so after a failure they hold what is left and what
    // was added, and a second call with the same two goes on from the failed asset. With two
    // photos added before, it starts at progress(2).
    auto remaining = assets ? assets : std::make_shared<Assets>();
    auto added = photos ? photos : std::make_shared<Photos>();
    uploadStep(remaining, added, static_cast<int64_t>(added->size()), std::move(progress), std::move(success),
               std::move(failure));
}

// Two requests in a row: the upload stores the picture, then its addresses are posted as an album
// entry. If the second fails, a retry uploads the picture again.
void MVAlbumModel::uploadPhotoWithImage(const ui::ImageRef& image, PhotoSuccess success, MVErrorFailure failure) {
    MVUploadRequest::uploadPhotoWithImage(
        image,
        [success, failure](const nlohmann::json& data, const std::optional<std::string>&) {
            auto uploaded = data.is_object() ? MVImageModel::modelFromResponseJSONDictionary(data) : nullptr;
            if (!uploaded || !uploaded->oriUri || uploaded->oriUri->empty()) {
                // Adding an entry without a stored picture would leave a blank tile in the album.
                if (failure)
                    failure(QBError{.errMessage = "图片上传失败"});
                return;
            }
            nlohmann::json info = {{"tiny", uploaded->thumbUri.value_or(*uploaded->oriUri)},
                                   {"origin", *uploaded->oriUri}};
            MVHttpRequest::postWithSuffix(
                "media/photo/add", {{"infos", nlohmann::json::array({info})}},
                [success](const nlohmann::json& reply, const std::optional<std::string>&) {
                    std::shared_ptr<MVPhotoModel> photo;
                    // One entry was posted, so just the first of the reply is read; if there is
                    // none, or it is not an object, success still runs with a null photo.
                    for (const auto& item : arrayValueForKey(reply, "infos")) {
                        if (item.is_object())
                            photo = MVPhotoModel::modelFromResponseJSONDictionary(item);
                        break;
                    }
                    if (success)
                        success(photo);
                },
                [failure](const QBError& error) { failWith(failure, error); });
        },
        [failure](const QBError& error) { failWith(failure, error); });
}
