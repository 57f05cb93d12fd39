/*
 * Plays a user's part against the UI from test code: touches, typing, the keyboard, navigation and
 * life-cycle events, with the main run loop's clock moved on request. Calls that take a view first
 * turn it into a point through touchPointFor, then share the path of the calls that take points in
 * the driver's window coordinates. A finger lives in touch_ from touchDown until touchUp or
 * touchCancel, and the moves between depend on it. Actions drain the run loop before they return,
 * so their effects can be checked at once. Failures go through fail, which keeps the message and
 * yields false.
 */
#include "ui/render/TestDriver.h"

#include "platform/Application.h"
#include "platform/PendingWork.h"
#include "platform/RunLoop.h"
#include "ui/Button.h"
#include "ui/Keyboard.h"
#include "ui/Label.h"
#include "ui/NavigationController.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/Touch.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include <pango/pango.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace ui {

namespace {

// The step settleUntil takes while something moves. An animation with 0.5 s left is therefore
// looked at about 30 times before it is over.
constexpr double kFrame = 1.0 / 60;

platform::RunLoop& loop() {
    return platform::RunLoop::main();
}

// Counts only animations that both end and remove themselves. One that repeats forever, or stays
// attached after its end, would make isAnimating true for good, and settle could then only run
// into its time limit.
bool hasFiniteLayerAnimation(const View& view) {
    const Layer& layer = view.layer();
    for (const auto& key : layer.animationKeys()) {
        auto animation = layer.animationForKey(key);
        if (animation && animation->removedOnCompletion && std::isfinite(animation->activeDuration()))
            return true;
    }
    return false;
}

// Puts a parent before its subviews and keeps siblings in order, which gives the finders their
// tree order. The list shares ownership, so a view taken out of the tree stays alive while the
// list does.
void collect(const std::shared_ptr<View>& view, std::vector<std::shared_ptr<View>>& out) {
    out.push_back(view);
    // A copy: a finder's caller may change the tree while holding the list.
    auto children = view->subviews();
    for (auto& child : children)
        collect(child, out);
}

std::string describe(const View& view) {
    // typeid on a reference gives the dynamic type, so a Button passed as a View is named as a
    // button. How the name is spelled depends on the compiler.
    std::string name = typeid(view).name();
    if (auto text = TestDriver::textOf(view))
        name += " \"" + *text + "\"";
    return name + " " + toString(view.frame());
}

// Holds the keyboard up when a test wants it shown with no text input focused.
class KeyboardStandIn final : public KeyInput {
public:
    bool hasText() const override { return false; }
    void insertText(const std::string&) override {}
    void deleteBackward() override {}
    std::shared_ptr<View> inputView() const override { return nullptr; }
    std::shared_ptr<View> inputAccessoryView() const override { return nullptr; }
};

} // namespace

// hasBound_ records that a window was given, because an expired weak pointer looks the same as one
// that was never set.
TestDriver::TestDriver(std::shared_ptr<Window> window) : bound_(window), hasBound_(window != nullptr) {}

TestDriver::~TestDriver() {
    // A finger left down would keep the scroll view tracking into the next test.
    if (touch_)
        touchUp();
    if (keyboardStandIn_)
        Keyboard::shared().detach(*keyboardStandIn_);
}

// A driver bound to a window gets null once that window is gone; it does not move on to the key
// window. Only a driver made without a window follows the key window, and that may be a different
// one on each call.
std::shared_ptr<Window> TestDriver::window() const {
    return hasBound_ ? bound_.lock() : Window::keyWindow();
}

// The result is false so that callers can write "return fail(...)". The methods here do not clear
// lastError_ when they succeed, so it means something only right after a failure.
bool TestDriver::fail(std::string message) {
    lastError_ = std::move(message);
    spdlog::warn("TestDriver: {}", lastError_);
    return false;
}

// --- touches ---

bool TestDriver::tap(const std::shared_ptr<View>& view) {
    Point point;
    return touchPointFor(view, &point) && tap(point);
}

// The loop is drained between down and up, inside touchDown, so handlers of the press have run
// before the finger lifts.
bool TestDriver::tap(Point point) {
    if (!touchDown(point))
        return false;
    return touchUp();
}

