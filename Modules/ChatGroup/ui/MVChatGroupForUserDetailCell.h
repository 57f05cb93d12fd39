#pragma once

#include "ChatGroup/MVChatGroupBriefModel.h"
#include "People/MVUserModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>

// One group a person created: avatar, name, "(count 人)" and, when asked for, the "群主" mark on the person's own
// groups. The teacher's group list and the created-groups sections of the people pages use it.
class MVChatGroupForUserDetailCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVChatGroupForUserDetailCell";

    static std::shared_ptr<MVChatGroupForUserDetailCell> cell();
    // 55 points, 70 on a pad.
    static double cellHeight();
    // 35 points, 45 on a pad.
    static double avatarSide();

    MVChatGroupForUserDetailCell();
    void awakeFromNib() override;

    void setCellWithChatGroupBrief(const std::shared_ptr<const MVChatGroupBriefModel>& brief,
                                   const std::shared_ptr<const MVUserModel>& user, bool isShowOwnerFlagIfNeeded);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }
    const std::shared_ptr<ui::Label>& ownerLabel() const { return ownerLabel_; }
    const ui::LayoutConstraintRef& avatarImageViewWidthCt() const { return avatarImageViewWidthCt_; }

private:
    void buildUI();

    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> numLabel_;
    std::shared_ptr<ui::Label> ownerLabel_;
    ui::LayoutConstraintRef avatarImageViewWidthCt_;
};
