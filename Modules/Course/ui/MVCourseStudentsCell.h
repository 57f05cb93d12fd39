#pragma once

#include "CourseUI/MVCourseStripLayout.h"

#include "Course/MVCourseDealInfoModel.h"

#include "People/MVUserModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class MVCourseStudentsCell;

class MVCourseStudentsCellDelegate {
public:
    virtual ~MVCourseStudentsCellDelegate() = default;
    // Optional: a buyer's avatar was tapped.
    virtual void avatarClickedAtCell(MVCourseStudentsCell& /*cell*/, const std::shared_ptr<MVUserModel>& /*user*/) {}
};

// The buyers of a course as a line of small avatars after the caption, as many as the room holds, with the
// number sold at the right end. Avatar views are kept for reuse.
class MVCourseStudentsCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCourseStudentsCell";
    static constexpr double kRightRoom = MVCourseStripLayout::kRightRoom;
    static constexpr double kItemTop = MVCourseStripLayout::kItemTop;

    static std::shared_ptr<MVCourseStudentsCell> cell();
    // 48, 68 on a pad.
    static double cellHeight();
    // 27 and 42, 36 and 51 on a pad.
    static double itemSide();
    static double itemStep();

    MVCourseStudentsCell();
    void awakeFromNib() override;

    void setCellWithStudents(const std::vector<std::shared_ptr<MVCourseDealInfoModel>>& students, int64_t inCourseNum,
                             const std::shared_ptr<MVCourseStudentsCellDelegate>& delegate);

    void layoutSubviews() override;

    std::shared_ptr<MVCourseStudentsCellDelegate> delegate() const { return delegate_.lock(); }
    const std::vector<std::shared_ptr<MVCourseDealInfoModel>>& students() const { return students_; }
    const std::shared_ptr<ui::Label>& buyersTitleLabel() const { return buyersTitleLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }
    const ui::LayoutConstraintRef& buyersTitleLabelWidthCt() const { return buyersTitleLabelWidthCt_; }
    const std::vector<MVAvatarImageViewRef>& avatarImageViews() const { return avatarStrip_.shown; }
    const std::vector<MVAvatarImageViewRef>& avatarImageViewsCache() const { return avatarStrip_.cache; }

private:
    void layoutAvatars();
    void avatarTapped(ui::GestureRecognizer& recognizer);

    std::shared_ptr<ui::Label> buyersTitleLabel_;
    std::shared_ptr<ui::Label> numLabel_;
    ui::LayoutConstraintRef buyersTitleLabelWidthCt_;
    std::vector<std::shared_ptr<MVCourseDealInfoModel>> students_;
    std::weak_ptr<MVCourseStudentsCellDelegate> delegate_;
    MVCourseStripLayout::Strip<MVAvatarImageView> avatarStrip_;
    bool inAvatarLayout_ = false;
};
