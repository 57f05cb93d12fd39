/*
 * Declares a row that shows a title column and a text that can be collapsed. It observes its own
 * title label to open the column, and keeps the line count of the current text against a limit to
 * decide whether the text can be toggled. Its constraints are exposed, but the display methods
 * overwrite their constants.
 */
#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "platform/KeyValueObserving.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>
#include <string>

// The collapsible text with a short title column in front of it. Without a title the text takes the full width;
// the first title given opens the column.
class MVTitleBriefTableViewCell : public MVTableViewCell, public platform::KeyValueObserver {
public:
    static constexpr const char* kClassName = "MVTitleBriefTableViewCell";
    static constexpr double kTitleWidth = 30;
    static constexpr double kBriefLeading = 15;
    // Between the collapsed text and the show-all label; it drops to 0 when the whole text is
    // shown.
    static constexpr double kShowAllGap = 8;

    static std::shared_ptr<MVTitleBriefTableViewCell> cell();

    MVTitleBriefTableViewCell();
    ~MVTitleBriefTableViewCell() override;
    void awakeFromNib() override;

    // Nothing when the text is the one shown.
    void setCellWithBrief(const std::string& brief);
    // Flips isShowAll_ and applies the matching state; does nothing when the text fits in
    // showLinesCount lines.
    void toggleShowAll();
    // The full text's height in the brief's font at the width left beside the title column.
    double briefHeight() const;
    void showAllText();
    // Leaves the row unchanged if either the brief or the show-all label is not connected.
    void showPartText();

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    const std::shared_ptr<ui::Label>& showAllLabel() const { return showAllLabel_; }
    const ui::LayoutConstraintRef& titleLabelWidthCt() const { return titleLabelWidthCt_; }
    const ui::LayoutConstraintRef& briefLabelLeadingCt() const { return briefLabelLeadingCt_; }
    const ui::LayoutConstraintRef& briefLabelHeightCt() const { return briefLabelHeightCt_; }
    const ui::LayoutConstraintRef& briefLabelBottomCt() const { return briefLabelBottomCt_; }
    const ui::LayoutConstraintRef& showAllLabelHeightCt() const { return showAllLabelHeightCt_; }
    bool isShowAll() const { return isShowAll_; }
    // Sets the flag without changing the display; the next toggle starts from it.
    void setIsShowAll(bool showAll) { isShowAll_ = showAll; }
    long allLinesCount() const { return allLinesCount_; }
    // Replaced by the measured count when a different text is set.
    void setAllLinesCount(long count) { allLinesCount_ = count; }
    long showLinesCount() const { return showLinesCount_; }
    // Takes effect when the row next chooses or applies a state; buildUI sets it to 5.
    void setShowLinesCount(long count) { showLinesCount_ = count; }
    bool isObserving() const { return isObserving_; }

    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable* object,
                                const platform::KeyValueChange& change, void* context) override;

private:
    void buildUI();
    // Skips a constraint that is not connected.
    static void setConstant(const ui::LayoutConstraintRef& constraint, double constant);

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Label> briefLabel_;
    std::shared_ptr<ui::Label> showAllLabel_;
    ui::LayoutConstraintRef titleLabelWidthCt_;
    ui::LayoutConstraintRef briefLabelLeadingCt_;
    ui::LayoutConstraintRef briefLabelHeightCt_;
    // The gap between the brief and the show-all label, not the row's bottom margin.
    ui::LayoutConstraintRef briefLabelBottomCt_;
    ui::LayoutConstraintRef showAllLabelHeightCt_;
    bool isShowAll_ = false;
    long allLinesCount_ = 0;
    long showLinesCount_ = 5;
    // True once the title label's observer is registered; the destructor relies on it.
    bool isObserving_ = false;
};
