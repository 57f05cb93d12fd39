/*
 * Sends touches to a scroll view in a window, moves the clock by hand with advance(), and checks
 * the resulting offsets, state flags and order of delegate calls. ScrollDelegateRecorder keeps the
 * calls with the flags seen during them, and the fixture's drag() produces flicks, held drags or a
 * finger left down. Motion runs on the clock, so a test advances past a settle, throw or animation
 * before it checks where the view came to rest. ScrollViewZoomTest extends the fixture with a
 * photo and a delegate of its own for zooming.
 */
#include "ui/ScrollView.h"

#include "platform/KeyValueObserving.h"
#include "platform/RunLoop.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace ui;
using platform::RunLoopMode;

// Records each delegate call, with consecutive did-scrolls folded into one entry, and the flags seen by
// each call.
class ScrollDelegateRecorder : public ScrollViewDelegate {
public:
    // The scroll view's state during a call. The defaulted comparison lets note() and the tests
    // treat the four flags as one value.
    struct Flags {
        bool tracking, dragging, decelerating, animating;
        bool operator==(const Flags&) const = default;
    };

    void scrollViewDidScroll(ScrollView& s) override {
        // Counts the calls that note() folds away too, so a test can tell one jump from an
        // animation in many steps.
        ++scrolls;
        note("didScroll", s);
    }
    void scrollViewWillBeginDragging(ScrollView& s) override { note("willBeginDragging", s); }
    void scrollViewWillEndDragging(ScrollView& s, Point v, Point* target) override {
        velocity = v;
        // Copied before the overwrite below, so proposedTarget stays the scroll view's own choice
        // even when replaceTarget sends it elsewhere through the pointer.
        proposedTarget = *target;
        if (replaceTarget)
            *target = *replaceTarget;
        note("willEndDragging", s);
    }
    void scrollViewDidEndDragging(ScrollView& s, bool decelerate) override {
        // The flag becomes part of the recorded name, so comparing calls also checks whether
        // deceleration was announced.
        note(decelerate ? "didEndDragging(decelerate)" : "didEndDragging", s);
    }
    void scrollViewWillBeginDecelerating(ScrollView& s) override { note("willBeginDecelerating", s); }
    void scrollViewDidEndDecelerating(ScrollView& s) override { note("didEndDecelerating", s); }
    void scrollViewDidEndScrollingAnimation(ScrollView& s) override { note("didEndScrollingAnimation", s); }
    bool scrollViewShouldScrollToTop(ScrollView&) override { return allowTop; }
    void scrollViewDidScrollToTop(ScrollView& s) override { note("didScrollToTop", s); }

    Flags flagsAt(const std::string& call) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == call)
                return flags[i];
        ADD_FAILURE() << "no call " << call;
        return {};
    }

    // Entry i of flags belongs to entry i of calls. Clearing calls alone breaks that pairing, so
    // the tests that read flags by index do not clear.
    std::vector<std::string> calls;
    std::vector<Flags> flags;
    int scrolls = 0;
    Point velocity;
    Point proposedTarget;
    // Set by a test to redirect a throw; while it is empty the proposed target stands.
    std::optional<Point> replaceTarget;
    bool allowTop = true;

private:
    void note(const std::string& call, ScrollView& s) {
        Flags f{s.isTracking(), s.isDragging(), s.isDecelerating(), s.isScrollAnimating()};
        // Folds a didScroll that directly follows another with equal flags, so ten moves of one
        // drag leave one entry. The check for emptiness comes first because back() on an empty
        // vector is undefined.
        if (call == "didScroll" && !calls.empty() && calls.back() == call && flags.back() == f)
            return;
        calls.push_back(call);
        flags.push_back(f);
    }
};

using Calls = std::vector<std::string>;

class ScrollViewTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = View::create<Window>(Rect{0, 0, 320, 480});
        scroll = View::create<ScrollView>(Rect{0, 0, 320, 480});
        // Vertical offsets range from 0 to 3000 - 480 = 2520; sideways there is nothing to scroll.
        scroll->setContentSize({320, 3000});
        scroll->setDelegate(recorder);
        window->addSubview(scroll);
    }

    struct Drag {
        // The defaults give 5 moves 20 ms apart. Over 200 points that is 2000 points a second, a
        // clear flick.
        int steps = 5;
        double seconds = 0.1;
        double holdBeforeLift = 0; // a still finger before lifting throws nothing
        bool lift = true;
    };

    // Touches down at `from` and moves to `to` in equal steps, advancing the clock between moves.
    std::shared_ptr<Touch> drag(Point from, Point to, const Drag& d) {
        // The touch is returned so that a test that passes lift = false can move or end it later.
        auto touch = window->touchBegan(from);
        for (int i = 1; i <= d.steps; ++i) {
            // Time has to pass before each move: moves at a single instant would leave no speed to
            // measure.
            advance(d.seconds / d.steps);
            double t = double(i) / d.steps;
            window->touchMoved(touch, {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
        }
        if (d.holdBeforeLift > 0) {
            advance(d.holdBeforeLift);
            // A move to the same place after the pause shows the finger at rest, so the lift has
            // no speed to throw with.
            window->touchMoved(touch, to);
        }
        if (d.lift)
            window->touchEnded(touch, to);
        return touch;
    }
    std::shared_ptr<Touch> drag(Point from, Point to) { return drag(from, to, Drag{}); }

    std::shared_ptr<Window> window;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<ScrollDelegateRecorder> recorder = std::make_shared<ScrollDelegateRecorder>();
};

// --- dragging ---

TEST_F(ScrollViewTest, FlickGivesPlatformOrderThenDecelerates) {
    drag({160, 400}, {160, 200});
    EXPECT_EQ(scroll->contentOffset().y, 200); // the content followed the finger all the way
    EXPECT_TRUE(scroll->isDecelerating());
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isTracking());
    // Tracking mode ends with the touch, although the content is still moving.
    EXPECT_EQ(loop().currentMode(), RunLoopMode::Default);
    EXPECT_GT(recorder->velocity.y, 0); // the offset grows
    EXPECT_GT(recorder->proposedTarget.y, 200);

    // Longer than the throw lasts; the offset then has to equal the target announced at the lift.
    advance(10);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(scroll->contentOffset().y, recorder->proposedTarget.y);
    EXPECT_EQ(recorder->calls, (Calls{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging(decelerate)",
                                      "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
    using F = ScrollDelegateRecorder::Flags;
    EXPECT_EQ(recorder->flags[0], (F{true, true, false, false}));
    EXPECT_EQ(recorder->flags[1], (F{true, true, false, false}));
    EXPECT_EQ(recorder->flags[5], (F{false, false, true, false}));
    // The view is already at rest when didEndDecelerating arrives, so a delegate that asks
    // isDecelerating() there gets false.
    EXPECT_EQ(recorder->flags[6], (F{false, false, false, false}));
}

TEST_F(ScrollViewTest, StillFingerEndsDragWithoutDeceleration) {
    // The pause of 0.3 s brings the speed down to exactly zero, so no deceleration calls follow;
    // the extra second below shows that none comes late.
    drag({160, 400}, {160, 200}, {.holdBeforeLift = 0.3});
    EXPECT_EQ(recorder->calls, (Calls{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging"}));
    EXPECT_EQ(recorder->velocity, Point(0, 0));
    EXPECT_EQ(scroll->contentOffset(), Point(0, 200));
    EXPECT_FALSE(scroll->isDecelerating());
    advance(1);
    EXPECT_EQ(recorder->calls.size(), 4u);
}

TEST_F(ScrollViewTest, TrackingFromTouchDownAndTrackingModeUntilLift) {
    auto touch = window->touchBegan({160, 400});
    EXPECT_TRUE(scroll->isTracking());
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_EQ(loop().currentMode(), RunLoopMode::Tracking);

    bool fired = false;
    // Due after 0.05 s in Default mode, the timer is still waiting after 0.2 s of tracking and
    // fires within 0.01 s of the lift.
    loop().scheduleTimer(0.05, false, [&](platform::Timer&) { fired = true; });
    advance(0.1);
    window->touchMoved(touch, {160, 350});
    EXPECT_TRUE(scroll->isDragging());
    advance(0.1);
    EXPECT_FALSE(fired); // Default timers wait while a finger tracks
    window->touchEnded(touch, {160, 350});
    EXPECT_EQ(loop().currentMode(), RunLoopMode::Default);
    advance(0.01);
    EXPECT_TRUE(fired);
    EXPECT_FALSE(scroll->isTracking());
}

TEST_F(ScrollViewTest, TapTracksWithoutDragging) {
    auto touch = window->touchBegan({160, 400});
    EXPECT_TRUE(scroll->isTracking());
    // One point of travel each way is too little to start a drag, so the delegate hears nothing,
    // yet tracking begins and ends.
    window->touchEnded(touch, {161, 401});
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_EQ(loop().currentMode(), RunLoopMode::Default);
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ScrollViewTest, PulledPastTopBouncesBack) {
    // The finger is left down so that the stretched offset can be read before the lift starts the
    // return.
    auto touch = drag({160, 100}, {160, 300}, {.holdBeforeLift = 0.3, .lift = false});
    double pulled = scroll->contentOffset().y;
    EXPECT_LT(pulled, 0);
    EXPECT_GT(pulled, -200); // the edge resists
    EXPECT_TRUE(scroll->isDragging());
    window->touchEnded(touch, {160, 300});
    EXPECT_TRUE(scroll->isDecelerating());
    // The extra 0.05 s leaves room for a last step after the nominal end.
    advance(ScrollView::kSettleDuration + 0.05);
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, ReleasedPastTopSettlesAtTheEdge) {
    scroll->setContentInset({64, 0, 0, 0});
    // The new inset has moved the resting view from 0 to -64; calls made by that move are cleared
    // so that they do not head the list below.
    ASSERT_EQ(scroll->contentOffset().y, -64);
    recorder->calls.clear();
    drag({160, 100}, {160, 300}, {.holdBeforeLift = 0.3});
    EXPECT_LT(scroll->contentOffset().y, -64);
    // Released past the edge, the view aims at the edge itself, and the return counts as
    // deceleration even though the finger was still.
    EXPECT_EQ(recorder->proposedTarget, Point(0, -64));
    EXPECT_TRUE(scroll->isDecelerating());
    advance(ScrollView::kSettleDuration + 0.05);
    EXPECT_EQ(scroll->contentOffset().y, -64);
    EXPECT_EQ(recorder->calls, (Calls{"willBeginDragging", "didScroll", "willEndDragging", "didEndDragging(decelerate)",
                                      "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
}

TEST_F(ScrollViewTest, WithoutBounceTheEdgeHolds) {
    scroll->setBounces(false);
    // The offset cannot change, so there is no didScroll, and even this fast lift throws nothing.
    // The drag itself is still reported.
    drag({160, 100}, {160, 300});
    EXPECT_EQ(scroll->contentOffset().y, 0);
    EXPECT_EQ(recorder->calls, (Calls{"willBeginDragging", "willEndDragging", "didEndDragging"}));
    // The far edge holds too.
    scroll->setContentOffset({0, 2500});
    recorder->calls.clear();
    // 2500 + 300 would be 2800; the edge holds it at 2520.
    drag({160, 400}, {160, 100}, {.holdBeforeLift = 0.3});
    EXPECT_EQ(scroll->contentOffset().y, scroll->maximumContentOffset().y);
}

TEST_F(ScrollViewTest, ShortContentMovesOnlyWhenAlwaysBouncing) {
    struct Case {
        bool alwaysBounceVertical;
        bool bounces;
        bool moves;
    };
    // Content 100 points high in a 480-point view has no range to scroll. It moves when both flags
    // are set; alwaysBounceVertical without bounces has no effect. The cases share one view, so
    // each sets size, offset and flags again.
    for (Case c : {Case{false, true, false}, Case{true, true, true}, Case{true, false, false}}) {
        SCOPED_TRACE(testing::Message() << "alwaysBounce " << c.alwaysBounceVertical << " bounces " << c.bounces);
        scroll->setContentSize({320, 100});
        scroll->setContentOffset({0, 0});
        scroll->setAlwaysBounceVertical(c.alwaysBounceVertical);
        scroll->setBounces(c.bounces);
        auto touch = drag({160, 400}, {160, 200}, {.holdBeforeLift = 0.3, .lift = false});
        EXPECT_EQ(scroll->contentOffset().y > 0, c.moves);
        EXPECT_EQ(scroll->contentOffset().x, 0);
        window->touchEnded(touch, {160, 200});
        // Time for a stretched view to return to its edge before the next case.
        advance(2);
        EXPECT_EQ(scroll->contentOffset().y, 0);
    }
}

TEST_F(ScrollViewTest, DelegateMayMoveTheTarget) {
    // Handed over in scrollViewWillEndDragging(); the throw then has to end at exactly 1000,
    // whatever its speed suggested.
    recorder->replaceTarget = Point(0, 1000);
    drag({160, 400}, {160, 200});
    advance(10);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 1000));
    EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");
}

TEST_F(ScrollViewTest, TargetPastTheEdgeComesBack) {
    // -60 lies outside the range, whose top is 0. The view has to end at 0, and the way back
    // belongs to the same deceleration: one end call, not two.
    recorder->replaceTarget = Point(0, -60);
    drag({160, 400}, {160, 380}, {.steps = 2, .seconds = 0.02});
    advance(10);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");
    EXPECT_EQ(std::count(recorder->calls.begin(), recorder->calls.end(), "didEndDecelerating"), 1);
}

TEST_F(ScrollViewTest, TouchCatchesDecelerationWithoutEndCall) {
    drag({160, 400}, {160, 200});
    advance(0.2);
    ASSERT_TRUE(scroll->isDecelerating());
    Point caught = scroll->contentOffset();
    // The touch stops the throw where it is. didScroll stays the last call, so code that waits for
    // didEndDecelerating hears nothing when a finger interrupts the motion.
    auto touch = window->touchBegan({160, 300});
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_TRUE(scroll->isTracking());
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), caught);
    window->touchEnded(touch, {160, 300});
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), caught);
    EXPECT_EQ(recorder->calls.back(), "didScroll");
}

TEST_F(ScrollViewTest, DisabledScrollingNeverDrags) {
    scroll->setScrollEnabled(false);
    // Unlike a tap on an enabled view, this touch does not even start tracking, so the run loop
    // stays in Default mode.
    drag({160, 400}, {160, 200}, {.lift = false});
    EXPECT_FALSE(scroll->isDragging());
    EXPECT_FALSE(scroll->isTracking());
    EXPECT_EQ(loop().currentMode(), RunLoopMode::Default);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    EXPECT_TRUE(recorder->calls.empty());
}

TEST_F(ScrollViewTest, DirectionalLockKeepsTheFirstAxis) {
    scroll->setContentSize({1000, 3000});
    scroll->setDirectionalLockEnabled(true);
    // The finger goes 20 points sideways and 200 up. Unlocked that would give (20, 200); the lock
    // drops the sideways part.
    drag({160, 400}, {140, 200}, {.holdBeforeLift = 0.3});
    EXPECT_EQ(scroll->contentOffset(), Point(0, 200));
}

// Takes the place of a text field: the keyboard test needs no more than a view that agrees to
// become first responder.
class FocusView : public View {
public:
    using View::View;
    bool canBecomeFirstResponder() const override { return true; }
};

TEST_F(ScrollViewTest, DragDismissesTheKeyboardWhenAsked) {
    // Its small frame in the corner is clear of the drag at x = 160, so it does not take the
    // touches meant for the scroll view.
    auto field = View::create<FocusView>(Rect{0, 0, 10, 10});
    window->addSubview(field);
    for (auto mode : {ScrollViewKeyboardDismissMode::None, ScrollViewKeyboardDismissMode::OnDrag}) {
        // After the None round the field still has the focus, so asking again has to succeed as
        // well.
        ASSERT_TRUE(field->becomeFirstResponder());
        scroll->setKeyboardDismissMode(mode);
        drag({160, 400}, {160, 350}, {.holdBeforeLift = 0.3});
        EXPECT_EQ(field->isFirstResponder(), mode == ScrollViewKeyboardDismissMode::None);
    }
}

// --- paging ---

TEST_F(ScrollViewTest, PagingSnapsToTheNeighbourInTheFlickDirection) {
    struct Case {
        double startPage;
        double dx;  // finger travel
        bool flick; // lifted while moving
        double expectPage;
    };
    // Three pages of 320 lie at offsets 0, 320 and 640. Held drags go to the nearest: from 320,
    // 100 points give 420 / 320 = 1.3, page 1, and 200 points give 520 / 320 = 1.6, page 2. A
    // flick of the same 100 points goes one page on, but not beyond the first or last.
    const Case cases[] = {
        {1, -100, true, 2},  // quick swipe left: next page
        {1, 100, true, 0},   // quick swipe right: previous page
        {1, -100, false, 1}, // slow short drag: back to the nearest
        {1, -200, false, 2}, // slow long drag: the nearest is the next
        {2, -100, true, 2},  // past the last page: stays in range
        {0, 100, true, 0},   // before the first page
    };
    scroll->setContentSize({960, 480});
    scroll->setPagingEnabled(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from page " << c.startPage << " by " << c.dx);
        scroll->setContentOffset({c.startPage * 320, 0});
        // Setting the start page may itself report a scroll, which is not part of the snap.
        recorder->calls.clear();
        // No pause makes a flick; 0.3 s makes a drag without speed.
        drag({160, 240}, {160 + c.dx, 240}, {.holdBeforeLift = c.flick ? 0 : 0.3});
        advance(ScrollView::kSettleDuration + 0.05);
        EXPECT_EQ(scroll->contentOffset(), Point(c.expectPage * 320, 0));
        EXPECT_FALSE(scroll->isDecelerating());
        // Every snap counts as deceleration and ends with its call.
        EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");
    }
}

TEST_F(ScrollViewTest, PagingCaughtBetweenPagesSettlesOnLift) {
    scroll->setContentSize({960, 480});
    scroll->setPagingEnabled(true);
    drag({300, 240}, {100, 240});
    advance(0.05);
    ASSERT_TRUE(scroll->isDecelerating());
    // Stops the snap partway. Without paging a caught view stays where it is; here the lift,
    // though the finger did not move, has to start a new snap.
    auto touch = window->touchBegan({160, 240});
    window->touchEnded(touch, {160, 240});
    EXPECT_TRUE(scroll->isDecelerating());
    advance(ScrollView::kSettleDuration + 0.05);
    // A remainder of 0 accepts any page boundary: the point is the alignment, not which page wins.
    EXPECT_EQ(std::fmod(scroll->contentOffset().x, 320), 0);
    EXPECT_EQ(recorder->calls.back(), "didEndDecelerating");
}

// --- programmatic scrolling ---

TEST_F(ScrollViewTest, AnimatedOffsetStepsThenEnds) {
    scroll->setContentOffset({0, 300}, true);
    EXPECT_TRUE(scroll->isScrollAnimating());
    // Nothing moves inside the call itself; the first step comes with the clock.
    EXPECT_EQ(scroll->contentOffset(), Point(0, 0));
    advance(0.1);
    EXPECT_GT(scroll->contentOffset().y, 0);
    EXPECT_LT(scroll->contentOffset().y, 300);
    advance(ScrollView::kScrollAnimationDuration);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 300));
    EXPECT_FALSE(scroll->isScrollAnimating());
    EXPECT_EQ(recorder->calls, (Calls{"didScroll", "didEndScrollingAnimation"}));
    // The folded list shows a single didScroll, so the counter has to prove that the animation
    // took several steps.
    EXPECT_GT(recorder->scrolls, 5);
    EXPECT_EQ(recorder->flags[0], (ScrollDelegateRecorder::Flags{false, false, false, true}));
}

TEST_F(ScrollViewTest, PlainOffsetScrollsOnceAndStopsAnimation) {
    scroll->setContentOffset({0, 300}, true);
    advance(0.1);
    recorder->calls.clear();
    recorder->scrolls = 0;
    // A plain offset cancels the running animation without didEndScrollingAnimation and reports
    // one scroll.
    scroll->setContentOffset({0, 50});
    EXPECT_FALSE(scroll->isScrollAnimating());
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 50));
    EXPECT_EQ(recorder->calls, (Calls{"didScroll"}));
    EXPECT_EQ(recorder->scrolls, 1);
    // The view is already at this offset, so neither the plain nor the animated call scrolls
    // again.
    scroll->setContentOffset({0, 50});
    scroll->setContentOffset({0, 50}, true);
    advance(1);
    EXPECT_EQ(recorder->scrolls, 1);
}

