/*
 * Tests how a list of network interfaces is turned into a reachability state, and how the shared
 * object changes and announces that state. The state comes from a measurement or from an override
 * that hides it; each visible change is posted as a notification, which the fixture records in
 * order. Overrides act at once, while monitoring measures only when the main loop turns. Two tests
 * read the machine's real interfaces and so expect no fixed result.
 */
#include "platform/Reachability.h"

#include "platform/NotificationCenter.h"
#include "support/PlatformTest.h"

#include <netinet/in.h>

using platform::InterfaceAddress;
using platform::Reachability;
using platform::ReachabilityState;

namespace {

class ReachabilityTest : public testing_support::PlatformTest {
protected:
    std::vector<ReachabilityState> observed;
    // Declared after the list it feeds, so it is destroyed first and no notification can reach a
    // list that is gone.
    platform::NotificationToken token;

    void SetUp() override {
        PlatformTest::SetUp();
        token = platform::NotificationCenter::defaultCenter().addObserver(
            Reachability::ChangedNotification, nullptr, [this](const platform::Notification& note) {
                // A failed assertion leaves only this lambda, which is enough to keep the null
                // pointer from being read.
                auto* state = platform::userInfoValue<ReachabilityState>(note.userInfo, "state");
                ASSERT_NE(state, nullptr);
                observed.push_back(*state);
            });
    }
};

// The defaults describe a working interface, so a case spells out only what is wrong with its own.
InterfaceAddress iface(std::string name, int family, std::string address, bool up = true, bool running = true,
                       bool loopback = false) {
    // The values follow the member order of InterfaceAddress, not the parameter order. The three
    // flags are all bool, so swapping them would still compile.
    return {std::move(name), up, running, loopback, family, std::move(address)};
}

} // namespace

TEST(ReachabilityClassify, InterfaceTable) {
    struct Case {
        const char* what;
        std::vector<InterfaceAddress> interfaces;
        ReachabilityState expected;
    };
    // An interface counts only when it is up, running, not loopback and has an address that is not
    // link-local. Ethernet is reported as WiFi too, and WiFi wins over a modem even when the modem
    // is listed first.
    const std::vector<Case> cases = {
        {"nothing", {}, ReachabilityState::NotReachable},
        {"loopback only", {iface("lo", AF_INET, "127.0.0.1", true, true, true)}, ReachabilityState::NotReachable},
        {"ethernet up",
         {iface("lo", AF_INET, "127.0.0.1", true, true, true), iface("eth0", AF_INET, "10.0.0.2")},
         ReachabilityState::WiFi},
        {"wifi down", {iface("wlan0", AF_INET, "10.0.0.2", false, false)}, ReachabilityState::NotReachable},
        {"cable unplugged", {iface("eth0", AF_INET, "10.0.0.2", true, false)}, ReachabilityState::NotReachable},
        {"link without address", {iface("eth0", 0, "")}, ReachabilityState::NotReachable},
        {"link-local IPv6 only", {iface("eth0", AF_INET6, "fe80::1%eth0")}, ReachabilityState::NotReachable},
        {"global IPv6", {iface("eth0", AF_INET6, "2001:db8::2")}, ReachabilityState::WiFi},
        {"modem only", {iface("wwan0", AF_INET, "100.64.0.2")}, ReachabilityState::Cellular},
        {"modem and wifi",
         {iface("wwan0", AF_INET, "100.64.0.2"), iface("wlan0", AF_INET, "192.168.1.5")},
         ReachabilityState::WiFi},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Reachability::classify(c.interfaces), c.expected) << c.what;
}

TEST_F(ReachabilityTest, UnknownUntilMeasuredOrPinned) {
    EXPECT_EQ(Reachability::shared().state(), ReachabilityState::Unknown);
    // Unknown counts as not reachable.
    EXPECT_FALSE(Reachability::shared().isReachable());
    EXPECT_TRUE(observed.empty());
}

TEST_F(ReachabilityTest, OverridePostsEachVisibleChange) {
    auto& reachability = Reachability::shared();
    reachability.setOverride(ReachabilityState::WiFi);
    reachability.setOverride(ReachabilityState::WiFi); // no change, no post
    reachability.setOverride(ReachabilityState::Cellular);
    reachability.setOverride(ReachabilityState::NotReachable);
    // Four calls give three posts. The loop has not turned, so the posts were delivered within the
    // calls.
    EXPECT_EQ(observed,
              (std::vector{ReachabilityState::WiFi, ReachabilityState::Cellular, ReachabilityState::NotReachable}));
    EXPECT_EQ(reachability.state(), ReachabilityState::NotReachable);

    // Lifting the pin returns to the measured state, which is still unknown here.
    reachability.setOverride(std::nullopt);
    EXPECT_EQ(observed.back(), ReachabilityState::Unknown);
}

TEST_F(ReachabilityTest, PinnedStateHidesMeasurement) {
    auto& reachability = Reachability::shared();
    reachability.setOverride(ReachabilityState::Cellular);
    reachability.refresh();
    EXPECT_EQ(reachability.state(), ReachabilityState::Cellular);
    // The one entry comes from setting the override; refresh adds none.
    EXPECT_EQ(observed, std::vector{ReachabilityState::Cellular});
}

TEST_F(ReachabilityTest, MonitoringMeasuresOnTheMainLoop) {
    auto& reachability = Reachability::shared();
    reachability.startMonitoring();
    EXPECT_TRUE(reachability.isMonitoring());
    EXPECT_EQ(reachability.state(), ReachabilityState::Unknown); // not before the loop turns
    runUntilIdle();
    // The expected state is worked out from this machine's own interfaces, so the test holds with
    // or without a network, provided they do not change between the two readings.
    auto interfaces = platform::listInterfaceAddresses();
    ASSERT_TRUE(interfaces.has_value());
    EXPECT_EQ(reachability.state(), Reachability::classify(*interfaces));
    // Leaving Unknown is a single change, whatever was measured, even if that is NotReachable.
    ASSERT_EQ(observed.size(), 1u);
    EXPECT_EQ(observed[0], reachability.state());
    reachability.stopMonitoring();
    EXPECT_FALSE(reachability.isMonitoring());
}

TEST(InterfaceAddresses, ListsNumericAddresses) {
    auto interfaces = platform::listInterfaceAddresses();
    ASSERT_TRUE(interfaces.has_value());
    for (const auto& entry : *interfaces) {
        if (entry.family == AF_INET)
            EXPECT_EQ(std::count(entry.address.begin(), entry.address.end(), '.'), 3) << entry.address;
        else if (entry.family == AF_INET6)
            EXPECT_NE(entry.address.find(':'), std::string::npos) << entry.address;
        else
            EXPECT_TRUE(entry.address.empty());
    }
}
