/*
 * Restyles the platform's action sheet just after showing it, and turns a touch on the backdrop
 * into a dismissal with the cancel index.
 */
#include "Interface/ActionSheet/QBActionSheetView.h"

#include "Base/QBAdditions/QBColorAdditions.h"
#include "Interface/Skin/MVPalette.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Touch.h"

void QBActionSheetView::present(const std::shared_ptr<ui::View>& view,
                                const std::vector<std::optional<ui::Color>>& colours) {
    showInView(view);
    const ui::Color text = MVPalette::kTextBlack;
    for (size_t i = 0; i < buttons_.size(); ++i) {
        // A missing or empty slot falls back to the default: with three buttons and colours {none,
        // red}, button 1 is red and the others are black.
        auto colour = i < colours.size() && colours[i] ? *colours[i] : text;
        buttons_[i]->setTitleColor(colour, ui::ControlStateNormal);
        buttons_[i]->titleLabel()->setFont(ui::Font::systemFontOfSize(19));
    }
    titleLabel_->setFont(ui::Font::systemFontOfSize(13));
    titleLabel_->setTextColor(MVPalette::kHintGray);
    // The fonts changed after the sheet was shown, so layout is forced now.
    setNeedsLayout();
    layoutIfNeeded();
}

void QBActionSheetView::touchesEnded(const std::vector<ui::Touch*>& touches, const ui::Event& event) {
    // Only touches on the backdrop reach here: the sheet's own views take theirs.
    if (!touches.empty() && touches.front()->view().get() == this) {
        dismissWithClickedButtonIndex(cancelButtonIndex(), true);
        return;
    }
    ui::ActionSheet::touchesEnded(touches, event);
}