TEST_F(ScrollViewTest, ScrollRectToVisibleMovesTheLeast) {
    struct Case {
        double startY;
        Rect rect;
        double expectY;
    };
    // The view shows 480 points. A rect that ends at 650 needs offset 650 - 480 = 170; one that
    // ends at 3090 would need 2610, which the range cuts to 2520.
    const Case cases[] = {
        {0, {0, 100, 320, 50}, 0},      // already visible
        {0, {0, 600, 320, 50}, 170},    // below: its bottom meets the bottom edge
        {500, {0, 200, 320, 50}, 200},  // above: its top meets the top edge
        {0, {0, 1000, 320, 600}, 1000}, // taller than the view: its top shows
        {0, {0, 2990, 320, 100}, 2520}, // past the content: held in range
        {500, {0, -50, 320, 10}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.startY << " to " << toString(c.rect));
        scroll->setContentOffset({0, c.startY});
        recorder->calls.clear();
        scroll->scrollRectToVisible(c.rect, true);
        advance(1);
        EXPECT_EQ(scroll->contentOffset().y, c.expectY);
        // With nothing to move, not even the end of an animation is reported.
        if (c.startY == c.expectY)
            EXPECT_TRUE(recorder->calls.empty());
        else
            EXPECT_EQ(recorder->calls.back(), "didEndScrollingAnimation");
    }
}

