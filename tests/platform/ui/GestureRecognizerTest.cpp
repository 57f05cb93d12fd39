/*
 * Feeds finger events to a window by hand and checks which gesture recognizers act, and in what
 * order of states. The fixture puts a 200 by 200 target view in the window; tests attach
 * recognizers to it, whose actions append the current state to a log. Gestures that depend on time
 * are moved along with advance(). Later tests add subviews, delegates and refusing views to settle
 * who gets a touch that a view and a recognizer both want.
 */
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <string>
#include <vector>

namespace {

using namespace ui;
using State = GestureRecognizerState;

class GestureTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The window is not made key or visible; the tests hand their touches straight to it.
        window = View::create<Window>(Rect{0, 0, 320, 480});
        target = View::create(Rect{0, 0, 200, 200});
        window->addSubview(target);
    }

    // Records each action call as the recognizer's state.
    template <class T> std::shared_ptr<T> recognizer(std::vector<State>* log, View& on) {
        // The action keeps a plain pointer to the log, so the caller's vector must still exist
        // whenever a touch or advance() can fire the recognizer.
        auto g = std::make_shared<T>([log](GestureRecognizer& r) { log->push_back(r.state()); });
        on.addGestureRecognizer(g);
        return g;
    }

    std::shared_ptr<Window> window;
    ViewRef target;
};

