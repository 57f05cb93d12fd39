/*
 * Builds bar button items around a custom button. A factory prepares the button's look, hooks up
 * the action, sets alignment and insets, and hands the button to one helper that sizes it and puts
 * it in an item. That helper also stores the button on the item under a key, which is how
 * qb_button finds it again. The pressed look is derived from the normal one, so callers pass a
 * single colour or image.
 */
#include "Interface/Navigation/UIBarButtonItem+CustomNavigationBar.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"

namespace {

constexpr const char* kButtonKey = "qb_button";
// Equal and opposite side insets move the content 6 points sideways and add nothing to its width
// (6 - 6 = 0).
constexpr ui::EdgeInsets kTextContentInsets{0, 6, 0, -6};
// Opens a 7-point gap between arrow and title; the negative far side keeps the title from being
// squeezed by the shift.
constexpr ui::EdgeInsets kBackTitleInsets{0, 7, 0, -7};
constexpr ui::EdgeInsets kBackContentInsetsWithText{10, 8, 10, 7};
constexpr ui::EdgeInsets kBackContentInsetsArrowOnly{10, 15, 10, 15};

using Factory = UIBarButtonItemCustomNavigationBar;

void attach(ui::Button& button, Factory::Action action) {
    // Calling an empty std::function throws std::bad_function_call, so none may be attached for a
    // tap to reach.
    if (!action)
        return;
    // Holds the button through its own action, which may tear down the view it sits in.
    button.addAction(
        [action = std::move(action)](ui::Control& sender, const ui::Event*) {
            // Must be taken before the call: if the button died inside action(), the closure being
            // run could be destroyed with it.
            auto keep = sender.shared_from_this();
            action();
        },
        ui::ControlEventTouchUpInside);
}

// The disabled colour is the same whatever colour comes in; only the pressed one follows it.
void setTitleColors(ui::Button& button, const ui::Color& color) {
    button.setTitleColor(color, ui::ControlStateNormal);
    button.setTitleColor(Factory::highlightedColorWithColor(color), ui::ControlStateHighlighted);
    button.setTitleColor(Factory::disabledColor(), ui::ControlStateDisabled);
}

ui::BarButtonItemRef wrap(const std::shared_ptr<ui::Button>& button) {
    // Has to come after the image, title, font and insets are set, since the size is worked out
    // from them at this moment.
    button->sizeToFit();
    auto item = ui::BarButtonItem::withCustomView(button);
    // Stored as a shared pointer to ui::Button, the exact type qb_button asks for; key and type
    // must stay the same in both places.
    item->setAssociatedValue(kButtonKey, button);
    return item;
}

} // namespace

std::shared_ptr<ui::Button> UIBarButtonItemCustomNavigationBar::qb_button(const ui::BarButtonItem& item) {
    auto* button = item.associatedValue<std::shared_ptr<ui::Button>>(kButtonKey);
    // The lookup gives a pointer to the stored value, and null for an item that was not made by
    // wrap.
    return button ? *button : nullptr;
}

ui::Font UIBarButtonItemCustomNavigationBar::font() {
    return UIFontEnlargedFontSize::systemFontOfSize(kFontSize);
}

ui::Color UIBarButtonItemCustomNavigationBar::highlightedColorWithColor(const ui::Color& color) {
    return color.withAlpha(kHighlightedAlpha);
}

ui::Color UIBarButtonItemCustomNavigationBar::disabledColor() {
    return kDisabledColor;
}

ui::ImageRef UIBarButtonItemCustomNavigationBar::highlightedColorWithImage(const ui::ImageRef& image) {
    // Null passes through, so a button without a normal image gets no pressed image either.
    return image ? UIImageQBAdditions::imageWithImageAlpha(image, kHighlightedAlpha) : nullptr;
}

ui::BarButtonItemRef UIBarButtonItemCustomNavigationBar::barButtonItemWithImage(const ui::ImageRef& image,
                                                                                Action action) {
    return barButtonItemWithImage(image, std::nullopt, std::move(action));
}

ui::BarButtonItemRef UIBarButtonItemCustomNavigationBar::barButtonItemWithImage(const ui::ImageRef& image,
                                                                                std::optional<ui::Color> color,
                                                                                Action action) {
    auto tinted = image ? UIImageQBAdditions::imageWithImageTintColor(image, color) : nullptr;
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setImage(tinted, ui::ControlStateNormal);
    // Made from the tinted image, not the original, so the pressed state keeps the tint and only
    // fades.
    button->setImage(highlightedColorWithImage(tinted), ui::ControlStateHighlighted);
    attach(*button, std::move(action));
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    return wrap(button);
}

ui::BarButtonItemRef UIBarButtonItemCustomNavigationBar::barButtonItemWithText(const std::string& text,
                                                                               const ui::Color& color, Action action) {
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setTitle(text, ui::ControlStateNormal);
    setTitleColors(*button, color);
    button->titleLabel()->setFont(font());
    attach(*button, std::move(action));
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    button->setContentEdgeInsets(kTextContentInsets);
    return wrap(button);
}

ui::BarButtonItemRef
UIBarButtonItemCustomNavigationBar::barButtonItemWithButton(const std::shared_ptr<ui::Button>& button, Action action) {
    // Returns before the action is attached; the left-side setters of the screen category turn
    // this null item into an empty left side.
    if (!button)
        return nullptr;
    // The caller's button is changed in place: alignment, content insets and size are overwritten,
    // while its title, font and colours stay as given.
    attach(*button, std::move(action));
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Right);
    button->setContentEdgeInsets(kTextContentInsets);
    return wrap(button);
}

std::vector<ui::BarButtonItemRef>
UIBarButtonItemCustomNavigationBar::backBarButtonItemsWithText(const std::string& text, const ui::Color& color,
                                                               const ui::ImageRef& arrowImage, Action action) {
    auto arrow = arrowImage ? UIImageQBAdditions::imageWithImageTintColor(arrowImage, color) : nullptr;
    auto button = ui::Button::buttonWithType(ui::ButtonType::Custom);
    button->setImage(arrow, ui::ControlStateNormal);
    button->setImage(highlightedColorWithImage(arrow), ui::ControlStateHighlighted);
    button->setTitle(text, ui::ControlStateNormal);
    setTitleColors(*button, color);
    button->titleLabel()->setFont(font());
    attach(*button, std::move(action));
    button->setContentHorizontalAlignment(ui::ContentHorizontalAlignment::Left);
    // An arrow alone gets 15 points on both sides, so a 12-point arrow makes a button 12 + 15 + 15
    // = 42 points wide to tap. With a title the sides are 8 and 7, and the title is moved off the
    // arrow.
    if (!text.empty()) {
        button->setTitleEdgeInsets(kBackTitleInsets);
        button->setContentEdgeInsets(kBackContentInsetsWithText);
    } else {
        button->setContentEdgeInsets(kBackContentInsetsArrowOnly);
    }
    auto item = wrap(button);
    // The spacer goes first because left items are laid out from the edge inwards. The button item
    // must stay last, since setBackBarButtonItemWithText returns the last entry.
    return {ui::BarButtonItem::fixedSpace(kBackFixedSpaceWidth), item};
}
