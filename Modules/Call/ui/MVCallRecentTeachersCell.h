#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"

#include "ui/LayoutConstraint.h"

#include <memory>
#include <vector>

class MVCallRecentTeachersCell;
class MVTeacherModel;

class MVCallRecentTeachersCellDelegate {
public:
    virtual ~MVCallRecentTeachersCellDelegate() = default;
    // The avatar in slot index was tapped.
    virtual void avatarClickedAtCell(MVCallRecentTeachersCell& cell, long index) = 0;
};

// A row of the avatars of the teachers last called, at most five, each with its online status. Its geometry
// follows the screen's width, drawn for 375 points.
class MVCallRecentTeachersCell : public MVTableViewCell {
public:
    static constexpr long kSlots = 5;
    static constexpr double kDesignWidth = 375;
    static constexpr double kDesignHeight = 90;
    static constexpr double kDesignAvatarWidth = 50;
    static constexpr double kDesignSpacing = 20;

    MVCallRecentTeachersCell();

    void setCellWithTeachers(const std::vector<std::shared_ptr<MVTeacherModel>>& teachers);
    void avatarImageViewClicked(const MVAvatarImageView& slot);
    // The row's height on the main screen.
    static double cellHeight();

    const std::vector<std::shared_ptr<MVAvatarImageView>>& avatarImageViews() const { return avatarImageViews_; }
    const std::vector<std::shared_ptr<ui::LayoutConstraint>>& itemSpacingCt() const { return itemSpacingCt_; }
    std::shared_ptr<ui::LayoutConstraint> avatarImageViewWidthCt() const { return avatarImageViewWidthCt_.lock(); }
    std::shared_ptr<MVCallRecentTeachersCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MVCallRecentTeachersCellDelegate>& delegate) { delegate_ = delegate; }

private:
    void buildUI();

    std::vector<std::shared_ptr<MVAvatarImageView>> avatarImageViews_;
    std::vector<std::shared_ptr<ui::LayoutConstraint>> itemSpacingCt_;
    std::weak_ptr<ui::LayoutConstraint> avatarImageViewWidthCt_;
    std::weak_ptr<MVCallRecentTeachersCellDelegate> delegate_;
};