bool TestDriver::touchDown(Point point) {
    auto win = window();
    if (!win)
        return fail("no window to touch");
    if (touch_)
        return fail("a finger is already down");
    // The screen decides which window takes the touch: the topmost one that hits something there.
    touchOrigin_ = win;
    touch_ = Window::touchBeganOnScreen(win->convertPointToScreen(point));
    if (!touch_)
        return fail("no window takes a touch at " + toString(point));
    // May differ from the driver's own window, for instance when an alert lies on top. Later moves
    // and the lift go to this window, wherever the finger travels.
    touchWindow_ = touch_->window();
    loop().runUntilIdle();
    return true;
}

// The point is written to "at" only on success. On failure the caller's value stays as it was.
bool TestDriver::touchDown(const std::shared_ptr<View>& view, Point* at) {
    Point point;
    if (!touchPointFor(view, &point) || !touchDown(point))
        return false;
    if (at)
        *at = point;
    return true;
}

bool TestDriver::touchCancel() {
    auto win = touchWindow_.lock();
    // The touch leaves touch_ before the window hears of it, so a handler run from here already
    // finds the driver with no finger down.
    auto touch = std::move(touch_);
    touch_.reset();
    if (!touch || !win)
        return fail("no finger is down");
    win->touchCancelled(touch);
    loop().runUntilIdle();
    return true;
}

bool TestDriver::touchMove(Point point) {
    auto win = touchWindow_.lock();
    if (!touch_ || !win)
        return fail("no finger is down");
    win->touchMoved(touch_, toTouchWindow(point, *win));
    loop().runUntilIdle();
    return true;
}

bool TestDriver::touchUp() {
    if (!touch_)
        return fail("no finger is down");
    auto win = touchWindow_.lock();
    if (!win)
        return fail("no finger is down");
    // Where the finger is, in the driver's window coordinates.
    Point screen = win->convertPointToScreen(touch_->locationInView(nullptr));
    // If the window of the touchDown is gone, the screen point is passed on unchanged.
    // toTouchWindow reads points as screen points in that same case, so the two fallbacks match.
    auto origin = touchOrigin_.lock();
    return touchUp(origin ? origin->convertPointFromScreen(screen) : screen);
}

// Goes by way of the screen because the two windows may sit in different places. With the driver's
// window at (0, 0) and the touched one at (0, 100), the point (50, 130) becomes (50, 30).
Point TestDriver::toTouchWindow(Point point, const Window& touched) const {
    auto origin = touchOrigin_.lock();
    Point screen = origin ? origin->convertPointToScreen(point) : point;
    return touched.convertPointFromScreen(screen);
}

bool TestDriver::touchUp(Point point) {
    auto win = touchWindow_.lock();
    auto touch = std::move(touch_);
    touch_.reset();
    if (!touch || !win)
        return fail("no finger is down");
    win->touchEnded(touch, toTouchWindow(point, *win));
    loop().runUntilIdle();
    return true;
}

bool TestDriver::longPress(const std::shared_ptr<View>& view, double seconds) {
    Point point;
    return touchPointFor(view, &point) && longPress(point, seconds);
}

// The time passes on the run loop's clock with the finger down, so a press timer due within those
// seconds fires before the lift.
bool TestDriver::longPress(Point point, double seconds) {
    if (!touchDown(point))
        return false;
    advance(seconds);
    return touchUp();
}

