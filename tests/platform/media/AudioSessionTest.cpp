/*
 * Tests the shared audio session and the shared remote control center: refused and accepted
 * changes of category, route changes with their notification, and remote events. The session's
 * setters return an error when refused and nothing on success, so EXPECT_FALSE around them means
 * that the call worked. Observers and the handler run within the call that triggers them, so
 * results are checked right after it.
 */
#include "support/PlatformTest.h"

#include "platform/NotificationCenter.h"
#include "platform/media/AudioSession.h"
#include "platform/media/RemoteControlCenter.h"

#include <gtest/gtest.h>

namespace {

using AudioSessionTest = testing_support::PlatformTest;
using platform::AudioSession;

TEST_F(AudioSessionTest, ARefusedChangeChangesNothingAndTheOthersGoOn) {
    auto& session = AudioSession::shared();
    EXPECT_EQ(session.category(), AudioSession::CategorySoloAmbient);
    EXPECT_FALSE(session.isActive());
    session.refuseSetCategory("Session busy");
    auto refused = session.setCategory(AudioSession::CategoryPlayAndRecord, 12);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->localizedDescription, "Session busy");
    EXPECT_EQ(session.category(), AudioSession::CategorySoloAmbient);
    // The refusal set above concerns the category only; activating the session still works.
    EXPECT_FALSE(session.setActive(true));
    EXPECT_TRUE(session.isActive());
    session.refuseSetCategory(std::nullopt);
    EXPECT_FALSE(session.setCategory(AudioSession::CategoryPlayAndRecord, 14));
    EXPECT_EQ(session.categoryOptions(), 14u);
    // The refused call is counted as well as the accepted one.
    EXPECT_EQ(session.setCategoryCalls(), 2);
}

TEST_F(AudioSessionTest, AnyRouteIsTakenBeforeItsChangeIsPosted) {
    auto& session = AudioSession::shared();
    using Port = AudioSession::Port;
    std::vector<std::vector<Port>> seen;
    std::vector<int64_t> reasons;
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        AudioSession::RouteChangeNotification, nullptr, [&](const platform::Notification& note) {
            // Reads the route from the session and not from the notification, so the test fails if
            // the change is posted before the new route is in place.
            seen.push_back(session.outputs());
            auto reason = platform::userInfoValue<int64_t>(note.userInfo, AudioSession::kRouteChangeReasonKey);
            // -1 marks a notification without a reason, which the expected list does not contain.
            reasons.push_back(reason ? *reason : -1);
        });
    session.setRoute({Port::BuiltInReceiver, Port::Bluetooth}, AudioSession::ReasonNewDeviceAvailable);
    // A route without any outputs is valid and is announced like the others.
    session.setRoute({}, AudioSession::ReasonRouteConfigurationChange);
    EXPECT_EQ(seen, (std::vector<std::vector<Port>>{{Port::BuiltInReceiver, Port::Bluetooth}, {}}));
    EXPECT_EQ(reasons, (std::vector<int64_t>{1, 8}));
}

TEST_F(AudioSessionTest, RemoteControlsReachTheHandlerOnlyWhileReceiving) {
    auto& center = platform::RemoteControlCenter::shared();
    std::vector<int64_t> got;
    center.setHandler([&](const platform::RemoteControlEvent& event) { got.push_back(event.subtype); });
    EXPECT_FALSE(center.send({2, platform::RemoteControlEvent::Play}));
    center.beginReceivingRemoteControlEvents();
    EXPECT_TRUE(center.send({2, platform::RemoteControlEvent::NextTrack}));
    center.endReceivingRemoteControlEvents();
    EXPECT_FALSE(center.send({2, platform::RemoteControlEvent::Pause}));
    // Only the event sent between begin and end arrived; the two refused ones are not delivered
    // later either.
    EXPECT_EQ(got, (std::vector<int64_t>{104}));
}

} // namespace
