/*
 * Routes a platform pick request to one of two pickers, depending on whether it has a crop size.
 * Both receive the same wrapper as their block, so the completion gets its answer in one form
 * whichever route ran.
 */
#include "Funtion/Photos/QBLSystemImagePicker.h"

#include "Funtion/Photos/QBLImagePicker.h"
#include "Funtion/Photos/QBLImagePickerHelper.h"

bool QBLSystemImagePicker::isSourceTypeAvailable(platform::ImagePickerSourceType sourceType) const {
    return platform::ImagePickerController::isSourceTypeAvailable(sourceType);
}

void QBLSystemImagePicker::pickImage(const platform::ImagePickRequest& request, Completion completion) {
    // No image, as after a cancel, becomes an empty optional, so the completion still learns that
    // the pick ended.
    auto deliver = [completion = std::move(completion)](const ui::ImageRef& image) {
        if (completion)
            completion(image ? image->pngData() : std::nullopt);
    };
    const bool camera = request.sourceType == platform::ImagePickerSourceType::Camera;
    // A crop size takes precedence over allowsEditing, which is not passed on along this route.
    if (!request.cropSize.isZero()) {
        QBLImagePicker::pickPhotoWithCropSizeTypeFinishBlock(
            {request.cropSize.width, request.cropSize.height},
            camera ? QBLImagePicker::kTypeCamera : QBLImagePicker::kTypeAlbum, std::move(deliver));
        return;
    }
    if (camera)
        QBLImagePickerHelper::pickPhotoFromCameraCanEditing(request.allowsEditing, nullptr, std::move(deliver));
    else
        QBLImagePickerHelper::pickPhotoFromAlbumCanEditing(request.allowsEditing, nullptr, std::move(deliver));
}