TEST_F(GestureTest, SingleTapRecognizesOnLift) {
    std::vector<State> log;
    auto tap = recognizer<TapGestureRecognizer>(&log, *target);
    auto touch = window->touchBegan({50, 50});
    EXPECT_EQ(tap->state(), State::Possible);
    // Lifting 2 points across and 1 down from the start still counts as a tap.
    window->touchEnded(touch, {52, 51});
    EXPECT_EQ(log, std::vector<State>{State::Recognized});
    EXPECT_EQ(tap->state(), State::Possible); // reset for the next gesture
    // The location stays readable after the reset, and it is the point of the lift, not of the
    // first contact.
    EXPECT_EQ(tap->locationInView(target.get()), Point(52, 51));
    window->tap({10, 10});
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(GestureTest, TapFailsWhenTheFingerWanders) {
    std::vector<State> log;
    auto tap = recognizer<TapGestureRecognizer>(&log, *target);
    auto touch = window->touchBegan({50, 50});
    // Thirty points is too far for a tap. The clean tap further down shows that the failure ends
    // with this touch.
    window->touchMoved(touch, {80, 50});
    window->touchEnded(touch);
    EXPECT_TRUE(log.empty());
    window->tap({50, 50});
    EXPECT_EQ(log, std::vector<State>{State::Recognized});
}

TEST_F(GestureTest, DoubleTapNeedsTheSecondTapInTime) {
    std::vector<State> log;
    auto doubleTap = recognizer<TapGestureRecognizer>(&log, *target);
    doubleTap->setNumberOfTapsRequired(2);
    window->tap({50, 50});
    advance(0.2);
    window->tap({51, 50});
    EXPECT_EQ(log, std::vector<State>{State::Recognized});

    log.clear();
    window->tap({50, 50});
    advance(0.5); // too slow: the first tap's wait runs out
    window->tap({50, 50});
    EXPECT_TRUE(log.empty());
    // Gives anything the late tap started time to lapse as well, so the recognizer must be back at
    // its resting state.
    advance(0.5);
    EXPECT_EQ(doubleTap->state(), State::Possible);
}

TEST_F(GestureTest, SingleTapWaitsForTheDoubleTapToFail) {
    std::vector<State> singles, doubles;
    auto single = recognizer<TapGestureRecognizer>(&singles, *target);
    auto doubleTap = recognizer<TapGestureRecognizer>(&doubles, *target);
    doubleTap->setNumberOfTapsRequired(2);
    // Without this link the single tap would fire on the first lift, before it is known whether a
    // second tap follows.
    single->requireGestureRecognizerToFail(doubleTap);

    window->tap({50, 50});
    EXPECT_TRUE(singles.empty());
    // Just past the longest allowed gap the double tap fails, and the single tap held back until
    // then fires.
    advance(TapGestureRecognizer::kMaximumTapInterval + 0.01);
    EXPECT_EQ(singles, std::vector<State>{State::Recognized});
    EXPECT_TRUE(doubles.empty());

    singles.clear();
    window->tap({50, 50});
    advance(0.1);
    window->tap({50, 50});
    EXPECT_EQ(doubles, std::vector<State>{State::Recognized});
    // Leaves time for a held-back single tap to fire late; none may once the double tap has been
    // recognized.
    advance(1);
    EXPECT_TRUE(singles.empty());
    EXPECT_EQ(single->state(), State::Possible);
}

TEST_F(GestureTest, LongPressBeginsOnTheClockThenChangesAndEnds) {
    std::vector<State> log;
    auto press = recognizer<LongPressGestureRecognizer>(&log, *target);
    auto touch = window->touchBegan({50, 50});
    // 0.49 and then 0.01 more pin the threshold at half a second from both sides.
    advance(0.49);
    EXPECT_TRUE(log.empty());
    advance(0.01);
    EXPECT_EQ(log, std::vector<State>{State::Began});
    advance(2); // began only once
    // Once begun, the press follows the finger: 40 points give Changed, whereas 20 points before
    // it began make it fail further down.
    window->touchMoved(touch, {90, 90});
    window->touchEnded(touch);
    EXPECT_EQ(log, (std::vector<State>{State::Began, State::Changed, State::Ended}));

    log.clear();
    touch = window->touchBegan({50, 50});
    advance(0.3);
    window->touchEnded(touch);
    // Runs well past the threshold after an early lift, so a timer left pending would show up in
    // the log.
    advance(1);
    EXPECT_TRUE(log.empty());

    touch = window->touchBegan({50, 50});
    window->touchMoved(touch, {50, 70}); // beyond the allowable movement before it began
    advance(1);
    window->touchEnded(touch);
    EXPECT_TRUE(log.empty());
}

TEST_F(GestureTest, LongPressBeatsTapOnTheSameTouch) {
    std::vector<State> taps, presses;
    auto tap = recognizer<TapGestureRecognizer>(&taps, *target);
    auto press = recognizer<LongPressGestureRecognizer>(&presses, *target);
    auto touch = window->touchBegan({50, 50});
    // No failure link is set up here. The press begins while the finger is still down, and that
    // alone keeps the tap from firing on the lift.
    advance(0.6);
    window->touchEnded(touch);
    EXPECT_EQ(presses, (std::vector<State>{State::Began, State::Ended}));
    EXPECT_TRUE(taps.empty());
}

TEST_F(GestureTest, PanReportsTranslationThroughItsStates) {
    std::vector<State> log;
    std::vector<Point> translations;
    auto pan = std::make_shared<PanGestureRecognizer>();
    pan->addAction([&](GestureRecognizer& g) {
        log.push_back(g.state());
        translations.push_back(static_cast<PanGestureRecognizer&>(g).translationInView(target.get()));
    });
    target->addGestureRecognizer(pan);
    target->setTransform(AffineTransform::makeScale(2, 2)); // translations in target's units are halved

    auto touch = window->touchBegan({100, 100});
    window->touchMoved(touch, {104, 100}); // within the hysteresis
    EXPECT_TRUE(log.empty());
    advance(0.1);
    window->touchMoved(touch, {120, 100});
    advance(0.1);
    window->touchMoved(touch, {140, 110});
    window->touchEnded(touch);
    EXPECT_EQ(log, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    // Translation counts from where the finger came down, including the part within the
    // hysteresis: 20 window points halve to 10, then (40, 10) becomes (20, 5). Lifting reports the
    // last value again.
    EXPECT_EQ(translations, (std::vector<Point>{{10, 0}, {20, 5}, {20, 5}}));

    log.clear();
    touch = window->touchBegan({100, 100});
    window->touchMoved(touch, {130, 100});
    // Moves the zero point to the finger's current place, so going from 130 to 135 reads as 5 and
    // not 35.
    pan->setTranslation({0, 0}, nullptr);
    window->touchMoved(touch, {135, 100});
    EXPECT_EQ(pan->translationInView(nullptr), Point(5, 0));
    window->touchCancelled(touch);
    // A cancelled touch ends a pan already under way with Cancelled in place of Ended.
    EXPECT_EQ(log, (std::vector<State>{State::Began, State::Changed, State::Cancelled}));
}

class Gate : public GestureRecognizerDelegate {
public:
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return allowBegin; }
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch& touch) override {
        // Touches on the button are left to the button.
        return touch.view() != button;
    }
    bool allowBegin = true;
    ViewRef button;
};

