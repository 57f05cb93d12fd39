/*
 * Registers one image per control state, so changing the selected state is enough to change the
 * picture. A single installed touch action leads to touchUpInsideAction, which reads the manual
 * and bounce flags, may flip the state, and then hands the button to the stored callback.
 */
#include "Interface/Controls/QBSwitchButton.h"

#include "Interface/Controls/UIView+Bounce.h"

namespace {
// What the switch passes to the bounce; the bounce does not read it.
constexpr float kBounceValue = 0.3f;
} // namespace

QBSwitchButton::QBSwitchButton(const ui::Rect& frame, ui::ImageRef normalImage, ui::ImageRef selectedImage)
    : ui::Button(frame) {
    setNormalImage(std::move(normalImage), std::move(selectedImage));
}

void QBSwitchButton::setNormalImage(ui::ImageRef normalImage, ui::ImageRef selectedImage) {
    normalImage_ = std::move(normalImage);
    selectedImage_ = std::move(selectedImage);
    setImage(normalImage_, ui::ControlStateNormal);
    setImage(selectedImage_, ui::ControlStateSelected);
}

void QBSwitchButton::addTarget(std::weak_ptr<void> target, SwitchAction switchAction) {
    target_ = std::move(target);
    switchAction_ = std::move(switchAction);
    // Later calls only swap the target and the callback; a second installed action would run on
    // the same tap and flip the state back.
    if (!actionInstalled_) {
        actionInstalled_ = true;
        // The action lives in this button, so it never outlives it.
        addAction([this](ui::Control&, const ui::Event*) { touchUpInsideAction(); }, ui::ControlEventTouchUpInside);
    }
}

void QBSwitchButton::touchUpInsideAction() {
    // The locked pointer keeps the target alive until the callback returns.
    auto target = target_.lock();
    if (!target)
        return;
    if (!manualSelectState_) {
        setSelected(!isSelected());
        if (bounceAnimate_ && isSelected())
            UIViewBounce::bounce(*imageView(), kBounceValue);
    }
    // Runs after the flip, so the callback reads the new state from the button.
    if (switchAction_)
        switchAction_(*this);
}

void QBSwitchButton::setSelected(bool selected, bool animated) {
    setSelected(selected);
    if (animated && bounceAnimate_ && isSelected())
        UIViewBounce::bounce(*imageView(), kBounceValue);
}
