#pragma once

#include "ui/Color.h"

// The colours of the image cropper, named by what they colour.
namespace QBLPhotosStyle {

// The toolbar under the picture.
inline constexpr ui::Color kCropperToolbar{0.102, 0.102, 0.102, 0.749};
// Over the picture outside the crop rectangle.
inline constexpr ui::Color kCropperDimming{0, 0, 0, 0.4};

} // namespace QBLPhotosStyle
