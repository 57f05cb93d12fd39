/*
 * Keeps the app's windows, decides which is key and which lies in front, and carries touches from
 * the screen to views. Windows enter a global list when built and leave it when destroyed;
 * stacking goes by level, then by a counter that grows each time a window comes forward. A touch
 * is bound at its start to one window, a hit view and the gesture recognizers on that view and its
 * ancestors, and later moves go to those without a new hit test. Recognizers hear of each phase
 * before the view does. Layout requests are gathered into one pass on the main run loop.
 */
#include "ui/Window.h"

#include "platform/RunLoop.h"
#include "platform/SharedFrom.h"
#include "platform/SharedInstances.h"
#include "ui/EditMenuView.h"
#include "ui/GestureRecognizer.h"
#include "ui/Screen.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {
// Holds plain pointers and owns nothing, so the destructor has to take each window out again.
// Being a function's static, the list exists as soon as the first window asks for it.
std::vector<Window*>& liveWindows() {
    static std::vector<Window*> windows;
    return windows;
}
Window* g_keyWindow = nullptr;
// Only ever counts up, so a larger value means brought forward more recently.
uint64_t g_frontCounter = 0;

Window::RootViewControllerHook& rootHook() {
    static Window::RootViewControllerHook hook;
    return hook;
}

struct StatusBar {
    StatusBarStyle style = StatusBarStyle::Default;
    bool hidden = false;
};
StatusBar& statusBar() {
    return *platform::Shared<StatusBar>::get();
}

// deliver takes these as a plain int, since the enum is visible only in this file.
enum Phase { kMoved, kEnded, kCancelled };
} // namespace

Window::Window() : Window(Screen::main().bounds()) {}

Window::Window(const Rect& frame) : View(frame), frontOrder_(++g_frontCounter) {
    liveWindows().push_back(this);
}

Window::~Window() {
    auto& list = liveWindows();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // g_keyWindow is a plain pointer and would dangle if the key window went away without clearing
    // it. No other window becomes key in its place.
    if (g_keyWindow == this)
        g_keyWindow = nullptr;
}

std::vector<std::shared_ptr<Window>> Window::windows() {
    std::vector<std::shared_ptr<Window>> result;
    // A window that no shared pointer owns any more cannot be locked and is left out.
    for (Window* w : liveWindows())
        if (auto strong = weakFrom(w).lock())
            result.push_back(std::move(strong));
    return result;
}

std::shared_ptr<Window> Window::keyWindow() {
    return g_keyWindow ? weakFrom(g_keyWindow).lock() : nullptr;
}

void Window::makeKeyWindow() {
    if (g_keyWindow == this)
        return;
    if (Window* old = g_keyWindow) {
        // Cleared before the old window is told, so isKeyWindow is already false for it inside
        // resignKeyWindow. The new window is set before becomeKeyWindow for the same reason.
        g_keyWindow = nullptr;
        old->resignKeyWindow();
    }
    g_keyWindow = this;
    becomeKeyWindow();
}

void Window::makeKeyAndVisible() {
    setHidden(false);
    orderFront();
    makeKeyWindow();
}

void Window::setHidden(bool hidden) {
    // Only going from hidden to shown brings the window forward; showing one that is already
    // visible keeps its place.
    if (isHidden() && !hidden)
        orderFront();
    View::setHidden(hidden);
}

void Window::orderFront() {
    frontOrder_ = ++g_frontCounter;
}

std::vector<std::shared_ptr<Window>> Window::windowsByLevel() {
    auto list = windows();
    // Nearly transparent windows count as hidden, so they get no touches through hitTestScreen.
    std::erase_if(list, [](const std::shared_ptr<Window>& w) { return w->isHidden() || w->alpha() < 0.01; });
    // Sorted back to front. Windows with level and order (1, 2), (0, 7) and (0, 5) come out as (0,
    // 5), (0, 7), (1, 2), so a higher level wins over a later order.
    std::stable_sort(list.begin(), list.end(), [](const std::shared_ptr<Window>& a, const std::shared_ptr<Window>& b) {
        if (a->windowLevel_ != b->windowLevel_)
            return a->windowLevel_ < b->windowLevel_;
        return a->frontOrder_ < b->frontOrder_;
    });
    return list;
}

std::shared_ptr<View> Window::hitTestScreen(Point screenPoint, std::shared_ptr<Window>* found) {
    auto stack = windowsByLevel();
    // Walks from the front. A window that finds no view at the point lets the search go on to the
    // ones behind it.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        auto& w = *it;
        Point local = w->convertPointFromScreen(screenPoint);
        if (auto hit = w->hitTest(local, nullptr)) {
            if (found)
                *found = w;
            return hit;
        }
    }
    if (found)
        found->reset();
    return nullptr;
}

std::shared_ptr<Touch> Window::touchBeganOnScreen(Point screenPoint) {
    std::shared_ptr<Window> w;
    // A point that hits no window starts no touch and gives null, which the move and end methods
    // accept and ignore.
    if (!hitTestScreen(screenPoint, &w) || !w)
        return nullptr;
    return w->touchBegan(w->convertPointFromScreen(screenPoint));
}

