#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"
#include "ui/Label.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MVEvaluateStarCell;

class MVEvaluateStarCellDelegate {
public:
    virtual ~MVEvaluateStarCellDelegate() = default;
    // A star was touched: the row's new score, 2 for the first star up to 10 for the fifth.
    virtual void starWithEvaluateStarCell(MVEvaluateStarCell& cell, uint64_t score) = 0;
};

// One rating category to score: its name, then five stars; a touch-down on star k selects stars 1 to k and tells
// the delegate the score 2 × k. The names of all rows are as wide as the widest, so the rows line up, and name
// and stars are centred together. Main run loop only.
class MVEvaluateStarCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVEvaluateStarCell";
    static constexpr double kNameGap = 18;
    static constexpr double kStarStripWidth = 175;
    static constexpr double kNameFontSize = 14;

    static double cellHeight() { return 35; }

    MVEvaluateStarCell();

    // All categories' names, this row's index among them, its score so far and who hears of a new one.
    void setCellWithNames(const std::vector<std::string>& names, size_t index, uint64_t score,
                          const std::shared_ptr<MVEvaluateStarCellDelegate>& delegate);
    // The action of every star (its tag: 1 to 5).
    void onStar(ui::Button& star);
    // One row per category at the width, in the categories' order, each with its score so far.
    static std::vector<std::shared_ptr<MVEvaluateStarCell>>
    rowsForNames(const std::vector<std::string>& names, const std::vector<uint64_t>& scores,
                 const std::shared_ptr<MVEvaluateStarCellDelegate>& delegate, double width);

    size_t index() const { return index_; }
    const std::shared_ptr<ui::Label>& nameLabel() const { return nameLabel_; }
    const std::array<std::shared_ptr<ui::Button>, 5>& starButtons() const { return starButtons_; }
    double nameWidth() const { return nameWidth_; }
    double nameLeft() const { return nameLeft_; }

    void layoutSubviews() override;

private:
    void selectStarsUpTo(long number);

    std::shared_ptr<ui::Label> nameLabel_;
    std::array<std::shared_ptr<ui::Button>, 5> starButtons_;
    std::weak_ptr<MVEvaluateStarCellDelegate> delegate_;
    size_t index_ = 0;
    double nameWidth_ = 0;
    double nameLeft_ = 0;
    bool actionsAdded_ = false;
};
