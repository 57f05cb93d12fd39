/*
 * Checks when animations report their end and with which flag. Views take their new values at
 * once, while completion handlers run later: true when the animation ran its course or had nothing
 * to animate, false when it was removed or its view was destroyed. Tests start an animation, then
 * either move the clock with advance or deliver pending work with runUntilIdle, and compare what
 * the handlers recorded.
 */
#include "ui/View.h"

#include "support/PlatformTest.h"

#include <optional>
#include <vector>

namespace {

using namespace ui;

class AnimationTest : public testing_support::PlatformTest {};

TEST_F(AnimationTest, ModelValuesJumpAndCompletionWaitsForTheClock) {
    auto view = View::create(Rect{0, 0, 10, 10});
    std::optional<bool> finished;
    View::animateWithDuration(
        0.3, 0.2, AnimationOptionCurveEaseIn,
        [&] {
            view->setAlpha(0);
            view->setFrame({5, 5, 20, 20});
        },
        [&](bool f) { finished = f; });
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_EQ(view->frame(), Rect(5, 5, 20, 20));
    EXPECT_EQ(View::runningAnimationCount(), 1u);
    // Alpha is animated under "opacity". The new frame both moves and resizes the view, so it
    // yields two keys, "position" and "bounds".
    EXPECT_EQ(view->layer().animationKeys(), (std::vector<std::string>{"opacity", "position", "bounds"}));
    advance(0.49);
    EXPECT_FALSE(finished);
    advance(0.01);
    EXPECT_EQ(finished, true);
    EXPECT_EQ(View::runningAnimationCount(), 0u);
    EXPECT_TRUE(view->layer().animationKeys().empty());
}

TEST_F(AnimationTest, RemovedAnimationsCompleteUnfinished) {
    auto view = View::create();
    std::vector<bool> calls;
    View::animateWithDuration(
        0.25, [&] { view->setAlpha(0.5); }, [&](bool f) { calls.push_back(f); });
    view->layer().removeAllAnimations();
    EXPECT_TRUE(calls.empty()); // heard after the caller's turn
    runUntilIdle();
    EXPECT_EQ(calls, std::vector<bool>{false});
    // Goes well past the original 0.25 duration to show that the removed animation does not
    // complete a second time.
    advance(1);
    EXPECT_EQ(calls, std::vector<bool>{false});
}

TEST_F(AnimationTest, AnimatingAKeyAgainAddsRatherThanCancels) {
    auto view = View::create();
    // Each pair holds the number of the animation and the flag its handler received, so both order
    // and outcome are checked.
    std::vector<std::pair<int, bool>> calls;
    View::animateWithDuration(
        0.3, [&] { view->setAlpha(0); }, [&](bool f) { calls.emplace_back(1, f); });
    advance(0.1);
    View::animateWithDuration(
        0.3, [&] { view->setAlpha(1); }, [&](bool f) { calls.emplace_back(2, f); });
    // The first animation runs from 0 to 0.3 and the second from 0.1 to 0.4. These two steps bring
    // the clock to 0.3 and then 0.5, so the first ends on its own time although the second uses
    // the same key.
    advance(0.2);
    advance(0.2);
    EXPECT_EQ(calls, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}}));
}

