#pragma once

#include "ui/AlertView.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The platform's action sheet in the application's look: every button's text 0x222222 unless given its own
// colour, buttons in the 19-point system font, the title in 13 points and 0xB2B2B2. A touch outside the sheet
// closes it without any button being clicked.
class QBActionSheetView : public ui::ActionSheet {
public:
    using ui::ActionSheet::ActionSheet;

    // Shows the sheet over the view's window; colours[i], when set, colours button i.
    void present(const std::shared_ptr<ui::View>& view, const std::vector<std::optional<ui::Color>>& colours);

    // The buttons as shown, by index (for tests).
    const std::vector<std::shared_ptr<ui::Button>>& buttons() const { return buttons_; }
    const std::shared_ptr<ui::Label>& titleLabel() const { return titleLabel_; }

    void touchesEnded(const std::vector<ui::Touch*>& touches, const ui::Event& event) override;
};
