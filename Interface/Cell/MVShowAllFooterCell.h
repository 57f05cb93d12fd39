#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Button.h"

#include <string>

// The "show all" row at the foot of a shortened list; keeps the indented line between rows.
class MVShowAllFooterCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVShowAllFooterCell";
    static constexpr double kHeight = 60;

    static std::shared_ptr<MVShowAllFooterCell> cell();
    static double classCellHeight() { return kHeight; }

    MVShowAllFooterCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Button>& showAllButton() const { return showAllButton_; }
    // The button's title for the normal state.
    void setCellWithButtonTitle(const std::string& title);

private:
    void buildUI();

    std::shared_ptr<ui::Button> showAllButton_;
};
