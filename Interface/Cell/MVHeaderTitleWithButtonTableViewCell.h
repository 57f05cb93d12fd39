#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Button.h"
#include "ui/Label.h"

// A section title with "更多 >" at the right; the whole row takes the tap.
class MVHeaderTitleWithButtonTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVHeaderTitleWithButtonTableViewCell";
    static constexpr ui::Color kBackgroundColor = MVPalette::kSectionBackground;

    static std::shared_ptr<MVHeaderTitleWithButtonTableViewCell> cell();
    // 35, 45 on a pad.
    static double classCellHeight();

    MVHeaderTitleWithButtonTableViewCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }

private:
    void buildUI();

    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> button_;
};
