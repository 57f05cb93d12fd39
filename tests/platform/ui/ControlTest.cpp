/*
 * Drives a button inside a window with simulated touches and compares the control events it sends,
 * in order, with expected lists. The fixture attaches one logging action per touch event, so each
 * event sent through the button appends its short name to a shared vector that the tests read
 * back. Time is moved by hand between taps, because the gap decides whether a second touch counts
 * as a repeat. Later tests cover disabled controls, gesture recognizers, weakly held targets and a
 * control released by its own action.
 */
#include "ui/Button.h"
#include "ui/GestureRecognizer.h"
#include "ui/Window.h"

#include "support/PlatformTest.h"

#include <string>
#include <vector>

namespace {

using namespace ui;

class ControlTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = View::create<Window>(Rect{0, 0, 320, 480});
        button = std::make_shared<Button>(Rect{100, 100, 100, 40});
        window->addSubview(button);
        const std::pair<unsigned, const char*> names[] = {
            {ControlEventTouchDown, "down"},         {ControlEventTouchDownRepeat, "repeat"},
            {ControlEventTouchDragExit, "exit"},     {ControlEventTouchDragEnter, "enter"},
            {ControlEventTouchDragInside, "inside"}, {ControlEventTouchDragOutside, "outside"},
            {ControlEventTouchUpInside, "up-in"},    {ControlEventTouchUpOutside, "up-out"},
            {ControlEventTouchCancel, "cancel"},
        };
        // Each action is registered for a single event bit and owns a copy of its name, so one
        // event adds exactly one entry and the vector shows the order of sending.
        for (auto [event, name] : names)
            button->addAction([this, name = std::string(name)](Control&, const Event*) { events.push_back(name); },
                              event);
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Button> button;
    std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(ControlTest, TapSendsDownThenUpInside) {
    auto touch = window->touchBegan({150, 120});
    EXPECT_TRUE(button->isHighlighted());
    EXPECT_TRUE(button->isTracking());
    EXPECT_EQ(button->state(), ControlStateHighlighted);
    window->touchEnded(touch, {150, 120});
    EXPECT_EQ(events, (Events{"down", "up-in"}));
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_FALSE(button->isTracking());
}

TEST_F(ControlTest, DragSequences) {
    struct Case {
        const char* name;
        std::vector<Point> moves;
        Point end;
        Events expected;
    };
    // The button spans x 100..200, y 100..140; "inside" reaches 70 points past it.
    const Case cases[] = {
        {"small drag stays inside", {{160, 125}}, {160, 125}, {"down", "inside", "up-in"}},
        {"within the slop still counts as inside", {{250, 120}}, {250, 120}, {"down", "inside", "up-in"}},
        {"out and released outside", {{300, 120}}, {300, 120}, {"down", "exit", "outside", "up-out"}},
        {"out and back in",
         {{300, 120}, {310, 120}, {150, 120}},
         {150, 120},
         {"down", "exit", "outside", "outside", "enter", "inside", "up-in"}},
        {"released outside without a move", {}, {150, 300}, {"down", "up-out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        auto touch = window->touchBegan({150, 120});
        for (Point p : c.moves) {
            window->touchMoved(touch, p);
            // The highlight must follow the touch on every move, going off when it leaves the
            // extended area and on again when it returns.
            EXPECT_EQ(button->isHighlighted(), button->isTouchInside());
        }
        window->touchEnded(touch, c.end);
        EXPECT_EQ(events, c.expected);
        EXPECT_FALSE(button->isHighlighted());
        advance(1); // no double taps between cases
    }
}

TEST_F(ControlTest, CancelSendsTouchCancel) {
    auto touch = window->touchBegan({150, 120});
    window->touchCancelled(touch);
    EXPECT_EQ(events, (Events{"down", "cancel"}));
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ControlTest, SecondQuickTapIsARepeat) {
    window->tap({150, 120});
    advance(0.1);
    window->tap({150, 120});
    // The second touch sends "repeat" in addition to its own "down", and after it.
    EXPECT_EQ(events, (Events{"down", "up-in", "down", "repeat", "up-in"}));
}

TEST_F(ControlTest, DisabledControlSendsNothingAndPassesTouchesOn) {
    struct Recorder : View {
        using View::View;
        int began = 0;
        void touchesBegan(const std::vector<Touch*>&, const Event&) override { ++began; }
    };
    auto parent = std::make_shared<Recorder>(Rect{0, 0, 320, 480});
    window->addSubview(parent);
    // Adding the button to the recorder takes it out of the window's direct subviews. The recorder
    // sits at the origin, so the button keeps its place and (150, 120) still hits it.
    parent->addSubview(button);
    button->setEnabled(false);
    EXPECT_EQ(button->state(), ControlStateDisabled);
    window->tap({150, 120});
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(parent->began, 1);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ControlTest, SwitchedOffMidTouchEndsSilently) {
    auto touch = window->touchBegan({150, 120});
    button->setEnabled(false);
    EXPECT_FALSE(button->isHighlighted());
    window->touchEnded(touch, {150, 120});
    // Disabling drops the tracking without a "cancel", and the later release adds no "up-in".
    EXPECT_EQ(events, (Events{"down"}));
}

TEST_F(ControlTest, TapRecognizerOfAnAncestorDoesNotStealTheTap) {
    int recognized = 0;
    auto tap = std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++recognized; });
    window->addGestureRecognizer(tap);
    window->tap({150, 120});
    EXPECT_EQ(events, (Events{"down", "up-in"}));
    // A tap on the button belongs to the button, so the window's recognizer must not fire. The tap
    // at (10, 10) below shows that the recognizer does work elsewhere.
    EXPECT_EQ(recognized, 0);
    advance(1);
    window->tap({10, 10}); // off the button
    EXPECT_EQ(recognized, 1);
}

TEST_F(ControlTest, TargetsAreHeldWeaklyAndRemovable) {
    struct Target {
        int taps = 0;
        void tapped(Control&) { ++taps; }
    };
    auto target = std::make_shared<Target>();
    button->addTarget(target, &Target::tapped, ControlEventTouchUpInside);
    // Two actions: the fixture's logger and this target.
    EXPECT_EQ(button->actionCount(ControlEventTouchUpInside), 2u);
    EXPECT_NE(button->allControlEvents() & ControlEventTouchUpInside, 0u);
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(target->taps, 1);

    std::weak_ptr<Target> weak = target;
    target.reset();
    // Expiry here proves that the button kept no owning reference to the target.
    EXPECT_TRUE(weak.expired());
    button->sendActionsForControlEvents(ControlEventTouchUpInside); // skipped, no crash

    auto second = std::make_shared<Target>();
    button->addTarget(second, &Target::tapped, ControlEventTouchUpInside | ControlEventTouchDown);
    button->removeTarget(second.get(), ControlEventTouchDown);
    window->tap({150, 120});
    // The tap sends both touch down and touch up inside. Only the second is still registered, so
    // the count is 1; it would be 2 if removing one event bit had failed.
    EXPECT_EQ(second->taps, 1);
    // Without an event mask the target is removed for its remaining events too. It is still alive,
    // so the unchanged count below comes from the removal and not from an expired reference.
    button->removeTarget(second.get());
    button->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_EQ(second->taps, 1);
}

TEST_F(ControlTest, AnActionMayReleaseTheControl) {
    auto lone = std::make_shared<Button>(Rect{0, 0, 10, 10});
    std::weak_ptr<Button> weak = lone;
    // Captured by reference, so the button does not own itself through its action. The reset gives
    // up the test's owning pointer while the actions are still being sent, and the next action
    // then uses the sender.
    lone->addAction([&](Control&, const Event*) { lone.reset(); }, ControlEventTouchUpInside);
    lone->addAction([&](Control& sender, const Event*) { sender.setSelected(true); }, ControlEventTouchUpInside);
    // The temporary pointer from lock() lives until the end of this statement, so the button can
    // only be destroyed once sending has returned.
    weak.lock()->sendActionsForControlEvents(ControlEventTouchUpInside);
    EXPECT_TRUE(weak.expired());
}

} // namespace
