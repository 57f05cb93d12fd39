#pragma once

#include "People/MVUserModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>

// The owner of a live on its detail page: avatar with hat and flag, the name with the signed-teacher flag in
// front, and the signature on one line. Made with cell().
class MVLiveOwnerCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVLiveOwnerCell";
    static constexpr double kSignedFlagWidth = 14;
    static constexpr double kSignedFlagGap = 5;

    static std::shared_ptr<MVLiveOwnerCell> cell();
    // 75, 105 on a pad.
    static double cellHeight();
    // 35, 45 on a pad.
    static double avatarSide();

    MVLiveOwnerCell();
    void awakeFromNib() override;

    void buildUI();
    void setCellWithUser(const std::shared_ptr<MVUserModel>& user);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& signLabel() const { return signLabel_; }
    const std::shared_ptr<ui::ImageView>& signedFlagImageView() const { return signedFlagImageView_; }
    const ui::LayoutConstraintRef& avatarImageViewWidthCt() const { return avatarImageViewWidthCt_; }
    const ui::LayoutConstraintRef& signedFlagImageViewWidthCt() const { return signedFlagImageViewWidthCt_; }
    const ui::LayoutConstraintRef& signedFlagImageViewRightCt() const { return signedFlagImageViewRightCt_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> signLabel_;
    std::shared_ptr<ui::ImageView> signedFlagImageView_;
    ui::LayoutConstraintRef avatarImageViewWidthCt_;
    ui::LayoutConstraintRef signedFlagImageViewWidthCt_;
    ui::LayoutConstraintRef signedFlagImageViewRightCt_;
};
