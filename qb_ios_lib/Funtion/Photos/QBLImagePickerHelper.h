#pragma once

#include "Funtion/Photos/QBLImagePickerController.h"
#include "platform/kits/ImagePicker.h"
#include "ui/Image.h"
#include "ui/ViewController.h"

#include <functional>
#include <memory>

// One photo from the camera or the photo library through the system picker, optionally square-edited; also the
// camera and library access questions and which cameras exist. One pick at a time: a new pick replaces the
// block, the flag and the screen of the one before, whose caller hears nothing. Main run loop only.
class QBLImagePickerHelper : public platform::ImagePickerControllerDelegate,
                             public std::enable_shared_from_this<QBLImagePickerHelper> {
public:
    // The photo, or none when cancelled or when there is no camera.
    using FinishBlock = std::function<void(const ui::ImageRef& image)>;
    using AccessBlock = std::function<void(bool granted)>;

    static std::shared_ptr<QBLImagePickerHelper> sharedInstance();

    static void pickPhotoFromCameraWithViewController(const std::shared_ptr<ui::ViewController>& viewController,
                                                      FinishBlock finishBlock);
    static void pickPhotoFromCameraWithFinishBlock(FinishBlock finishBlock);
    static void pickPhotoFromAlbumWithFinishBlock(FinishBlock finishBlock);
    static void pickSquarePhotoFromCameraWithFinishBlock(FinishBlock finishBlock);
    static void pickSquarePhotoFromAlbumWithFinishBlock(FinishBlock finishBlock);
    // Presented from the screen, or from the top screen when none is given.
    static void pickPhotoFromCameraCanEditing(bool canEditing,
                                              const std::shared_ptr<ui::ViewController>& viewController,
                                              FinishBlock finishBlock);
    static void pickPhotoFromAlbumCanEditing(bool canEditing, const std::shared_ptr<ui::ViewController>& viewController,
                                             FinishBlock finishBlock);

    // Both answer later, on the main run loop.
    static void requestAccessForCameraWithCompletionHandler(AccessBlock completion);
    static void requestAccessForAlbumWithCompletionHandler(AccessBlock completion);
    static bool isFrontCameraAvailable();
    static bool isRearCameraAvailable();

    // The key window's root screen, followed through its presented screens to the last one.
    static std::shared_ptr<ui::ViewController> topViewController();

    const std::shared_ptr<QBLImagePickerController>& imagePickerController() const { return imagePickerController_; }
    bool canEditing() const { return canEditing_; }
    std::shared_ptr<ui::ViewController> viewController() const { return viewController_.lock(); }
    bool hasFinishBlock() const { return static_cast<bool>(finishBlock_); }

    // Calls the stored block with the image and forgets it, so a block runs at most once.
    void handleFinishBlockWithImage(const ui::ImageRef& image);

    void imagePickerControllerDidFinishPickingMediaWithInfo(platform::ImagePickerController& picker,
                                                            const platform::ImagePickerInfo& info) override;
    void imagePickerControllerDidCancel(platform::ImagePickerController& picker) override;

private:
    void pick(platform::ImagePickerSourceType sourceType, bool canEditing,
              const std::shared_ptr<ui::ViewController>& viewController, FinishBlock finishBlock);
    void close(platform::ImagePickerController& picker);

    std::shared_ptr<QBLImagePickerController> imagePickerController_;
    FinishBlock finishBlock_;
    bool canEditing_ = false;
    std::weak_ptr<ui::ViewController> viewController_;
};
