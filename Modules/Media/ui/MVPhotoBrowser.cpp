/*
 * Adds a tick button in the navigation bar and a finish button in a bottom toolbar to the paged
 * browser, while the delegate keeps the selection itself. viewDidLoad builds both bars. From then
 * on the page-appeared callback sets the tick for the page shown, a tap on the tick asks the
 * delegate to change the selection, and an accepted change flips the tick and reads the finish
 * title again. A tap on a page flips one full-screen flag, which the toolbar, the navigation bar
 * and the status bar follow together.
 */
#include "MediaUI/MVPhotoBrowser.h"

#include "Interface/Navigation/UINavigationBar+CustomNavigationBar.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Skin/QBSkin.h"
#include "MediaUI/MVMediaStyle.h"

#include "ui/BarButtonItem.h"
#include "ui/Color.h"
#include "ui/Font.h"
#include "ui/NavigationController.h"
#include "ui/Screen.h"
#include "ui/Window.h"

#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"

using NavBar = UIViewControllerCustomNavigationBar;

// The base class holds a single delegate. The cast yields null when none is set or when it
// implements only the base interface, so callers test the result before using it.
std::shared_ptr<MVPhotoBrowserDelegate> MVPhotoBrowser::browserDelegate() const {
    return std::dynamic_pointer_cast<MVPhotoBrowserDelegate>(delegate());
}

void MVPhotoBrowser::viewDidLoad() {
    QBLPhotoBrowser::viewDidLoad();
    isFullScreen_ = false;
    auto skin = QBSkin::sharedManager();
    // The browser owns its buttons, so their handlers hold it weakly; a strong reference would
    // form a cycle and keep the browser alive.
    std::weak_ptr<MVPhotoBrowser> weak = sharedFrom(this);

    bnSelect_ = std::make_shared<ui::Button>();
    bnSelect_->setImage(skin->imageForKey("icon_box"), ui::ControlStateNormal);
    bnSelect_->setImage(skin->imageForKey("icon_box_select"), ui::ControlStateSelected);
    bnSelect_->setTitle(std::string(kSelectTitle), ui::ControlStateNormal);
    bnSelect_->setTitleColor(MVMediaStyle::kBrowserSelectTitle, ui::ControlStateNormal);
    bnSelect_->titleLabel()->setFont(ui::Font::systemFontOfSize(kButtonFontSize));
    bnSelect_->setImageEdgeInsets({0, -10, 0, 10});
    bnSelect_->sizeToFit();
    NavBar::setRightBarButtonItemWithButton(*this, bnSelect_, platform::weakCall(weak, &MVPhotoBrowser::onSelect));
    NavBar::setLeftBarButtonItemWithImage(*this, skin->imageForKey("nav_button_back"), MVMediaStyle::kBrowserBack,
                                          platform::weakCall(weak, &MVPhotoBrowser::popSelf));
    if (auto bar = NavBar::qb_navigationBar(*this))
        UINavigationBarCustomNavigationBar::setBackgroundWithColor(*bar, MVMediaStyle::kBrowserBar, false, false);
    NavBar::setStatusBarStyleLightWithAnimated(false);

    const ui::Size screen = ui::Screen::main().size();
    // Placed against the bottom edge of the screen: a height of 800 puts the top at 800 - 44 =
    // 756. The flexible top margin and width keep it there when the view is resized.
    toolbar_ = std::make_shared<ui::Toolbar>(ui::Rect{0, screen.height - kToolbarHeight, screen.width, kToolbarHeight});
    toolbar_->setAutoresizingMask(ui::AutoresizingFlexibleTopMargin | ui::AutoresizingFlexibleWidth);
    toolbar_->setBarTintColor(MVMediaStyle::kBrowserBar);
    toolbar_->setTranslucent(false);
    bnOk_ = std::make_shared<ui::Button>();
    bnOk_->titleLabel()->setFont(ui::Font::systemFontOfSize(kButtonFontSize));
    bnOk_->setTitleColor(MVMediaStyle::kBrowserFinishTitle, ui::ControlStateNormal);
    bnOk_->addAction(
        [weak](ui::Control&, const ui::Event*) {
            if (auto self = weak.lock())
                self->onOk();
        },
        ui::ControlEventTouchUpInside);
    // The flexible space takes up all the spare width and so pushes the finish button to the right
    // end.
    toolbar_->setItems({ui::BarButtonItem::flexibleSpace(), ui::BarButtonItem::withCustomView(bnOk_),
                        ui::BarButtonItem::fixedSpace(0)});
    view()->addSubview(toolbar_);
    // The toolbar was just added on top of the other subviews, so the custom navigation bar is
    // raised again after it.
    NavBar::bringCustomNavigationBarToFrontIfNeeded(*this);
    // Must follow the creation of bnOk_; without it the button would have no title until the first
    // accepted tick.
    refreshOkButton();
}

