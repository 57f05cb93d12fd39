/*
 * Gives a plain screen its own navigation bar, kept on the screen as an associated value and built
 * when the bar or its item is first asked for. Building it also records that the shared bar should
 * be hidden, which applyNavigationBarPreference carries out on the navigation controller. The
 * button setters get an item from the bar button factories and place it on whatever
 * qb_navigationItem returns, so setting a button is enough to load the view and create the bar.
 * Navigation controllers get no bar of their own and keep their shared one.
 */
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "ui/NavigationController.h"
#include "ui/Window.h"

#include "platform/MainLoopChecker.h"

namespace {

constexpr const char* kBarKey = "qb_navigationBar";
constexpr const char* kPrefersHiddenKey = "qb_prefersNavigationBarHidden";

using Category = UIViewControllerCustomNavigationBar;

// Looks the bar up without making it, so a caller can test for it without loading the view.
ui::NavigationBarRef ownBar(const ui::ViewController& controller) {
    auto* bar = controller.associatedValue<ui::NavigationBarRef>(kBarKey);
    return bar ? *bar : nullptr;
}

ui::BarButtonItemRef setSingleLeft(ui::ViewController& controller, ui::BarButtonItemRef item) {
    auto navigationItem = Category::qb_navigationItem(controller);
    // Empties the whole list first, so both parts of an earlier back button go, the spacer as well
    // as the arrow.
    navigationItem->setLeftBarButtonItems({});
    // A null item must not enter the list; the left side then stays empty and the caller gets null
    // back.
    if (item)
        navigationItem->setLeftBarButtonItems({item});
    return item;
}

// Unlike on the left, a null item is not filtered out here but handed on to the navigation item.
ui::BarButtonItemRef setSingleRight(ui::ViewController& controller, ui::BarButtonItemRef item) {
    Category::qb_navigationItem(controller)->setRightBarButtonItem(item);
    return item;
}

} // namespace

bool UIViewControllerCustomNavigationBar::hasCustomNavigationBar(const ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    // A type test through dynamic_cast, so subclasses of ui::NavigationController count as
    // navigation controllers too.
    return dynamic_cast<const ui::NavigationController*>(&controller) == nullptr;
}

// Returns the stored bar or builds it. The order of steps matters, because loading the view can
// call back into this very method.
ui::NavigationBarRef UIViewControllerCustomNavigationBar::qb_navigationBar(ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    if (!hasCustomNavigationBar(controller)) {
        auto* navigation = dynamic_cast<ui::NavigationController*>(&controller);
        return navigation ? navigation->navigationBar() : nullptr;
    }
    if (auto bar = ownBar(controller))
        return bar;
    // Fetched before a bar is made. If the load re-enters this method, the inner call builds the
    // bar; without the second lookup below, the outer call would add another on top and replace
    // the stored one.
    auto view = controller.view();
    // Loading the view may have asked for the bar already (the base screens do in viewDidLoad).
    if (auto bar = ownBar(controller))
        return bar;
    // Takes the view's width as it is now; the flexible-width mask set next lets the bar follow
    // later size changes such as rotation.
    auto bar = ui::View::create<ui::NavigationBar>(ui::Rect{0, 0, view->bounds().size.width, kBarHeight});
    bar->setAutoresizingMask(ui::AutoresizingFlexibleWidth);
    // The bar needs an item before it is handed out: qb_navigationItem returns the top item and
    // the button setters use it unchecked.
    bar->setItems({std::make_shared<ui::NavigationItem>()});
    // Stored before the bar joins the view, so a call that comes back here during the steps below
    // finds it and builds no second one.
    controller.setAssociatedValue(kBarKey, bar);
    view->addSubview(bar);
    // Recorded even when the screen is in no navigation controller yet, so the wish is already
    // there when it is pushed later. It is applied right away only for the top screen; one deeper
    // in the stack must not hide the bar of the screen above it.
    setPrefersNavigationBarHidden(controller, true);
    // A screen already on top gets its way at once, not only at its next appearance.
    if (auto navigation = controller.navigationController();
        navigation && navigation->topViewController().get() == &controller)
        applyNavigationBarPreference(controller, false);
    return bar;
}

