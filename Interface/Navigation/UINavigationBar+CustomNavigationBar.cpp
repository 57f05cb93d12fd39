/*
 * Styles a navigation bar handed in by the caller and keeps no state of its own. Title font and
 * colour are merged in as partial attribute sets. A background colour is turned into an image and
 * then takes the same path as a ready image, which also sets translucency and the line below the
 * bar.
 */
#include "Interface/Navigation/UINavigationBar+CustomNavigationBar.h"

#include "Base/QBAdditions/QBImageAdditions.h"
#include "ui/Screen.h"

void UINavigationBarCustomNavigationBar::setTitleFont(ui::NavigationBar& bar, const ui::Font& font) {
    ui::TextAttributes attributes;
    attributes.font = font;
    bar.mergeTitleTextAttributes(attributes);
}

void UINavigationBarCustomNavigationBar::setTitleColor(ui::NavigationBar& bar, const ui::Color& color) {
    ui::TextAttributes attributes;
    attributes.color = color;
    bar.mergeTitleTextAttributes(attributes);
}

void UINavigationBarCustomNavigationBar::setItemsColor(ui::NavigationBar& bar, const ui::Color& color) {
    bar.setTintColor(color);
}

void UINavigationBarCustomNavigationBar::setBackgroundWithColor(ui::NavigationBar& bar, const ui::Color& color,
                                                                bool showShadow, bool isTranslucent) {
    // A plain colour looks the same when stretched sideways, so an image one point wide will do.
    setBackgroundWithImage(bar, UIImageQBAdditions::imageWithColor(color, {1, kBackgroundHeight}), showShadow,
                           isTranslucent);
}

void UINavigationBarCustomNavigationBar::setBackgroundWithImage(ui::NavigationBar& bar, ui::ImageRef image,
                                                                bool showShadow, bool isTranslucent) {
    bar.setBackgroundImage(std::move(image), ui::BarMetrics::Default);
    bar.setTranslucent(isTranslucent);
    if (showShadow)
        bar.setShadowImage(shadowLineImage());
    else
        bar.setHidesShadow(true);
}

ui::ImageRef UINavigationBarCustomNavigationBar::shadowLineImage() {
    // Made at the screen's scale so that it stays one physical pixel high.
    const double scale = ui::Screen::main().scale();
    // At scale 3 the height is 1/3 point, which is 3 × 1/3 = 1 pixel; a 1-point line would be
    // three pixels thick there.
    return ui::Image::withColor(kShadowLineColor, {1, 1 / scale}, scale);
}
