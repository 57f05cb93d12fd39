/*
 * Runs a one-second countdown that keeps the button disabled until it reaches zero. startCountdown
 * sets the count and schedules the timer, timerAction takes one off per tick, and showCount writes
 * the count into the disabled title. The count restarts on a tap, which needs the enabled state
 * that the last tick restores.
 */
#include "Interface/Controls/MVCountdownButton.h"

#include "Interface/Skin/QBSkin.h"
#include "platform/Localized.h"
#include "platform/SharedFrom.h"
#include "platform/StringTable.h"

MVCountdownButton::~MVCountdownButton() {
    if (auto timer = timer_.lock())
        timer->invalidate();
}

void MVCountdownButton::awakeFromNib() {
    startCountdown();
    addAction([this](ui::Control&, const ui::Event*) { startCountdown(); }, ui::ControlEventTouchUpInside);
    auto skin = QBSkin::sharedManager();
    setBackgroundImage(skin->imageForKey("button_green"), ui::ControlStateNormal);
    setBackgroundImage(skin->imageForKey("button_green_hl"), ui::ControlStateHighlighted);
    setBackgroundImage(skin->imageForKey("button_gray"), ui::ControlStateDisabled);
    // Set once: it belongs to the normal state, while the count goes to the disabled state's
    // title.
    setTitle(platform::StringTable::shared().localizedString("重新发送"), ui::ControlStateNormal);
}

void MVCountdownButton::startCountdown() {
    // A count already running stops first, so that two timers never share one count.
    if (auto running = timer_.lock())
        running->invalidate();
    countdown_ = kCountdownSeconds;
    // Disabling comes with the full count, so 59 is visible before the first tick.
    setEnabled(false);
    showCount();
    auto self = sharedFrom(this);
    timer_ = platform::RunLoop::main().scheduleTimer(1.0, true,
                                                     [self](platform::Timer& timer) { self->timerAction(timer); });
}

void MVCountdownButton::timerAction(platform::Timer& timer) {
    // A count set to 0 from outside ends here too instead of wrapping round.
    if (countdown_ > 0)
        --countdown_;
    // From 59, the 58th tick shows 1 and the 59th reaches 0, which stops the timer and enables the
    // button.
    if (countdown_ != 0) {
        setEnabled(false);
        showCount();
        return;
    }
    timer.invalidate();
    setEnabled(true);
}

void MVCountdownButton::showCount() {
    setTitle(platform::fillPlaceholders(platform::localized("重新发送(%@)"), {std::to_string(countdown_)}),
             ui::ControlStateDisabled);
}