bool TestDriver::drag(Point from, Point to, const DragOptions& options) {
    // At least one step, which avoids a division by zero and keeps both ends in the path.
    int steps = std::max(1, options.steps);
    std::vector<Point> path{from};
    for (int i = 1; i <= steps; ++i) {
        // Worked out from i instead of summed up, so rounding does not build up and t is exactly 1
        // at the end. From y 0 to y 100 in 4 steps, the path is 0, 25, 50, 75, 100.
        double t = static_cast<double>(i) / steps;
        path.push_back({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    DragOptions spread = options;
    spread.steps = steps;
    return drag(path, spread);
}

bool TestDriver::drag(const std::vector<Point>& path, const DragOptions& options) {
    if (path.empty())
        return fail("an empty drag path");
    if (!touchDown(path.front()))
        return false;
    // The time is shared among the gaps, not the points: 5 points in 0.4 s wait 0.1 s before each
    // move. A path of one point has no gap and makes no move.
    double interval = path.size() > 1 ? std::max(0.0, options.seconds) / static_cast<double>(path.size() - 1) : 0;
    for (size_t i = 1; i < path.size(); ++i) {
        advance(interval);
        // advance runs timers and handlers, and one of them may have ended the touch through this
        // driver.
        if (!touch_)
            return fail("the finger was lifted during the drag");
        touchMove(path[i]);
    }
    // Waits, then repeats the last point. That final move covers no distance, so the finger
    // appears at rest when it lifts and not still in motion.
    if (options.holdBeforeRelease > 0 && touch_) {
        advance(options.holdBeforeRelease);
        touchMove(path.back());
    }
    // The finger stays down after a Hold. The caller has to finish with touchUp or touchCancel, or
    // the next touchDown fails.
    if (options.release == DragRelease::Hold)
        return true;
    if (!touchUp())
        return false;
    if (options.release == DragRelease::Settle)
        settle();
    return true;
}

// The translation is an offset from the touch point found for the view, not a place to end at.
bool TestDriver::drag(const std::shared_ptr<View>& view, Point translation, const DragOptions& options) {
    Point start;
    if (!touchPointFor(view, &start))
        return false;
    return drag(start, Point{start.x + translation.x, start.y + translation.y}, options);
}

// Moves two fingers, side by side on a horizontal line, around a centre that can travel as well.
// The touches are local and never stored in touch_, so touchMove and touchUp cannot reach them.
bool TestDriver::pinch(Point center, double fromSpread, double toSpread, Point translation,
                       const DragOptions& options) {
    auto win = window();
    if (!win)
        return fail("no window to touch");
    if (touch_)
        return fail("a finger is already down");
    // Gives both finger positions at progress t from 0 to 1. Going from spread 100 to 200, t = 0.5
    // gives 150, so each finger is 75 from the centre of that moment.
    auto fingers = [&](double t) {
        const double spread = fromSpread + (toSpread - fromSpread) * t;
        const Point mid{center.x + translation.x * t, center.y + translation.y * t};
        return std::pair<Point, Point>{{mid.x - spread / 2, mid.y}, {mid.x + spread / 2, mid.y}};
    };
    auto [a0, b0] = fingers(0);
    auto first = Window::touchBeganOnScreen(win->convertPointToScreen(a0));
    auto second = first ? Window::touchBeganOnScreen(win->convertPointToScreen(b0)) : nullptr;
    auto touched = first ? first->window() : nullptr;
    // Both touches are moved by one call on one window, so they must have landed in the same one.
    // Whatever did begin is cancelled here, so that no finger stays down after the failure.
    if (!first || !second || !touched || second->window() != touched) {
        if (first && touched)
            touched->touchCancelled(first);
        if (second && second->window())
            second->window()->touchCancelled(second);
        return fail("the two fingers of a pinch at " + toString(center) + " do not land in one window");
    }
    auto inTouched = [&](Point p) { return touched->convertPointFromScreen(win->convertPointToScreen(p)); };
    loop().runUntilIdle();
    const int steps = std::max(1, options.steps);
    const double interval = std::max(0.0, options.seconds) / steps;
    for (int i = 1; i <= steps; ++i) {
        advance(interval);
        auto [a, b] = fingers(static_cast<double>(i) / steps);
        // Both fingers move in a single call, so the window does not see a spread in which only
        // one of them has moved.
        touched->touchesMoved({{first, inTouched(a)}, {second, inTouched(b)}});
        loop().runUntilIdle();
    }
    auto [a1, b1] = fingers(1);
    touched->touchEnded(first, inTouched(a1));
    touched->touchEnded(second, inTouched(b1));
    loop().runUntilIdle();
    // Both fingers are up by now whatever the release option says; it only decides whether to wait
    // for rest.
    if (options.release != DragRelease::Lift)
        settle();
    return true;
}

// A quick drag: 5 moves, 0.02 s apart. Over 300 points that is 60 points a move, or 3000 points a
// second.
bool TestDriver::swipe(Point from, Point to) {
    DragOptions options;
    options.steps = 5;
    options.seconds = 0.1;
    return drag(from, to, options);
}

bool TestDriver::swipe(const std::shared_ptr<View>& view, Point translation) {
    Point start;
    if (!touchPointFor(view, &start))
        return false;
    return swipe(start, Point{start.x + translation.x, start.y + translation.y});
}

// --- text input ---

std::vector<std::string> TestDriver::userPerceivedCharacters(const std::string& text) {
    // Splits text into what a user would call one character, so that type can send each as one key
    // press. A letter followed by a combining accent stays together.
    std::vector<std::string> characters;
    if (text.empty())
        return characters;
    // Pango marks grapheme cluster starts as cursor positions; it wants valid UTF-8.
    const gchar* end = nullptr;
    // Invalid UTF-8 cannot be split, so it comes back whole as a single entry.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), &end)) {
        characters.push_back(text);
        return characters;
    }
    glong count = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
    // Pango describes the positions between characters, including the one after the last, so it
    // needs one entry more than there are characters.
    std::vector<PangoLogAttr> attrs(static_cast<size_t>(count) + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                        static_cast<int>(attrs.size()));
    const char* p = text.data();
    const char* start = p;
    // After the step, p stands at position i, and a cursor position there closes the piece from
    // start to p. For "e", a combining accent and "x", i = 1 closes nothing, i = 2 closes the
    // accented letter and i = 3 closes "x".
    for (glong i = 1; i <= count; ++i) {
        p = g_utf8_next_char(p);
        if (attrs[static_cast<size_t>(i)].is_cursor_position || i == count) {
            characters.emplace_back(start, p);
            start = p;
        }
    }
    return characters;
}

// On success *key points into the view itself and owns nothing, so it is valid only as long as the
// input lives.
bool TestDriver::focus(const std::shared_ptr<View>& input, KeyInput** key) {
    *key = dynamic_cast<KeyInput*>(input.get());
    if (!*key)
        return fail(input ? "takes no keys: " + describe(*input) : std::string("no input to type into"));
    if (Keyboard::shared().focusedInput() == *key && input->isFirstResponder())
        return true;
    if (!input->isFirstResponder() && !input->becomeFirstResponder())
        return fail("would not take the focus: " + describe(*input));
    loop().runUntilIdle();
    // Asked again because handlers run by the loop may have passed the focus on or ended editing.
    if (!input->isFirstResponder())
        return fail("lost the focus at once: " + describe(*input));
    return true;
}

bool TestDriver::type(const std::shared_ptr<View>& input, const std::string& text) {
    KeyInput* key = nullptr;
    if (!focus(input, &key))
        return false;
    // A filter that refuses everything would otherwise pass unnoticed; Return changes no text by itself.
    int typed = 0;
    bool changed = false;
    for (const auto& character : userPerceivedCharacters(text)) {
        // Return may end editing (and the delegate may drop the view); stop typing into a gone input.
        if (!input->isFirstResponder())
            return fail("lost the focus while typing: " + describe(*input));
        auto before = textOf(*input);
        key->insertText(character);
        loop().runUntilIdle();
        if (character != "\n") {
            ++typed;
            changed = changed || textOf(*input) != before;
        }
    }
    // Fails only if not one character changed the text. In a field that accepts digits only, "a1"
    // passes and "ab" fails. Inputs whose text textOf cannot read are not judged, and neither is
    // text made up of newlines alone.
    if (typed > 0 && !changed && textOf(*input))
        return fail("every character was refused: \"" + text + "\" left " + describe(*input) + " as it was");
    return true;
}

// Sends Return as a newline, just as type does for one inside its text. Success means the key was
// sent, not that the text changed.
bool TestDriver::pressReturn(const std::shared_ptr<View>& input) {
    KeyInput* key = nullptr;
    if (!focus(input, &key))
        return false;
    key->insertText("\n");
    loop().runUntilIdle();
    return true;
}

// The loop is drained after each deletion, so handlers see them one by one. A count of zero or
// less only takes the focus.
bool TestDriver::deleteBackward(const std::shared_ptr<View>& input, int count) {
    KeyInput* key = nullptr;
    if (!focus(input, &key))
        return false;
    for (int i = 0; i < count; ++i) {
        key->deleteBackward();
        loop().runUntilIdle();
    }
    return true;
}

// --- keyboard ---

void TestDriver::showKeyboard(double height) {
    auto& keyboard = Keyboard::shared();
    // Zero or a negative height keeps the height the keyboard already has.
    if (height > 0)
        keyboard.setHeight(height);
    if (!keyboard.focusedInput()) {
        if (!keyboardStandIn_)
            keyboardStandIn_ = std::make_unique<KeyboardStandIn>();
        keyboard.attach(*keyboardStandIn_);
    }
    // Lets the time of the keyboard's animation pass, so callers find it in its final place.
    advance(Keyboard::kAnimationDuration);
}

void TestDriver::hideKeyboard() {
    auto& keyboard = Keyboard::shared();
    if (keyboardStandIn_ && keyboard.focusedInput() == keyboardStandIn_.get())
        keyboard.detach(*keyboardStandIn_);
    else
        endEditing();
    advance(Keyboard::kAnimationDuration);
}

// --- focus ---

void TestDriver::endEditing() {
    if (auto win = window())
        win->endEditing(true);
    loop().runUntilIdle();
}

// --- navigation ---

bool TestDriver::swipeBack(const std::shared_ptr<NavigationController>& navigation) {
    // Without an argument, the window's root controller is used, provided it is a
    // NavigationController itself; one nested deeper is not searched for.
    auto nav = navigation;
    if (!nav)
        if (auto win = window())
            nav = std::dynamic_pointer_cast<NavigationController>(win->rootViewController());
    if (!nav)
        return fail("no navigation controller to swipe back in");
    if (!nav->performSwipeBack())
        return fail("the back swipe did not pop");
    settle();
    return true;
}

// --- life cycle ---

void TestDriver::enterBackground() {
    platform::Application::shared().enterBackground();
    loop().runUntilIdle();
}

void TestDriver::becomeActive() {
    auto& app = platform::Application::shared();
    // From the background the way back starts with enterForeground, and becomeActive is not called
    // here as well. In other states becomeActive alone is enough.
    if (app.applicationState() == platform::ApplicationState::Background)
        app.enterForeground();
    else
        app.becomeActive();
    loop().runUntilIdle();
}

void TestDriver::resignActive() {
    platform::Application::shared().resignActive();
    loop().runUntilIdle();
}

void TestDriver::memoryWarning() {
    platform::Application::shared().receiveMemoryWarning();
    loop().runUntilIdle();
}

// --- time ---

void TestDriver::advance(double seconds) {
    // The clock moves first; the second call then handles what became ready at the new time.
    loop().advance(seconds);
    loop().runUntilIdle();
}

void TestDriver::advanceAsOneInstant(double seconds) {
    loop().advanceAsOneInstant(seconds);
    loop().runUntilIdle();
}

void TestDriver::runUntilIdle() {
    loop().runUntilIdle();
}

bool TestDriver::isAnimating() const {
    // This count is not tied to a window, so it is asked first and matters even when the driver
    // has none. The checks after it look only at the driver's own window.
    if (View::runningAnimationCount() > 0)
        return true;
    auto win = window();
    if (!win)
        return false;
    for (auto& view : allViews(win)) {
        if (auto scroll = std::dynamic_pointer_cast<ScrollView>(view);
            scroll && (scroll->isDecelerating() || scroll->isScrollAnimating()))
            return true;
        if (hasFiniteLayerAnimation(*view))
            return true;
    }
    return isNavigationMoving();
}

bool TestDriver::isNavigationMoving() const {
    auto win = window();
    if (!win)
        return false;
    // Containers keep their transitions on controllers, not views.
    std::vector<std::shared_ptr<ViewController>> controllers;
    if (auto root = win->rootViewController())
        controllers.push_back(root);
    // The list grows while it is walked, so the loop uses an index and copies the shared pointer;
    // push_back may move the elements and leave references dangling. Presented controllers are
    // added separately from the children.
    for (size_t i = 0; i < controllers.size(); ++i) {
        auto controller = controllers[i];
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(controller); nav && nav->isTransitioning())
            return true;
        for (auto& child : controller->childViewControllers())
            controllers.push_back(child);
        if (auto presented = controller->presentedViewController())
            controllers.push_back(presented);
    }
    return false;
}

bool TestDriver::settle(double maxSeconds) {
    return settleUntil({}, maxSeconds);
}

// Returns true when "seen" holds, but also when everything has come to rest without it. A caller
// that needs the condition itself has to check it afterwards.
bool TestDriver::settleUntil(const std::function<bool()>& seen, double maxSeconds) {
    loop().runUntilIdle();
    auto isSeen = [&] { return seen && seen(); };
    // Two limits run side by side: "waited" counts the loop's clock against maxSeconds, while
    // workDeadline uses real time, because other threads do not follow the loop's clock.
    double waited = 0;
    const auto workDeadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(kPendingWorkWait));
    auto noWorkPending = [] { return platform::PendingWork::count() == 0; };
    // Timers that keep rescheduling themselves at the same instant would never let the clock move.
    for (int turns = 0; turns < 1000000; ++turns) {
        if (isSeen())
            return true;
        double step = kFrame;
        if (!isAnimating()) {
            auto due = loop().nextOneShotFireDate();
            // A timer further away than kSettleHorizon does not count as being busy, so a distant
            // timeout does not hold up the test.
            if (!due || *due - loop().now() > kSettleHorizon) {
                // At rest but for what other threads still owe the main loop: take it in as it comes (it may set
                // off more), then look again. Work that never comes is waited for only so long.
                const double left =
                    std::chrono::duration<double>(workDeadline - std::chrono::steady_clock::now()).count();
                // Once the real-time limit is used up, rest is reported even if other threads
                // still have work pending.
                if (noWorkPending() || left <= 0)
                    return true;
                // Waits in slices of at most 0.05 s, so animations and timers started by arriving
                // work are soon noticed.
                loop().runUntil([&] { return noWorkPending() || isSeen(); }, std::min(left, 0.05));
                continue;
            }
            // With nothing moving, the clock jumps straight to the next timer: one due in 0.3 s
            // takes one step, not 18 frames. An overdue timer gives a step of zero.
            step = std::max(0.0, *due - loop().now());
        }
        // Checked before the step, so the clock is not moved past the limit: with 3 s allowed and
        // 2 s waited, a timer 2 s ahead fails without a jump. The small margin absorbs rounding
        // from adding many frames.
        if (waited + step > maxSeconds + 1e-9)
            return fail("still busy after " + std::to_string(maxSeconds) +
                        " s of clock time: animations or timers keep coming");
        // What other threads post meanwhile runs when the jump ends: taken half-way, a reply's toast would be
        // shown and gone again within one jump.
        advanceAsOneInstant(step);
        waited += step;
    }
    return fail("timers keep firing without the clock moving");
}

