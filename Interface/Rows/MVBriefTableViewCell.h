#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Label.h"
#include "ui/LayoutConstraint.h"

#include <memory>
#include <string>

// A long text collapsed to a few lines with "展开全部..." under it; the screen calls toggleShowAll when the row
// is tapped and then reloads its table, so that the row takes its new cellHeight.
class MVBriefTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVBriefTableViewCell";
    static constexpr double kFontSize = 15;
    static constexpr double kBottomMargin = 12;

    static std::shared_ptr<MVBriefTableViewCell> cell();

    MVBriefTableViewCell();
    void awakeFromNib() override;

    void setCellWithBrief(const std::string& brief);
    // Between all lines and the collapsed ones; nothing when the text fits in showLinesCount lines.
    void toggleShowAll();
    // The full text's height in the 15-point system font at the main screen's width less 30.
    double briefHeight() const;
    void showAllText();
    void showPartText();

    const std::shared_ptr<ui::Label>& briefLabel() const { return briefLabel_; }
    const std::shared_ptr<ui::Label>& showAllLabel() const { return showAllLabel_; }
    const ui::LayoutConstraintRef& showAllLabelTopCt() const { return showAllLabelTopCt_; }
    const ui::LayoutConstraintRef& briefLabelHeightCt() const { return briefLabelHeightCt_; }
    const ui::LayoutConstraintRef& briefLabelBottomCt() const { return briefLabelBottomCt_; }
    bool isShowAll() const { return isShowAll_; }
    void setIsShowAll(bool showAll) { isShowAll_ = showAll; }
    long allLinesCount() const { return allLinesCount_; }
    void setAllLinesCount(long count) { allLinesCount_ = count; }
    long showLinesCount() const { return showLinesCount_; }
    void setShowLinesCount(long count) { showLinesCount_ = count; }

private:
    void buildUI();

    std::shared_ptr<ui::Label> briefLabel_;
    std::shared_ptr<ui::Label> showAllLabel_;
    ui::LayoutConstraintRef showAllLabelTopCt_;
    ui::LayoutConstraintRef briefLabelHeightCt_;
    ui::LayoutConstraintRef briefLabelBottomCt_;
    bool isShowAll_ = false;
    long allLinesCount_ = 0;
    long showLinesCount_ = 5;
};