TEST_F(ScrollViewTest, StatusBarTapScrollsToTop) {
    scroll->setContentInset({64, 0, 0, 0});
    scroll->setContentOffset({0, 500});
    recorder->calls.clear();
    // The top is -64 because of the inset. The end of this animation is reported as
    // didScrollToTop, not as didEndScrollingAnimation.
    EXPECT_TRUE(scroll->scrollToTopFromStatusBar());
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), Point(0, -64));
    EXPECT_EQ(recorder->calls, (Calls{"didScroll", "didScrollToTop"}));

    scroll->setContentOffset({0, 500});
    recorder->allowTop = false;
    EXPECT_FALSE(scroll->scrollToTopFromStatusBar());
    // The delegate's refusal and the view's own switch are tried one at a time, so the delegate
    // has to agree again before the switch goes off.
    recorder->allowTop = true;
    scroll->setScrollsToTop(false);
    EXPECT_FALSE(scroll->scrollToTopFromStatusBar());
    advance(1);
    EXPECT_EQ(scroll->contentOffset(), Point(0, 500));
}

TEST_F(ScrollViewTest, InsetChangeMovesOnlyARestingEdgeOrAnOffsetOutOfRange) {
    struct Case {
        EdgeInsets before;
        double startY;
        EdgeInsets after;
        double expectY;
    };
    // With a bottom inset of 100 the lower limit is 3000 - 480 + 100 = 2620; without it the limit
    // is 2520, and the offset is pulled along. In the case at 2600 the offset is already past
    // 2520, but setting an equal inset changes nothing and leaves it there.
    const Case cases[] = {
        {{0, 0, 0, 0}, 0, {64, 0, 0, 0}, -64},      // resting at the top: content starts below the bar
        {{0, 0, 0, 0}, 100, {64, 0, 0, 0}, 100},    // scrolled: kept
        {{124, 0, 0, 0}, -124, {64, 0, 0, 0}, -64}, // a shrinking inset pulls it back into range
        {{64, 0, 0, 0}, -30, {0, 0, 0, 0}, 0},      // out of the new range
        {{64, 0, 0, 0}, 2600, {64, 0, 0, 0}, 2600}, {{64, 0, 100, 0}, 2620, {64, 0, 0, 0}, 2520},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.startY << " inset top " << c.after.top);
        scroll->setContentInset(c.before);
        // Set after the starting inset, which may move the offset itself, and before the change
        // under test.
        scroll->setContentOffset({0, c.startY});
        scroll->setContentInset(c.after);
        EXPECT_EQ(scroll->contentOffset().y, c.expectY);
        EXPECT_EQ(scroll->contentOffset().x, 0);
    }
}

