/*
 * Checks the static calls of QBDevice and QBApplication: identifiers kept in user defaults, device
 * names and network codes worked out by table, interface addresses, bundle facts, store pages and
 * the store version lookup. A test sets up the platform through Settings, UserDefaults or
 * Reachability, makes the call and compares the exact text or code. Calls that take their inputs
 * as arguments are tested as plain tables without a fixture, while those that read shared state
 * run under PlatformTest. The version lookup answers through a callback, so its tests have to turn
 * the main loop before they read the result.
 */
#include "Base/Device/QBDevice.h"
#include "Base/Device/QBApplication.h"

#include "platform/Application.h"
#include "platform/Bundle.h"
#include "platform/Reachability.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "qb_ios_lib/Http/LoopbackHttpServer.h"
#include "support/PlatformTest.h"

#include <netinet/in.h>
#include <regex>
#include <unistd.h>

using platform::ReachabilityState;
using platform::Settings;
using platform::UserDefaults;
using testing_support::LoopbackHttpServer;

namespace {

// Identifiers are cached in the process and also stored in user defaults, so the tests need to
// drop the first and keep the second. Settings written before restart() are gone after it as well,
// so a test that still needs them sets them again.
class QBDeviceTest : public testing_support::PlatformTest {
protected:
    // A later start of the application: process caches and shared objects are gone, files stay.
    void restart() { platform::SharedInstances::resetAll(); }
};

// Accepts upper-case hex digits in groups of 8-4-4-4-12: 32 digits and 4 hyphens make 36
// characters. regex_match has to cover the whole text, so a longer string that merely contains a
// UUID fails.
bool looksLikeUUID(const std::string& text) {
    // static, so the pattern is compiled on the first call and then reused.
    static const std::regex uuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    return std::regex_match(text, uuid);
}

} // namespace

TEST_F(QBDeviceTest, DeviceIDPrefersAnalyticsThenVendorThenTime) {
    struct Case {
        const char* what;
        std::optional<std::string> analytics;
        std::string vendor; // empty: the platform offers none
        std::string expected;
    };
    // The last resort is a time stamp: the fixture's clock stands at 1700000000 seconds, printed
    // with six decimals.
    const std::vector<Case> cases = {
        {"analytics id first", "UM-123", "11111111-2222-3333-4444-555555555555", "UM-123"},
        {"vendor id", std::nullopt, "11111111-2222-3333-4444-555555555555", "11111111-2222-3333-4444-555555555555"},
        {"neither", std::nullopt, "", "unknown-1700000000.000000"},
        {"empty analytics id", "", "AAAAAAAA-2222-3333-4444-555555555555", "AAAAAAAA-2222-3333-4444-555555555555"},
    };
    for (const auto& c : cases) {
        // restart() drops the id cached by the case before, and that case's settings with it. The
        // stored id outlives a restart and has to be removed as well, or the later cases would
        // read back UM-123 from the first.
        restart();
        UserDefaults::standard().removeObjectForKey("QBDeviceID");
        // Without a value the setting stays unset. That differs from the last case, where it is
        // set but empty and must be passed over for the vendor id.
        if (c.analytics)
            Settings::shared().set("device_analytics_id", *c.analytics);
        Settings::shared().set("device_vendor_identifier", c.vendor);
        EXPECT_EQ(QBDevice::deviceID(), c.expected) << c.what;
        // The chosen id must also be written, since a later start reads it instead of choosing
        // again.
        EXPECT_EQ(UserDefaults::standard().stringForKey("QBDeviceID"), c.expected) << c.what;
    }
}

