/*
 * Wraps the platform photo library for two jobs: reading or requesting authorisation, and saving
 * pictures to the album. Authorisation calls go to the shared platform library directly, while
 * saves use the library held by the shared helper. An image is first turned into JPEG bytes and
 * then takes the same path as raw bytes.
 */
#include "Funtion/Photos/QBLPhotoHelper.h"
#include "platform/MainLoopChecker.h"

#include "platform/SharedInstances.h"

#include <utility>

QBLPhotoHelper::QBLPhotoHelper() : library_(platform::PhotoLibrary::shared()) {}

std::shared_ptr<QBLPhotoHelper> QBLPhotoHelper::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBLPhotoHelper>::get();
}

QBLAuthorizationStatus QBLPhotoHelper::authorizationStatus() {
    MV_CHECK_MAIN_LOOP();
    return authorizationStatusWithPHStatus(platform::PhotoLibrary::shared()->authorizationStatus());
}

// The cast relies on both enums sharing their numbers, so 3 becomes Authorized. Renumbering one
// side alone would silently turn one status into another.
QBLAuthorizationStatus QBLPhotoHelper::authorizationStatusWithPHStatus(platform::PermissionStatus status) {
    return static_cast<QBLAuthorizationStatus>(static_cast<int>(status));
}

void QBLPhotoHelper::requestAuthorization(AuthorizationBlock block) {
    MV_CHECK_MAIN_LOOP();
    // The platform answers on the main run loop; the status it passes is not used but read again there.
    platform::PhotoLibrary::shared()->requestAuthorization([block = std::move(block)](platform::PermissionStatus) {
        if (block)
            block(authorizationStatus());
    });
}

void QBLPhotoHelper::writeImageToSavedPhotosAlbum(const ui::ImageRef& image, CompletionBlock completionBlock) {
    MV_CHECK_MAIN_LOOP();
    // Without an image the data is absent and goes on as an empty string, so the library is still
    // called and its answer reaches the completion.
    writeImageDataToSavedPhotosAlbum(image ? image->jpegData(kJpegQuality) : std::nullopt, std::nullopt,
                                     std::move(completionBlock));
}

void QBLPhotoHelper::writeImageDataToSavedPhotosAlbum(const std::optional<std::string>& imageData,
                                                      const std::optional<nlohmann::json>& /*metadata*/,
                                                      CompletionBlock completionBlock) {
    MV_CHECK_MAIN_LOOP();
    sharedManager()->library_->writeImageDataToSavedPhotosAlbum(
        imageData.value_or(std::string()),
        [completionBlock = std::move(completionBlock)](std::optional<std::string> assetURL,
                                                       std::optional<platform::PhotoLibraryError> error) {
            if (!completionBlock)
                return;
            // The address decides the outcome: when there is one, any error beside it is dropped,
            // so the block never gets both.
            if (assetURL)
                completionBlock(assetURL, std::nullopt);
            else
                completionBlock(std::nullopt, error);
        });
}
