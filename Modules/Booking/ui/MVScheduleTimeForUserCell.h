/*
 * Declares a slot cell and the interface through which it reports a tap. A caller takes a cell
 * from cell() and fills it through setCellWithReserve, which also names who is told of later taps.
 * The cell holds the reserve strongly, so a tap can hand it back even after the caller has let go
 * of it. The delegate is held weakly, so a screen that owns the cell is not kept alive by it.
 */
#pragma once

#include "Booking/MVReserveModel.h"

#include "Interface/ImageView/MVAvatarImageView.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"
#include "ui/Nib.h"

#include <memory>

class MVScheduleTimeForUserCell;

// Receives the taps. The reserve it gets is the one last given to setCellWithReserve, which may be
// null.
class MVScheduleTimeForUserCellDelegate {
public:
    virtual ~MVScheduleTimeForUserCellDelegate() = default;
    virtual void scheduleTimeForUserCell(MVScheduleTimeForUserCell& cell,
                                         const std::shared_ptr<MVReserveModel>& reserve) = 0;
};

// One slot of a teacher's grid as a student sees it: its time in green while free; the booking student's avatar
// and the time in grey once booked. The whole cell is one button.
class MVScheduleTimeForUserCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVScheduleTimeForUserCell";
    static constexpr double kAvatarSide = 20;
    // Gap between avatar and time. Half of avatar plus gap, 15 points, is how far the time moves
    // right of the centre in a booked slot.
    static constexpr double kAvatarRightSpacing = 10;
    static constexpr ui::Color kFreeTimeColor = MVPalette::kGreen;
    static constexpr ui::Color kBookedTimeColor = MVPalette::kTextLight;

    static std::shared_ptr<MVScheduleTimeForUserCell> cell();

    MVScheduleTimeForUserCell();

    void setCellWithReserve(const std::shared_ptr<MVReserveModel>& reserve,
                            const std::shared_ptr<MVScheduleTimeForUserCellDelegate>& delegate);
    void buttonClicked();

    const std::shared_ptr<MVReserveModel>& reserve() const { return reserve_; }
    // Locks the weak reference, so the result is null once the delegate is destroyed.
    std::shared_ptr<MVScheduleTimeForUserCellDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<ui::Button>& backgroundButton() const { return backgroundButton_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::LayoutConstraint>& avatarImageViewWidthCt() const { return avatarImageViewWidthCt_; }
    const std::shared_ptr<ui::LayoutConstraint>& avatarImageViewRightCt() const { return avatarImageViewRightCt_; }

private:
    std::shared_ptr<ui::Button> backgroundButton_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> timeLabel_;
    // The width is 20 in a booked slot and 0 in a free one; the gap below goes between 10 and 0
    // with it.
    std::shared_ptr<ui::LayoutConstraint> avatarImageViewWidthCt_;
    std::shared_ptr<ui::LayoutConstraint> avatarImageViewRightCt_;
    // Moves the time so that avatar and time stand centred together.
    std::shared_ptr<ui::LayoutConstraint> timeLabelCenterCt_;
    std::weak_ptr<MVScheduleTimeForUserCellDelegate> delegate_;
    std::shared_ptr<MVReserveModel> reserve_;
};