// --- finders ---

std::vector<std::shared_ptr<View>> TestDriver::allViews(const std::shared_ptr<View>& root) const {
    std::vector<std::shared_ptr<View>> views;
    // A null root means the driver's whole window; with no window either, the list is empty.
    std::shared_ptr<View> start = root ? root : std::static_pointer_cast<View>(window());
    if (start)
        collect(start, views);
    return views;
}

// An empty optional means a kind of view that has no text to read, which differs from an empty
// string. type relies on this to tell whether a refusal can be noticed.
std::optional<std::string> TestDriver::textOf(const View& view) {
    if (auto* button = dynamic_cast<const Button*>(&view))
        return button->currentTitle();
    if (auto* label = dynamic_cast<const Label*>(&view))
        return label->text();
    if (auto* field = dynamic_cast<const TextField*>(&view))
        return field->text();
    if (auto* textView = dynamic_cast<const TextView*>(&view))
        return textView->text();
    return std::nullopt;
}

std::vector<std::shared_ptr<View>> TestDriver::findViewsWithText(const std::string& text,
                                                                 const std::shared_ptr<View>& root) const {
    std::vector<std::shared_ptr<View>> shown, rest;
    for (auto& view : allViews(root)) {
        // An empty optional equals no string, so views without text do not match even when the
        // text searched for is empty.
        if (textOf(*view) != text)
            continue;
        // A button's own title label matches too; the button stands for it.
        if (auto parent = view->superview(); parent && dynamic_cast<Button*>(parent.get()) && textOf(*parent) == text)
            continue;
        (isVisibleOnScreen(view) ? shown : rest).push_back(view);
    }
    // Views visible on screen come first, each group in tree order. findViewWithText takes the
    // front one, so it prefers a visible match and falls back to a hidden one.
    shown.insert(shown.end(), rest.begin(), rest.end());
    return shown;
}

std::shared_ptr<View> TestDriver::findViewWithText(const std::string& text, const std::shared_ptr<View>& root) const {
    auto found = findViewsWithText(text, root);
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<View> TestDriver::findViewWithTag(long tag, const std::shared_ptr<View>& root) const {
    std::shared_ptr<View> start = root ? root : std::static_pointer_cast<View>(window());
    return start ? start->viewWithTag(tag) : nullptr;
}

// --- screenshots ---

bool TestDriver::savePng(const std::string& path) {
    auto win = window();
    if (!win)
        return fail("no window to draw");
    // Pending layout is done first, so the picture shows the current frames and not those from
    // before the last change.
    win->layoutIfNeeded();
    // What the screen shows over the window: windows above it (alerts, the keyboard) included.
    if (auto error = renderScreenToPng(win->frame(), path))
        return fail("could not write " + path + ": " + *error);
    return true;
}

} // namespace ui
