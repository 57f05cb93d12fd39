/*
 * Holds a picture that is either a photo-library item or already on the service, and uploads lists
 * of them. The original address alone decides which kind it is. A batch runs as a chain: the entry
 * point sets up a pending and a result list, each step takes the front entry, and the success
 * callback of its upload removes that entry and starts the next step. The callbacks share
 * ownership of both lists, which therefore outlive the call that began the batch. One local
 * picture is sent at a time.
 */
#include "Base/Models/MVImageModel.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "Base/QBHttpRequest/Upload/MVLargeFileUploader.h"
#include "Base/QBHttpRequest/Upload/MVUploadRequest.h"

#include "platform/StringTable.h"
#include "platform/kits/PhotoLibrary.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace {

bool hasPrefix(const std::optional<std::string>& text, std::string_view prefix) {
    // A missing text has no prefix, and one shorter than the prefix simply compares unequal.
    return text && text->compare(0, prefix.size(), prefix) == 0;
}

// The photo of the key as the library has it now, or nothing.
platform::PhotoAssetRef libraryAsset(const std::optional<std::string>& key) {
    // Without a key the library is not asked at all. A photo deleted since it was picked gives an
    // empty result and ends as nothing too.
    if (!key)
        return nullptr;
    auto assets = platform::PhotoLibrary::shared()->fetchAssetsWithLocalIdentifiers({*key});
    return assets.empty() ? nullptr : assets.front();
}

// Both readers below capture a local variable by reference and return right after the request, so
// the delivery has to happen before the request returns.
constexpr platform::PhotoImageRequestOptions kSynchronous{platform::PhotoImageDeliveryMode::Opportunistic,
                                                          platform::PhotoImageResizeMode::Fast, true};

QBError localError(int64_t type, int64_t code, const std::string& key) {
    QBError error;
    error.errorType = type;
    error.errorCode = code;
    // The text passed in is the key of the string table, not the final message.
    error.errMessage = platform::StringTable::shared().localizedString(key);
    return error;
}

// Takes out of the pending list every entry that stands for the same picture as the one handled.
void removeHandled(MVImageModel::Models& pending, const std::shared_ptr<MVImageModel>& handled) {
    // The pointer comparison is needed besides isEqual: it removes null entries, and models
    // without an original address, which equal no other object. If such an entry stayed at the
    // front, the batch would handle it again without end.
    std::erase_if(pending, [&handled](const std::shared_ptr<MVImageModel>& entry) {
        return entry == handled || (entry && handled && handled->isEqual(*entry));
    });
}

} // namespace

void MVImageModel::describeProperties(QBPropertyTable<MVImageModel>& table) {
    table.property("thumbWidth", &MVImageModel::thumbWidth, {.server = {"tiny.w"}})
        .property("thumbHeight", &MVImageModel::thumbHeight, {.server = {"tiny.h"}})
        .property("thumbUrl", &MVImageModel::thumbUrl, {.server = {"tiny.url"}})
        .property("oriUrl", &MVImageModel::oriUrl, {.server = {"origin.url"}})
        .property("thumbUri", &MVImageModel::thumbUri, {.server = {"tiny.uri"}, .transient = true})
        .property("oriUri", &MVImageModel::oriUri, {.server = {"origin.uri"}, .transient = true});
}

std::shared_ptr<MVImageModel> MVImageModel::initWithLocalUrl(const std::optional<std::string>& localUrl,
                                                             int64_t thumbWidth, int64_t thumbHeight) {
    auto model = create();
    // The key goes into both addresses because the thumbnail is looked up by one, while the
    // original and the local test use the other.
    model->thumbUrl = localUrl;
    model->oriUrl = localUrl;
    model->thumbWidth = thumbWidth;
    model->thumbHeight = thumbHeight;
    return model;
}

std::shared_ptr<MVImageModel> MVImageModel::initWithLocalUrl(const std::optional<std::string>& localUrl) {
    return initWithLocalUrl(localUrl, 0, 0);
}

bool MVImageModel::isLocal() const {
    // A model without an original address counts as local, since neither prefix matches.
    return !hasPrefix(oriUrl, "http://") && !hasPrefix(oriUrl, "https://");
}

ui::ImageRef MVImageModel::localThumbImageWithSize(ui::Size size) const {
    if (!isLocal())
        return nullptr;
    auto asset = libraryAsset(thumbUrl);
    if (!asset)
        return nullptr;
    ui::ImageRef image;
    // Should the block run more than once, the image delivered last is the one returned.
    platform::PhotoLibrary::shared()->requestImage(
        asset, size, platform::PhotoImageContentMode::AspectFill, kSynchronous,
        [&image](const ui::ImageRef& delivered, bool) { image = delivered; });
    return image;
}

ui::ImageRef MVImageModel::localOriginalImage() const {
    if (!isLocal())
        return nullptr;
    auto asset = libraryAsset(oriUrl);
    if (!asset)
        return nullptr;
    ui::ImageRef image;
    // The orientation arrives apart from the bytes, so both are needed to build the image before
    // it is turned upright.
    platform::PhotoLibrary::shared()->requestImageData(
        asset, kSynchronous, [&image](std::optional<std::string> data, ui::ImageOrientation orientation) {
            if (data)
                image = platform::PhotoLibrary::imageFromData(*data, orientation);
        });
    return UIImageQBAdditions::fixOrientation(image);
}

