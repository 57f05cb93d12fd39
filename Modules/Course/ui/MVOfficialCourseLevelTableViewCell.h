#pragma once

#include "Course/MVCourseLevelModel.h"

#include "Interface/Cell/QBTableViewCell.h"

#include "ui/Button.h"
#include "ui/Label.h"

#include <memory>

// One level of an official course in the level chooser: its title, its brief and a check mark at the right.
// The row is as high as its texts need.
class MVOfficialCourseLevelTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVOfficialCourseLevelTableViewCell";
    static constexpr const char* kCheckImage = "cell_select_mark";

    static std::shared_ptr<MVOfficialCourseLevelTableViewCell> cell();

    MVOfficialCourseLevelTableViewCell();
    void awakeFromNib() override;

    const std::shared_ptr<MVCourseLevelModel>& courseLevel() const { return courseLevel_; }
    // Shows the level's texts and fits the row's height to them.
    void setCourseLevel(std::shared_ptr<MVCourseLevelModel> courseLevel);
    bool checked() const { return checked_; }
    void setChecked(bool checked);

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    std::shared_ptr<ui::Button> selectButton() const { return selectButton_.lock(); }

private:
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> briefLabel_;
    std::weak_ptr<ui::Button> selectButton_;
    std::shared_ptr<MVCourseLevelModel> courseLevel_;
    bool checked_ = false;
};
