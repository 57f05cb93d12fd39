#pragma once

#include "ui/Geometry.h"
#include "ui/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace ui {

class Window;
class Touch;
class ScrollView;
class KeyInput;
class NavigationController;

// How a drag ends.
enum class DragRelease {
    // Lift the finger, then let deceleration, bounce-back and any animation run out (settle()).
    Settle,
    // Lift the finger and return at once; deceleration is left to the caller's clock.
    Lift,
    // Keep the finger down; touchUp() lifts it later.
    Hold,
};

struct DragOptions {
    // Moves after the touch down; each comes seconds / steps after the previous one.
    int steps = 10;
    double seconds = 0.3;
    DragRelease release = DragRelease::Settle;
    // Holding still this long before lifting, with a last move in place, brings the velocity to zero so
    // the content stops where the finger left it.
    double holdBeforeRelease = 0;
};

// Drives a window the way a user and the system would, for headless screen tests: touches go through the
// window's delivery (hit testing, gesture recognizers, controls), time only moves on the main run loop's
// clock, and life-cycle events go through the application. A failed action returns false and logs why;
// lastError() keeps the text.
//
// Without a bound window every call uses the key window of the moment.
class TestDriver {
public:
    explicit TestDriver(std::shared_ptr<Window> window = nullptr);
    ~TestDriver();
    TestDriver(const TestDriver&) = delete;
    TestDriver& operator=(const TestDriver&) = delete;

    std::shared_ptr<Window> window() const;
    const std::string& lastError() const { return lastError_; }

    // --- touches (points in window coordinates) ---
    // A touch goes to the topmost window that takes it at that place on the screen, which may lie above the
    // driver's window (an alert, the keyboard).
    // A touch on the view lands where touchablePoint() says. Refused when the view is not visible, or when it
    // takes touches but the touch would go elsewhere (an ancestor with interaction off, or the view lying past
    // an ancestor's edge, where hit testing never looks). A view that takes no touches (a label) passes the
    // tap to the container holding it.
    bool tap(const std::shared_ptr<View>& view);
    bool tap(Point point);
    bool touchDown(Point point);
    // A finger down where tap() would put it on the view; the point it went down at, in *at.
    bool touchDown(const std::shared_ptr<View>& view, Point* at = nullptr);
    bool touchMove(Point point);
    // The system takes the finger back: the touch is cancelled, nothing it began is finished.
    bool touchCancel();
    // Lifts the finger where it is, or at the point.
    bool touchUp();
    bool touchUp(Point point);
    bool isTouching() const { return touch_ != nullptr; }
    // Holds the finger down for the seconds (the clock advances meanwhile), then lifts it.
    bool longPress(const std::shared_ptr<View>& view, double seconds = 0.6);
    bool longPress(Point point, double seconds = 0.6);

    // Touches along the path, moving the clock between moves so pans and scroll views see real
    // velocities. The first point is the touch down; the others are spread over options.seconds.
    bool drag(Point from, Point to, const DragOptions& options = {});
    bool drag(const std::vector<Point>& path, const DragOptions& options = {});
    // The same, starting at the centre of the view's visible part and moving by the translation (a drag
    // up by 300 points is {0, -300}). Refused like tap(view) when the view cannot take the touch there.
    bool drag(const std::shared_ptr<View>& view, Point translation, const DragOptions& options = {});
    // Two fingers down on a level either side of the centre, fromSpread points apart, moved apart (or together)
    // to toSpread while their midpoint moves by the translation, in options.steps moves over options.seconds;
    // then both lift and, unless Lift, the interface settles. Hold is taken as Settle. Refused while a finger is
    // down.
    bool pinch(Point center, double fromSpread, double toSpread, Point translation = {},
               const DragOptions& options = {});
    // A quick drag (0.1 s, 5 steps) that is lifted while still moving, then settled.
    bool swipe(Point from, Point to);
    bool swipe(const std::shared_ptr<View>& view, Point translation);

