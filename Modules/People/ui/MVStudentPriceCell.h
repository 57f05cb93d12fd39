/*
 * Declares a priced student's table row and the delegate that hears taps on its change button. The
 * owner sets the delegate and fills the row, and the row keeps the student so that it can hand the
 * same object back with the tap.
 */
#pragma once

#include "People/MVTeacherModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>

// The delegate's method names the cell before the cell class is defined.
class MVStudentPriceCell;

class MVStudentPriceCellDelegate {
public:
    virtual ~MVStudentPriceCellDelegate() = default;
    // Called from onModify only when the row holds a student, so the pointer is not null.
    virtual void modfiyPriceClickedAtCell(MVStudentPriceCell& cell,
                                          const std::shared_ptr<MVStudentPriceModel>& stuednt) = 0;
};

// One student of the teacher's list with the exclusive per-minute price, and a button to change it.
class MVStudentPriceCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVStudentPriceCell";

    static std::shared_ptr<MVStudentPriceCell> cell();
    // Static, so a table can size its rows before a cell exists.
    static double cellHeight() { return 65; }
    // "￥%@/分钟" with the price text rule.
    static std::string priceTextWithPrice(double price);

    MVStudentPriceCell();
    void layoutSubviews() override;

    void setCellWithStudentPrice(const std::shared_ptr<MVStudentPriceModel>& student);
    void onModify(ui::Control& sender);

    std::shared_ptr<MVStudentPriceCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVStudentPriceCellDelegate>& delegate) { delegate_ = delegate; }
    // Null until the row is filled, and again after it is filled with a null student.
    const std::shared_ptr<MVStudentPriceModel>& user() const { return user_; }
    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::View>& priceView() const { return priceView_; }
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }
    const std::shared_ptr<ui::Button>& modifyButton() const { return modifyButton_; }

private:
    // Weak, so the row does not keep its delegate alive and the two can't hold each other in a
    // cycle.
    std::weak_ptr<MVStudentPriceCellDelegate> delegate_;
    std::shared_ptr<MVStudentPriceModel> user_;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::View> priceView_;
    std::shared_ptr<ui::Label> priceLabel_;
    std::shared_ptr<ui::Button> modifyButton_;
};
