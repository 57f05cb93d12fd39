/*
 * Checks that calls reserved for a run loop's own thread abort when they come from another, and
 * that the thread-safe ones do not. Every foreign call goes through one helper that starts a
 * thread and waits for it. The abort cases exist only in builds without NDEBUG and run in child
 * processes, so the loop of the test's own process is left as it was.
 */
#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

using testing_support::PlatformTest;

// Joining before the return lets callers capture their locals by reference.
void onOtherThread(const std::function<void()>& work) {
    std::thread(work).join();
}

// Only its address is used, as the key of an observer that was never registered.
int observerTag;

class MainLoopCheckerTest : public PlatformTest {};

#ifndef NDEBUG
class MainLoopCheckerDeathTest : public MainLoopCheckerTest {
protected:
    void SetUp() override {
        // The fixture's process may already hold other threads; re-running the test in a fresh one is safe.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        MainLoopCheckerTest::SetUp();
    }
};

TEST_F(MainLoopCheckerDeathTest, MainLoopOnlyCallsFromAnotherThreadAbortWithTheirName) {
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* logged;
    };
    // The last field is the name the check reports, which can differ from the method called:
    // scheduleTimer is reported as addTimer.
    const Case cases[] = {
        {"timer", [] { platform::RunLoop::main().scheduleTimer(1, false, [](platform::Timer&) {}); }, "addTimer"},
        {"drive", [] { platform::RunLoop::main().runUntilIdle(); }, "runUntilIdle"},
        {"mode", [] { platform::RunLoop::main().setMode(platform::RunLoopMode::Tracking); }, "setMode"},
        {"observe", [] { auto t = platform::NotificationCenter::defaultCenter().addObserver("x", nullptr, nullptr); },
         "addObserver"},
        {"remove", [] { platform::NotificationCenter::defaultCenter().removeObserver(&observerTag); },
         "removeObserver"},
        // The instance itself is taken on the main loop: its getter makes a check of its own.
        {"life cycle", [&app = platform::Application::shared()] { app.enterBackground(); }, "enterBackground"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(onOtherThread(c.call), std::string("called off its run loop's thread: .*") + c.logged);
    }
}

TEST_F(MainLoopCheckerDeathTest, ATimerInvalidatedFromAnotherThreadAborts) {
    // Made on the loop's own thread, so the invalidation is the only call that crosses over.
    auto timer = loop().scheduleTimer(1, false, [](platform::Timer&) {});
    EXPECT_DEATH(onOtherThread([&] { timer->invalidate(); }), "Timer::invalidate");
}
#endif

TEST_F(MainLoopCheckerTest, ThreadSafeEntryPointsAndALoopOfItsOwnPassFromOtherThreads) {
    std::atomic<int> fired{0};
    onOtherThread([&] {
        // Posting is the way in from a worker.
        platform::RunLoop::main().post([] {});
        platform::RunLoop::main().dispatchAfter(0, [] {});
        platform::NotificationCenter::defaultCenter().post("FromWorker");
        // A worker that owns a loop drives it.
        platform::RunLoop own(std::make_shared<platform::ManualClock>());
        auto timer = own.scheduleTimer(1, false, [&](platform::Timer&) { ++fired; });
        own.setMode(platform::RunLoopMode::Tracking);
        // Tracking would hold back a timer of the default mode, so the mode has to return before
        // the clock advances.
        own.setMode(platform::RunLoopMode::Default);
        own.advance(1);
        timer->invalidate();
    });
    int delivered = 0;
    // Registered after the worker has already posted, yet it still receives the notification,
    // because a post from another thread is delivered only when the main loop turns.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        "FromWorker", nullptr, [&](const platform::Notification&) { ++delivered; });
    runUntilIdle();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(delivered, 1);
}

} // namespace