void Window::touchMovedOnScreen(const std::shared_ptr<Touch>& touch, Point screenPoint) {
    // The touch stays with the window it began in, even when the finger is over another one by
    // now.
    if (auto w = touch ? touch->window() : nullptr)
        w->touchMoved(touch, w->convertPointFromScreen(screenPoint));
}

void Window::touchEndedOnScreen(const std::shared_ptr<Touch>& touch, Point screenPoint) {
    if (auto w = touch ? touch->window() : nullptr)
        w->touchEnded(touch, w->convertPointFromScreen(screenPoint));
}

// Shifts by the frame's origin and takes off the bounds' origin. With a frame at (10, 20) and
// bounds starting at (0, 5), the point (3, 8) becomes (13, 23). convertPointFromScreen is the
// exact reverse.
Point Window::convertPointToScreen(Point point) const {
    Rect f = frame();
    return {point.x + f.minX() - bounds().minX(), point.y + f.minY() - bounds().minY()};
}

Point Window::convertPointFromScreen(Point point) const {
    Rect f = frame();
    return {point.x - f.minX() + bounds().minX(), point.y - f.minY() + bounds().minY()};
}

bool Window::isKeyWindow() const {
    return g_keyWindow == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    // The old controller is kept until the hook has run, so the hook can still work with it after
    // the new one is in place.
    auto old = std::move(rootViewController_);
    rootViewController_ = std::move(controller);
    if (auto& hook = rootHook())
        hook(*this, old);
}

void Window::setRootViewControllerHook(RootViewControllerHook hook) {
    rootHook() = std::move(hook);
}

StatusBarStyle Window::statusBarStyle() {
    return statusBar().style;
}
void Window::setStatusBarStyle(StatusBarStyle style, bool) {
    statusBar().style = style;
}
bool Window::isStatusBarHidden() {
    return statusBar().hidden;
}
void Window::setStatusBarHidden(bool hidden, bool) {
    statusBar().hidden = hidden;
}

// --- layout ---

void Window::scheduleLayout() {
    // However many marks are made before the posted pass runs, they share that one pass.
    if (layoutScheduled_)
        return;
    layoutScheduled_ = true;
    std::weak_ptr<View> weak = weak_from_this();
    platform::RunLoop::main().post([weak] {
        if (auto self = weak.lock())
            static_cast<Window*>(self.get())->layoutPendingViews();
    });
}

void Window::layoutPendingViews() {
    // Cleared first, so marks made by this pass get a pass of their own.
    layoutScheduled_ = false;
    // Holds the window for the whole pass, as code run by the layout may let go of the last other
    // reference.
    auto self = weak_from_this().lock();
    updateConstraintsIfNeeded();
    layoutPass();
}

// --- touches ---

std::shared_ptr<Touch> Window::touchBegan(Point point) {
    // Handlers called below may release the window, so it is held until the touch has been passed
    // on.
    auto self = weakFrom(this).lock();
    auto touch = std::make_shared<Touch>();
    double now = platform::RunLoop::main().now();
    touch->phase_ = TouchPhase::Began;
    touch->location_ = touch->previous_ = point;
    touch->window_ = self;
    touch->timestamp_ = now;
    // Taps close together in place and time count up, as the platform counts them.
    if (lastTapTime_ >= 0 && now - lastTapTime_ <= TapGestureRecognizer::kMaximumTapInterval &&
        std::hypot(point.x - lastTapPoint_.x, point.y - lastTapPoint_.y) <= 45)
        touch->tapCount_ = lastTapCount_ + 1;
    // A shown edit menu goes away when a finger comes down anywhere else; the finger then lands on what is under.
    EditMenuView::touchBeganInWindow(*this, point);
    auto hit = hitTest(point, nullptr);
    touch->view_ = hit;
    activeTouches_.push_back(touch);

    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    // Goes from the hit view up through its superviews, so recognizers on inner views come first
    // in the list.
    for (View* v = hit.get(); v; v = v->superview_) {
        auto list = v->gestureRecognizers();
        for (auto& recognizer : list) {
            if (!recognizer->isEnabled() || !recognizer->acceptsTouches())
                continue;
            if (auto delegate = recognizer->delegate();
                delegate && !delegate->gestureRecognizerShouldReceiveTouch(*recognizer, *touch))
                continue;
            recognizers.push_back(recognizer);
        }
    }
    // All recognizers are attached before the first one hears of the touch, so none acts while
    // others do not know it yet.
    for (auto& recognizer : recognizers) {
        touch->recognizers_.push_back(recognizer);
        recognizer->attach(touch);
    }
    Event event(now, {touch.get()});
    // acceptsTouches is asked again, since a recognizer called earlier in this loop may have
    // changed the answer.
    for (auto& recognizer : recognizers)
        if (recognizer->acceptsTouches())
            recognizer->touchesBegan({touch.get()});
    // Read after the recognizers have run, so a change they make to the flag counts for this very
    // event.
    if (touch->deliveredToView_ && hit)
        hit->touchesBegan({touch.get()}, event);
    return touch;
}

