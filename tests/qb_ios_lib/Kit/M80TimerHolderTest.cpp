/*
 * Checks timers driven by a run loop that the test advances by hand, and the small helpers around
 * them. A holder owns one timer and refers weakly to a delegate, which it calls at each firing if
 * the delegate lives and answers the selector. Most holder tests start a timer, advance the loop
 * and compare the recorded firing times with the start. The later tests cover timers that run a
 * block, a proxy that forwards to a weakly held target, and the measuring of a block's running
 * time.
 */
#include "Funtion/Kit/M80TimerHolder.h"
#include "Funtion/Kit/M80Timer.h"
#include "Funtion/Kit/M80WeakProxy.h"
#include "Funtion/Kit/NSTimer+M80.h"
#include "support/PlatformTest.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using platform::RunLoopMode;
using testing_support::PlatformTest;

namespace {

struct Recorder : M80TimerHolderDelegate {
    void onM80TimerFired(M80TimerHolder& holder) override {
        // The time is stored before the hook runs, so a hook can tell from the size of times which
        // firing it is in, counting from 1.
        times.push_back(platform::now());
        if (onFire)
            onFire(holder);
    }
    bool respondsToSelector(std::string_view selector) const override {
        // Switching answers off refuses only the firing selector; other names are still answered.
        return answers || selector != "onM80TimerFired:";
    }
    std::vector<double> times;
    std::function<void(M80TimerHolder&)> onFire;
    bool answers = true;
};

class M80TimerHolderTest : public PlatformTest {
protected:
    double start = 0;
    void SetUp() override {
        PlatformTest::SetUp();
        // Firing times are compared relative to this moment, so the loop's clock need not begin at
        // zero.
        start = loop().now();
    }
    std::vector<double> elapsed(const Recorder& r) const {
        std::vector<double> out;
        for (double t : r.times)
            out.push_back(t - start);
        return out;
    }
};

TEST_F(M80TimerHolderTest, RepeatingTimerFiresEveryIntervalUntilStopped) {
    M80TimerHolder holder;
    auto delegate = std::make_shared<Recorder>();
    holder.startTimer(0.5, delegate, true);
    EXPECT_TRUE(holder.repeats());
    // Advancing 1.6 seconds passes the firings at 0.5, 1.0 and 1.5 and stops short of the one at
    // 2.0.
    advance(1.6);
    EXPECT_EQ(elapsed(*delegate), (std::vector<double>{0.5, 1.0, 1.5}));
    ASSERT_NE(holder.timer(), nullptr);

    holder.stopTimer();
    EXPECT_EQ(holder.timer(), nullptr);
    EXPECT_EQ(holder.timerDelegate(), nullptr);
    advance(5);
    EXPECT_EQ(delegate->times.size(), 3u); // the delegate still lives but hears nothing
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(M80TimerHolderTest, OneShotFiresOnceAndKeepsItsDelegate) {
    M80TimerHolder holder;
    auto delegate = std::make_shared<Recorder>();
    holder.startTimer(2.0, delegate, false);
    advance(10);
    EXPECT_EQ(elapsed(*delegate), std::vector<double>{2.0});
    // A finished one-shot lets go of its timer but not of its delegate, whereas stopTimer clears
    // both.
    EXPECT_EQ(holder.timer(), nullptr);
    EXPECT_EQ(holder.timerDelegate(), delegate);
    holder.stopTimer(); // only clears the delegate now
    EXPECT_EQ(holder.timerDelegate(), nullptr);
}

TEST_F(M80TimerHolderTest, OneShotHandlerThatRestartsKeepsTheNewTimer) {
    M80TimerHolder holder;
    auto delegate = std::make_shared<Recorder>();
    // The handler starts a new timer while the old one is still firing. The holder must not clear
    // its timer slot after the call, or it would lose the new one. The size check limits this to
    // the first firing, giving times of 1.0 and 1.0 + 3.0 = 4.0.
    delegate->onFire = [&](M80TimerHolder& h) {
        if (delegate->times.size() == 1)
            h.startTimer(3.0, delegate, false);
    };
    holder.startTimer(1.0, delegate, false);
    advance(1.0);
    ASSERT_NE(holder.timer(), nullptr);
    EXPECT_TRUE(holder.timer()->isValid());
    advance(10);
    EXPECT_EQ(elapsed(*delegate), (std::vector<double>{1.0, 4.0}));
    EXPECT_EQ(holder.timer(), nullptr);
}

TEST_F(M80TimerHolderTest, StartingAgainReplacesTheRunningTimer) {
    M80TimerHolder holder;
    auto first = std::make_shared<Recorder>();
    auto second = std::make_shared<Recorder>();
    holder.startTimer(1.0, first, true);
    // Keeping the first timer alive here lets the test see that it was invalidated and not merely
    // forgotten by the holder.
    auto firstTimer = holder.timer();
    holder.startTimer(1.5, second, true);
    EXPECT_FALSE(firstTimer->isValid());
    EXPECT_EQ(loop().pendingTimerCount(), 1u);
    // Within 3.0 seconds the first timer would have fired at 1.0, 2.0 and 3.0. The second, every
    // 1.5 seconds, fires at 1.5 and 3.0.
    advance(3.0);
    EXPECT_TRUE(first->times.empty());
    EXPECT_EQ(elapsed(*second), (std::vector<double>{1.5, 3.0}));
}

TEST_F(M80TimerHolderTest, FiringWithoutAnAnsweringDelegateDoesNothing) {
    struct Case {
        const char* name;
        bool keepDelegate;
        bool answers;
    };
    for (auto c : {Case{"gone", false, true}, Case{"not answering", true, false}}) {
        SCOPED_TRACE(c.name);
        M80TimerHolder holder;
        auto delegate = std::make_shared<Recorder>();
        delegate->answers = c.answers;
        holder.startTimer(1.0, delegate, true);
        // Watching weakly avoids keeping the delegate alive in the "gone" case. If the holder kept
        // it alive instead, it would have recorded the firings at 1.0 and 2.0, and the check below
        // would fail.
        std::weak_ptr<Recorder> watch = delegate;
        if (!c.keepDelegate)
            delegate.reset();
        advance(2.5);
        if (auto d = watch.lock()) {
            EXPECT_TRUE(d->times.empty());
        }
        EXPECT_NE(holder.timer(), nullptr); // the timer keeps running, silently
        holder.stopTimer();
    }
}

TEST_F(M80TimerHolderTest, DestroyingTheHolderStopsItsTimer) {
    auto delegate = std::make_shared<Recorder>();
    auto holder = std::make_unique<M80TimerHolder>();
    holder->startTimer(1.0, delegate, true);
    advance(1.0);
    holder.reset();
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
    advance(5.0);
    EXPECT_EQ(delegate->times.size(), 1u);
}

TEST_F(M80TimerHolderTest, DelegateMayDestroyTheHolderFromItsHandler) {
    auto delegate = std::make_shared<Recorder>();
    auto holder = std::make_unique<M80TimerHolder>();
    // The hook destroys the holder from inside the holder's own callback, so nothing in the firing
    // path may touch the holder afterwards. The hook itself belongs to the delegate, which stays
    // alive. A repeating timer would otherwise have fired three times by 3.0.
    delegate->onFire = [&](M80TimerHolder&) { holder.reset(); };
    holder->startTimer(1.0, delegate, true);
    advance(3.0);
    EXPECT_EQ(delegate->times.size(), 1u);
    EXPECT_EQ(loop().pendingTimerCount(), 0u);
}

TEST_F(M80TimerHolderTest, DefaultModeTimerWaitsWhileTracking) {
    M80TimerHolder holder;
    auto delegate = std::make_shared<Recorder>();
    holder.startTimer(1.0, delegate, false);
    // The timer falls due at 1.0 while the loop is tracking, so it is held back rather than lost,
    // and it fires once the default mode returns.
    loop().setMode(RunLoopMode::Tracking);
    advance(3.0);
    EXPECT_TRUE(delegate->times.empty());
    loop().setMode(RunLoopMode::Default);
    runUntilIdle();
    EXPECT_EQ(delegate->times.size(), 1u);
}

class M80BlockTimerTest : public PlatformTest {};

TEST_F(M80BlockTimerTest, UnscheduledTimerRunsItsBlockOnceAdded) {
    int fired = 0;
    // This timer is created without being put on a loop, so three seconds pass with no firing
    // until addTimer is called.
    auto timer = m80TimerWithTimeInterval(
        1.0, [&] { ++fired; }, true);
    advance(3.0);
    EXPECT_EQ(fired, 0);
    loop().addTimer(timer);
    advance(2.0);
    EXPECT_EQ(fired, 2);
    // The timer repeats and its block refers to the local counter, so it has to leave the loop
    // before the test returns.
    timer->invalidate();
}

TEST_F(M80BlockTimerTest, ScheduledTimerRunsItsBlockWhileOnlyTheLoopHoldsIt) {
    int fired = 0;
    m80ScheduledTimerWithTimeInterval(
        0.5, [&] { ++fired; }, false);
    advance(2.0);
    EXPECT_EQ(fired, 1);

    // An empty block makes a firing do nothing.
    m80ScheduledTimerWithTimeInterval(0.5, {}, false);
    advance(1.0);
    EXPECT_EQ(fired, 1);
}

// The three methods differ in what they return, an int, a string and nothing, so that the proxy
// can be checked for each kind.
struct Counter {
    int value = 0;
    int add(int n) { return value += n; }
    std::string name() const { return "counter"; }
    void reset() { value = 0; }
};

TEST(M80WeakProxyTest, ForwardsWhileTheTargetLivesAndYieldsNothingAfter) {
    auto counter = std::make_shared<Counter>();
    auto proxy = M80WeakProxy<Counter>::weakProxyForObject(counter);
    EXPECT_EQ(proxy->call(&Counter::add, 3), 3);
    EXPECT_EQ(proxy->call(&Counter::name), "counter");
    proxy->call(&Counter::reset);
    EXPECT_EQ(counter->value, 0);

    counter.reset();
    EXPECT_EQ(proxy->target(), nullptr);
    // With the target gone the method is not run, and the caller gets an empty value of its return
    // type: 0 for add and "" for name. For reset there is simply no effect.
    EXPECT_EQ(proxy->call(&Counter::add, 3), 0);
    EXPECT_EQ(proxy->call(&Counter::name), "");
    proxy->call(&Counter::reset);
}

TEST(M80TimerTest, TimeCostScalesTicksByTheTimeBase) {
    std::vector<uint64_t> readings{1000, 4000};
    size_t next = 0;
    bool ran = false;
    M80Timer::TickSource source{[] {
                                    return std::optional<M80Timer::TimeBase>({125, 3});
                                },
                                [&] { return readings[next++]; }};
    double cost = M80Timer::timeCost([&] { ran = true; }, source);
    EXPECT_TRUE(ran);
    EXPECT_DOUBLE_EQ(cost, 125000.0 / 1e9); // 3000 ticks * 125 / 3
}

TEST(M80TimerTest, TimeCostWithoutATimeBaseIsMinusOneAndSkipsTheBlock) {
    struct Case {
        const char* name;
        std::function<std::optional<M80Timer::TimeBase>()> timeBase;
    };
    const Case cases[] = {
        {"unreadable", [] { return std::optional<M80Timer::TimeBase>(); }},
        {"zero denominator",
         [] {
             // Ticks are divided by the second number, so a zero there cannot give a time and is
             // treated like a time base that could not be read.
             return std::optional<M80Timer::TimeBase>({1, 0});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool ran = false;
        EXPECT_EQ(M80Timer::timeCost([&] { ran = true; }, {c.timeBase, [] { return uint64_t{0}; }}), -1.0);
        EXPECT_FALSE(ran);
    }
}

TEST(M80TimerTest, SystemTimeCostIsSmallAndNotNegative) {
    // No source is passed, so the default clock is used. The upper bound is loose because real
    // time passes here.
    double cost = M80Timer::timeCost([] {});
    EXPECT_GE(cost, 0.0);
    EXPECT_LT(cost, 1.0);
}

} // namespace
