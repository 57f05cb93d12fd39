/*
 * Covers how the notification centre matches, delivers and removes observers, both for observers
 * held by a token and for those registered under an owner's address. Posts on the main thread are
 * delivered before post returns, while those from a worker wait for the main loop to turn. A token
 * removes its observer when it is destroyed, which is why the tests keep tokens in variables, and
 * the last test takes that removal into program exit.
 */
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "support/PlatformTest.h"

#include <cstdlib>

#include <string>
#include <thread>
#include <vector>

using platform::Notification;
using platform::NotificationCenter;
using platform::NotificationToken;
using testing_support::PlatformTest;

namespace {

class NotificationCenterTest : public PlatformTest {
protected:
    NotificationCenter& center() { return NotificationCenter::defaultCenter(); }
};

TEST_F(NotificationCenterTest, DeliversInRegistrationOrderByExactName) {
    std::string order;
    // The run of blanks is part of the name. Matching neither trims nor collapses it, so the
    // spelling with a shorter run is a different notification.
    auto a = center().addObserver("NotificationAccount  Account  Did   Changed", nullptr,
                                  [&](const Notification&) { order += "a"; });
    auto b = center().addObserver("NotificationAccount  Account  Did Changed", nullptr,
                                  [&](const Notification&) { order += "x"; }); // one blank fewer
    auto c = center().addObserver("NotificationAccount  Account  Did   Changed", nullptr,
                                  [&](const Notification&) { order += "c"; });
    center().post("NotificationAccount  Account  Did   Changed");
    EXPECT_EQ(order, "ac");
}

TEST_F(NotificationCenterTest, ObjectFilterAndUserInfo) {
    auto sender = std::make_shared<int>(1);
    auto other = std::make_shared<int>(2);
    std::vector<int64_t> seen;
    // The filter compares the sender's address, not its value. A user info value of another kind
    // comes back as null, so the string posted last is delivered but adds nothing to the list.
    auto token = center().addObserver("Changed", sender.get(), [&](const Notification& n) {
        if (auto* v = platform::userInfoValue<int64_t>(n.userInfo, "new"))
            seen.push_back(*v);
    });
    center().post("Changed", other, {{"new", int64_t(5)}});
    center().post("Changed", sender, {{"new", int64_t(4)}});
    center().post("Changed", sender, {{"new", std::string("wrong kind")}});
    EXPECT_EQ(seen, (std::vector<int64_t>{4}));
}

TEST_F(NotificationCenterTest, ObserverRemovedDuringDeliveryIsNotCalledAfterwards) {
    std::string order;
    // Declared ahead of the first observer, whose action refers to it, and filled in only
    // afterwards.
    NotificationToken second;
    auto first = center().addObserver("N", nullptr, [&](const Notification&) {
        order += "1";
        second.remove();
    });
    second = center().addObserver("N", nullptr, [&](const Notification&) { order += "2"; });
    auto third = center().addObserver("N", nullptr, [&](const Notification&) { order += "3"; });
    center().post("N");
    center().post("N");
    // The removal counts within the post under way, so the second observer never runs. The second
    // post removes it again, which has no effect.
    EXPECT_EQ(order, "1313");
}

TEST_F(NotificationCenterTest, TokenDestructorAndOwnerRemoval) {
    int calls = 0;
    {
        auto token = center().addObserver("N", nullptr, [&](const Notification&) { ++calls; });
        center().post("N");
    }
    int owner = 0;
    // An observer registered under an owner lasts until removeObserver is called with that
    // address. The total is 1 from the token's block plus 10 from the one post before the removal.
    center().addObserver(&owner, "N", nullptr, [&](const Notification&) { calls += 10; });
    center().post("N");
    center().removeObserver(&owner);
    center().post("N");
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(center().observerCount(), 0u);
}

TEST_F(NotificationCenterTest, PostFromAnotherThreadArrivesOnTheMainLoop) {
    std::thread::id deliveredOn;
    auto token = center().addObserver("FromWorker", nullptr,
                                      [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread([&] { center().post("FromWorker"); }).join();
    // Still the empty id: the worker has finished its post, but nothing is delivered until the
    // loop turns.
    EXPECT_EQ(deliveredOn, std::thread::id());
    runUntilIdle();
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

// A shared instance made before the centre, observing it: its holder is the older static, so at exit the
// instance goes after the centre, and its token still removes itself.
struct EarlyObserver {
    platform::NotificationToken token;
};

TEST(NotificationCenterExitTest, TokensOfSharedInstancesMadeFirstOutliveNothingAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test alone, in a fresh process where nothing has made the centre yet.
    EXPECT_EXIT(
        {
            platform::Shared<EarlyObserver>::get([] {
                auto observer = std::make_shared<EarlyObserver>();
                // This first use creates the centre while the holder is already in place. Statics
                // are destroyed in reverse order, so the centre goes first, and the exit code is 0
                // only if the token copes with that.
                observer->token =
                    NotificationCenter::defaultCenter().addObserver("Changed", nullptr, [](const Notification&) {});
                return observer;
            });
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
