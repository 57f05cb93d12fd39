#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/ImageView/MVAvatarImageView.h"
#include "ui/Label.h"

#include <memory>
#include <string>

// A course found by name: its teacher's avatar, the title with the keyword marked, the price (with the struck
// regular price when discounted), the class time and the copies sold.
class MVSearchCourseNameCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVSearchCourseNameCell";
    static constexpr double kHeight = 70;

    static std::shared_ptr<MVSearchCourseNameCell> cell();
    static double cellHeight() { return kHeight; }

    MVSearchCourseNameCell();

    void setCellWithCourse(const std::shared_ptr<MVCourseInfoModel>& course, const std::string& keyword);
    void layoutSubviews() override;

    const std::shared_ptr<MVAvatarImageView>& avatarImageView() const { return avatarImageView_; }
    const std::shared_ptr<ui::Label>& courseNameLabel() const { return courseNameLabel_; }
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }
    const std::shared_ptr<ui::Label>& originalPriceLabel() const { return originalPriceLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& numLabel() const { return numLabel_; }

private:
    std::shared_ptr<MVAvatarImageView> avatarImageView_;
    std::shared_ptr<ui::Label> courseNameLabel_, priceLabel_, originalPriceLabel_, timeLabel_, numLabel_;
};
