#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBHttpRequest.h"

#include "ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class MVImageModel;

// Picture uploads: each shrinks the picture so its narrow side is at most 800, encodes it as JPEG at
// quality 0.5 and sends it as a signed multipart upload (file part "data", "image/jpeg") under the kind's
// path, business name and file name. The request cannot be cancelled by the caller.
class MVUploadRequest {
public:
    // The stored image; nothing when the reply's data does not describe one.
    using AvatarSuccess = std::function<void(const std::shared_ptr<MVImageModel>& image)>;
    using AvatarFailure = MVErrorFailure;

    static constexpr double kNarrowSideMax = 800;
    static constexpr double kJpegQuality = 0.5;

    // "upload/avatar", "moravin_avatar", "avatar.jpg".
    static void uploadAvatarWithImage(const ui::ImageRef& image, AvatarSuccess success, AvatarFailure failure);
    // "upload/photo", "moravin_photo", "photo.jpg".
    static void uploadPhotoWithImage(const ui::ImageRef& image, QBHttpRequestBlocks::Success successBlock,
                                     QBHttpRequestBlocks::Failure failureBlock);
    // "upload/oncepic", "moravin_im_img", "chat.jpg".
    static void uploadChatImageWithImage(const ui::ImageRef& image, QBHttpRequestBlocks::Success successBlock,
                                         QBHttpRequestBlocks::Failure failureBlock);

    // The bytes that are sent for a picture: scaled, then JPEG. Nothing when it cannot be encoded, and the
    // upload then carries only its "json" part.
    static std::optional<std::string> jpegDataForUpload(const ui::ImageRef& image);
};