TEST_F(QBDeviceTest, DeviceIDNeverChangesOnceWritten) {
    Settings::shared().set("device_vendor_identifier", "");
    const std::string first = QBDevice::deviceID();
    EXPECT_EQ(first, "unknown-1700000000.000000");

    // Five seconds later and with a vendor id now on offer, a fresh choice would give another
    // text, so an equal result can only come from the stored value.
    advance(5);
    restart();
    Settings::shared().set("device_vendor_identifier", "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(QBDevice::deviceID(), first);

    // Within a process the stored value is read once.
    UserDefaults::standard().setString("QBDeviceID", "changed-behind-our-back");
    EXPECT_EQ(QBDevice::deviceID(), first);

    // An emptied value is made again.
    restart();
    UserDefaults::standard().setString("QBDeviceID", "");
    Settings::shared().set("device_vendor_identifier", "11111111-2222-3333-4444-555555555555");
    // Empty counts as missing, so the choice runs again and this time finds the vendor id.
    EXPECT_EQ(QBDevice::deviceID(), "11111111-2222-3333-4444-555555555555");
}

TEST_F(QBDeviceTest, DeviceUUIDIsRandomAndStable) {
    const std::string uuid = QBDevice::deviceUUID();
    EXPECT_EQ(uuid.size(), 36u);
    EXPECT_TRUE(looksLikeUUID(uuid)) << uuid;
    EXPECT_EQ(UserDefaults::standard().stringForKey("QBDeviceUUID"), uuid);
    restart();
    EXPECT_EQ(QBDevice::deviceUUID(), uuid);

    // Both copies have to go: with the cached one left in place, removing the key would not show.
    restart();
    UserDefaults::standard().removeObjectForKey("QBDeviceUUID");
    EXPECT_NE(QBDevice::deviceUUID(), uuid);
    // Two calls in one process must differ, so the stability checked above comes from storing the
    // value and not from the generator.
    EXPECT_NE(QBDevice::makeUUIDString(), QBDevice::makeUUIDString());
}

TEST_F(QBDeviceTest, VendorIdentifier) {
    // An empty setting stands for a platform without a vendor id: idfvString() reports that as
    // nullopt, IDFV() as an empty string.
    Settings::shared().set("device_vendor_identifier", "");
    EXPECT_EQ(QBDevice::idfvString(), std::nullopt);
    EXPECT_EQ(QBDevice::IDFV(), "");
    Settings::shared().set("device_vendor_identifier", "11111111-2222-3333-4444-555555555555");
    EXPECT_EQ(QBDevice::IDFV(), "11111111-2222-3333-4444-555555555555");

    // Without a setting the machine's own, when it has one, is a stable UUID text.
    Settings::shared().set("device_vendor_identifier", nullptr);
    // The machine running the test may have no identifier, so the form and the stability are
    // checked only when there is one.
    if (auto derived = QBDevice::idfvString()) {
        EXPECT_TRUE(looksLikeUUID(*derived)) << *derived;
        EXPECT_EQ(QBDevice::idfvString(), derived);
    }
    EXPECT_EQ(QBDevice::umDeviceID(), std::nullopt);
}

TEST(QBDeviceNames, ByHardwareIdentifier) {
    struct Case {
        const char* model;
        double width;
        const char* expected;
    };
    // A known identifier gives its product name, an unknown one comes back unchanged, as iPhone9,1
    // and aarch64 do. The simulator's x86_64 does not tell phone from tablet, so the width
    // decides: 767.5 is still an iPhone, 768 is already an iPad.
    const std::vector<Case> cases = {
        {"iPad4,9", 768, "iPad mini 3G (Cellular)"},
        {"iPad4,5", 768, "iPad mini 2G (Cellular)"},
        {"iPhone7,2", 375, "iPhone 6"},
        {"AppleTV3,2", 375, "Apple TV 3G"},
        {"iPhone9,1", 375, "iPhone9,1"},
        {"x86_64", 375, "iPhone Simulator"},
        {"x86_64", 767.5, "iPhone Simulator"},
        {"x86_64", 768, "iPad Simulator"},
        {"i386", 320, "iPhone Simulator"},
        {"aarch64", 375, "aarch64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBDevice::deviceNameForModel(c.model, c.width), c.expected) << c.model << " " << c.width;
}

TEST_F(QBDeviceTest, NameWithModelAndDesktopDefaults) {
    Settings::shared().set("device_hardware_model", "iPhone7,2");
    EXPECT_EQ(QBDevice::deviceNameWithDeviceModel(true), "iPhone 6 (iPhone7,2)");
    EXPECT_EQ(QBDevice::deviceNameWithDeviceModel(false), "iPhone 6");

    // null takes the setting away and the model then comes from the machine itself. Its text
    // differs between machines, so the test only asks that there is some.
    Settings::shared().set("device_hardware_model", nullptr);
    EXPECT_FALSE(QBDevice::deviceModel().empty());
    Settings::shared().set("device_hardware_model", "x86_64");
    // 1024 is past the 768 limit, so the same x86_64 now counts as an iPad.
    Settings::shared().set("device_screen_width", 1024);
    EXPECT_EQ(QBDevice::deviceName(), "iPad Simulator");

    EXPECT_EQ(QBDevice::getCellularProviderName(), "");
    Settings::shared().set("device_carrier_name", "China Mobile");
    EXPECT_EQ(QBDevice::getCellularProviderName(), "China Mobile");
}

TEST(QBDeviceNetStatus, Table) {
    namespace radio = QBRadioAccessTechnology;
    struct Case {
        ReachabilityState state;
        double version;
        std::optional<std::string> radio;
        int64_t expected;
    };
    // The rows show which input wins. Wi-Fi gives 1 even with a radio named, and missing or
    // unknown reachability gives 1001 even with LTE. Cellular on system version 6.1 gives 1003
    // although the radio says LTE. From 7.0 on the radio decides: 4 for LTE, 2 for the older ones
    // listed, 1002 for none or for a name the table does not know.
    const std::vector<Case> cases = {
        {ReachabilityState::WiFi, 10.0, radio::LTE, 1},
        {ReachabilityState::NotReachable, 10.0, std::nullopt, 1001},
        {ReachabilityState::Unknown, 10.0, radio::LTE, 1001},
        {ReachabilityState::Cellular, 6.1, radio::LTE, 1003},
        {ReachabilityState::Cellular, 10.0, radio::HSDPA, 2},
        {ReachabilityState::Cellular, 7.0, radio::GPRS, 2},
        {ReachabilityState::Cellular, 9.3, radio::eHRPD, 2},
        {ReachabilityState::Cellular, 9.3, radio::CDMAEVDORevB, 2},
        {ReachabilityState::Cellular, 10.0, radio::LTE, 4},
        {ReachabilityState::Cellular, 10.0, std::nullopt, 1002},
        {ReachabilityState::Cellular, 10.0, std::string("CTRadioAccessTechnologyNR"), 1002},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QBDevice::netStatusFor(c.state, c.version, c.radio), c.expected)
            << static_cast<int>(c.state) << " " << c.version << " " << c.radio.value_or("none");
}

TEST_F(QBDeviceTest, NetStatusFollowsReachabilityAndRadio) {
    EXPECT_EQ(QBDevice::netStatus(), 1001); // no state yet
    platform::Reachability::shared().setOverride(ReachabilityState::WiFi);
    EXPECT_EQ(QBDevice::netStatus(), 1);
    platform::Reachability::shared().setOverride(ReachabilityState::Cellular);
    // Cellular alone is not enough: no radio technology is set yet, which gives the code for an
    // unknown one.
    EXPECT_EQ(QBDevice::netStatus(), 1002);
    Settings::shared().set("device_radio_technology", QBRadioAccessTechnology::LTE);
    EXPECT_EQ(QBDevice::getCurrentRadioAccessTechnology(), QBRadioAccessTechnology::LTE);
    EXPECT_EQ(QBDevice::netStatus(), 4);
    // The LTE setting is still in place, but under 6.1 the radio is reported as unknown and the
    // version decides the status.
    Settings::shared().set("device_system_version", "6.1");
    EXPECT_EQ(QBDevice::getCurrentRadioAccessTechnology(), "unknown");
    EXPECT_EQ(QBDevice::netStatus(), 1003);
}

TEST(QBDeviceAddresses, UpRunningAndNotLoopback) {
    using platform::InterfaceAddress;
    // Three rows must drop out: lo is a loopback, the second eth0 row has neither family nor
    // address, and eth1 is up but not running. The rest keep their order, and the IPv6 text keeps
    // its %wlan0 scope.
    const std::vector<InterfaceAddress> interfaces = {
        {"lo", true, true, true, AF_INET, "127.0.0.1"},
        {"eth0", true, true, false, AF_INET, "10.0.0.2"},
        {"eth0", true, true, false, 0, ""},
        {"eth1", true, false, false, AF_INET, "10.0.1.2"},
        {"wlan0", true, true, false, AF_INET6, "fe80::1%wlan0"},
        {"wlan0", true, true, false, AF_INET, "192.168.1.3"},
    };
    EXPECT_EQ(QBDevice::localIPAddressesFrom(interfaces),
              (std::vector<std::string>{"10.0.0.2", "fe80::1%wlan0", "192.168.1.3"}));
    // This asks the real machine. It may have no other interface, in which case the loop checks
    // nothing.
    for (const auto& address : QBDevice::localIPAddresses()) {
        EXPECT_NE(address, "127.0.0.1");
        EXPECT_NE(address, "::1");
    }
}

// These tests need no restart helper, so the platform fixture is used as it is, under a suite name
// of its own.
class QBApplicationTest : public testing_support::PlatformTest {};

TEST_F(QBApplicationTest, BundleFactsAndFolders) {
    // Expected values come from the bundle itself, so a new version number does not break the
    // test. A missing key counts as empty text.
    const auto& info = platform::Bundle::main().infoDictionary();
    EXPECT_EQ(QBApplication::applicationName(), info.value("CFBundleDisplayName", ""));
    EXPECT_EQ(QBApplication::applicationVersion(), info.value("CFBundleShortVersionString", ""));
    EXPECT_EQ(QBApplication::applicationBuildVersion(), info.value("CFBundleVersion", ""));
    EXPECT_EQ(QBApplication::applicationBundleIdentifier(), platform::Bundle::main().bundleIdentifier());
    // Two empty strings would pass the comparison above, so the version must also hold something.
    EXPECT_FALSE(QBApplication::applicationVersion().empty());

    EXPECT_EQ(QBApplication::documentPath(), platform::Sandbox::documents().string());
    EXPECT_EQ(QBApplication::libraryPath(), platform::Sandbox::library().string());
    EXPECT_EQ(QBApplication::cachesPath(), platform::Sandbox::caches().string());
    EXPECT_EQ(QBApplication::tmpPath(), platform::Sandbox::tmp().string());
    EXPECT_EQ(QBApplication::crashFilePath(), (platform::Sandbox::documents() / "crashlog").string());
    // rfind with position 0 can match only at the start, so this asks whether the path begins with
    // the test's own sandbox root.
    EXPECT_EQ(QBApplication::documentPath().rfind(sandboxRoot().string(), 0), 0u);
}

TEST_F(QBApplicationTest, TokenLanguagesAndProcess) {
    // Each byte becomes two lower-case hex digits with the leading zero kept: 0x01 gives 01 and
    // 0xAB gives ab.
    EXPECT_EQ(QBApplication::deviceTokenStringWithData("\x01\xAB"), "01ab");
    EXPECT_EQ(QBApplication::deviceTokenStringWithData(""), "");
    platform::StringTable::shared().setPreferredLanguages({"en-US", "zh-Hans-CN"});
    // The first preferred language is returned with its region, not shortened to en.
    EXPECT_EQ(QBApplication::currentLanguage(), "en-US");
    EXPECT_FALSE(QBApplication::localeLanguageCode().empty());
    EXPECT_EQ(QBApplication::processIdentifier(), static_cast<int64_t>(::getpid()));
}

TEST_F(QBApplicationTest, StorePages) {
    EXPECT_EQ(QBApplication::downloadAppURL("123456"), "https://itunes.apple.com/app/id123456?mt=8");
    EXPECT_EQ(QBApplication::rateAppURL("123456"),
              "https://itunes.apple.com/WebObjects/MZStore.woa/wa/viewContentsUserReviews?id=123456&pageNumber=0"
              "&sortOrdering=2&type=Purple+Software&mt=8");
    // A store id never adds its own query parts.
    EXPECT_EQ(QBApplication::downloadAppURL("1&x=2"), "https://itunes.apple.com/app/id1%26x%3D2?mt=8");

    // The base ends in a slash and the paths below still have just one after the host, so joining
    // must not double it.
    Settings::shared().set("store_web_base", "https://store.example/");
    QBApplication::gotoItunesForRateApp("42");
    QBApplication::gotoItunesForDownloadApp("42");
    // The application object records the opened addresses in call order: first the rating page,
    // then the download page.
    EXPECT_EQ(platform::Application::shared().openedURLs(),
              (std::vector<std::string>{"https://store.example/WebObjects/MZStore.woa/wa/viewContentsUserReviews?"
                                        "id=42&pageNumber=0&sortOrdering=2&type=Purple+Software&mt=8",
                                        "https://store.example/app/id42?mt=8"}));
}

TEST_F(QBApplicationTest, CheckVersionReadsTheFirstResult) {
    // The handler reads this on the server's thread. It is declared before the server, so it is
    // destroyed after the server's thread has been joined.
    std::string reply;
    LoopbackHttpServer server(
        [&reply](const LoopbackHttpServer::Request&) { return LoopbackHttpServer::response(200, reply); });
    Settings::shared().set("store_web_base", "http://127.0.0.1:" + std::to_string(server.port()));
    // The loopback server speaks plain HTTP, which the lookup refuses without this setting.
    Settings::shared().set("allow_plain_http", true);

    struct Case {
        std::string body;
        std::optional<std::string> expected;
    };
    // Only the first result counts, so 9.9 is ignored, and its version has to be a string: the
    // number 5 gives nothing. An empty list, an object in place of the list, an array at the top
    // and text that is not JSON end the same way.
    const std::vector<Case> cases = {
        {R"({"resultCount":2,"results":[{"version":"2.3.4"},{"version":"9.9"}]})", "2.3.4"},
        {R"({"results":[]})", std::nullopt},
        {R"({"results":[{"version":5}]})", std::nullopt},
        {R"({"results":{}})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {"not json", std::nullopt},
        {"", std::nullopt},
        // Nested past the limit anywhere: refused as a whole.
        {R"({"results":[{"version":"2.3.4"}],"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
         std::nullopt},
    };
    for (const auto& c : cases) {
        reply = c.body;
        bool done = false;
        // Starting from a value the lookup cannot return tells a callback that passed nullopt from
        // one that left the variable alone.
        std::optional<std::string> version = "sentinel";
        QBApplication::checkVersionWithAppId("123", [&](const std::optional<std::string>& v) {
            version = v;
            done = true;
        });
        // The callback writes to locals of this pass, so it has to have run before the pass ends.
        // It also means the next body is not set while this request is still being answered.
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        EXPECT_EQ(version, c.expected) << c.body.substr(0, 80);
    }
    auto requests = server.requests();
    // One request for each case: a bad reply is not tried again.
    ASSERT_EQ(requests.size(), cases.size());
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/cn/lookup?id=123");
}

TEST_F(QBApplicationTest, CheckVersionFailuresGiveNothing) {
    // Nothing listens.
    Settings::shared().set("store_web_base", "http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()));
    Settings::shared().set("allow_plain_http", true);
    bool done = false;
    std::optional<std::string> version = "sentinel";
    QBApplication::checkVersionWithAppId("1", [&](const std::optional<std::string>& v) {
        version = v;
        done = true;
    });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    EXPECT_EQ(version, std::nullopt);

    // A plain address is refused unless the settings allow it.
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        // The reply would be a valid one, so a request that slipped through would show up as
        // 6.6.6.
        return LoopbackHttpServer::response(200, R"({"results":[{"version":"6.6.6"}]})");
    });
    Settings::shared().set("store_web_base", "http://127.0.0.1:" + std::to_string(server.port()));
    Settings::shared().set("allow_plain_http", false);
    done = false;
    version = "sentinel";
    QBApplication::checkVersionWithAppId("1", [&](const std::optional<std::string>& v) {
        version = v;
        done = true;
    });
    EXPECT_FALSE(done); // always on the main loop's next turn
    // The refusal too is delivered through the main loop, so the loop has to turn once more before
    // the callback is seen.
    runUntilIdle();
    EXPECT_TRUE(done);
    EXPECT_EQ(version, std::nullopt);
    // The refusal must come before anything is sent, not after the reply.
    EXPECT_TRUE(server.requests().empty());

    // An absent completion is fine.
    QBApplication::checkVersionWithAppId("1", nullptr);
    runUntilIdle();
}
