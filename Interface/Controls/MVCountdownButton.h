#pragma once

#include "Interface/Skin/UIFont+enlargedFontSize.h"
#include "platform/RunLoop.h"
#include "ui/Button.h"

#include <string>

// The resend button of a verification code: disabled for 59 seconds with the seconds left in its title
// ("重新发送(59)" ... "重新发送(1)"), then enabled with the title "重新发送". A tap on the enabled button
// starts it again. The running timer keeps the button alive until the count ends. Its fonts are its own: the
// layout font reset does not reach it.
class MVCountdownButton : public ui::Button, public MVSkipsNibFontReset {
public:
    static constexpr unsigned long kCountdownSeconds = 59;

    using ui::Button::Button;
    ~MVCountdownButton() override;

    // The button is placed on a screen that has just sent a code, so the count starts at once. Does not run
    // the inherited awakeFromNib.
    void awakeFromNib() override;

    void startCountdown();
    void timerAction(platform::Timer& timer);

    unsigned long countdown() const { return countdown_; }
    void setCountdown(unsigned long countdown) { countdown_ = countdown; }

private:
    void showCount();

    unsigned long countdown_ = 0;
    // The run loop owns the timer, and the timer the button.
    std::weak_ptr<platform::Timer> timer_;
};