    // --- text input (a TextField, a TextView or another view that takes keys) ---
    // Focuses the input unless it is the one being typed into, then inserts the text one user-perceived
    // character at a time through the input's own insertion, so its delegate judges each change (a "\n"
    // is Return). Refused when the view takes no keys or will not take the focus, and when the input's text
    // never changed because every character (Returns aside) was refused.
    bool type(const std::shared_ptr<View>& input, const std::string& text);
    bool pressReturn(const std::shared_ptr<View>& input);
    bool deleteBackward(const std::shared_ptr<View>& input, int count = 1);
    // The text's user-perceived characters, in order.
    static std::vector<std::string> userPerceivedCharacters(const std::string& text);

    // --- keyboard ---
    // Brings the keyboard up at the height (0: the configured height) as a focused input would, and lets
    // its animation finish. With no input focused, a stand-in input holds the keyboard up.
    void showKeyboard(double height = 0);
    // Ends editing in the window (or lets the stand-in go), and lets the keyboard's animation finish.
    void hideKeyboard();
    // Forces the first responder in the window to resign.
    void endEditing();

    // --- navigation ---
    // A finished edge swipe on the controller (default: the window's root when it is a navigation
    // controller), then settled. False when nothing was popped.
    bool swipeBack(const std::shared_ptr<NavigationController>& navigation = nullptr);

    // --- application life cycle (each then runs the loop until idle) ---
    void enterBackground();
    // From the background through will-enter-foreground, or straight to active when inactive.
    void becomeActive();
    void resignActive();
    void memoryWarning();

    // --- time ---
    void advance(double seconds);
    // The clock jumps as one instant for the other threads (RunLoop::advanceAsOneInstant): what a walk's pause is.
    void advanceAsOneInstant(double seconds);
    void runUntilIdle();
    // Timers further away than this are not waited for by settle().
    static constexpr double kSettleHorizon = 10;
    // Real seconds settle() waits at most for work other threads still owe the main loop.
    static constexpr double kPendingWorkWait = 20;
    // Runs the clock until the interface is at rest: in frame steps while anything animates, then on to each
    // one-shot run-loop timer due within kSettleHorizon (presentations, dismissals, fades, toasts, delayed
    // calls), until neither is left. Repeating timers (countdowns, heartbeats) are not waited for. Work that
    // other threads still owe the main loop (platform::PendingWork: pictures being decoded) is waited for in
    // real time, at most kPendingWorkWait, and what it sets off is settled in turn. At most maxSeconds of clock
    // time; false, with lastError(), when that cap was reached.
    bool settle(double maxSeconds = 30);
    // settle() that stops as soon as seen() holds, asked after every step: what shows only for a while (a toast)
    // is seen before the clock runs on past it. True when seen() holds or the interface is at rest.
    bool settleUntil(const std::function<bool()>& seen, double maxSeconds = 30);
    // Whether any block animation, finite layer animation, navigation transition or scroll motion is still
    // running.
    bool isAnimating() const;
    // A navigation in the window is pushing or popping: it refuses another push or pop meanwhile.
    bool isNavigationMoving() const;

    // --- finders (depth first, in subview order; root defaults to the window) ---
    template <class T = View>
    std::vector<std::shared_ptr<T>> findViews(const std::shared_ptr<View>& root = nullptr) const {
        std::vector<std::shared_ptr<T>> found;
        for (auto& view : allViews(root))
            if (auto typed = std::dynamic_pointer_cast<T>(view))
                found.push_back(std::move(typed));
        return found;
    }
    template <class T = View> std::shared_ptr<T> findView(const std::shared_ptr<View>& root = nullptr) const {
        for (auto& view : allViews(root))
            if (auto typed = std::dynamic_pointer_cast<T>(view))
                return typed;
        return nullptr;
    }
    // Labels by their text, buttons by their current title, text fields and text views by their text.
    // Visible views come first.
    std::shared_ptr<View> findViewWithText(const std::string& text, const std::shared_ptr<View>& root = nullptr) const;
    std::vector<std::shared_ptr<View>> findViewsWithText(const std::string& text,
                                                         const std::shared_ptr<View>& root = nullptr) const;
    // The T that shows the text: a view with the text that is a T, else the nearest T holding one (the cell
    // of a row with that text: findViewWithText<TableViewCell>("Row 3")). Visible ones first.
    template <class T>
    std::shared_ptr<T> findViewWithText(const std::string& text, const std::shared_ptr<View>& root = nullptr) const {
        auto found = findViewsWithText<T>(text, root);
        return found.empty() ? nullptr : found.front();
    }
    template <class T>
    std::vector<std::shared_ptr<T>> findViewsWithText(const std::string& text,
                                                      const std::shared_ptr<View>& root = nullptr) const {
        std::vector<std::shared_ptr<T>> typed;
        for (auto& view : containersWithText(text, root, [](const View& v) {
                 if constexpr (std::is_base_of_v<T, View>)
                     return true;
                 else
                     return dynamic_cast<const T*>(&v) != nullptr;
             }))
            typed.push_back(std::dynamic_pointer_cast<T>(view));
        return typed;
    }
    std::shared_ptr<View> findViewWithTag(long tag, const std::shared_ptr<View>& root = nullptr) const;
    // The text a finder would match the view by; nothing for views without text.
    static std::optional<std::string> textOf(const View& view);

