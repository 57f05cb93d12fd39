#pragma once

#include "platform/kits/ImagePicker.h"

// The system picker as the picker helper shows it; no behaviour of its own.
class QBLImagePickerController : public platform::ImagePickerController {};
