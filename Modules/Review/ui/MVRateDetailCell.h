#pragma once

#include "People/MVRateDetailModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/ImageView.h"
#include "ui/Label.h"

#include <cstddef>
#include <memory>

// One rating category: its name, the own score coloured against the average with an icon, and the average. The
// three columns take the widest text of every category, so the rows of one detail line up; each row's group is
// centred on the screen. Main run loop only.
class MVRateDetailCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVRateDetailCell";
    static constexpr double kNameToScore = 15;
    static constexpr double kGapWithIcon = 55;
    static constexpr double kGapWithoutIcon = 30;
    static constexpr double kIconSide = 14;

    static double cellHeight() { return 30; }
    static std::shared_ptr<MVRateDetailCell> cell();

    MVRateDetailCell();
    void setCellWithRateDetail(const std::shared_ptr<MVRateDetailModel>& rateDetail, size_t index);
    void layoutSubviews() override;

    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::shared_ptr<ui::Label>& scoreLabel() const { return scoreLabel_; }
    const std::shared_ptr<ui::Label>& averageScoreLabel() const { return averageScoreLabel_; }
    const std::shared_ptr<ui::ImageView>& typeImageView() const { return typeImageView_; }
    // What the row's constraints hold: the group's left inset, the score-to-average gap and the column widths.
    double nameLabelLeft() const { return nameLabelLeft_; }
    double averageScoreLabelLeft() const { return averageScoreLabelLeft_; }
    double nameLabelWidth() const { return nameLabelWidth_; }
    double scoreLabelWidth() const { return scoreLabelWidth_; }
    double averageScoreLabelWidth() const { return averageScoreLabelWidth_; }

private:
    std::shared_ptr<ui::Label> nameLabel_;
    std::shared_ptr<ui::Label> scoreLabel_;
    std::shared_ptr<ui::Label> averageScoreLabel_;
    std::shared_ptr<ui::ImageView> typeImageView_;
    double nameLabelLeft_ = 0;
    double averageScoreLabelLeft_ = kGapWithoutIcon;
    double nameLabelWidth_ = 0;
    double scoreLabelWidth_ = 0;
    double averageScoreLabelWidth_ = 0;
};
