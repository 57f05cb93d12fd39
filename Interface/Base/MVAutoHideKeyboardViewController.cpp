/*
 * Closes the keyboard on a background tap and when the screen goes away. viewDidLoad installs a
 * tap recognizer with this screen as its delegate, which filters the touches; both routes end in
 * viewTapped, which ends editing first and then tells the delegate.
 */
#include "Interface/Base/MVAutoHideKeyboardViewController.h"

#include "platform/SharedFrom.h"
#include "platform/WeakCall.h"
#include "ui/Button.h"
#include "ui/Touch.h"

void MVAutoHideKeyboardViewController::viewDidLoad() {
    MVViewController::viewDidLoad();
    auto self = sharedFrom(this);
    // The screen owns the recognizer and the recognizer its action, so a strong reference here
    // would close a cycle and keep the screen alive.
    tapRecognizer_ = std::make_shared<ui::TapGestureRecognizer>(platform::weakCall(
        std::weak_ptr<MVAutoHideKeyboardViewController>(self),
        [](MVAutoHideKeyboardViewController& screen, ui::GestureRecognizer&) { screen.viewTapped(); }));
    tapRecognizer_->setDelegate(std::static_pointer_cast<ui::GestureRecognizerDelegate>(self));
    view()->addGestureRecognizer(tapRecognizer_);
}

void MVAutoHideKeyboardViewController::viewWillDisappear(bool animated) {
    MVViewController::viewWillDisappear(animated);
    viewTapped();
}

void MVAutoHideKeyboardViewController::viewTapped() {
    if (auto root = viewIfLoaded())
        root->endEditing(true);
    auto delegate = autoHideKeyboardDelegate();
    if (delegate && platform::respondsTo(*delegate, MVAutoHideKeyboardDelegate::kViewClickedSelector))
        delegate->viewClicked();
}

bool MVAutoHideKeyboardViewController::gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& /*recognizer*/,
                                                                           const ui::Touch& touch) {
    // Only the touched view itself is tested, not its ancestors; a touch without a view is
    // received.
    return std::dynamic_pointer_cast<ui::Button>(touch.view()) == nullptr;
}
