/*
 * Sets up the look shared by the application's screens in two stages. Loading does what is needed
 * once: background, title colour and the left button, whose tap leads to dismissSelf or popSelf.
 * Each appearance then sets the bar's font and background again, lays out the hint layer and
 * settles the order of the views. The remaining methods make the plain views and the measured
 * label used for hints.
 */
#include "Interface/Base/MVViewController.h"

#include "Base/QBAdditions/QBLabelAdditions.h"
#include "Interface/Navigation/UINavigationBar+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"

using NavigationBar = UIViewControllerCustomNavigationBar;

void MVViewController::viewDidLoad() {
    QBViewController::viewDidLoad();
    auto skin = QBSkin::sharedManager();
    view()->setBackgroundColor(skin->colorForKey("view_background"));
    auto bar = NavigationBar::qb_navigationBar(*this);
    UINavigationBarCustomNavigationBar::setTitleColor(*bar, skin->colorForKey("nav_item_black"));

    // The button callbacks hold the screen weakly, so a button kept by the screen's own bar does
    // not keep the screen alive.
    auto weak = weakFrom(this);
    // The dismiss button takes precedence: the back button is considered only when the flag is
    // off, and if neither applies no left button is set here.
    if (showDismissButton_) {
        NavigationBar::setLeftBarButtonItemWithImage(
            *this, skin->imageForKey("nav_button_dismiss"),
            platform::weakCall(weak, [](MVViewController& self) { self.dismissSelf(); }));
    } else if (NavigationBar::isNeedBackBarButtonItem(*this)) {
        NavigationBar::setLeftBarButtonItemWithImage(
            *this, skin->imageForKey("nav_button_back"),
            platform::weakCall(weak, [](MVViewController& self) { self.popSelf(); }));
    }
}

void MVViewController::viewWillAppear(bool animated) {
    QBViewController::viewWillAppear(animated);
    NavigationBar::setStatusBarStyleDarkWithAnimated(false);
    auto bar = NavigationBar::qb_navigationBar(*this);
    // The font is asked for anew on each appearance, unlike the title colour, which is set once at
    // load.
    UINavigationBarCustomNavigationBar::setTitleFont(*bar, UIFontEnlargedFontSize::systemFontOfSize(kTitleFontSize));
    UINavigationBarCustomNavigationBar::setBackgroundWithColor(*bar, ui::Color::whiteColor(), true, false);
    UIViewControllerLoad::layoutHintView(*this);
    // Must follow the layout of the hint layer, so that the bar ends up above it and its buttons
    // can still be reached.
    NavigationBar::bringCustomNavigationBarToFrontIfNeeded(*this);
}

void MVViewController::popSelf() {
    // Does nothing when the screen is not inside a navigation controller.
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void MVViewController::dismissSelf() {
    dismissViewControllerAnimated(true);
}

std::shared_ptr<ui::View> MVViewController::createNoNetworkView() {
    auto view = ui::View::create();
    view->setBackgroundColor(ui::Color::whiteColor());
    return view;
}

std::shared_ptr<ui::View> MVViewController::createNoDataView() {
    auto view = ui::View::create();
    view->setBackgroundColor(ui::Color::whiteColor());
    return view;
}

std::shared_ptr<ui::Label> MVViewController::hitLabelWithText(const std::string& text) const {
    auto label = ui::View::create<ui::Label>();
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextAlignment(ui::TextAlignment::Center);
    // Zero lifts the limit on the number of lines, so the label can show all the lines the
    // measured height allows for.
    label->setNumberOfLines(0);
    // The same font is given to the label and to the measurement below; if they differed, the
    // frame would not fit the text.
    const ui::Font font = UIFontEnlargedFontSize::systemFontOfSize(kHintLabelFontSize);
    label->setFont(font);
    label->setTextColor(kHintLabelColor);
    label->setText(text);
    // On a screen 375 points wide the text is measured against a width of 345.
    const ui::Size size = UILabelQBAdditions::calculateSizeWithText(text, font, ui::Screen::main().size().width - 30);
    // Only the size is meaningful; the caller has to move the label from the origin to its place.
    label->setFrame({0, 0, size.width, size.height});
    return label;
}
