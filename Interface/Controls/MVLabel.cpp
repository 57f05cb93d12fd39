/*
 * Gives a label a long-press menu whose choices come back as an index. setMenuTexts stores the
 * texts and block and fills the shared menu; longPress takes the focus and shows it. A chosen
 * entry then finds the focused label, which strips the prefix from the action and looks the text
 * up in its own list.
 */
#include "Interface/Controls/MVLabel.h"

#include "platform/SharedFrom.h"
#include "ui/Responder.h"

#include <algorithm>

void MVLabel::setMenuTexts(std::vector<std::string> texts, TappedMenuItemBlock tappedMenuItemBlock) {
    texts_ = std::move(texts);
    tappedMenuItemBlock_ = std::move(tappedMenuItemBlock);
    setUserInteractionEnabled(true);
    auto self = sharedFrom(this);
    // A later call replaces the texts and the block but keeps the recognisers, so one press is not
    // handled twice.
    if (!longPressGestureRecognizer_) {
        longPressGestureRecognizer_ = std::make_shared<ui::LongPressGestureRecognizer>();
        longPressGestureRecognizer_->addTarget(self, &MVLabel::longPress);
        addGestureRecognizer(longPressGestureRecognizer_);
    }
    if (!tapGestureRecognizer_) {
        tapGestureRecognizer_ = std::make_shared<ui::TapGestureRecognizer>();
        tapGestureRecognizer_->addTarget(self, &MVLabel::tap);
        addGestureRecognizer(tapGestureRecognizer_);
    }
    std::vector<ui::MenuItem> items;
    for (const auto& text : texts_) {
        // The text travels inside the action name: "Copy" becomes "menu_action_Copy", and
        // forwardMenuAction cuts the prefix off again.
        std::string action = kMenuActionPrefix + text;
        // Sent to whichever label holds the focus when the entry is chosen.
        items.push_back({text, action, [action] {
                             if (auto* label = dynamic_cast<MVLabel*>(ui::Responder::current()))
                                 label->forwardMenuAction(action);
                         }});
    }
    ui::MenuController::shared().setMenuItems(std::move(items));
}

void MVLabel::longPress(ui::GestureRecognizer& recognizer) {
    // A long press reports several states; acting on the start alone shows the menu once per
    // press.
    if (recognizer.state() != ui::GestureRecognizerState::Began)
        return;
    // The focus must be taken before a choice is made, because the entries look up the current
    // responder to find their label.
    becomeFirstResponder();
    auto& menu = ui::MenuController::shared();
    menu.setTargetRect(frame(), superview());
    menu.setMenuVisible(true, true);
}

void MVLabel::tap(ui::GestureRecognizer& /*recognizer*/) {
    ui::MenuController::shared().setMenuVisible(false, true);
}

// Tests the prefix alone; a text this label does not have is dropped later, in tappedMenuItem.
bool MVLabel::canPerformAction(std::string_view action) const {
    return action.starts_with(kMenuActionPrefix);
}

bool MVLabel::forwardMenuAction(std::string_view action) {
    if (!action.starts_with(kMenuActionPrefix))
        return false;
    tappedMenuItem(std::string(action.substr(std::string_view(kMenuActionPrefix).size())));
    return true;
}

void MVLabel::tappedMenuItem(const std::string& text) {
    if (!tappedMenuItemBlock_)
        return;
    auto it = std::find(texts_.begin(), texts_.end(), text);
    if (it != texts_.end())
        tappedMenuItemBlock_(static_cast<unsigned long>(it - texts_.begin()));
}
