#pragma once

#include "Funtion/Photos/QBLImageCropperViewController.h"
#include "platform/kits/ImagePicker.h"
#include "ui/Geometry.h"
#include "ui/Image.h"

#include <functional>
#include <memory>

// One photo from the camera or the photo library, then, when a crop size is given, the cropper at that size on
// the picker's own stack. One pick at a time: a new pick replaces the block, type and size of the one before.
// Main run loop only.
class QBLImagePicker : public platform::ImagePickerControllerDelegate,
                       public QBLImageCropperViewControllerDelegate,
                       public std::enable_shared_from_this<QBLImagePicker> {
public:
    using FinishBlock = std::function<void(const ui::ImageRef& image)>;
    // 1 the camera; any other value the photo library (callers pass 2).
    static constexpr int kTypeCamera = 1;
    static constexpr int kTypeAlbum = 2;

    static std::shared_ptr<QBLImagePicker> sharedInstance();
    // A zero crop size hands over the photo uncropped.
    static void pickPhotoWithCropSizeTypeFinishBlock(ui::Size cropSize, int type, FinishBlock finishBlock);
    void pickPhotoWithCropSize(ui::Size cropSize, int type, FinishBlock finishBlock);

    const std::shared_ptr<platform::ImagePickerController>& imagePickerController() const {
        return imagePickerController_;
    }
    int type() const { return type_; }
    ui::Size cropSize() const { return cropSize_; }
    bool hasFinishBlock() const { return static_cast<bool>(finishBlock_); }

    void handleFinishBlockWithImage(const ui::ImageRef& image);

    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                            const platform::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;
    void imageCropperViewControllerDidFinishCropperWithImage(QBLImageCropperViewController& cropper,
                                                             const ui::ImageRef& image) override;
    // The library goes back to its list to choose again; the camera closes and its caller hears none.
    void imageCropperViewControllerDidCancel(QBLImageCropperViewController& cropper) override;

private:
    std::shared_ptr<platform::ImagePickerController> imagePickerController_;
    FinishBlock finishBlock_;
    int type_ = kTypeAlbum;
    ui::Size cropSize_;
};