void MVPhotoBrowser::viewWillAppear(bool animated) {
    QBLPhotoBrowser::viewWillAppear(animated);
    // The screen shows its own bar; the navigation controller's shared one stays out of the way.
    NavBar::applyNavigationBarPreference(*this, animated);
}

void MVPhotoBrowser::viewWillDisappear(bool animated) {
    QBLPhotoBrowser::viewWillDisappear(animated);
    // The status bar is the whole application's: the screen underneath must not inherit a hidden one.
    if (isFullScreen_)
        ui::Window::setStatusBarHidden(false, animated);
}

void MVPhotoBrowser::refreshOkButton() {
    // Does nothing before viewDidLoad has made the button. Without a suitable delegate the title
    // becomes empty.
    if (!bnOk_)
        return;
    auto d = browserDelegate();
    bnOk_->setTitle(d ? d->finishButtonTitleWithPhotoBrowser(*this) : std::string(), ui::ControlStateNormal);
    // The title can change length with the selection, so the button is measured again and the
    // toolbar then has to place it anew.
    bnOk_->sizeToFit();
    if (toolbar_)
        toolbar_->setNeedsLayout();
}

void MVPhotoBrowser::onSelect() {
    auto d = browserDelegate();
    // Until a page is current there is no index to pass to the delegate, so the tap is dropped.
    if (!d || !bnSelect_ || currentIndex() == kNoIndex)
        return;
    // The button's selected state stands for the current page: ticked asks to untick, unticked
    // asks to tick.
    const bool accepted = bnSelect_->isSelected() ? d->photoBrowserUnSelectedItemAtIndex(*this, currentIndex())
                                                  : d->photoBrowserSelectedItemAtIndex(*this, currentIndex());
    if (!accepted)
        return;
    // Flipped only after the delegate agreed, so a refusal, such as a limit it may enforce, leaves
    // both the tick and the finish title as they were.
    bnSelect_->setSelected(!bnSelect_->isSelected());
    refreshOkButton();
}

void MVPhotoBrowser::onOk() {
    if (auto d = browserDelegate())
        d->onFinishWithPhotoBrowser(*this);
}

void MVPhotoBrowser::popSelf() {
    if (auto navigation = navigationController())
        navigation->popViewControllerAnimated(true);
}

void MVPhotoBrowser::photoBrowserDidAppearPhotoAtIndex(size_t index) {
    auto d = browserDelegate();
    // One button serves all pages, so its state is read again from the delegate for each page that
    // appears; with no delegate it shows unticked.
    if (bnSelect_)
        bnSelect_->setSelected(d && d->photoBrowserIsSelectedItemAtIndex(*this, index));
}

void MVPhotoBrowser::photoBrowserTapPhotoAtIndex(size_t) {
    setFullScreen(!isFullScreen_);
}

void MVPhotoBrowser::setFullScreen(bool fullScreen) {
    // The flag is stored first because viewWillDisappear relies on it to decide whether the status
    // bar must be brought back.
    isFullScreen_ = fullScreen;
    if (toolbar_)
        toolbar_->setHidden(fullScreen);
    if (auto bar = NavBar::qb_navigationBar(*this))
        bar->setHidden(fullScreen);
    ui::Window::setStatusBarHidden(fullScreen, true);
}
