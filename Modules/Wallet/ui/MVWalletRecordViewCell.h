#pragma once

#include "Wallet/MVWalletRecordModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <memory>

// One ledger entry: the counterpart's avatar, the name, the time with the note, and the signed amount, green for
// money in and red for money out.
class MVWalletRecordViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVWalletRecordViewCell";
    static constexpr double kHeight = 75;
    static constexpr ui::Color kInColor = MVPalette::kGreen;
    static constexpr ui::Color kOutColor = MVPalette::kRed;

    static std::shared_ptr<MVWalletRecordViewCell> cell();
    static double cellHeight() { return kHeight; }

    MVWalletRecordViewCell();
    void awakeFromNib() override;

    void setCellWithWalletRecord(const std::shared_ptr<MVWalletRecordModel>& record);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& amountLabel() const { return amountLabel_; }

private:
    bool built_ = false;
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> amountLabel_;
};