void Window::touchMoved(const std::shared_ptr<Touch>& touch, Point point) {
    if (!touch || touch->phase_ == TouchPhase::Ended || touch->phase_ == TouchPhase::Cancelled)
        return;
    touch->previous_ = touch->location_;
    touch->location_ = point;
    touch->phase_ = TouchPhase::Moved;
    deliver(touch, kMoved);
}

void Window::touchesMoved(const std::vector<std::pair<std::shared_ptr<Touch>, Point>>& moves) {
    std::vector<std::shared_ptr<Touch>> moved;
    // Every position is updated before anything is delivered. In a two-finger move, a recognizer
    // told of the first finger already sees the second one at its new place.
    for (auto& [touch, point] : moves) {
        if (!touch || touch->phase_ == TouchPhase::Ended || touch->phase_ == TouchPhase::Cancelled)
            continue;
        touch->previous_ = touch->location_;
        touch->location_ = point;
        touch->phase_ = TouchPhase::Moved;
        moved.push_back(touch);
    }
    for (auto& touch : moved)
        deliver(touch, kMoved);
}

void Window::touchEnded(const std::shared_ptr<Touch>& touch, Point point) {
    if (!touch || touch->phase_ == TouchPhase::Ended || touch->phase_ == TouchPhase::Cancelled)
        return;
    // Lifting without moving keeps previous_. A touch that moved from 10 to 20 and ends at 20
    // still shows its last step of 10.
    if (point != touch->location_) {
        touch->previous_ = touch->location_;
        touch->location_ = point;
    }
    touch->phase_ = TouchPhase::Ended;
    // Remembered for the next touchBegan: after a touch that ended with count 1, one that starts
    // soon and near enough gets 2. Cancelled touches do not come through here and leave the count
    // alone.
    lastTapPoint_ = point;
    lastTapTime_ = platform::RunLoop::main().now();
    lastTapCount_ = touch->tapCount_;
    deliver(touch, kEnded);
}

void Window::touchEnded(const std::shared_ptr<Touch>& touch) {
    if (touch)
        touchEnded(touch, touch->location_);
}

void Window::touchCancelled(const std::shared_ptr<Touch>& touch) {
    if (!touch || touch->phase_ == TouchPhase::Ended || touch->phase_ == TouchPhase::Cancelled)
        return;
    touch->phase_ = TouchPhase::Cancelled;
    deliver(touch, kCancelled);
}

void Window::deliver(const std::shared_ptr<Touch>& touch, int phase) {
    auto self = weak_from_this().lock();
    double now = platform::RunLoop::main().now();
    touch->timestamp_ = now;
    Event event(now, {touch.get()});
    std::vector<Touch*> touches{touch.get()};
    // The touch holds its recognizers weakly. Locking them into a list keeps them alive through
    // the calls below, and ones already gone are skipped.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    for (auto& weak : touch->recognizers_)
        if (auto recognizer = weak.lock())
            recognizers.push_back(std::move(recognizer));
    for (auto& recognizer : recognizers) {
        // Checked right before each call, because a recognizer handled earlier may have disabled
        // this one or made it drop the touch.
        if (!recognizer->isEnabled() || !recognizer->acceptsTouches() || !recognizer->tracks(touch.get()))
            continue;
        if (phase == kMoved)
            recognizer->touchesMoved(touches);
        else if (phase == kEnded)
            recognizer->touchesEnded(touches);
        else
            recognizer->touchesCancelled(touches);
    }
    if (touch->deliveredToView_) {
        if (auto view = touch->view()) {
            if (phase == kMoved)
                view->touchesMoved(touches, event);
            else if (phase == kEnded)
                view->touchesEnded(touches, event);
            else
                view->touchesCancelled(touches, event);
        }
    }
    if (phase != kMoved) {
        // Detaches the ones skipped above as well, so no recognizer in the list goes on tracking a
        // finished touch.
        for (auto& recognizer : recognizers)
            recognizer->detach(touch.get());
        activeTouches_.erase(std::remove(activeTouches_.begin(), activeTouches_.end(), touch), activeTouches_.end());
    }
}

// Moves a running touch over to the given view, which then gets its later phases. Touches that are
// over are ignored, and so is a view that already contains the touch's current one. Neither view
// is told of the change.
void Window::keepTouchFor(const std::shared_ptr<Touch>& touch, const std::shared_ptr<View>& view) {
    if (!touch || !view || std::find(activeTouches_.begin(), activeTouches_.end(), touch) == activeTouches_.end())
        return;
    if (auto current = touch->view(); current && current->isDescendantOfView(view.get()))
        return;
    touch->view_ = view;
}

// Goes the full way of a real touch, so recognizers, tap counting and the edit menu behave as they
// do for a finger.
void Window::tap(Point point) {
    auto touch = touchBegan(point);
    touchEnded(touch, point);
}

} // namespace ui
