#pragma once

#include "platform/kits/ImagePicker.h"

// The application's picker on the system picker through the picker helpers: square editing through
// QBLImagePickerHelper, crops through QBLImagePicker and its cropper. The photo is handed over as PNG.
class QBLSystemImagePicker : public platform::ImagePicker {
public:
    bool isSourceTypeAvailable(platform::ImagePickerSourceType sourceType) const override;
    void pickImage(const platform::ImagePickRequest& request, Completion completion) override;
};
