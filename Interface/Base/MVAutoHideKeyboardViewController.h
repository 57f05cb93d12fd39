#pragma once

#include "Interface/Base/MVViewController.h"
#include "platform/Responds.h"
#include "ui/GestureRecognizer.h"

#include <memory>
#include <string_view>

// Told after the input form closed the keyboard for a background tap, and when the form disappears. The
// operation is optional: a delegate that leaves it out answers false for its selector and is not called.
class MVAutoHideKeyboardDelegate : public platform::Responder {
public:
    static constexpr std::string_view kViewClickedSelector = "viewClicked";

    virtual void viewClicked() {}
};

// The input form: a tap on the background, or leaving the screen, closes the keyboard whatever field holds
// it. Taps on buttons stay the buttons' own and leave the keyboard up.
class MVAutoHideKeyboardViewController : public MVViewController, public ui::GestureRecognizerDelegate {
public:
    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    void viewTapped();

    bool gestureRecognizerShouldReceiveTouch(ui::GestureRecognizer& recognizer, const ui::Touch& touch) override;

    std::shared_ptr<MVAutoHideKeyboardDelegate> autoHideKeyboardDelegate() const {
        return autoHideKeyboardDelegate_.lock();
    }
    void setAutoHideKeyboardDelegate(std::weak_ptr<MVAutoHideKeyboardDelegate> delegate) {
        autoHideKeyboardDelegate_ = std::move(delegate);
    }

    const std::shared_ptr<ui::TapGestureRecognizer>& tapGestureRecognizer() const { return tapRecognizer_; }

private:
    std::weak_ptr<MVAutoHideKeyboardDelegate> autoHideKeyboardDelegate_;
    std::shared_ptr<ui::TapGestureRecognizer> tapRecognizer_;
};
