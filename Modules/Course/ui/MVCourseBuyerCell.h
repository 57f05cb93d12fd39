/*
 * Offers a table row for one buyer of a course. cell() creates it with its views connected,
 * setCellWithDealInfo fills it, and the accessors expose the views.
 */
#pragma once

#include "Course/MVCourseDealInfoModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <memory>

// A buyer of a course: avatar and name, the minutes bought and the minutes used. Made with cell().
class MVCourseBuyerCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCourseBuyerCell";

    static std::shared_ptr<MVCourseBuyerCell> cell();
    // 65, 85 on a pad.
    static double cellHeight();

    MVCourseBuyerCell();
    void awakeFromNib() override;

    // Accepts null, which empties the texts and the avatar. The row does not keep the deal, so a
    // later change to it shows only after another call.
    void setCellWithDealInfo(const std::shared_ptr<MVCourseDealInfoModel>& dealInfo);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& totalLabel() const { return totalLabel_; }
    const std::shared_ptr<ui::Label>& learnLabel() const { return learnLabel_; }

private:
    // These stay null until the outlets are connected during loading.
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> totalLabel_;
    std::shared_ptr<ui::Label> learnLabel_;
};