bool MVImageModel::isEqual(const QBModel& other) const {
    // Needed for more than speed: a model without an original address equals itself only through
    // this test.
    if (this == &other)
        return true;
    // Requiring the very same class is what makes the cast below valid; a subclass instance does
    // not compare equal to a plain model.
    if (&other.objectClass() != &objectClass())
        return false;
    const auto& model = static_cast<const MVImageModel&>(other);
    return oriUrl && model.oriUrl && *oriUrl == *model.oriUrl;
}

size_t MVImageModel::hash() const {
    // Models without an address share the hash 0. They are still unequal, which a hash container
    // allows.
    return oriUrl ? std::hash<std::string>()(*oriUrl) : 0;
}

// ---- upload

void MVImageModel::uploadPhotosWithMVImages(const Models& images, ProgressBlock progressBlock,
                                            SuccessBlock successBlock, FailureBlock failureBlock) {
    auto uploaded = std::make_shared<Models>();
    // With nothing to send, success runs at once, before this call returns, and progress is not
    // called.
    if (images.empty()) {
        if (successBlock)
            successBlock(*uploaded);
        return;
    }
    // A copy, because the steps erase handled entries and the caller's list must stay as it was.
    auto pending = std::make_shared<Models>(images);
    // The steps report the result list; this wrapper turns it into the count that the public
    // progress block expects.
    uploadImagesWithMVImages(
        pending, uploaded,
        [progressBlock = std::move(progressBlock)](const Models& done) {
            if (progressBlock)
                progressBlock(static_cast<int64_t>(done.size()));
        },
        std::move(successBlock), std::move(failureBlock));
}

void MVImageModel::uploadPhotosWithMVImagesProgressSuccessFailure(const Models& images, ProgressBlock progress,
                                                                  SuccessBlock success, MessageFailureBlock failure) {
    uploadPhotosWithMVImages(images, std::move(progress), std::move(success),
                             [failure = std::move(failure)](const QBError& error) {
                                 if (failure)
                                     failure(error);
                             });
}

void MVImageModel::uploadImagesWithMVImages(const std::shared_ptr<Models>& images,
                                            const std::shared_ptr<Models>& mvImages, StepProgressBlock progress,
                                            SuccessBlock success, FailureBlock failure) {
    // A missing list is replaced by an empty one, so a call without pictures goes straight to
    // success.
    const auto pending = images ? images : std::make_shared<Models>();
    const auto uploaded = mvImages ? mvImages : std::make_shared<Models>();
    // Remote pictures pass straight through in this loop rather than one nested call each, so a long list of
    // them cannot run the stack out.
    for (;;) {
        if (pending->empty()) {
            if (success)
                success(*uploaded);
            return;
        }
        // Holds its own reference, because the entry is erased from the list while the picture is
        // still in use.
        const auto image = pending->front();
        if (!image) {
            // Takes out all null entries at once; they add nothing to the result.
            removeHandled(*pending, image);
            continue;
        }
        // Called before the picture is handled: three different pictures report 0, 1 and 2, and
        // the end is told by the success block alone.
        if (progress)
            progress(*uploaded);
        if (!image->isLocal()) {
            uploaded->push_back(image);
            removeHandled(*pending, image);
            continue;
        }
        auto original = image->localOriginalImage();
        // Ends the whole batch. The failure block gets only the error, not the models already
        // uploaded.
        if (!original) {
            // Deleted from the library (or unreadable): sending no picture would store nothing on the service.
            if (failure)
                failure(localError(QBErrorTypeUpload, kUploadErrorUnreadableFile, "图片读取失败，可能已被删除"));
            return;
        }
        uploadImagesWithImage(
            original,
            [pending, uploaded, image, progress, success, failure](const std::shared_ptr<MVImageModel>& model) {
                // The new model is appended before the next step starts, which keeps the result in
                // list order. Removal compares addresses, so the list a, b, a uploads twice and
                // yields two models.
                uploaded->push_back(model);
                removeHandled(*pending, image);
                uploadImagesWithMVImages(pending, uploaded, progress, success, failure);
            },
            [failure](const QBError& error) {
                // No further step is started from here, so the remaining pictures are not sent.
                if (failure)
                    failure(error);
            });
        return;
    }
}

void MVImageModel::uploadImagesWithImage(const ui::ImageRef& image, ImageSuccessBlock success, FailureBlock failure) {
    MVUploadRequest::uploadPhotoWithImage(
        image,
        [success = std::move(success), failure](const nlohmann::json& data, const std::optional<std::string>&) {
            // A reply that is not a JSON object gives no model and takes the same failure path as
            // one without an address.
            auto model = data.is_object() ? modelFromResponseJSONDictionary(data) : nullptr;
            if (!model || !model->oriUrl || model->oriUrl->empty()) {
                // A reply that names no stored picture would put a model without an address into the result,
                // one that even counts as local.
                if (failure)
                    failure(localError(QBErrorTypeServer, 0, "图片上传失败"));
                return;
            }
            if (success)
                success(model);
        },
        [failure](const QBError& error) {
            if (failure)
                failure(error);
        });
}