// --- observation and life cycle ---

class Observer : public platform::KeyValueObserver {
public:
    void observeValueForKeyPath(const std::string& keyPath, platform::KeyValueObservable*,
                                const platform::KeyValueChange& change, void*) override {
        // A value that the change does not carry is stored as JSON null.
        changes.push_back({keyPath, change.oldValue.value_or(nullptr), change.newValue.value_or(nullptr)});
    }
    struct Entry {
        std::string key;
        nlohmann::json oldValue, newValue;
    };
    std::vector<Entry> changes;
};

// Writes to the same log as a delegate, which shows the order of the two. log is used without a
// check, so it has to be set before the offset first changes.
class OffsetHookView : public ScrollView {
public:
    using ScrollView::ScrollView;
    std::vector<std::string>* log = nullptr;

protected:
    void contentOffsetDidChange(Point old) override { log->push_back("hook from " + std::to_string(int(old.y))); }
};

TEST_F(ScrollViewTest, ObserversSeeOldAndNewValues) {
    Observer observer;
    unsigned options = platform::KeyValueObservingOptionOld | platform::KeyValueObservingOptionNew;
    scroll->addObserver(observer, "contentOffset", options);
    scroll->addObserver(observer, "contentSize", options);
    scroll->addObserver(observer, "contentInset", options);

    scroll->setContentOffset({0, 40});
    // Four changes are expected: the offset to 40, the offset to 90 through the bounds, the size
    // and the inset. The others must not add an offset change: with the frame 400 high and the
    // content 500 the limit is 100, so 90 stays in range.
    scroll->setBounds({0, 90, 320, 480}); // a bounds origin is the offset
    scroll->setFrame({0, 0, 300, 400});   // a frame change keeps it
    scroll->setContentSize({320, 500});
    scroll->setContentInset({10, 0, 0, 0});
    // The observer is a local object, so it is removed before it goes out of scope.
    scroll->removeObserver(observer, "contentOffset");
    scroll->removeObserver(observer, "contentSize");
    scroll->removeObserver(observer, "contentInset");

    ASSERT_EQ(observer.changes.size(), 4u);
    EXPECT_EQ(observer.changes[0].key, "contentOffset");
    EXPECT_EQ(observer.changes[0].oldValue, (nlohmann::json{{"x", 0.0}, {"y", 0.0}}));
    EXPECT_EQ(observer.changes[0].newValue, (nlohmann::json{{"x", 0.0}, {"y", 40.0}}));
    EXPECT_EQ(observer.changes[1].newValue["y"], 90.0);
    EXPECT_EQ(observer.changes[2].key, "contentSize");
    EXPECT_EQ(observer.changes[2].oldValue, (nlohmann::json{{"width", 320.0}, {"height", 3000.0}}));
    EXPECT_EQ(observer.changes[2].newValue, (nlohmann::json{{"width", 320.0}, {"height", 500.0}}));
    EXPECT_EQ(observer.changes[3].key, "contentInset");
    EXPECT_EQ(observer.changes[3].newValue["top"], 10.0);
    EXPECT_EQ(scroll->contentOffset().y, 90);
}

TEST_F(ScrollViewTest, OffsetChangeRunsTheHookBeforeDidScrollAndMarksLayout) {
    std::vector<std::string> log;
    struct LogDelegate : ScrollViewDelegate {
        std::vector<std::string>* log;
        void scrollViewDidScroll(ScrollView&) override { log->push_back("didScroll"); }
    };
    auto d = std::make_shared<LogDelegate>();
    d->log = &log;
    auto view = View::create<OffsetHookView>(Rect{0, 0, 100, 100});
    view->log = &log;
    view->setDelegate(d);
    window->addSubview(view);
    // Clears the mark left by the set-up, so that needsLayout() can turn true through the offset
    // change alone.
    window->layoutIfNeeded();
    ASSERT_FALSE(view->needsLayout());
    view->setContentOffset({0, 25});
    // The hook receives the old offset, 0, and runs first, so a subclass can update itself before
    // its delegate looks at it.
    EXPECT_EQ(log, (std::vector<std::string>{"hook from 0", "didScroll"}));
    EXPECT_TRUE(view->needsLayout());
}

