#pragma once

#include "Funtion/Photos/QBLPhotosStyle.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/View.h"

// The dimming over the cropper's picture, clear inside the crop rectangle, which has a white outline. It takes
// no touches, so drags and pinches reach the picture beneath.
class QBLImageCropperOverlayView : public ui::View {
public:
    static constexpr ui::Color kDimColor = QBLPhotosStyle::kCropperDimming;

    explicit QBLImageCropperOverlayView(const ui::Rect& frame = {});

    const ui::Rect& clearRect() const { return clearRect_; }
    // Redraws the view.
    void setClearRect(const ui::Rect& rect);

    void drawRect(cairo_t* cr, const ui::Rect& rect) override;

private:
    ui::Rect clearRect_;
};
