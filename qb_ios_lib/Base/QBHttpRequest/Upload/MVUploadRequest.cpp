/*
 * Sends avatar, photo and chat pictures through one shared path. Each public upload supplies its
 * own suffix, business name and file name, and uploadImage turns the picture into JPEG bytes and
 * passes everything to MVHttpRequest. Photo and chat callers get their callbacks handed on
 * untouched, while the avatar upload wraps its own so that success delivers a model built from the
 * reply. Nothing is kept here between uploads.
 */
#include "Base/QBHttpRequest/Upload/MVUploadRequest.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBAdditions/QBImageAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <utility>

namespace {

constexpr char kFilePartName[] = "data";
constexpr char kJpegMimeType[] = "image/jpeg";

void uploadImage(const ui::ImageRef& image, const std::string& suffix, const std::string& bussType,
                 const std::string& fileName, QBHttpRequestBlocks::Success success,
                 QBHttpRequestBlocks::Failure failure) {
    // Scaling and encoding finish on the calling thread before the request is made. An empty
    // result is passed on as it is, not reported through failure here.
    MVHttpRequest::uploadWithSuffix(suffix, MVUploadRequest::jpegDataForUpload(image), kFilePartName, fileName,
                                    kJpegMimeType, {{"busstype", bussType}}, std::move(success), std::move(failure));
}

} // namespace

std::optional<std::string> MVUploadRequest::jpegDataForUpload(const ui::ImageRef& image) {
    auto scaled = UIImageQBAdditions::scaleImageNarrowSideMaxWidth(image, kNarrowSideMax);
    if (!scaled)
        return std::nullopt;
    return scaled->jpegData(kJpegQuality);
}

void MVUploadRequest::uploadAvatarWithImage(const ui::ImageRef& image, AvatarSuccess success, AvatarFailure failure) {
    // The wrapping lambdas are never empty, even when the caller passed empty functions, so each
    // tests its captured callback before calling it.
    uploadImage(
        image, "upload/avatar", "moravin_avatar", "avatar.jpg",
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(MVImageModel::modelFromResponseJSONDictionary(data));
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

void MVUploadRequest::uploadPhotoWithImage(const ui::ImageRef& image, QBHttpRequestBlocks::Success successBlock,
                                           QBHttpRequestBlocks::Failure failureBlock) {
    uploadImage(image, "upload/photo", "moravin_photo", "photo.jpg", std::move(successBlock), std::move(failureBlock));
}

void MVUploadRequest::uploadChatImageWithImage(const ui::ImageRef& image, QBHttpRequestBlocks::Success successBlock,
                                               QBHttpRequestBlocks::Failure failureBlock) {
    uploadImage(image, "upload/oncepic", "moravin_im_img", "chat.jpg", std::move(successBlock),
                std::move(failureBlock));
}
