#pragma once

#include "Interface/Skin/MVPalette.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/Image.h"
#include "ui/NavigationBar.h"

// Title, item and background styling of a navigation bar, the screens' own bars and the shared one alike.
struct UINavigationBarCustomNavigationBar {
    static constexpr double kBackgroundHeight = 64;
    static constexpr ui::Color kShadowLineColor = MVPalette::kLightLine;

    // Each keeps the other title attributes as they are.
    static void setTitleFont(ui::NavigationBar& bar, const ui::Font& font);
    static void setTitleColor(ui::NavigationBar& bar, const ui::Color& color);
    // The bar's tint colour.
    static void setItemsColor(ui::NavigationBar& bar, const ui::Color& color);
    // A 1 × 64 image of the colour as the background.
    static void setBackgroundWithColor(ui::NavigationBar& bar, const ui::Color& color, bool showShadow,
                                       bool isTranslucent);
    // With showShadow the one-pixel 0xE0E0E0 line under the bar, without it no line at all.
    static void setBackgroundWithImage(ui::NavigationBar& bar, ui::ImageRef image, bool showShadow, bool isTranslucent);
    // 1 point wide and one physical pixel high, 0xE0E0E0; bars and the tab bar share it.
    static ui::ImageRef shadowLineImage();
};