    // Visible where a touch would reach it, by hit testing from the screen: in the window, not hidden or
    // transparent (itself or an ancestor), inside every clipping ancestor, and not under another view of its
    // window or of a window above that would take the touch there. The view and its ancestors count as if
    // they took touches (a label is seen, a badge past its parent's edge too). tap() refuses every view that
    // is not visible.
    bool isVisibleOnScreen(const std::shared_ptr<View>& view) const;
    // A point (window coordinates) where a touch reaches the view: the centre of its visible part when all of
    // that is uncovered, else the point of the uncovered part farthest from its edges. Nothing when none.
    std::optional<Point> touchablePoint(const std::shared_ptr<View>& view) const;
    // The bounding box (window coordinates) of the part of the view inside the window and every clipping
    // ancestor, covered or not; empty when none.
    Rect visibleRectInWindow(const View& view) const;

    // --- list helpers ---
    // Drags the scroll view (a table, a collection) half a screen at a time as a user would, until a view
    // with the text inside it is visible: towards a copy of the text it already holds off screen, else
    // towards the end first and then back to the start. The view found, or nothing when neither end shows it
    // (lastError() says why).
    std::shared_ptr<View> scrollToText(const std::shared_ptr<ScrollView>& scrollView, const std::string& text,
                                       int maxDrags = 200);
    // Swipes the table row holding the view (the cell or a view in it) to the left as a user would, then taps
    // the revealed button with the title (the rightmost one, the delete button by default, when empty).
    bool swipeToDelete(const std::shared_ptr<View>& row, const std::string& buttonTitle = "");

    // --- screenshots ---
    // The screen under the window as PNG at the main screen's scale: the window and every visible window
    // stacked over it.
    bool savePng(const std::string& path);

private:
    std::vector<std::shared_ptr<View>> allViews(const std::shared_ptr<View>& root) const;
    bool fail(std::string message);
    bool touchPointFor(const std::shared_ptr<View>& view, Point* point);
    // The view a touch at the point would reach, the target and its ancestors taking touches whatever their
    // interaction flag; whether that is the view or a subview of it.
    std::shared_ptr<View> viewReachedAt(const View& view, Point point) const;
    // touchablePoint(), or with anyPoint the first sample the touch reaches (enough to know it is visible).
    std::optional<Point> reachablePoint(const std::shared_ptr<View>& view, bool anyPoint) const;
    std::vector<std::shared_ptr<View>> containersWithText(const std::string& text, const std::shared_ptr<View>& root,
                                                          const std::function<bool(const View&)>& isKind) const;
    // A point in the driver's window coordinates, in the coordinates of the window the touch went to.
    Point toTouchWindow(Point point, const Window& touched) const;

    bool focus(const std::shared_ptr<View>& input, KeyInput** key);

    std::weak_ptr<Window> bound_;
    bool hasBound_ = false;
    std::shared_ptr<Touch> touch_;
    std::weak_ptr<Window> touchWindow_;
    std::weak_ptr<Window> touchOrigin_;
    std::string lastError_;
    std::unique_ptr<KeyInput> keyboardStandIn_;
};

} // namespace ui