TEST_F(ScrollViewTest, DestroyedWhileMovingOrTracking) {
    scroll->setContentOffset({0, 300}, true);
    // The window's reference goes first and the fixture's next, so the view is destroyed with its
    // animation still pending. Advancing the clock afterwards must not step a view that is gone.
    scroll->removeFromSuperview();
    scroll.reset();
    advance(1);

    auto other = View::create<ScrollView>(Rect{0, 0, 320, 480});
    other->setContentSize({320, 3000});
    window->addSubview(other);
    auto touch = window->touchBegan({160, 400});
    ASSERT_EQ(loop().currentMode(), RunLoopMode::Tracking);
    // The touch put the run loop into Tracking mode, and the view goes before the finger lifts.
    // Its destruction has to restore Default mode, or Default timers would stay blocked. The move
    // and the lift below then arrive for a view that no longer exists.
    other->removeFromSuperview();
    other.reset();
    EXPECT_EQ(loop().currentMode(), RunLoopMode::Default);
    window->touchMoved(touch, {160, 200});
    window->touchEnded(touch, {160, 200});
    advance(1);
}

TEST_F(ScrollViewTest, DelegateGoneMidDragIsSkipped) {
    auto touch = window->touchBegan({160, 400});
    advance(0.02);
    window->touchMoved(touch, {160, 300});
    // The fixture gives up its delegate in mid-drag. Drag and throw have to go on without it, as
    // the final offset beyond the finger's 200 points shows.
    recorder.reset();
    advance(0.02);
    window->touchMoved(touch, {160, 200});
    window->touchEnded(touch, {160, 200});
    advance(10);
    EXPECT_FALSE(scroll->isDecelerating());
    EXPECT_GT(scroll->contentOffset().y, 200);
}

// --- zooming ---

class ZoomDelegate : public ScrollViewDelegate {
public:
    // Returned to the scroll view as the view to zoom; tests set it to null to turn zooming off.
    std::shared_ptr<View> zoomView;
    std::vector<std::string> calls;
    std::vector<double> scales;
    std::shared_ptr<View> viewForZoomingInScrollView(ScrollView&) override { return zoomView; }
    void scrollViewWillBeginZooming(ScrollView&, View*) override { calls.push_back("willBeginZooming"); }
    void scrollViewDidZoom(ScrollView& s) override {
        // Folds repeated calls by name but keeps each scale below, so a test can still check the
        // single steps.
        if (calls.empty() || calls.back() != "didZoom")
            calls.push_back("didZoom");
        scales.push_back(s.zoomScale());
    }
    void scrollViewDidEndZooming(ScrollView&, View* view, double scale) override {
        // std::to_string() writes six decimals, so scale 2 is recorded as "2.000000". " view" is
        // added when the scroll view passes the zoomed view itself.
        calls.push_back("didEndZooming " + std::to_string(scale) + (view == zoomView.get() ? " view" : ""));
    }
};

class ScrollViewZoomTest : public ScrollViewTest {
protected:
    void SetUp() override {
        ScrollViewTest::SetUp();
        // A 640 × 960 photo in a 320 × 480 viewer, shown whole at 0.5.
        photo = View::create(Rect{0, 0, 640, 960});
        scroll->addSubview(photo);
        zoom->zoomView = photo;
        // The delegate supplies the view to zoom and the limits must admit 0.5, so both are in
        // place before setZoomScale(). It also replaces the recorder, which hears nothing from
        // here on.
        scroll->setDelegate(zoom);
        scroll->setContentSize({640, 960});
        scroll->setMinimumZoomScale(0.5);
        scroll->setMaximumZoomScale(3);
        scroll->setZoomScale(0.5);
    }
    std::shared_ptr<View> photo;
    std::shared_ptr<ZoomDelegate> zoom = std::make_shared<ZoomDelegate>();
};

TEST_F(ScrollViewZoomTest, ZoomScaleSetsTheViewsScaleAndTheContentSizeWithinTheRange) {
    EXPECT_EQ(scroll->zoomScale(), 0.5);
    EXPECT_EQ(scroll->contentSize(), (Size{320, 480}));
    EXPECT_EQ(photo->frame(), (Rect{0, 0, 320, 480}));
    // The middle of the screen, (160, 240), shows the photo's (320, 480). At scale 2 that spot
    // lies at (640, 960) in the content, so the offset is (640 - 160, 960 - 240) = (480, 720).
    // Asked for 10 or 0.1, the view stops at its limits, 3 and 0.5.
    struct Case {
        double asked, scale;
        Point offset; // the middle of the screen stays on the same spot of the photo, within range
    } cases[] = {
        {1, 1, {160, 240}},
        {2, 2, {480, 720}},
        {10, 3, {800, 1200}},
        {0.1, 0.5, {0, 0}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.asked);
        scroll->setZoomScale(c.asked);
        EXPECT_EQ(scroll->zoomScale(), c.scale);
        EXPECT_EQ(scroll->contentSize(), (Size{640 * c.scale, 960 * c.scale}));
        EXPECT_EQ(scroll->contentOffset(), c.offset);
        // Points of the photo convert through the zoom to the scroll view's content.
        EXPECT_EQ(photo->convertPointTo({100, 100}, scroll.get()), (Point{100 * c.scale, 100 * c.scale}));
    }
    // From a corner the zoom keeps the middle of what is shown, not the middle of the photo.
    scroll->setZoomScale(1);
    scroll->setContentOffset({0, 0});
    // At scale 1 and offset 0 the middle shows the photo's (160, 240). At 2 that spot is at (320,
    // 480), and taking off half the screen leaves (160, 240).
    scroll->setZoomScale(2);
    EXPECT_EQ(scroll->contentOffset(), (Point{160, 240}));
}

