#pragma once

#include "Interface/Skin/MVPalette.h"
#include "ui/BarButtonItem.h"
#include "ui/Button.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Image.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Bar button items made of a custom button, with one pressed look (the normal colour or image at 40 %) and one
// disabled text colour. The action runs on touch-up-inside; an empty action attaches nothing. Actions that
// call back into a screen capture it weakly (platform::weakCall), since the screen's view holds the button.
struct UIBarButtonItemCustomNavigationBar {
    using Action = std::function<void()>;

    static constexpr double kFontSize = 17;
    static constexpr double kHighlightedAlpha = 0.4;
    static constexpr ui::Color kDisabledColor = MVPalette::kHintGray;
    // Pulls the back arrow towards the screen's edge.
    static constexpr double kBackFixedSpaceWidth = -16;

    // The button an item of these factories wraps; none for other items.
    static std::shared_ptr<ui::Button> qb_button(const ui::BarButtonItem& item);

    static ui::Font font();
    static ui::Color highlightedColorWithColor(const ui::Color& color);
    static ui::Color disabledColor();
    static ui::ImageRef highlightedColorWithImage(const ui::ImageRef& image);

    // Without a colour the image is shown untinted.
    static ui::BarButtonItemRef barButtonItemWithImage(const ui::ImageRef& image, Action action);
    static ui::BarButtonItemRef barButtonItemWithImage(const ui::ImageRef& image, std::optional<ui::Color> color,
                                                       Action action);
    static ui::BarButtonItemRef barButtonItemWithText(const std::string& text, const ui::Color& color, Action action);
    static ui::BarButtonItemRef barButtonItemWithButton(const std::shared_ptr<ui::Button>& button, Action action);
    // (fixed space, button item): an arrow, with the text beside it when there is one.
    static std::vector<ui::BarButtonItemRef> backBarButtonItemsWithText(const std::string& text, const ui::Color& color,
                                                                        const ui::ImageRef& arrowImage, Action action);
};
