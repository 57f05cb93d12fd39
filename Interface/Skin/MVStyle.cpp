/*
 * Tints page indicators by writing to the appearance object of page controls, not to single
 * controls, behind one entry point for system controls.
 */
#include "Interface/Skin/MVStyle.h"

#include "Base/QBAdditions/QBColorAdditions.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/PageControl.h"

void MVStyle::customizeSystemControls() {
    customizePageIndicator();
}

void MVStyle::customizePageIndicator() {
    auto& appearance = ui::PageControl::appearance();
    appearance.pageIndicatorTintColor = MVPalette::kDimming;
    appearance.currentPageIndicatorTintColor = ui::Color::whiteColor();
}
