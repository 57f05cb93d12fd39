#pragma once

#include "platform/kits/PhotoLibrary.h"
#include "ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// Numbered as the platform numbers photo-library authorisation.
enum class QBLAuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// Photo-library authorisation and saving pictures into the saved-photos album.
class QBLPhotoHelper {
public:
    using AuthorizationBlock = std::function<void(QBLAuthorizationStatus status)>;
    // The saved picture's assets-library address, or the library's error.
    using CompletionBlock = std::function<void(const std::optional<std::string>& assetURL,
                                               const std::optional<platform::PhotoLibraryError>& error)>;

    static constexpr double kJpegQuality = 0.5;

    QBLPhotoHelper();

    static std::shared_ptr<QBLPhotoHelper> sharedManager();

    static QBLAuthorizationStatus authorizationStatus();
    // Any thread.
    static QBLAuthorizationStatus authorizationStatusWithPHStatus(platform::PermissionStatus status);
    // Asks the platform; when it answers, the block gets the status read afresh on the main run loop.
    static void requestAuthorization(AuthorizationBlock block);

    // The picture as JPEG at quality 0.5, without metadata.
    static void writeImageToSavedPhotosAlbum(const ui::ImageRef& image, CompletionBlock completionBlock);
    // The bytes as given. The library stand-in keeps them as they are: metadata is not merged into them.
    static void writeImageDataToSavedPhotosAlbum(const std::optional<std::string>& imageData,
                                                 const std::optional<nlohmann::json>& metadata,
                                                 CompletionBlock completionBlock);

private:
    // The library every save goes to, taken when the helper is made.
    std::shared_ptr<platform::PhotoLibrary> library_;
};
