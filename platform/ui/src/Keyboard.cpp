#include "ui/Keyboard.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "ui/Screen.h"
#include "ui/View.h"

#include <utility>

namespace ui {

namespace {
constexpr const char* kDidOperation = "keyboardAnimationDidEnd";

std::shared_ptr<Keyboard> sharedKeyboard() {
    return platform::Shared<Keyboard>::get();
}
} // namespace

Keyboard& Keyboard::shared() {
    return *sharedKeyboard();
}

double Keyboard::height() const {
    if (height_)
        return *height_;
    return Screen::main().isPad() ? kPadHeight : kPhoneHeight;
}

void Keyboard::setHeight(double height) {
    height_ = height < 0 ? 0 : height;
    if (visible_ && focused_ && !focused_->inputView())
        moveTo(shownFrame(heightFor(*focused_)), true);
}

Rect Keyboard::frame() const {
    return frameSet_ ? frame_ : hiddenFrame(height());
}

double Keyboard::heightFor(const KeyInput& input) const {
    auto inputView = input.inputView();
    double h = inputView ? inputView->bounds().height() : height();
    if (auto accessory = input.inputAccessoryView())
        h += accessory->bounds().height();
    return h;
}

Rect Keyboard::shownFrame(double height) const {
    Size screen = Screen::main().size();
    return {0, screen.height - height, screen.width, height};
}

Rect Keyboard::hiddenFrame(double height) const {
    Size screen = Screen::main().size();
    return {0, screen.height, screen.width, height};
}

void Keyboard::type(const std::string& text) {
    if (focused_)
        focused_->insertText(text);
}

void Keyboard::deleteBackward() {
    if (focused_)
        focused_->deleteBackward();
}

void Keyboard::attach(KeyInput& input) {
    focused_ = &input;
    hiddenDuringFocusChange_ = false;
    moveTo(shownFrame(heightFor(input)), true);
}

void Keyboard::reload(KeyInput& input) {
    if (focused_ == &input)
        moveTo(shownFrame(heightFor(input)), true);
}

void Keyboard::detach(const KeyInput& input) {
    if (focused_ != &input)
        return;
    focused_ = nullptr;
    if (focusChanges_ > 0) {
        // Another input is taking the focus; it moves the keyboard instead.
        hiddenDuringFocusChange_ = true;
        return;
    }
    if (visible_)
        moveTo(hiddenFrame(frame().height()), false);
}

void Keyboard::moveTo(const Rect& endFrame, bool show) {
    Rect begin = visible_ ? frame() : hiddenFrame(endFrame.height());
    visible_ = show;
    frame_ = endFrame;
    frameSet_ = true;
    platform::UserInfo info{
        {kKeyboardFrameBeginUserInfoKey, begin},
        {kKeyboardFrameEndUserInfoKey, endFrame},
        {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
        {kKeyboardAnimationCurveUserInfoKey, kAnimationCurve},
    };
    auto& center = platform::NotificationCenter::defaultCenter();
    // An animation still running ends where the new one starts: its did- notifications go first, so every
    // will- has its did-.
    platform::RunLoop::main().cancelPreviousPerformRequests(this, kDidOperation);
    if (auto pending = std::exchange(pendingDid_, {}))
        pending();
    center.post(kKeyboardWillChangeFrameNotification, nullptr, info);
    center.post(show ? kKeyboardWillShowNotification : kKeyboardWillHideNotification, nullptr, info);

    pendingDid_ = [show, info] {
        auto& center = platform::NotificationCenter::defaultCenter();
        center.post(show ? kKeyboardDidShowNotification : kKeyboardDidHideNotification, nullptr, info);
        center.post(kKeyboardDidChangeFrameNotification, nullptr, info);
    };
    std::weak_ptr<Keyboard> weak = sharedKeyboard();
    platform::RunLoop::main().performAfterDelay(this, kDidOperation, kAnimationDuration, [weak] {
        // A keyboard reset by a test in the meantime has nothing to finish.
        if (auto keyboard = weak.lock())
            if (auto pending = std::exchange(keyboard->pendingDid_, {}))
                pending();
    });
}

Keyboard::FocusChange::FocusChange() : keyboard_(sharedKeyboard()) {
    ++keyboard_->focusChanges_;
}

Keyboard::FocusChange::~FocusChange() {
    auto& k = *keyboard_;
    if (--k.focusChanges_ > 0 || !k.hiddenDuringFocusChange_)
        return;
    k.hiddenDuringFocusChange_ = false;
    // The focus went nowhere after all (the new input gave it up at once): hide as the old input would have.
    if (!k.focused_ && k.visible_)
        k.moveTo(k.hiddenFrame(k.frame().height()), false);
}

} // namespace ui
