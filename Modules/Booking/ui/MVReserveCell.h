/*
 * Declares a table row for one booking and the interface through which it reports a cancel tap. A
 * list makes the row, fills it with setCellWithReserve and gets the same booking back when the
 * button is tapped. The row shares ownership of the booking but not of its delegate.
 */
#pragma once

#include "Booking/MVReserveModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>

class MVReserveCell;

class MVReserveCellDelegate {
public:
    virtual ~MVReserveCellDelegate() = default;
    // reserve is whatever the row was last filled with, so it is null if the row was given null or
    // was never filled.
    virtual void cancelClickedWithReserveCell(MVReserveCell& cell, const std::shared_ptr<MVReserveModel>& reserve) = 0;
};

// One booking in a list: the other party's avatar, the start and a cancel button. A teacher (the owner) sees the
// student, a student the teacher. Made with cell().
class MVReserveCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVReserveCell";
    static constexpr double kAvatarSide = 34;
    static constexpr double kCancelWidth = 60;
    static constexpr double kCancelHeight = 28;

    static std::shared_ptr<MVReserveCell> cell();
    // 50, 60 on a pad.
    static double cellHeight();

    MVReserveCell();
    void awakeFromNib() override;

    void setCellWithReserve(const std::shared_ptr<MVReserveModel>& reserve, bool isOwner,
                            const std::shared_ptr<MVReserveCellDelegate>& delegate);
    void onCancel();

    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Button>& bnCancel() const { return bnCancel_; }
    std::shared_ptr<MVReserveCellDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVReserveModel>& reserve() const { return reserve_; }

private:
    void buildUI();

    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Button> bnCancel_;
    // Weak, so a list that owns its rows and is also their delegate forms no ownership cycle.
    std::weak_ptr<MVReserveCellDelegate> delegate_;
    std::shared_ptr<MVReserveModel> reserve_;
};
