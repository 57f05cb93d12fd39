/*
 * Shows one category of a rating detail as a centred group of name, score, comparison icon and
 * average score. setCellWithRateDetail measures the texts, picks the colour and icon for the
 * category's type and stores the widths and the left edge. layoutSubviews then places the views
 * from left to right using those stored values, so each fill ends by asking for layout.
 */
#include "ReviewUI/MVRateDetailCell.h"

#include "ReviewUI/MVReviewStyle.h"

#include "Interface/Skin/QBSkin.h"
#include "platform/MainLoopChecker.h"
#include "ui/Font.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace {

// The width the label's current text needs, rounded up so that a fraction of a point does not cut
// it off.
double fittingWidth(const ui::Label& label) {
    return std::ceil(label.sizeThatFits({0, 0}).width);
}

} // namespace

std::shared_ptr<MVRateDetailCell> MVRateDetailCell::cell() {
    MV_CHECK_MAIN_LOOP();
    return ui::View::create<MVRateDetailCell>();
}

MVRateDetailCell::MVRateDetailCell() {
    // Both states have the same white and highlighting is off, so a touch does not change the
    // row's look.
    setContentViewNormalColor(ui::Color::whiteColor());
    setContentViewHighlightedColor(ui::Color::whiteColor());
    setEnableHighlighted(false);
    setSeparatorTopHidden(true);
    setSeparatorMiddleHidden(true);
    setSeparatorBottomHidden(true);
    nameLabel_ = ui::View::create<ui::Label>();
    nameLabel_->setFont(ui::Font::systemFontOfSize(14));
    nameLabel_->setTextColor(MVReviewStyle::kCategoryName);
    contentView()->addSubview(nameLabel_);
    scoreLabel_ = ui::View::create<ui::Label>();
    // The score gets no colour here because it depends on the type, which each fill sets.
    scoreLabel_->setFont(ui::Font::systemFontOfSize(14));
    contentView()->addSubview(scoreLabel_);
    typeImageView_ = ui::View::create<ui::ImageView>();
    // Stays hidden until a fill brings a type that has an icon.
    typeImageView_->setHidden(true);
    contentView()->addSubview(typeImageView_);
    averageScoreLabel_ = ui::View::create<ui::Label>();
    averageScoreLabel_->setFont(ui::Font::systemFontOfSize(14));
    averageScoreLabel_->setTextColor(MVReviewStyle::kHint);
    contentView()->addSubview(averageScoreLabel_);
}

void MVRateDetailCell::setCellWithRateDetail(const std::shared_ptr<MVRateDetailModel>& rateDetail, size_t index) {
    MV_CHECK_MAIN_LOOP();
    // A null detail is replaced by a newly created model, so the code below needs no null checks.
    auto detail = rateDetail ? rateDetail : MVRateDetailModel::create();
    const int64_t type = detail->typeAtIndex(index);
    // The space between score and average depends on whether this row shows an icon; the same
    // value is used for centring and for the frames.
    averageScoreLabelLeft_ = type != MVRateDetailModel::kTypeNone ? kGapWithIcon : kGapWithoutIcon;

    // Every row of the detail measures every category, so the columns line up across rows.
    nameLabelWidth_ = scoreLabelWidth_ = averageScoreLabelWidth_ = 0;
    // The row's own labels serve as rulers, so the widths match the fonts shown. This overwrites
    // their texts, which is why the row's own texts are set only after the loop.
    for (size_t i = 0; i < detail->count(); ++i) {
        nameLabel_->setText(detail->nameAtIndex(i));
        scoreLabel_->setText(detail->scoreStringAtIndex(i));
        averageScoreLabel_->setText(detail->averageScoreStringAtIndex(i));
        nameLabelWidth_ = std::max(nameLabelWidth_, fittingWidth(*nameLabel_));
        scoreLabelWidth_ = std::max(scoreLabelWidth_, fittingWidth(*scoreLabel_));
        averageScoreLabelWidth_ = std::max(averageScoreLabelWidth_, fittingWidth(*averageScoreLabel_));
    }
    const double groupWidth =
        nameLabelWidth_ + kNameToScore + scoreLabelWidth_ + averageScoreLabelLeft_ + averageScoreLabelWidth_;
    // Centres the group on the screen: with a screen 375 wide and a group of 255, the name starts
    // at 60.
    nameLabelLeft_ = (ui::Screen::main().size().width - groupWidth) / 2;

    nameLabel_->setText(detail->nameAtIndex(index));
    scoreLabel_->setText(detail->scoreStringAtIndex(index));
    averageScoreLabel_->setText(detail->averageScoreStringAtIndex(index));
    // The type decides both the score's colour and the icon, and every case sets both, so a reused
    // row keeps nothing from its previous category.
    switch (type) {
    case MVRateDetailModel::kTypeBelow:
        scoreLabel_->setTextColor(MVReviewStyle::kRateLow);
        typeImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_rate_low"));
        break;
    case MVRateDetailModel::kTypeEqual:
        scoreLabel_->setTextColor(MVReviewStyle::kRateEqual);
        typeImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_rate_equal"));
        break;
    case MVRateDetailModel::kTypeAbove:
        scoreLabel_->setTextColor(MVReviewStyle::kRateHigh);
        typeImageView_->setImage(QBSkin::sharedManager()->imageForKey("icon_rate_high"));
        break;
    default:
        scoreLabel_->setTextColor(MVReviewStyle::kRateNone);
        // Clears the icon an earlier fill may have left.
        typeImageView_->setImage(nullptr);
        break;
    }
    typeImageView_->setHidden(type == MVRateDetailModel::kTypeNone);
    setNeedsLayout();
}

void MVRateDetailCell::layoutSubviews() {
    MV_CHECK_MAIN_LOOP();
    MVTableViewCell::layoutSubviews();
    const double height = contentView()->bounds().height();
    // Each frame starts from the end of the one before, so the order matters: the score needs the
    // name's frame, and icon and average need the score's.
    nameLabel_->setFrame({nameLabelLeft_, 0, nameLabelWidth_, height});
    scoreLabel_->setFrame({nameLabel_->frame().maxX() + kNameToScore, 0, scoreLabelWidth_, height});
    // The icon sits in the middle of the gap.
    const double gapStart = scoreLabel_->frame().maxX();
    // Half of what the icon leaves free goes on each side: an icon 20 wide in a gap of 40 would
    // start 10 after the score. It is placed even when hidden, which has no visible effect.
    typeImageView_->setFrame(
        {gapStart + (averageScoreLabelLeft_ - kIconSide) / 2, (height - kIconSide) / 2, kIconSide, kIconSide});
    averageScoreLabel_->setFrame({gapStart + averageScoreLabelLeft_, 0, averageScoreLabelWidth_, height});
}
