/*
 * Drives the system picker for a single photo and answers questions about camera and library
 * access. The static pick methods all end in pick on the shared instance and differ in source,
 * editing flag and presenting screen. pick stores the flag, screen and block; the delegate calls
 * then hand over the edited or original image, or none, and close the picker. The access requests
 * reduce a status to yes or no and leave the stored pick alone.
 */
#include "Funtion/Photos/QBLImagePickerHelper.h"

#include "Funtion/Photos/QBLPhotoHelper.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"
#include "platform/kits/Permissions.h"
#include "ui/Window.h"

// The static pick methods all work on this one instance, which is why a new pick replaces the one
// before.
std::shared_ptr<QBLImagePickerHelper> QBLImagePickerHelper::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBLImagePickerHelper>::get();
}

std::shared_ptr<ui::ViewController> QBLImagePickerHelper::topViewController() {
    MV_CHECK_MAIN_LOOP();
    auto window = ui::Window::keyWindow();
    auto top = window ? window->rootViewController() : nullptr;
    // A screen that already presents another is covered by it, so the picker has to come from the
    // end of the chain: if the root presents A and A presents B, the result is B. Without a key
    // window or root screen the result is null, so callers check it.
    while (top && top->presentedViewController())
        top = top->presentedViewController();
    return top;
}

void QBLImagePickerHelper::pickPhotoFromCameraWithViewController(
    const std::shared_ptr<ui::ViewController>& viewController, FinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    pickPhotoFromCameraCanEditing(false, viewController, std::move(finishBlock));
}

void QBLImagePickerHelper::pickPhotoFromCameraWithFinishBlock(FinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    pickPhotoFromCameraCanEditing(false, nullptr, std::move(finishBlock));
}

void QBLImagePickerHelper::pickPhotoFromAlbumWithFinishBlock(FinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    pickPhotoFromAlbumCanEditing(false, nullptr, std::move(finishBlock));
}

// Square means the system picker's own editing step: the flag switches it on here and later
// selects the edited image over the original.
void QBLImagePickerHelper::pickSquarePhotoFromCameraWithFinishBlock(FinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    pickPhotoFromCameraCanEditing(true, nullptr, std::move(finishBlock));
}

void QBLImagePickerHelper::pickSquarePhotoFromAlbumWithFinishBlock(FinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    pickPhotoFromAlbumCanEditing(true, nullptr, std::move(finishBlock));
}

void QBLImagePickerHelper::pickPhotoFromCameraCanEditing(bool canEditing,
                                                         const std::shared_ptr<ui::ViewController>& viewController,
                                                         FinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    sharedInstance()->pick(platform::ImagePickerSourceType::Camera, canEditing, viewController, std::move(finishBlock));
}

void QBLImagePickerHelper::pickPhotoFromAlbumCanEditing(bool canEditing,
                                                        const std::shared_ptr<ui::ViewController>& viewController,
                                                        FinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    sharedInstance()->pick(platform::ImagePickerSourceType::PhotoLibrary, canEditing, viewController,
                           std::move(finishBlock));
}

void QBLImagePickerHelper::pick(platform::ImagePickerSourceType sourceType, bool canEditing,
                                const std::shared_ptr<ui::ViewController>& viewController, FinishBlock finishBlock) {
    // Stored before the availability check, because the refusal below answers through this same
    // stored block.
    finishBlock_ = std::move(finishBlock);
    canEditing_ = canEditing;
    viewController_ = viewController;
    if (sourceType == platform::ImagePickerSourceType::Camera &&
        !platform::ImagePickerController::isSourceTypeAvailable(sourceType)) {
        // Answers at once, before the pick method returns to its caller; no picker is made.
        handleFinishBlockWithImage(nullptr);
        return;
    }
    auto picker = std::make_shared<QBLImagePickerController>();
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::OverCurrentContext);
    picker->setSourceType(sourceType);
    picker->setAllowsEditing(canEditing_);
    picker->setDelegate(shared_from_this());
    // Replaces the picker of the pick before. The delegate calls work on the picker they are
    // handed, not on this member.
    imagePickerController_ = picker;
    // Empty when the caller gave no screen; the top screen then presents instead.
    auto presenter = viewController_.lock();
    if (!presenter)
        presenter = topViewController();
    if (presenter)
        presenter->presentViewController(picker, true);
}

void QBLImagePickerHelper::handleFinishBlockWithImage(const ui::ImageRef& image) {
    MV_CHECK_MAIN_LOOP();
    if (!finishBlock_)
        return;
    // Moved out and cleared before the call, since the block may start another pick whose own
    // block must survive. A moved-from std::function has an unspecified value, so the explicit
    // null is what makes the check above and hasFinishBlock reliable.
    auto block = std::move(finishBlock_);
    finishBlock_ = nullptr;
    block(image);
}

// Runs after the block has been called. It dismisses the picker it is given rather than
// imagePickerController_, which a pick started inside the block may already have replaced.
void QBLImagePickerHelper::close(platform::ImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
    viewController_.reset();
}

void QBLImagePickerHelper::imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                                              const platform::ImagePickerInfo& info) {
    MV_CHECK_MAIN_LOOP();
    // The picker may be all that holds this helper's screen; keep it while it closes.
    auto keep = picker.shared_from_this();
    // The flag is read before the block runs, so a new pick started inside the block cannot change
    // which image this one delivers.
    handleFinishBlockWithImage(canEditing_ ? info.editedImage : info.originalImage);
    close(picker);
}

void QBLImagePickerHelper::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
    MV_CHECK_MAIN_LOOP();
    // The picker is used again after the block, which may start a new pick and so drop this
    // helper's own reference to it.
    auto keep = picker.shared_from_this();
    handleFinishBlockWithImage(nullptr);
    close(picker);
}

void QBLImagePickerHelper::requestAccessForCameraWithCompletionHandler(AccessBlock completion) {
    MV_CHECK_MAIN_LOOP();
    platform::Permissions::shared()->requestAccess(
        platform::PermissionKind::Camera, [completion = std::move(completion)](platform::PermissionStatus status) {
            // Tested only when the answer comes, so an empty completion still sends the request.
            // Any status other than Authorized is reported as false.
            if (completion)
                completion(status == platform::PermissionStatus::Authorized);
        });
}

void QBLImagePickerHelper::requestAccessForAlbumWithCompletionHandler(AccessBlock completion) {
    MV_CHECK_MAIN_LOOP();
    // QBLPhotoHelper reads the status again when the platform answers, so the yes or no given here
    // rests on that fresh value.
    QBLPhotoHelper::requestAuthorization([completion = std::move(completion)](QBLAuthorizationStatus status) {
        if (completion)
            completion(status == QBLAuthorizationStatus::Authorized);
    });
}

bool QBLImagePickerHelper::isFrontCameraAvailable() {
    MV_CHECK_MAIN_LOOP();
    return platform::ImagePickerController::isCameraDeviceAvailable(platform::ImagePickerCameraDevice::Front);
}

bool QBLImagePickerHelper::isRearCameraAvailable() {
    MV_CHECK_MAIN_LOOP();
    return platform::ImagePickerController::isCameraDeviceAvailable(platform::ImagePickerCameraDevice::Rear);
}
