/*
 * Connects five touch events of a button to the matching calls of a weakly held delegate, once per
 * button, whether it is made in code or loaded from a layout.
 */
#include "MediaUI/MVRecordButton.h"

MVRecordButton::MVRecordButton() {
    buildUI();
}

MVRecordButton::MVRecordButton(const ui::Rect& frame) : ui::Button(frame) {
    buildUI();
}

void MVRecordButton::awakeFromNib() {
    ui::Button::awakeFromNib();
    buildUI();
}

void MVRecordButton::buildUI() {
    // Built once, whichever way the button was made: a second wiring would report every touch twice.
    if (built_)
        return;
    built_ = true;
    // The actions are stored on this same button, so they capture a plain this; a shared pointer
    // would make the button own itself.
    auto forward = [this](void (MVRecordButtonDelegate::*report)(MVRecordButton&)) {
        return [this, report](ui::Control&, const ui::Event*) {
            // The delegate is looked up at each touch, so it may be set or replaced after the
            // wiring.
            if (auto delegate = delegate_.lock())
                ((*delegate).*report)(*this);
        };
    };
    addAction(forward(&MVRecordButtonDelegate::didTouchDown), ui::ControlEventTouchDown);
    addAction(forward(&MVRecordButtonDelegate::didTouchDragOutside), ui::ControlEventTouchDragExit);
    addAction(forward(&MVRecordButtonDelegate::didTouchDragDragInside), ui::ControlEventTouchDragEnter);
    addAction(forward(&MVRecordButtonDelegate::didTouchUpOutside), ui::ControlEventTouchUpOutside);
    addAction(forward(&MVRecordButtonDelegate::didTouchUpInside), ui::ControlEventTouchUpInside);
}