TEST_F(ScrollViewZoomTest, ZoomToRectFillsTheBoundsWithTheRectAsTheRangeAllows) {
    // The scale is the smaller of 320 / width and 480 / height, held to the limits; the rect's
    // centre goes to the middle of the screen as far as the content allows. For (600, 900, 20,
    // 20), 16 becomes 3 and the centre (610, 910) lands at (1830, 2730). Less (160, 240) that is
    // (1670, 2490), cut to 1920 - 320 and 2880 - 480.
    struct Case {
        Rect rect;
        double scale;
        Point offset;
    } cases[] = {
        {{200, 300, 160, 240}, 2, {400, 600}}, // fits exactly: twice as large, rect at the origin
        {{0, 0, 320, 100}, 1, {0, 0}},         // the narrower side decides; clamped at the top-left
        {{600, 900, 20, 20}, 3, {1600, 2400}}, // beyond the maximum: 3, kept inside the content
        {{0, 0, 2000, 2000}, 0.5, {0, 0}},     // beyond the minimum
    };
    for (auto& c : cases) {
        SCOPED_TRACE(toString(c.rect));
        // Asked while the view is still at the previous case's scale: the answer must not depend
        // on the current zoom.
        EXPECT_EQ(scroll->zoomScaleForRect(c.rect), c.scale);
        scroll->zoomToRect(c.rect, false);
        EXPECT_EQ(scroll->zoomScale(), c.scale);
        EXPECT_EQ(scroll->contentOffset(), c.offset);
    }
}

TEST_F(ScrollViewZoomTest, AnimatedZoomStepsOnTheClockAndReportsItsEnd) {
    // Drops what the zoom to 0.5 in SetUp() reported.
    zoom->calls.clear();
    zoom->scales.clear();
    scroll->zoomToRect({200, 300, 160, 240}, true);
    // The zoom counts as begun at once, while the scale waits for the clock.
    EXPECT_TRUE(scroll->isZooming());
    EXPECT_EQ(scroll->zoomScale(), 0.5);
    advance(ScrollView::kScrollAnimationDuration / 2);
    EXPECT_GT(scroll->zoomScale(), 0.5);
    EXPECT_LT(scroll->zoomScale(), 2);
    advance(ScrollView::kScrollAnimationDuration);
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_EQ(scroll->zoomScale(), 2);
    EXPECT_EQ(scroll->contentOffset(), (Point{400, 600}));
    EXPECT_EQ(zoom->calls, (Calls{"willBeginZooming", "didZoom", "didEndZooming 2.000000 view"}));
    // Equal neighbours pass; a step back to a smaller scale would not.
    EXPECT_TRUE(std::is_sorted(zoom->scales.begin(), zoom->scales.end()));

    // Without a view for zooming nothing zooms.
    zoom->zoomView = nullptr;
    scroll->setZoomScale(3);
    EXPECT_EQ(scroll->zoomScale(), 2);
}

// The screen, not the scroll view, answers a double tap: in at the tapped spot, out again on the next.
TEST_F(ScrollViewZoomTest, ADoubleTapHandledByTheScreenZoomsAtThePoint) {
    auto doubleTap = std::make_shared<TapGestureRecognizer>();
    doubleTap->setNumberOfTapsRequired(2);
    doubleTap->addAction([this](GestureRecognizer& g) {
        // Above the minimum a double tap zooms out; at the minimum it zooms in.
        if (scroll->zoomScale() > scroll->minimumZoomScale()) {
            scroll->setZoomScale(scroll->minimumZoomScale(), true);
            return;
        }
        // Taken in the photo's own coordinates, as zoomToRect() expects. A rect of 160 by 240
        // around the point is half the screen each way, which gives scale 2.
        Point at = g.locationInView(photo.get());
        scroll->zoomToRect({at.x - 80, at.y - 120, 160, 240}, true);
    });
    scroll->addGestureRecognizer(doubleTap);
    auto tapTwice = [&](Point p) {
        window->tap(p);
        // The short gap joins the taps into one double tap; the full second after them lets the
        // zoom finish.
        advance(0.1);
        window->tap(p);
        advance(1);
    };
    tapTwice({140, 200}); // the photo's (280, 400)
    EXPECT_EQ(scroll->zoomScale(), 2);
    // The rect starts at (280 - 80, 400 - 120) = (200, 280), which scale 2 puts at (400, 560).
    EXPECT_EQ(scroll->contentOffset(), (Point{400, 560}));
    tapTwice({100, 100});
    EXPECT_EQ(scroll->zoomScale(), 0.5);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));
}

