#pragma once

#include "ChatGroup/MVChatGroupBriefModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <memory>

// A group of the search or hot list: avatar, name with the member count beside it, and the introduction below.
class MVChatGroupSearchCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVChatGroupSearchCell";

    static std::shared_ptr<MVChatGroupSearchCell> cell();
    // 65 points, 75 on a pad.
    static double cellHeight();

    MVChatGroupSearchCell();
    void awakeFromNib() override;

    void setCellWithChatGroupBrief(const std::shared_ptr<const MVChatGroupBriefModel>& brief);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& contentLabel() const { return contentLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> contentLabel_;
    std::shared_ptr<ui::Label> numLabel_;
};
