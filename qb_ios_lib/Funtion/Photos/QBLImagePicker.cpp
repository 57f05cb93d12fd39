/*
 * Runs one photo pick at a time, from the system picker through an optional crop step to the
 * caller's block. The pick's size, type and block stay in the shared instance, where the later
 * delegate calls read them. With a crop size the photo goes to a cropper pushed on the picker's
 * own stack; otherwise it goes straight to the block. Where a picker is open, the block is called
 * before the picker is dismissed.
 */
#include "Funtion/Photos/QBLImagePicker.h"

#include "Funtion/Photos/QBLImagePickerHelper.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

std::shared_ptr<QBLImagePicker> QBLImagePicker::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBLImagePicker>::get();
}

void QBLImagePicker::pickPhotoWithCropSizeTypeFinishBlock(ui::Size cropSize, int type, FinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    sharedInstance()->pickPhotoWithCropSize(cropSize, type, std::move(finishBlock));
}

void QBLImagePicker::pickPhotoWithCropSize(ui::Size cropSize, int type, FinishBlock finishBlock) {
    MV_CHECK_MAIN_LOOP();
    cropSize_ = cropSize;
    type_ = type;
    finishBlock_ = std::move(finishBlock);
    const auto source =
        type == kTypeCamera ? platform::ImagePickerSourceType::Camera : platform::ImagePickerSourceType::PhotoLibrary;
    if (source == platform::ImagePickerSourceType::Camera &&
        !platform::ImagePickerController::isSourceTypeAvailable(source)) {
        // The block runs before this call returns, so the caller must have its own state ready by
        // then.
        handleFinishBlockWithImage(nullptr);
        return;
    }
    auto picker = std::make_shared<platform::ImagePickerController>();
    picker->setModalPresentationStyle(ui::ModalPresentationStyle::OverCurrentContext);
    picker->setSourceType(source);
    picker->setAllowsEditing(false);
    picker->setDelegate(shared_from_this());
    // Loads the picker's screens, so only once it knows its source.
    picker->view()->setBackgroundColor(ui::Color::whiteColor());
    // Kept because the cropper's callbacks hand over only the cropper, and they need the picker to
    // dismiss or pop.
    imagePickerController_ = picker;
    if (auto top = QBLImagePickerHelper::topViewController())
        top->presentViewController(picker, true);
}

void QBLImagePicker::handleFinishBlockWithImage(const ui::ImageRef& image) {
    MV_CHECK_MAIN_LOOP();
    if (!finishBlock_)
        return;
    // Emptied before the call, so a block that starts a new pick can store its own block here
    // without losing it afterwards.
    auto block = std::move(finishBlock_);
    finishBlock_ = nullptr;
    block(image);
}

void QBLImagePicker::imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                                        const platform::ImagePickerInfo& info) {
    MV_CHECK_MAIN_LOOP();
    auto keep = picker.shared_from_this();
    // One non-zero side is enough: 0 by 200 still opens the cropper, and only 0 by 0 skips it.
    if (cropSize_.width != 0 || cropSize_.height != 0) {
        auto cropper = QBLImageCropperViewController::initWithCropSize(cropSize_, info.originalImage);
        cropper->setDelegate(shared_from_this());
        picker.pushViewController(cropper, true);
        return;
    }
    handleFinishBlockWithImage(info.originalImage);
    picker.dismissViewControllerAnimated(true);
}

void QBLImagePicker::imagePickerControllerDidCancel(platform::ImagePickerController& picker) {
    MV_CHECK_MAIN_LOOP();
    auto keep = picker.shared_from_this();
    handleFinishBlockWithImage(nullptr);
    picker.dismissViewControllerAnimated(true);
}

void QBLImagePicker::imageCropperViewControllerDidFinishCropperWithImage(QBLImageCropperViewController&,
                                                                         const ui::ImageRef& image) {
    MV_CHECK_MAIN_LOOP();
    // Copied first, since the block may start a new pick that overwrites the member, and the
    // dismissal must reach the picker that held this cropper.
    auto picker = imagePickerController_;
    handleFinishBlockWithImage(image);
    if (picker)
        picker->dismissViewControllerAnimated(true);
}

void QBLImagePicker::imageCropperViewControllerDidCancel(QBLImageCropperViewController&) {
    MV_CHECK_MAIN_LOOP();
    auto picker = imagePickerController_;
    if (!picker)
        return;
    if (picker->sourceType() == platform::ImagePickerSourceType::Camera) {
        // The whole picker closes, so its caller is answered rather than left waiting.
        handleFinishBlockWithImage(nullptr);
        picker->dismissViewControllerAnimated(true);
        return;
    }
    // The block, size and type stay stored, so the next photo chosen goes through the same crop.
    picker->popViewControllerAnimated(true);
}
