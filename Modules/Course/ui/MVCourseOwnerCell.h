#pragma once

#include "People/MVTeacherModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <cstdint>
#include <memory>

// The teacher of a teacher-made course on its page: avatar with hat, flag and online status, the name with the
// signed-teacher flag in front, and the teacher's introduction on one line. Made with cell().
class MVCourseOwnerCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCourseOwnerCell";
    static constexpr double kSignedFlagWidth = 14;
    static constexpr double kSignedFlagGap = 5;

    static std::shared_ptr<MVCourseOwnerCell> cell();
    // 75, 90 on a pad.
    static double cellHeight();

    MVCourseOwnerCell();
    void awakeFromNib() override;

    void setCellWithTeacher(const std::shared_ptr<MVTeacherModel>& teacher);
    // Only the avatar's online mark.
    void setStatusWithStatus(int64_t status);

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& signLabel() const { return signLabel_; }
    const std::shared_ptr<ui::ImageView>& signedFlagImageView() const { return signedFlagImageView_; }
    const ui::LayoutConstraintRef& signedFlagImageViewWidthCt() const { return signedFlagImageViewWidthCt_; }
    const ui::LayoutConstraintRef& signedFlagImageViewRightCt() const { return signedFlagImageViewRightCt_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> signLabel_;
    std::shared_ptr<ui::ImageView> signedFlagImageView_;
    ui::LayoutConstraintRef signedFlagImageViewWidthCt_;
    ui::LayoutConstraintRef signedFlagImageViewRightCt_;
};