class TouchLog : public View {
public:
    using View::View;
    // These overrides log without calling View's versions. Moves are not logged, so a log shows
    // just how a touch started and finished.
    void touchesBegan(const std::vector<Touch*>&, const Event&) override { log.push_back("began"); }
    void touchesEnded(const std::vector<Touch*>&, const Event&) override { log.push_back("ended"); }
    void touchesCancelled(const std::vector<Touch*>&, const Event&) override { log.push_back("cancelled"); }
    std::vector<std::string> log;
};

TEST_F(GestureTest, DelegateFiltersTouchesAndBeginning) {
    std::vector<State> log;
    auto tap = recognizer<TapGestureRecognizer>(&log, *target);
    auto button = View::create<TouchLog>(Rect{0, 0, 40, 40});
    target->addSubview(button);
    auto gate = std::make_shared<Gate>();
    gate->button = button;
    tap->setDelegate(gate);

    window->tap({10, 10});
    EXPECT_TRUE(log.empty());
    // The recognizer was never given this touch, so the button sees it through to "ended" and is
    // not cancelled.
    EXPECT_EQ(button->log, (std::vector<std::string>{"began", "ended"}));

    gate->allowBegin = false;
    window->tap({100, 100});
    EXPECT_TRUE(log.empty());
    gate->allowBegin = true;
    window->tap({100, 100});
    EXPECT_EQ(log, std::vector<State>{State::Recognized});

    // A delegate that is gone reads as no delegate.
    gate.reset();
    // The same point the gate had kept from the recognizer now counts, taking the log from one
    // entry to two. Resetting the last strong pointer is enough, so the recognizer must not own
    // its delegate.
    window->tap({10, 10});
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(GestureTest, RecognizingCancelsTheViewsTouchesUnlessToldNot) {
    std::vector<State> log;
    auto view = View::create<TouchLog>(Rect{0, 0, 100, 100});
    target->addSubview(view);
    auto tap = recognizer<TapGestureRecognizer>(&log, *target);
    window->tap({10, 10});
    // The view hears "began" at once because a tap is decided only on the lift; recognition then
    // turns the expected "ended" into "cancelled".
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "cancelled"}));
    view->log.clear();
    tap->setCancelsTouchesInView(false);
    window->tap({10, 10});
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "ended"}));
    // Both taps were recognized: the flag changes what the view hears, not whether the action
    // runs.
    EXPECT_EQ(log.size(), 2u);
}

class Refusing : public View {
public:
    using View::View;
    // Agrees only to recognizers attached to this very view, so one on an ancestor is refused for
    // touches that land here, with no delegate involved.
    bool gestureRecognizerShouldBegin(GestureRecognizer& g) override { return g.view() == this; }
};

TEST_F(GestureTest, TouchedViewMayRefuseAnAncestorsRecognizer) {
    std::vector<State> log;
    auto tap = recognizer<TapGestureRecognizer>(&log, *target);
    auto control = View::create<Refusing>(Rect{0, 0, 40, 40});
    target->addSubview(control);
    window->tap({10, 10});
    EXPECT_TRUE(log.empty());
    // Outside the 40 by 40 control the same recognizer works, so the refusal depends on the
    // touched view.
    window->tap({100, 100});
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(GestureTest, WeakTargetsAndRemoval) {
    struct Handler {
        void handle(GestureRecognizer&) { ++calls; }
        int calls = 0;
    };
    auto handler = std::make_shared<Handler>();
    auto tap = std::make_shared<TapGestureRecognizer>();
    // The recognizer must hold the handler weakly: the test drops its own pointer below and taps
    // again.
    tap->addTarget(handler, &Handler::handle);
    target->addGestureRecognizer(tap);
    window->tap({10, 10});
    EXPECT_EQ(handler->calls, 1);
    handler.reset();
    window->tap({10, 10}); // target gone: skipped, no crash

    target->removeGestureRecognizer(tap);
    // Removal has to clear both sides, the recognizer's link to its view and the view's list.
    EXPECT_EQ(tap->view(), nullptr);
    EXPECT_TRUE(target->gestureRecognizers().empty());
}

TEST_F(GestureTest, DisablingMidGestureCancels) {
    std::vector<State> log;
    auto press = recognizer<LongPressGestureRecognizer>(&log, *target);
    auto touch = window->touchBegan({50, 50});
    advance(0.6);
    // The press has already begun at 0.6 seconds, so disabling it reports Cancelled. The lift that
    // follows must add nothing: the log holds exactly two entries.
    press->setEnabled(false);
    window->touchEnded(touch);
    EXPECT_EQ(log, (std::vector<State>{State::Began, State::Cancelled}));
    EXPECT_EQ(press->state(), State::Possible);
}

} // namespace
