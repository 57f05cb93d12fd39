#pragma once

// What the student's and the teacher's balance rows share: their look and when the store's review hides parts.

#include "AppConfig/MVOnlineConfigManager.h"

#include "Interface/Cell/MVCellLayout.h"
#include "Interface/Skin/QBSkin.h"

#include <memory>

namespace MVWalletBalanceCellParts {

// While the store reviews this version, the rows leave out what leads to payment.
inline bool isReviewMode() {
    auto config = MVOnlineConfigManager::sharedManager();
    return config && config->isAppStoreReviewVersion();
}

// A green button with a white title, darker while pressed.
inline std::shared_ptr<ui::Button> greenButton(double fontSize) {
    auto button = MVCellLayout::textButton(fontSize, ui::Color::whiteColor());
    auto skin = QBSkin::sharedManager();
    button->setBackgroundImage(skin->imageForKey("color_00bf2a"), ui::ControlStateNormal);
    button->setBackgroundImage(skin->imageForKey("color_00ac25"), ui::ControlStateHighlighted);
    button->layer().setCornerRadius(4);
    button->layer().setMasksToBounds(true);
    return button;
}

inline void plainWhiteRow(MVTableViewCell& cell) {
    cell.setContentViewNormalColor(ui::Color::whiteColor());
    cell.setContentViewHighlightedColor(ui::Color::whiteColor());
    cell.setSeparatorsHidden(true);
}

} // namespace MVWalletBalanceCellParts
