#pragma once

#include "ui/View.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ui {

class Touch;
class ViewController;

enum class StatusBarStyle { Default = 0, LightContent = 1 };

// Windows stack by level, higher above lower; within a level the one made visible last is on top.
inline constexpr double kWindowLevelNormal = 0;
inline constexpr double kWindowLevelStatusBar = 1000;
inline constexpr double kWindowLevelAlert = 2000;
// The keyboard's own window, above everything the application makes.
inline constexpr double kWindowLevelKeyboard = 10000000;

// A top-level view. Windows list themselves in the application's window list from creation to destruction,
// in creation order; one of them may be the key window.
class Window : public View {
public:
    Window();
    explicit Window(const Rect& frame);
    ~Window() override;

    // The live windows, oldest first.
    static std::vector<std::shared_ptr<Window>> windows();
    // The visible windows (not hidden, not transparent) as they stack on the screen, bottom first.
    static std::vector<std::shared_ptr<Window>> windowsByLevel();
    // The view a touch at the screen point lands on: the windows are asked from the top down, and the first
    // that hits something takes it. Windows are placed by their frames; the window found is set when asked.
    static std::shared_ptr<View> hitTestScreen(Point screenPoint, std::shared_ptr<Window>* window = nullptr);
    // Touch delivery from the screen: the touch goes to the window hitTestScreen finds, in that window's
    // coordinates; none when no window takes it.
    static std::shared_ptr<Touch> touchBeganOnScreen(Point screenPoint);
    static void touchMovedOnScreen(const std::shared_ptr<Touch>& touch, Point screenPoint);
    static void touchEndedOnScreen(const std::shared_ptr<Touch>& touch, Point screenPoint);
    static std::shared_ptr<Window> keyWindow();

    void makeKeyWindow();
    void makeKeyAndVisible();
    bool isKeyWindow() const;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    double windowLevel() const { return windowLevel_; }
    void setWindowLevel(double level) { windowLevel_ = level; }
    // Brings the window to the top of its level.
    void orderFront();
    // A window shown again comes to the top of its level.
    void setHidden(bool hidden) override;
    // Between this window's coordinates and the screen's (windows are placed by their frames, untransformed).
    Point convertPointToScreen(Point point) const;
    Point convertPointFromScreen(Point point) const;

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
    // Fingers that move in one event (a pinch): every location is updated before any of them is delivered.
    void touchesMoved(const std::vector<std::pair<std::shared_ptr<Touch>, Point>>& moves);
    using View::touchesMoved;
    void touchEnded(const std::shared_ptr<Touch>& touch, Point point);
    void touchEnded(const std::shared_ptr<Touch>& touch);
    void touchCancelled(const std::shared_ptr<Touch>& touch);
    // A touch down and up at the point.
    void tap(Point point);
    // A view that follows a live touch and has just dropped the view it began on (a list reloading the row under
    // the finger) takes the touch's later phases, so the finger's end is not lost with the dropped view. Nothing
    // for a touch that has ended, that is not this window's, or whose view still lies inside the view.
    void keepTouchFor(const std::shared_ptr<Touch>& touch, const std::shared_ptr<View>& view);

    // Lays out every view of the window that needs it; runs on its own on the main loop after setNeedsLayout.
    void layoutPendingViews();

private:
    friend class View;
    void scheduleLayout();

    void deliver(const std::shared_ptr<Touch>& touch, int phase);

    double windowLevel_ = kWindowLevelNormal;
    uint64_t frontOrder_ = 0;
    std::vector<std::shared_ptr<Touch>> activeTouches_;
    Point lastTapPoint_;
    double lastTapTime_ = -1;
    unsigned lastTapCount_ = 0;
    std::shared_ptr<ViewController> rootViewController_;
    bool layoutScheduled_ = false;
};

using WindowRef = std::shared_ptr<Window>;

} // namespace ui
