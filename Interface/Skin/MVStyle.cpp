#include "Interface/Skin/MVStyle.h"

#include "Base/QBAdditions/QBColorAdditions.h"
#include "ui/PageControl.h"

void MVStyle::customizeSystemControls() {
    customizePageIndicator();
}

void MVStyle::customizePageIndicator() {
    auto& appearance = ui::PageControl::appearance();
    appearance.pageIndicatorTintColor = UIColorQBAdditions::colorWithHex(0x000000, 0.4);
    appearance.currentPageIndicatorTintColor = ui::Color::whiteColor();
}
