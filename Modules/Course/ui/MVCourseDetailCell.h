#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"
#include "ui/ImageView.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <cstdint>
#include <memory>
#include <string>

class MVCourseDetailCell;

class MVCourseDetailCellDelegate {
public:
    virtual ~MVCourseDetailCellDelegate() = default;
    // The brief was tapped to unfold or fold; the page keeps the state and fills the row again.
    virtual void showAllClicked() = 0;
};

// The course page's facts: class time, total price (with the struck regular price of a discounted course),
// validity with the course rules beside it, and the brief, folded to five lines until the page unfolds it. A
// paused or full course carries a stamp. The host measures the row's height on a template row.
class MVCourseDetailCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVCourseDetailCell";
    static constexpr double kBriefFontSize = 15;
    static constexpr int kFoldLines = 5;
    static constexpr double kBottomGap = 15;
    static constexpr double kFoldedBottomGap = 39;
    // The course rules among the static help pages.
    static constexpr int64_t kCourseRulesPageType = 13;

    static std::shared_ptr<MVCourseDetailCell> cell();

    MVCourseDetailCell();
    void awakeFromNib() override;

    void setCellWithCourse(const std::shared_ptr<MVCourseInfoModel>& course, int64_t referId, bool isShowAll,
                           const std::shared_ptr<MVCourseDetailCellDelegate>& delegate);

    // The brief's height at its width in the row (the screen less the margins and the caption column).
    static double briefLabelHeightWithText(const std::string& text);
    // The height of one of the text's own lines as laid out there. Lines are measured rather than taken from
    // the font: a line of other scripts or symbols may lie taller than the font's own line.
    static double briefLineHeightWithText(const std::string& text);
    // More than five of its lines: a text of exactly five lines is short.
    static bool isLongWithText(const std::string& text);
    static bool isBriefLongWithCourse(const std::shared_ptr<MVCourseInfoModel>& course);

    void onShowAll();
    void onValidity();

    std::shared_ptr<MVCourseDetailCellDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<MVCourseInfoModel>& course() const { return course_; }
    int64_t referId() const { return referId_; }

    const std::shared_ptr<ui::Label>& sTimeLabel() const { return sTimeLabel_; }
    const std::shared_ptr<ui::Label>& timeLabel() const { return timeLabel_; }
    const std::shared_ptr<ui::Label>& sPriceLabel() const { return sPriceLabel_; }
    const std::shared_ptr<ui::Label>& priceLabel() const { return priceLabel_; }
    const std::shared_ptr<ui::Label>& originalPriceLabel() const { return originalPriceLabel_; }
    const std::shared_ptr<ui::Label>& sValidityLabel() const { return sValidityLabel_; }
    const std::shared_ptr<ui::Label>& validityLabel() const { return validityLabel_; }
    const std::shared_ptr<ui::Button>& bnValidity() const { return bnValidity_; }
    const std::shared_ptr<ui::Label>& sBriefLabel() const { return sBriefLabel_; }
    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    const std::shared_ptr<ui::Label>& showAllLabel() const { return showAllLabel_; }
    const std::shared_ptr<ui::Button>& bnShowAll() const { return bnShowAll_; }
    const std::shared_ptr<ui::ImageView>& stopImageView() const { return stopImageView_; }
    const ui::LayoutConstraintRef& sTimeLabelWidthCt() const { return sTimeLabelWidthCt_; }
    const ui::LayoutConstraintRef& sPriceLabelWidthCt() const { return sPriceLabelWidthCt_; }
    const ui::LayoutConstraintRef& sValidityLabelWidthCt() const { return sValidityLabelWidthCt_; }
    const ui::LayoutConstraintRef& sBriefLabelWidthCt() const { return sBriefLabelWidthCt_; }
    const ui::LayoutConstraintRef& briefLabelHeightCt() const { return briefLabelHeightCt_; }
    const ui::LayoutConstraintRef& briefLabelBottomCt() const { return briefLabelBottomCt_; }

private:
    void buildUI();
    void setBrief(const std::string& text, bool isShowAll);

    std::shared_ptr<ui::Label> sTimeLabel_;
    std::shared_ptr<ui::Label> timeLabel_;
    std::shared_ptr<ui::Label> sPriceLabel_;
    std::shared_ptr<ui::Label> priceLabel_;
    std::shared_ptr<ui::Label> originalPriceLabel_;
    std::shared_ptr<ui::Label> sValidityLabel_;
    std::shared_ptr<ui::Label> validityLabel_;
    std::shared_ptr<ui::Button> bnValidity_;
    std::shared_ptr<ui::Label> sBriefLabel_;
    std::shared_ptr<ui::Label> briefLabel_;
    std::shared_ptr<ui::Label> showAllLabel_;
    std::shared_ptr<ui::Button> bnShowAll_;
    std::shared_ptr<ui::ImageView> stopImageView_;
    ui::LayoutConstraintRef sTimeLabelWidthCt_;
    ui::LayoutConstraintRef sPriceLabelWidthCt_;
    ui::LayoutConstraintRef sValidityLabelWidthCt_;
    ui::LayoutConstraintRef sBriefLabelWidthCt_;
    ui::LayoutConstraintRef briefLabelHeightCt_;
    ui::LayoutConstraintRef briefLabelBottomCt_;
    std::weak_ptr<MVCourseDetailCellDelegate> delegate_;
    std::shared_ptr<MVCourseInfoModel> course_;
    int64_t referId_ = 0;
};
