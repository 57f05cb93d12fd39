#pragma once

#include "Booking/MVReserveModel.h"
#include "BookingUI/MVBookingStyle.h"

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/Color.h"
#include "ui/Geometry.h"
#include "ui/Nib.h"

#include <memory>

// One slot of the teacher's own table: its time on a grey box, or on green once chosen open. The button only
// shows; a tap selects the item, so the screen decides.
class MVScheduleTimeCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVScheduleTimeCell";
    static constexpr ui::Color kNormalTitleColor = MVBookingStyle::kSlotTitle;
    static constexpr ui::Color kSelectedTitleColor = MVBookingStyle::kSelectedSlotTitle;

    static constexpr double kHeight = 35;

    static std::shared_ptr<MVScheduleTimeCell> cell();
    // The grid of both slot screens on a screen W points wide: four slots a row, a = W × 10 / 320 apart.
    static double spacingForWidth(double width) { return width * 10 / 320; }
    static ui::Size sizeForWidth(double width);

    MVScheduleTimeCell();
    void awakeFromNib() override;

    void setCellWithReserve(const std::shared_ptr<MVReserveModel>& reserve, bool isSelected);

    const std::shared_ptr<ui::Button>& button() const { return button_; }

private:
    std::shared_ptr<ui::Button> button_;
};
