#pragma once

#include "TargetUI/MVTargetDetailHeaderView.h"

#include "Target/MVTargetModel.h"

#include "Course/MVCourseDealInfoModel.h"

#include "ui/Button.h"
#include "ui/CollectionViewCell.h"
#include "ui/Geometry.h"
#include "ui/Label.h"
#include "ui/Nib.h"
#include "ui/View.h"

#include <cstdint>
#include <memory>

// The card of a student's target at the top of the teacher tab: the target with its progress, or in the kids
// edition the latest purchase the same way. Main run loop only.
class MVStudentTargetCreatedCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVStudentTargetCreatedCell";

    static std::shared_ptr<MVStudentTargetCreatedCell> cell();

    void awakeFromNib() override;

    void setCellWithTarget(const std::shared_ptr<MVTargetModel>& target);
    void setCourseDeal(const std::shared_ptr<MVCourseDealInfoModel>& deal);

    const std::shared_ptr<MVTargetDetailHeaderView>& headView() const { return headView_; }

private:
    std::shared_ptr<MVTargetDetailHeaderView> headView_;
};

// The invitation to set a target when the student has none: how many targets students have set, the button
// (the host attaches its action) and a question mark that opens the targets' help page. Main run loop only.
class MVStudentTargetUncreatedCell : public ui::CollectionViewCell, public ui::NibOwner {
public:
    static constexpr const char* kClassName = "MVStudentTargetUncreatedCell";
    // The targets' help page.
    static constexpr int64_t kHelpPageType = 16;

    static std::shared_ptr<MVStudentTargetUncreatedCell> cell();
    // The screen's width, and 154 / 375 of it high (not rounded).
    static ui::Size cellSize();

    MVStudentTargetUncreatedCell();
    void awakeFromNib() override;

    void setCellWithTargetCreatedCount(int64_t count);
    void questionMarkTapped();

    const std::shared_ptr<ui::Button>& addTargetButton() const { return addTargetButton_; }
    const std::shared_ptr<ui::Label>& targetCreatedLabel() const { return targetCreatedLabel_; }
    const std::shared_ptr<ui::View>& questionMarkView() const { return questionMarkView_; }

private:
    std::shared_ptr<ui::Button> addTargetButton_;
    std::shared_ptr<ui::Label> targetCreatedLabel_;
    std::shared_ptr<ui::View> questionMarkView_;
};