// Two fingers pinch about the point between them: it stays under the fingers, the scale stays in range, and a
// two-finger movement moves the content with them instead of dragging it.
TEST_F(ScrollViewZoomTest, PinchZoomsAboutTheFingersWithinTheRange) {
    // Puts two fingers side by side, from points apart, and brings them to a distance of to in 5
    // steps of 20 ms, while their midpoint travels by move.
    auto pinch = [&](Point centre, double from, double to, Point move = {}) {
        auto a = window->touchBegan({centre.x - from / 2, centre.y});
        auto b = window->touchBegan({centre.x + from / 2, centre.y});
        for (int i = 1; i <= 5; ++i) {
            advance(0.02);
            double t = i / 5.0, spread = from + (to - from) * t;
            Point mid{centre.x + move.x * t, centre.y + move.y * t};
            // Both fingers move in one call. Moved one after the other they would pass through a
            // spread and a midpoint that are not part of the gesture.
            window->touchesMoved({{a, {mid.x - spread / 2, mid.y}}, {b, {mid.x + spread / 2, mid.y}}});
        }
        // Each finger lifts where it is, in window coordinates, so the lift adds no movement.
        window->touchEnded(a, a->locationInView(nullptr));
        window->touchEnded(b, b->locationInView(nullptr));
        advance(1);
    };
    zoom->calls.clear();
    // At 0.5 the point (160, 240) of the window is the photo's (320, 480); twice the spread doubles the scale.
    pinch({160, 240}, 50, 100);
    // The ratio counts from the spread at touch-down: 0.5 * 100 / 50 = 1. Counted from the 60
    // points of the first step it would end at 0.83.
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 1);
    EXPECT_EQ(scroll->contentOffset(), (Point{160, 240}));
    EXPECT_EQ(zoom->calls.front(), "willBeginZooming");
    EXPECT_EQ(zoom->calls.back(), "didEndZooming 1.000000 view");
    EXPECT_FALSE(scroll->isZooming());
    EXPECT_FALSE(scroll->isDragging());

    // Far past the maximum: held at 3, the photo's (320, 480) still under the fingers.
    pinch({160, 240}, 20, 300);
    // The spread grows 15 times, but the scale stops at 3; the offset is then (320 * 3 - 160, 480
    // * 3 - 240).
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
    EXPECT_EQ(scroll->contentOffset(), (Point{800, 1200}));

    // Two fingers that move together without spreading pinch nothing, and do not drag either.
    pinch({160, 240}, 100, 100, {-40, -60});
    // Had the movement scrolled the content, the offset would be (840, 1260).
    EXPECT_EQ(scroll->contentOffset(), (Point{800, 1200}));
    // Spreading while moving: the spot under the fingers when the pinch began follows them. It began at the
    // first step (spread 120, midpoint (152, 228)): the photo's ((800 + 152) / 3, (1200 + 228) / 3); at the
    // scale, held at 3, that spot lies under the last midpoint (120, 180).
    pinch({160, 240}, 100, 200, {-40, -60});
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 3);
    // Going through a division by 3 and back may leave a rounding error, which the small tolerance
    // admits.
    EXPECT_NEAR(scroll->contentOffset().x, 800 + 152 - 120, 1e-9);
    EXPECT_NEAR(scroll->contentOffset().y, 1200 + 228 - 180, 1e-9);

    // Pinched in past the minimum: 0.5, offset back within the range.
    pinch({160, 240}, 300, 10);
    // 3 * 10 / 300 = 0.1 is below the minimum. At 0.5 the content is exactly as large as the view,
    // so (0, 0) is the one offset in range.
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 0.5);
    EXPECT_EQ(scroll->contentOffset(), (Point{0, 0}));

    // Without a view for zooming two fingers do nothing to the scale.
    zoom->zoomView = nullptr;
    pinch({160, 240}, 50, 150);
    EXPECT_EQ(scroll->zoomScale(), 0.5);
}

// --- scroll indicators ---

TEST_F(ScrollViewTest, IndicatorsShowWhileScrollingAndFadeAfter) {
    // Content 3000 high in 480: the knob is 480/3000 of the track and runs its length as the offset does.
    double track = 480 - 2 * ScrollView::kIndicatorMargin;
    double knob = track * 480 / 3000;
    Rect top = scroll->verticalScrollIndicatorRect();
    EXPECT_EQ(top, (Rect{320 - ScrollView::kIndicatorMargin - ScrollView::kIndicatorThickness,
                         ScrollView::kIndicatorMargin, ScrollView::kIndicatorThickness, knob}));
    scroll->setContentOffset({0, 3000 - 480});
    // The rect is in content coordinates: at offset 2520 the visible bottom edge lies at 2520 +
    // 480, and the knob ends one margin above it.
    EXPECT_DOUBLE_EQ(scroll->verticalScrollIndicatorRect().maxY(), 480 - ScrollView::kIndicatorMargin + 2520);
    scroll->setScrollIndicatorInsets({64, 0, 49, 0});
    // A bottom inset of 49 moves the end of the track up by as much.
    EXPECT_DOUBLE_EQ(scroll->verticalScrollIndicatorRect().maxY(), 2520 + 480 - 49 - ScrollView::kIndicatorMargin);
    EXPECT_TRUE(scroll->horizontalScrollIndicatorRect().isEmpty()) << "nothing to scroll sideways";
    scroll->setShowsVerticalScrollIndicator(false);
    EXPECT_TRUE(scroll->verticalScrollIndicatorRect().isEmpty());
    scroll->setShowsVerticalScrollIndicator(true);
    scroll->setContentOffset({0, 0});

    EXPECT_EQ(scroll->scrollIndicatorAlpha(), 0) << "code offsets do not show them";
    // Five moves in 0.1 s, no pause and no lift, so the finger is still down when the test goes
    // on.
    auto touch = drag({160, 400}, {160, 100}, {5, 0.1, 0, false});
    EXPECT_EQ(scroll->scrollIndicatorAlpha(), 1);
    // Held still, then lifted: nothing thrown, so the indicators' time starts at the lift.
    advance(1);
    EXPECT_EQ(scroll->scrollIndicatorAlpha(), 1);
    // The repeated position after a second's rest takes the speed away; a throw would keep the
    // content moving after the lift.
    window->touchMoved(touch, {160, 100});
    window->touchEnded(touch, {160, 100});
    ASSERT_FALSE(scroll->isDecelerating());
    advance(ScrollView::kIndicatorHoldDuration - 0.01);
    EXPECT_EQ(scroll->scrollIndicatorAlpha(), 1);
    // Uses up the last 0.01 s of the hold and then half the fade, so the alpha has to be half
    // gone.
    advance(0.01 + ScrollView::kIndicatorFadeDuration / 2);
    EXPECT_NEAR(scroll->scrollIndicatorAlpha(), 0.5, 1e-6);
    advance(ScrollView::kIndicatorFadeDuration);
    EXPECT_EQ(scroll->scrollIndicatorAlpha(), 0);
    // Shows the indicators at full strength at once, without a drag.
    scroll->flashScrollIndicators();
    EXPECT_EQ(scroll->scrollIndicatorAlpha(), 1);
}

} // namespace
