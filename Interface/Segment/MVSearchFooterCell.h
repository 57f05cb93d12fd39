#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "ui/Label.h"

// The "show all" row under a block of search results: only its bottom line shows.
class MVSearchFooterCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVSearchFooterCell";
    static constexpr double kHeight = 44;

    static std::shared_ptr<MVSearchFooterCell> cell();
    static double classCellHeight() { return kHeight; }

    MVSearchFooterCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    void buildUI();

    std::shared_ptr<ui::Label> titleLabel_;
};
