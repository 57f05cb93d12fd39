#pragma once

#include "ui/ViewController.h"

#include <functional>
#include <memory>

// Runs a block once when a screen's view leaves the window it shows in: popped, dismissed, its tab left or the
// root replaced. Overlays that answer for one screen (an action sheet, a picker) go with it this way, so nothing
// is left floating over the next screen with entries whose screen is gone. A hidden, empty view inside the
// screen's view tells; it goes with the watch. The block runs on a later turn of the main run loop, never inside
// the view change, and not at all once the watch is gone. Main run loop only.
class QBScreenLeaveWatch {
public:
    using LeftBlock = std::function<void()>;

    // Watches the screen the user sees now (QBViewControllerUtils::currentViewController); none when no screen
    // shows in a window.
    static std::unique_ptr<QBScreenLeaveWatch> watchCurrentScreen(LeftBlock left);
    // None when the screen's view is in no window.
    static std::unique_ptr<QBScreenLeaveWatch> watch(const std::shared_ptr<ui::ViewController>& screen, LeftBlock left);

    ~QBScreenLeaveWatch();
    QBScreenLeaveWatch(const QBScreenLeaveWatch&) = delete;
    QBScreenLeaveWatch& operator=(const QBScreenLeaveWatch&) = delete;

    std::shared_ptr<ui::ViewController> screen() const { return screen_.lock(); }

private:
    class Marker;
    QBScreenLeaveWatch(const std::shared_ptr<ui::ViewController>& screen, LeftBlock left);

    std::weak_ptr<ui::ViewController> screen_;
    std::shared_ptr<Marker> marker_;
};