ui::NavigationItemRef UIViewControllerCustomNavigationBar::qb_navigationItem(ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    if (!hasCustomNavigationBar(controller))
        return controller.navigationItem();
    return qb_navigationBar(controller)->topItem();
}

// "Dark" maps to the Default style. It is set through a static call and not on a screen, so
// nothing here restores the former style when a screen leaves.
void UIViewControllerCustomNavigationBar::setStatusBarStyleDarkWithAnimated(bool animated) {
    MV_CHECK_MAIN_LOOP();
    ui::Window::setStatusBarStyle(ui::StatusBarStyle::Default, animated);
}

void UIViewControllerCustomNavigationBar::setStatusBarStyleLightWithAnimated(bool animated) {
    MV_CHECK_MAIN_LOOP();
    ui::Window::setStatusBarStyle(ui::StatusBarStyle::LightContent, animated);
}

// The answer is about the screen on show, not about the controller passed in, which only leads to
// the navigation controller.
bool UIViewControllerCustomNavigationBar::isNeedBackBarButtonItem(const ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    auto navigation = controller.navigationController();
    if (!navigation)
        return false;
    const auto& stack = navigation->viewControllers();
    // With a stack of A and B this is true while B shows and false while A does; with A alone it
    // is false. The size test comes first because front() must not be called on an empty stack.
    return stack.size() >= 2 && navigation->visibleViewController() != stack.front();
}

// Subviews added after the bar lie above it and would cover it; calling this after adding them
// puts the bar on top again.
void UIViewControllerCustomNavigationBar::bringCustomNavigationBarToFrontIfNeeded(ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    if (!hasCustomNavigationBar(controller))
        return;
    // Uses the plain lookup, so a mere reordering neither builds a bar nor loads the view.
    auto bar = ownBar(controller);
    if (auto superview = bar ? bar->superview() : nullptr)
        superview->bringSubviewToFront(bar);
}

bool UIViewControllerCustomNavigationBar::prefersNavigationBarHidden(const ui::ViewController& controller) {
    MV_CHECK_MAIN_LOOP();
    auto* hidden = controller.associatedValue<bool>(kPrefersHiddenKey);
    // A value never set counts as false, so a screen whose own bar was not made asks for the
    // shared bar to be shown.
    return hidden && *hidden;
}

// Only stores the wish; the shared bar changes when applyNavigationBarPreference next runs for
// this screen.
void UIViewControllerCustomNavigationBar::setPrefersNavigationBarHidden(ui::ViewController& controller, bool hidden) {
    MV_CHECK_MAIN_LOOP();
    controller.setAssociatedValue(kPrefersHiddenKey, hidden);
}

void UIViewControllerCustomNavigationBar::applyNavigationBarPreference(ui::ViewController& controller, bool animated) {
    MV_CHECK_MAIN_LOOP();
    if (!hasCustomNavigationBar(controller))
        return;
    if (auto navigation = controller.navigationController()) {
        bool hidden = prefersNavigationBarHidden(controller);
        // Acts only on a difference, so two screens in a row with the same wish cause no bar
        // animation between them.
        if (navigation->isNavigationBarHidden() != hidden)
            navigation->setNavigationBarHidden(hidden, animated);
    }
}

ui::BarButtonItemRef UIViewControllerCustomNavigationBar::setBackBarButtonItemWithText(ui::ViewController& controller,
                                                                                       const std::string& text,
                                                                                       const ui::Color& color,
                                                                                       const ui::ImageRef& arrowImage,
                                                                                       Action action) {
    MV_CHECK_MAIN_LOOP();
    auto items =
        UIBarButtonItemCustomNavigationBar::backBarButtonItemsWithText(text, color, arrowImage, std::move(action));
    auto navigationItem = qb_navigationItem(controller);
    // Clears what was set before, so that no earlier left item remains beside the new pair.
    navigationItem->setLeftBarButtonItem(nullptr);
    navigationItem->setLeftBarButtonItems(items);
    // The pair is (spacer, button item), so the last entry is the one that carries the button and
    // works with qb_button.
    return items.back();
}

