#pragma once

#include "ui/View.h"

#include <memory>
#include <vector>

namespace ui {

class Touch;
class ViewController;

enum class StatusBarStyle { Default = 0, LightContent = 1 };

// A top-level view. Windows list themselves in the application's window list from creation to destruction,
// in creation order; one of them may be the key window.
class Window : public View {
public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    // The live windows, oldest first.
    static std::vector<std::shared_ptr<Window>> windows();
    static std::shared_ptr<Window> keyWindow();

    void makeKeyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double level) { windowLevel_ = level; }

    // Stored here; the controller layer installs the controller's view when it is set.
    const std::shared_ptr<ViewController>& rootViewController() const { return rootViewController_; }
    void setRootViewController(std::shared_ptr<ViewController> controller);
    using RootViewControllerHook = std::function<void(Window&, const std::shared_ptr<ViewController>& oldRoot)>;
    static void setRootViewControllerHook(RootViewControllerHook hook);

    // Application-wide status bar facts (reset between tests).
    static StatusBarStyle statusBarStyle();
    static void setStatusBarStyle(StatusBarStyle style, bool animated = false);
    static bool isStatusBarHidden();
    static void setStatusBarHidden(bool hidden, bool animated = false);

    // Touch delivery: the touch goes to the view hit at the point (window coordinates) and to the gesture
    // recognizers on that view and its ancestors. Each returns the touch for the following phases.
    std::shared_ptr<Touch> touchBegan(Point point);
    void touchMoved(const std::shared_ptr<Touch>& touch, Point point);
    void touchEnded(const std::shared_ptr<Touch>& touch, Point point);
    void touchEnded(const std::shared_ptr<Touch>& touch);
    void touchCancelled(const std::shared_ptr<Touch>& touch);
    // A touch down and up at the point.
    void tap(Point point);

    // Lays out every view of the window that needs it; runs on its own on the main loop after setNeedsLayout.
    void layoutPendingViews();

private:
    friend class View;
    void scheduleLayout();

    void deliver(const std::shared_ptr<Touch>& touch, int phase);

    double windowLevel_ = 0;
    std::vector<std::shared_ptr<Touch>> activeTouches_;
    Point lastTapPoint_;
    double lastTapTime_ = -1;
    unsigned lastTapCount_ = 0;
    std::shared_ptr<ViewController> rootViewController_;
    bool layoutScheduled_ = false;
};

using WindowRef = std::shared_ptr<Window>;

} // namespace ui
