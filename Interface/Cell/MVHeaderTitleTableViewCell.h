#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Label.h"

// A light grey section title row.
class MVHeaderTitleTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVHeaderTitleTableViewCell";
    static constexpr ui::Color kBackgroundColor = MVPalette::kSectionBackground;

    static std::shared_ptr<MVHeaderTitleTableViewCell> cell();
    // The row height screens give it: 35, 45 on a pad.
    static double classCellHeight();

    MVHeaderTitleTableViewCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

private:
    void buildUI();

    std::shared_ptr<ui::Label> titleLabel_;
};