TEST_F(AnimationTest, ImmediateCasesCompleteOnTheNextTurn) {
    struct Case {
        const char* name;
        double duration;
        bool changes;
        bool enabled;
    };
    const Case cases[] = {
        {"zero duration", 0, true, true},
        {"nothing animatable changed", 0.3, false, true},
        {"animations off", 0.3, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = View::create();
        // The switch is static and outlives the view, so it is turned back on right after the
        // call, before the next case can inherit it.
        View::setAnimationsEnabled(c.enabled);
        std::optional<bool> finished;
        View::animateWithDuration(
            c.duration, 0, 0,
            [&] {
                if (c.changes)
                    view->setAlpha(0.2);
            },
            [&](bool f) { finished = f; });
        View::setAnimationsEnabled(true);
        // Even with nothing to wait for, the handler must not run inside animateWithDuration.
        // Callers can finish their own work first.
        EXPECT_FALSE(finished);
        runUntilIdle();
        EXPECT_EQ(finished, true);
        EXPECT_TRUE(view->layer().animationKeys().empty());
    }
}

TEST_F(AnimationTest, PerformWithoutAnimationInsideABlock) {
    auto view = View::create();
    std::optional<bool> finished;
    View::animateWithDuration(
        0.3, [&] { View::performWithoutAnimation([&] { view->setAlpha(0.5); }); }, [&](bool f) { finished = f; });
    // The inner call suppresses the animation, not the change: the value is set, no key is added,
    // and the outer completion still arrives as true on the next turn.
    EXPECT_EQ(view->alpha(), 0.5);
    EXPECT_TRUE(view->layer().animationKeys().empty());
    runUntilIdle();
    EXPECT_EQ(finished, true);
    // The suppression must end with the inner block, or later animations would be off too.
    EXPECT_TRUE(View::areAnimationsEnabled());
}

TEST_F(AnimationTest, RepeatingAnimationsRunUntilRemoved) {
    auto view = View::create();
    std::optional<bool> finished;
    View::animateWithDuration(
        0.5, 0, AnimationOptionRepeat | AnimationOptionAutoreverse, [&] { view->setAlpha(0.1); },
        [&](bool f) { finished = f; });
    // Long enough for 200 passes of 0.5 each, yet no completion is due, because a repeating
    // animation has no natural end.
    advance(100);
    EXPECT_FALSE(finished);
    view->layer().removeAnimationForKey("opacity");
    runUntilIdle();
    EXPECT_EQ(finished, false);
}

TEST_F(AnimationTest, ViewGoneMidAnimationStillCompletes) {
    std::optional<bool> finished;
    {
        // The block captures this local by reference, which works because animateWithDuration runs
        // the block before it returns. Leaving the scope then drops the test's only reference to
        // the view.
        auto view = View::create();
        View::animateWithDuration(
            0.3,
            [&] {
                view->setCenter({4, 4});
            },
            [&](bool f) { finished = f; });
    }
    // The clock is not advanced, so the completion comes from the view's destruction and not from
    // the 0.3 running out.
    runUntilIdle();
    EXPECT_EQ(finished, false);
}

TEST_F(AnimationTest, KeyedLayerAnimations) {
    auto layer = Layer::create();
    std::vector<std::string> events;
    auto group = Animation::group({Animation::basic("opacity"), Animation::basic("transform.scale")});
    group->duration = 0.5;
    group->didStart = [&] { events.push_back("start"); };
    group->didStop = [&](bool f) { events.push_back(f ? "stop finished" : "stop removed"); };
    layer->addAnimation(group, "animationGroup");
    group->duration = 9; // the layer keeps its own copy
    ASSERT_TRUE(layer->animationForKey("animationGroup"));
    EXPECT_EQ(layer->animationForKey("animationGroup")->duration, 0.5);
    runUntilIdle();
    EXPECT_EQ(events, std::vector<std::string>{"start"});
    advance(0.5);
    EXPECT_EQ(events, (std::vector<std::string>{"start", "stop finished"}));
    // By default a finished animation leaves the layer, unlike the bounce below.
    EXPECT_FALSE(layer->animationForKey("animationGroup"));

    // Kept after the end when asked to; replaced under the same key stops the old one.
    events.clear();
    auto bounce = Animation::keyframe("transform");
    bounce->duration = 1.0 / 3;
    // With this off, the animation stays under its key after its third of a second is over. It
    // still reports its stop as finished, so presence on the layer does not mean it is running.
    bounce->removedOnCompletion = false;
    bounce->fillMode = FillMode::Forwards;
    bounce->didStop = [&](bool f) { events.push_back(f ? "bounce finished" : "bounce removed"); };
    layer->addAnimation(bounce, "bouncing");
    advance(0.5);
    EXPECT_TRUE(layer->animationForKey("bouncing"));

    auto spin = Animation::basic("transform.rotation.z");
    spin->duration = 1;
    spin->repeatCount = Animation::kRepeatForever;
    spin->didStop = [&](bool f) { events.push_back(f ? "spin finished" : "spin removed"); };
    layer->addAnimation(spin, "rotateAnimation");
    // Reusing the key evicts the endless spin, which then reports false. The replacement has no
    // handlers and so adds nothing to events.
    layer->addAnimation(Animation::basic("transform.rotation.z"), "rotateAnimation");
    runUntilIdle();
    EXPECT_EQ(events, (std::vector<std::string>{"bounce finished", "spin removed"}));
}

} // namespace
