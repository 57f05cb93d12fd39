#pragma once

#include "Interface/Navigation/UIBarButtonItem+CustomNavigationBar.h"
#include "ui/NavigationBar.h"
#include "ui/NavigationItem.h"
#include "ui/ViewController.h"

#include <string>

// Every plain screen draws a 64-point navigation bar of its own at the top of its view, holding one item, and
// asks its navigation controller to hide the shared bar while it is shown. Navigation controllers (and any
// screen that is one) use the shared bar instead. Main run loop only.
struct UIViewControllerCustomNavigationBar {
    using Action = UIBarButtonItemCustomNavigationBar::Action;

    static constexpr double kBarHeight = 64;

    // False for navigation controllers, true for every other screen.
    static bool hasCustomNavigationBar(const ui::ViewController& controller);
    // The screen's own bar, made and added to its view on the first call (which loads the view); for a screen
    // without one, its navigation controller's shared bar, or none.
    static ui::NavigationBarRef qb_navigationBar(ui::ViewController& controller);
    // The own bar's item, or the screen's ordinary navigation item. Titles and buttons go here.
    static ui::NavigationItemRef qb_navigationItem(ui::ViewController& controller);

    static void setStatusBarStyleDarkWithAnimated(bool animated);
    static void setStatusBarStyleLightWithAnimated(bool animated);

    // Whether the navigation controller holds two or more screens and shows another than its first.
    static bool isNeedBackBarButtonItem(const ui::ViewController& controller);
    // Puts the own bar in front of everything else in the view; nothing for screens without one.
    static void bringCustomNavigationBarToFrontIfNeeded(ui::ViewController& controller);

    // The shared bar's visibility each screen asks for while it is shown; set when the own bar is made.
    static bool prefersNavigationBarHidden(const ui::ViewController& controller);
    static void setPrefersNavigationBarHidden(ui::ViewController& controller, bool hidden);
    // Hides or shows the navigation controller's shared bar as the screen prefers (the base screen does this
    // as it appears).
    static void applyNavigationBarPreference(ui::ViewController& controller, bool animated);

    // Replace the left items of qb_navigationItem; each returns the button item.
    static ui::BarButtonItemRef setBackBarButtonItemWithText(ui::ViewController& controller, const std::string& text,
                                                             const ui::Color& color, const ui::ImageRef& arrowImage,
                                                             Action action);
    static ui::BarButtonItemRef setLeftBarButtonItemWithImage(ui::ViewController& controller, const ui::ImageRef& image,
                                                              Action action);
    static ui::BarButtonItemRef setLeftBarButtonItemWithImage(ui::ViewController& controller, const ui::ImageRef& image,
                                                              std::optional<ui::Color> color, Action action);
    static ui::BarButtonItemRef setLeftBarButtonItemWithText(ui::ViewController& controller, const std::string& text,
                                                             const ui::Color& color, Action action);
    static ui::BarButtonItemRef setLeftBarButtonItemWithButton(ui::ViewController& controller,
                                                               const std::shared_ptr<ui::Button>& button,
                                                               Action action);
    // Replace the right item of qb_navigationItem; each returns it.
    static ui::BarButtonItemRef setRightBarButtonItemWithImage(ui::ViewController& controller,
                                                               const ui::ImageRef& image, Action action);
    static ui::BarButtonItemRef setRightBarButtonItemWithImage(ui::ViewController& controller,
                                                               const ui::ImageRef& image,
                                                               std::optional<ui::Color> color, Action action);
    static ui::BarButtonItemRef setRightBarButtonItemWithText(ui::ViewController& controller, const std::string& text,
                                                              const ui::Color& color, Action action);
    static ui::BarButtonItemRef setRightBarButtonItemWithButton(ui::ViewController& controller,
                                                                const std::shared_ptr<ui::Button>& button,
                                                                Action action);
};
