#pragma once

#include "ui/GestureRecognizer.h"
#include "ui/Label.h"
#include "ui/MenuController.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A label that shows a menu of texts on a long press and hands the chosen entry's index to a block (the
// screens give it the single entry "复制"). The shared menu holds the entries of the label configured last;
// a choice goes to the label that shows the menu, which matches it back by text.
class MVLabel : public ui::Label, public ui::EditActions {
public:
    static constexpr const char* kMenuActionPrefix = "menu_action_";
    using TappedMenuItemBlock = std::function<void(unsigned long index)>;

    using ui::Label::Label;

    // The label must be held by a std::shared_ptr. Recognisers are added once per label.
    void setMenuTexts(std::vector<std::string> texts, TappedMenuItemBlock tappedMenuItemBlock);
    const std::vector<std::string>& texts() const { return texts_; }

    void longPress(ui::GestureRecognizer& recognizer);
    void tap(ui::GestureRecognizer& recognizer);

    bool canBecomeFirstResponder() const override { return true; }
    // Only the label's own menu entries.
    bool canPerformAction(std::string_view action) const override;
    // A menu entry's action: the entry's text goes to tappedMenuItem. False for any other action.
    bool forwardMenuAction(std::string_view action);
    // The block gets the index of the text's first occurrence; nothing for an unknown text or without a block.
    void tappedMenuItem(const std::string& text);

    const std::shared_ptr<ui::LongPressGestureRecognizer>& longPressGestureRecognizer() const {
        return longPressGestureRecognizer_;
    }
    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const { return tapGestureRecognizer_; }

private:
    std::vector<std::string> texts_;
    TappedMenuItemBlock tappedMenuItemBlock_;
    std::shared_ptr<ui::LongPressGestureRecognizer> longPressGestureRecognizer_;
    std::shared_ptr<ui::TapGestureRecognizer> tapGestureRecognizer_;
};