ui::BarButtonItemRef UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(ui::ViewController& controller,
                                                                                        const ui::ImageRef& image,
                                                                                        Action action) {
    MV_CHECK_MAIN_LOOP();
    // The extra std::nullopt picks the overload with a colour parameter, where it leaves the image
    // untinted.
    return setLeftBarButtonItemWithImage(controller, image, std::nullopt, std::move(action));
}

ui::BarButtonItemRef UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithImage(ui::ViewController& controller,
                                                                                        const ui::ImageRef& image,
                                                                                        std::optional<ui::Color> color,
                                                                                        Action action) {
    MV_CHECK_MAIN_LOOP();
    // The item is complete before setSingleLeft runs, which may then load the view and create the
    // bar to hold it.
    return setSingleLeft(controller,
                         UIBarButtonItemCustomNavigationBar::barButtonItemWithImage(image, color, std::move(action)));
}

ui::BarButtonItemRef UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithText(ui::ViewController& controller,
                                                                                       const std::string& text,
                                                                                       const ui::Color& color,
                                                                                       Action action) {
    MV_CHECK_MAIN_LOOP();
    // Also takes the place of a back button set earlier, since setSingleLeft empties the whole
    // left side.
    return setSingleLeft(controller,
                         UIBarButtonItemCustomNavigationBar::barButtonItemWithText(text, color, std::move(action)));
}

ui::BarButtonItemRef UIViewControllerCustomNavigationBar::setLeftBarButtonItemWithButton(
    ui::ViewController& controller, const std::shared_ptr<ui::Button>& button, Action action) {
    MV_CHECK_MAIN_LOOP();
    // With a null button the factory gives null and drops the action: the left side ends up empty
    // and the caller must be ready for a null result.
    return setSingleLeft(controller,
                         UIBarButtonItemCustomNavigationBar::barButtonItemWithButton(button, std::move(action)));
}

ui::BarButtonItemRef UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(ui::ViewController& controller,
                                                                                         const ui::ImageRef& image,
                                                                                         Action action) {
    MV_CHECK_MAIN_LOOP();
    return setRightBarButtonItemWithImage(controller, image, std::nullopt, std::move(action));
}

ui::BarButtonItemRef UIViewControllerCustomNavigationBar::setRightBarButtonItemWithImage(ui::ViewController& controller,
                                                                                         const ui::ImageRef& image,
                                                                                         std::optional<ui::Color> color,
                                                                                         Action action) {
    MV_CHECK_MAIN_LOOP();
    // A null image still produces an item, whose button has the action but no picture, so the
    // result is not null in that case.
    return setSingleRight(controller,
                          UIBarButtonItemCustomNavigationBar::barButtonItemWithImage(image, color, std::move(action)));
}

ui::BarButtonItemRef UIViewControllerCustomNavigationBar::setRightBarButtonItemWithText(ui::ViewController& controller,
                                                                                        const std::string& text,
                                                                                        const ui::Color& color,
                                                                                        Action action) {
    MV_CHECK_MAIN_LOOP();
    // Passing the returned item to qb_button gives the button itself, for example to disable it,
    // which switches the title to the shared disabled colour.
    return setSingleRight(controller,
                          UIBarButtonItemCustomNavigationBar::barButtonItemWithText(text, color, std::move(action)));
}

ui::BarButtonItemRef UIViewControllerCustomNavigationBar::setRightBarButtonItemWithButton(
    ui::ViewController& controller, const std::shared_ptr<ui::Button>& button, Action action) {
    MV_CHECK_MAIN_LOOP();
    // A null button comes through as a null item: the action is dropped and null is returned.
    return setSingleRight(controller,
                          UIBarButtonItemCustomNavigationBar::barButtonItemWithButton(button, std::move(action)));
}
