/*
 * Declares a title row whose button is reachable from outside, so that the owner sets its text and
 * action; the outline's colour and radius are constants here.
 */
#pragma once

#include "Interface/Cell/QBTableViewCell.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Button.h"
#include "ui/Label.h"

// A title with a green outlined button at the right.
class MVTitleButtonTableViewCell : public MVTableViewCell {
public:
    static constexpr const char* kClassName = "MVTitleButtonTableViewCell";
    static constexpr ui::Color kButtonBorderColor = MVPalette::kGreen;
    // In points; buildUI() gives it to the button's layer.
    static constexpr double kButtonCornerRadius = 4;

    static std::shared_ptr<MVTitleButtonTableViewCell> cell();
    // 44, 60 on a pad.
    static double classCellHeight();

    MVTitleButtonTableViewCell();
    void awakeFromNib() override;

    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }
    const std::shared_ptr<ui::Button>& button() const { return button_; }

private:
    void buildUI();

    // Both stay null until a layout connects the outlets bound in the constructor.
    std::shared_ptr<ui::Label> titleLabel_;
    std::shared_ptr<ui::Button> button_;
};
