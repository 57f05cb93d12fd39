#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <cstdint>
#include <memory>

// The header row of a ratings block: "评价(score分 / count人评分)" and, from four ratings on, the more button.
// Main run loop only.
class MVTeacherEvaluateHeaderCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVTeacherEvaluateHeaderCell";
    // Fewer ratings than this all show in the block's preview: nothing more to open.
    static constexpr int64_t kMoreFrom = 4;

    static std::shared_ptr<MVTeacherEvaluateHeaderCell> cell();
    // 45 on a pad, 35 otherwise.
    static double cellHeight();

    MVTeacherEvaluateHeaderCell();
    void awakeFromNib() override;

    // The score on the 0 to 10 scale ("--" at 0 or below, "10.0" from 10) and the number of ratings.
    void setCellWithScore(double score, int64_t evaluateCount);

    std::shared_ptr<ui::Label> titlePreLabel() const { return titlePreLabel_.lock(); }
    std::shared_ptr<ui::Button> moreButton() const { return moreButton_.lock(); }

private:
    bool built_ = false;
    std::weak_ptr<ui::Label> titlePreLabel_;
    std::weak_ptr<ui::Button> moreButton_;
};

// The footer row of a ratings block: one button, "查看n条评价", whose action the host attaches. Main run loop only.
class MVTeacherEvaluateFooterCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVTeacherEvaluateFooterCell";

    static std::shared_ptr<MVTeacherEvaluateFooterCell> cell();
    static double cellHeight() { return 50; }

    MVTeacherEvaluateFooterCell();
    void awakeFromNib() override;

    void setCellWithEvaluateCount(int64_t evaluateCount);

    std::shared_ptr<ui::Button> bnEvaluateShowAll() const { return bnEvaluateShowAll_.lock(); }

private:
    bool built_ = false;
    std::weak_ptr<ui::Button> bnEvaluateShowAll_;
};
