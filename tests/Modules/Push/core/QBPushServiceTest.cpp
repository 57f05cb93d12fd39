/*
 * Runs the push service end to end against two loopback fakes, one HTTP server that answers the
 * route lookup and one push server that speaks the packet protocol. The fixture points the
 * settings at those fakes, puts the notification recorder in place and only then obtains the
 * service, because creating the service already posts a notification. Tests drive the service
 * through the event loop: they wait for a condition, move the manual clock to fire timers, then
 * compare what the servers received with what was announced. Real network writes must be finished
 * before the clock moves, or their time-outs would fire too. Plain tests without the fixture cover
 * route parsing, the timestamp and decompression.
 */
#include "Push/PushService/QBPushService.h"
#include "Push/PushService/QBPushConfig.h"

#include "support/FakePushServer.h"
#include "support/FakeService.h"
#include "support/LogCapture.h"
#include "support/NotificationRecorder.h"
#include "support/PlatformTest.h"

#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

using testing_support::FakePushServer;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::LogCapture;
using testing_support::NotificationRecorder;

namespace {

constexpr const char* kRoutePath = "/mrapi/route/route";

// Makes a zlib stream, the second compressed format the service accepts beside the gzip made by
// the fake server. The buffer starts at the worst-case size from compressBound; compress then
// writes the real size into length, and the resize cuts off the unused tail.
std::string zlibCompress(const std::string& data) {
    uLongf length = compressBound(data.size());
    std::string out(length, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(data.data()), data.size());
    out.resize(length);
    return out;
}

// Sets the data type and the compression flag independently of the payload, so a test can send a
// packet that claims to be compressed while its data is not.
Vaxo businessPacket(uint64_t id, int32_t dataType, int32_t zipType, std::string data) {
    Vaxo packet;
    packet.set_type(VaxoTypeBusiness);
    packet.set_msgid(id);
    packet.set_datatype(dataType);
    packet.set_ziptype(zipType);
    packet.set_bussdata(std::move(data));
    return packet;
}

class QBPushServiceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        api = std::make_unique<FakeService>();
        push = std::make_unique<FakePushServer>();
        auto& settings = platform::Settings::shared();
        settings.set("api_host", "127.0.0.1:" + std::to_string(api->port()));
        settings.set("api_scheme", "http");
        settings.set("allow_plain_http", true);
        settings.set("allow_plain_push", true);
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        setRoute(routeReply());
        // The recorder has to exist before the service does: creation posts one state-changed
        // notification, and the connection test counts it.
        recorder = std::make_unique<NotificationRecorder>(std::initializer_list<std::string>{
            kQBPushServiceStateChangedNotification, kPushServiceRequestedClientIdNotification,
            kQBPushServiceReceivedHeartbeatNotification, kPushServiceReceivedSyncMessageNotification,
            kPushServiceReceivedNoticeMessageNotification});
        service = QBPushService::sharedInstance();
    }

    // Goes against the order of SetUp: recording stops first, then the fixture lets go of the
    // service while both servers still exist, and the platform base is torn down last.
    void TearDown() override {
        recorder.reset();
        service.reset();
        push.reset();
        api.reset();
        PlatformTest::TearDown();
    }

    // The default route asks for a plain connection to the fake push server with a 240 s
    // heartbeat. Plain is accepted only because SetUp turns on allow_plain_push.
    nlohmann::json routeReply(const std::string& connect = "bare") const {
        return {{"heart", 240}, {"ip", FakePushServer::host()}, {"port", push->port()}, {"connect", connect}};
    }
    void setRoute(const nlohmann::json& reply) { api->on(kRoutePath, FakeReply::json(reply)); }

    bool waitFor(const std::function<bool()>& done) { return loop().runUntil(done); }
    size_t routeRequests() const { return api->requestsTo(kRoutePath).size(); }
    size_t count(const std::string& name) const { return recorder->count(name); }
    std::vector<platform::Notification> named(const std::string& name) const { return recorder->named(name); }
    // Write time-outs run on the manual clock, so real writes finish before a test moves it.
    bool waitForWrites() {
        // A missing service socket or TCP socket counts as finished, since nothing can then be
        // pending. Without that, the wait could not end after a connection was dropped.
        return waitFor([&] {
            auto socket = service->pushSocket();
            return !socket || !socket->asyncSocket() || socket->asyncSocket()->pendingWriteCount() == 0;
        });
    }
    void startAndWaitReady() {
        service->start();
        // A scheduled restart ends the wait as well, so a failed start is seen at once and the
        // next assertion prints its error code instead of a bare time-out.
        ASSERT_TRUE(waitFor([&] { return service->isReady() || service->hasPendingStart(); }));
        ASSERT_TRUE(service->isReady()) << "lastError " << service->lastError();
        // The first heartbeat follows readiness without the clock moving. Waiting for it here lets
        // tests start from a known count of one heartbeat at the server.
        ASSERT_TRUE(waitFor([&] { return push->receivedCount(VaxoTypeHeartbeat) >= 1; }));
        ASSERT_TRUE(waitForWrites());
    }
    static bool logged(const LogCapture& log, const std::string& fragment) { return log.contains(fragment); }
    // Counts acknowledgements, not distinct ids, so a message acknowledged twice gives 2.
    size_t acksFor(uint64_t id) const {
        size_t n = 0;
        for (const auto& p : push->receivedPackets())
            if (p.type() == VaxoTypeAck && p.ackmsgid() == id)
                ++n;
        return n;
    }

    std::unique_ptr<FakeService> api;
    std::unique_ptr<FakePushServer> push;
    std::shared_ptr<QBPushService> service;
    std::unique_ptr<NotificationRecorder> recorder;
};

} // namespace

// ---- route and configuration

TEST(QBRouteResponsedTest, ReadsHeartAndPortAsIntegers) {
    // Numbers lose their fraction (240.9 gives 240), strings are read up to the first non-digit
    // ("240abc" gives 240), and text without leading digits or a null gives 0. The port comes as a
    // string in each case to show that it is converted as well.
    struct Case {
        nlohmann::json heart;
        double expected;
    } cases[] = {{240, 240}, {240.0, 240}, {240.9, 240}, {"240", 240}, {"240abc", 240}, {"abc", 0}, {nullptr, 0}};
    for (const auto& c : cases) {
        QBRouteResponsed route({{"heart", c.heart}, {"port", "8080"}});
        EXPECT_EQ(route.heartCycle(), c.expected) << c.heart.dump();
        EXPECT_EQ(route.serverPort(), 8080);
    }
    // Missing numbers read as 0, while a missing address reads as no value at all.
    QBRouteResponsed empty(nlohmann::json::object());
    EXPECT_EQ(empty.heartCycle(), 0);
    EXPECT_EQ(empty.serverPort(), 0);
    EXPECT_FALSE(empty.serverIp());
}

// Only the exact lower-case word "bare" turns TLS off. Another spelling such as "BARE", or no
// field at all, keeps TLS on, so an odd reply cannot downgrade the connection.
TEST(QBRouteResponsedTest, TlsUnlessBare) {
    EXPECT_FALSE(QBRouteResponsed(nlohmann::json{{"connect", "bare"}}).useTLS());
    EXPECT_TRUE(QBRouteResponsed(nlohmann::json{{"connect", "tls"}}).useTLS());
    EXPECT_TRUE(QBRouteResponsed(nlohmann::json{{"connect", "BARE"}}).useTLS());
    EXPECT_TRUE(QBRouteResponsed(nlohmann::json::object()).useTLS());
}

// 978307200 is the Unix time of 1 January 2001 UTC, which maps to 0. Fractions are cut towards
// zero on both sides, so -12.9 gives -12 and not -13. 1e12 lies about 999 billion seconds after
// that date, far above the 32-bit maximum of 2147483647, so the result stays at that maximum
// instead of wrapping.
TEST(QBPushConfigTest, TimestampCountsFrom2001AndSaturates) {
    EXPECT_EQ(QBPushConfig::routeTimestamp(978307200.0), 0);
    EXPECT_EQ(QBPushConfig::routeTimestamp(978307200.0 + 12.9), 12);
    EXPECT_EQ(QBPushConfig::routeTimestamp(978307200.0 - 12.9), -12);
    EXPECT_EQ(QBPushConfig::routeTimestamp(1e12), INT32_MAX);
}

TEST_F(QBPushServiceTest, RouteUrlCarriesIdentitiesAndChangingTimestamp) {
    std::string installId = QBPushConfig::installId();
    // 32 characters without dashes is the length of a UUID written as bare hex digits.
    EXPECT_EQ(installId.size(), 32u);
    EXPECT_EQ(installId.find('-'), std::string::npos);
    EXPECT_EQ(service->installId(), installId);

    std::string first = QBPushConfig::pushRouteUrl();
    std::string prefix = "http://127.0.0.1:" + std::to_string(api->port()) +
                         "/mrapi/route/route?installid=" + installId + "&tls=true&bare=true&app=";
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    EXPECT_EQ(first.rfind(prefix, 0), 0u) << first;
    // One second on the manual clock is enough to change the timestamp; everything before "&ts="
    // has to stay the same.
    advance(1);
    std::string second = QBPushConfig::pushRouteUrl();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.substr(0, first.find("&ts=")), second.substr(0, second.find("&ts=")));
}

// ---- connection

TEST_F(QBPushServiceTest, LooksUpRouteShakesHandsAndBecomesReady) {
    EXPECT_EQ(count(kQBPushServiceStateChangedNotification), 1u); // at creation
    startAndWaitReady();

    auto requests = api->requestsTo(kRoutePath);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].queryValue("installid"), service->installId());
    EXPECT_EQ(requests[0].queryValue("app"), QBPushConfig::pushAppId());

    // The SYN must be the very first packet. The heartbeat that startAndWaitReady waited for comes
    // after it, so this list holds more than one packet.
    auto received = push->receivedPackets();
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].type(), VaxoTypeSyn);
    EXPECT_EQ(received[0].installid(), service->installId());
    EXPECT_EQ(received[0].appid(), QBPushConfig::pushAppId());

    EXPECT_EQ(service->lastError(), 0);
    ASSERT_TRUE(service->routeResponse());
    EXPECT_EQ(service->routeResponse()->heartCycle(), 240);
    EXPECT_FALSE(service->pushSocket()->userTLS());
    EXPECT_EQ(service->pushSocket()->heartbeatInterval(), 240);
    // Creation, entering starting, then ready.
    EXPECT_EQ(count(kQBPushServiceStateChangedNotification), 3u);
    auto clientIds = named(kPushServiceRequestedClientIdNotification);
    ASSERT_EQ(clientIds.size(), 1u);
    auto* clientId = platform::userInfoValue<std::string>(clientIds[0].userInfo, "clientId");
    ASSERT_TRUE(clientId);
    EXPECT_FALSE(clientId->empty());
}

// One log line, so the terminal shows no bare "heart:" or "port:" lines outside the log's format.
TEST_F(QBPushServiceTest, TheRouteGoesToTheLogAsOneLine) {
    // Capturing begins before the start, because the route line is written while the service
    // connects.
    LogCapture log;
    startAndWaitReady();
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_TRUE(log.contains("push service: route heart: 240, ip: " + std::string(FakePushServer::host()) +
                             ", port: " + std::to_string(push->port())))
        << log.text();
}

TEST_F(QBPushServiceTest, HeartbeatsFollowTheRouteCycleAndAnswersAreAnnounced) {
    startAndWaitReady();
    // The answer has to arrive before the clock moves. Sending a heartbeat arms the socket's 60 s
    // read check, and a jump of 239 s with the check still armed would end the connection.
    ASSERT_TRUE(waitFor([&] { return count(kQBPushServiceReceivedHeartbeatNotification) == 1; }));

    // 239 s is one second short of the 240 s cycle, so the server still has only the first
    // heartbeat; one more second brings the second.
    advance(239);
    ASSERT_TRUE(waitForWrites());
    EXPECT_EQ(push->receivedCount(VaxoTypeHeartbeat), 1u);
    advance(1);
    ASSERT_TRUE(waitFor([&] { return count(kQBPushServiceReceivedHeartbeatNotification) == 2; }));
    EXPECT_EQ(push->receivedCount(VaxoTypeHeartbeat), 2u);
    EXPECT_TRUE(service->isReady());
}

// ---- business packets

TEST_F(QBPushServiceTest, AcknowledgesEveryCopyButAnnouncesOnce) {
    startAndWaitReady();
    // Both copies carry id 41 and are sent without waiting in between. Each must be acknowledged,
    // but only one may be announced.
    for (int i = 0; i < 2; ++i)
        push->sendPacket(FakePushServer::business(41, 2, R"({"type":2001})"));
    ASSERT_TRUE(waitFor([&] { return acksFor(41) == 2; }));
    // Lets a wrong second announcement come out before the notices are counted; the
    // acknowledgements alone would not show that it is absent.
    runUntilIdle();
    auto notices = named(kPushServiceReceivedNoticeMessageNotification);
    ASSERT_EQ(notices.size(), 1u);
    auto* data = platform::userInfoValue<nlohmann::json>(notices[0].userInfo, "data");
    ASSERT_TRUE(data);
    EXPECT_EQ((*data)["type"], 2001);
}

TEST_F(QBPushServiceTest, CompressedPayloadsAreAnnouncedAndCorruptOnesDropped) {
    startAndWaitReady();
    // Data type 2 is announced as a notice and 1 as a sync message; compression flag 1 marks a
    // compressed payload. The gzip and zlib packets share that flag, so the service has to tell
    // the two formats apart from the data.
    push->sendPacket(FakePushServer::business(1, 2, R"({"gzip":true})", true));
    push->sendPacket(businessPacket(2, 2, 1, zlibCompress(R"({"zlib":true})")));
    push->sendPacket(businessPacket(3, 2, 1, "not compressed at all"));
    push->sendPacket(businessPacket(4, 1, 1, "not compressed at all"));
    push->sendPacket(businessPacket(5, 1, 0, "raw sync"));
    // Valid JSON, but an array and not an object, so it is not announced as a notice.
    push->sendPacket(businessPacket(6, 2, 0, "[1,2]"));
    // Packet 6 is sent last, so its acknowledgement shows that the five before it have been
    // handled too.
    ASSERT_TRUE(waitFor([&] { return acksFor(6) == 1; }));
    runUntilIdle();
    // Acknowledging does not depend on the payload: the corrupt packets 3 and 4 and the array in 6
    // get exactly one each, like the good ones.
    for (uint64_t id = 1; id <= 6; ++id)
        EXPECT_EQ(acksFor(id), 1u) << id;

    auto notices = named(kPushServiceReceivedNoticeMessageNotification);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ((*platform::userInfoValue<nlohmann::json>(notices[0].userInfo, "data"))["gzip"], true);
    EXPECT_EQ((*platform::userInfoValue<nlohmann::json>(notices[1].userInfo, "data"))["zlib"], true);

    // A sync message is announced even when its payload cannot be unpacked. Packet 4 therefore
    // comes first, without data, and packet 5 follows with its raw text.
    auto syncs = named(kPushServiceReceivedSyncMessageNotification);
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_FALSE(platform::userInfoValue<std::string>(syncs[0].userInfo, "data"));
    auto* raw = platform::userInfoValue<std::string>(syncs[1].userInfo, "data");
    ASSERT_TRUE(raw);
    EXPECT_EQ(*raw, "raw sync");
    EXPECT_TRUE(service->isReady());
}

TEST_F(QBPushServiceTest, ANoticeNestedTooDeepIsDroppedLikeAnyUnreadableOne) {
    startAndWaitReady();
    LogCapture log;
    // 100,000 levels: copying or writing such a tree recursively overflows the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += R"({"a":)";
    // The braces balance and the innermost value is 1, so the text is well-formed JSON and its
    // depth is the only reason to drop it.
    deep += "1" + std::string(100000, '}');
    push->sendPacket(FakePushServer::business(7, 2, deep));
    // A normal notice sent after the deep one shows that the service goes on working and gives the
    // test something to wait for.
    push->sendPacket(FakePushServer::business(8, 2, R"({"type":2001})"));
    ASSERT_TRUE(waitFor([&] { return acksFor(8) == 1; }));
    runUntilIdle();
    EXPECT_EQ(acksFor(7), 1u);
    auto notices = named(kPushServiceReceivedNoticeMessageNotification);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ((*platform::userInfoValue<nlohmann::json>(notices[0].userInfo, "data"))["type"], 2001);
    EXPECT_TRUE(logged(log, "message 7: 不能识别的格式"));
    EXPECT_TRUE(service->isReady());
}

// Besides the two good formats this covers empty input, plain text and a gzip stream cut in half,
// which must give no value and not a partial result. The size bound is inclusive: the 5000
// characters fail with a limit of 4999 and pass with 5000.
TEST(QBPushServiceInflateTest, DecodesGzipAndZlibAndRejectsTheRest) {
    std::string text(5000, 'a');
    std::string gz = FakePushServer::gzip(text);
    std::string zl = zlibCompress(text);
    EXPECT_EQ(QBPushService::inflateData(gz), text);
    EXPECT_EQ(QBPushService::inflateData(zl), text);
    EXPECT_FALSE(QBPushService::inflateData(""));
    EXPECT_FALSE(QBPushService::inflateData("garbage"));
    EXPECT_FALSE(QBPushService::inflateData(gz.substr(0, gz.size() / 2)));
    // Output beyond the bound is refused rather than grown without limit.
    EXPECT_FALSE(QBPushService::inflateData(gz, 4999));
    EXPECT_EQ(QBPushService::inflateData(gz, 5000), text);
}

// ---- restarts

TEST_F(QBPushServiceTest, BackOffDoublesUpToSixtySecondsAndHealthCheckResetsIt) {
    // With status 500 each lookup fails before a socket is opened, so the number of route requests
    // equals the number of start attempts.
    api->on(kRoutePath, FakeReply::text("down").withStatus(500));
    service->start();
    ASSERT_TRUE(waitFor([&] { return service->hasPendingStart(); }));
    EXPECT_EQ(service->lastError(), -1);

    // The wait doubles from 1 s to 32 s. The next step would be 64 s but is held at 60, and the
    // second 60 shows that it stays there.
    for (double delay : {1, 2, 4, 8, 16, 32, 60, 60}) {
        size_t before = routeRequests();
        // Stops half a second early to prove that nothing is sent too soon. For a delay of 4, no
        // request comes at 3.5 s and exactly one comes at 4 s.
        advance(delay - 0.5);
        runUntilIdle();
        EXPECT_EQ(routeRequests(), before) << delay;
        advance(0.5);
        // Also waits until the next start is scheduled. Moving the clock before that timer exists
        // would put the following delay out of step.
        ASSERT_TRUE(waitFor([&] { return routeRequests() == before + 1 && service->hasPendingStart(); })) << delay;
    }

    // Closed: the health check starts at once and the next failure waits 1 s again.
    size_t before = routeRequests();
    service->checkPushService();
    ASSERT_TRUE(waitFor([&] { return routeRequests() == before + 1 && service->hasPendingStart(); }));
    advance(1);
    ASSERT_TRUE(waitFor([&] { return routeRequests() == before + 2; }));
}

TEST_F(QBPushServiceTest, ServerOrdersRestartWithOrWithoutTheRoute) {
    // A reconnect order keeps the known route, so one lookup serves both connections. A reroute
    // order drops it, and the second connection needs a second lookup.
    struct Case {
        Vaxo packet;
        size_t routeRequestsAfter;
    } cases[] = {{FakePushServer::reconnect(), 1}, {FakePushServer::reroute(), 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.packet.type());
        // Each case gets a new service and empty server logs, so the request counts in the table
        // are absolute. Connections are compared with a baseline taken after the first one is up.
        service->close();
        api->clearLog();
        push->clearLog();
        service = QBPushService::create();
        startAndWaitReady();
        size_t connections = push->connectionCount();

        push->sendPacket(c.packet);
        ASSERT_TRUE(waitFor([&] { return service->hasPendingStart(); }));
        EXPECT_EQ(service->state(), QBPushServiceStateClosed);
        EXPECT_EQ(service->routeResponse().has_value(), c.routeRequestsAfter == 1);

        // The first back-off step is 1 s, also when the server ordered the restart.
        advance(1);
        ASSERT_TRUE(waitFor([&] { return service->isReady(); }));
        EXPECT_EQ(routeRequests(), c.routeRequestsAfter);
        EXPECT_EQ(push->connectionCount(), connections + 1);
    }
}

TEST_F(QBPushServiceTest, SocketErrorForgetsRouteOnlyWhileStarting) {
    // Ready: the connection drops, the same server is used again.
    startAndWaitReady();
    push->disconnectClients();
    ASSERT_TRUE(waitFor([&] { return service->hasPendingStart(); }));
    EXPECT_EQ(service->lastError(), -2);
    EXPECT_TRUE(service->routeResponse());

    // Starting: no SYN-ACK comes, the read check ends the attempt and the route is looked up again.
    push->setSynAckClientId(std::nullopt);
    advance(1);
    // The second SYN belongs to the new attempt; the first came from the connection that was
    // dropped. The SYN has to be out before the clock moves by the 60 s of the read check.
    ASSERT_TRUE(waitFor([&] { return push->receivedCount(VaxoTypeSyn) == 2; }));
    ASSERT_TRUE(waitForWrites());
    EXPECT_EQ(service->state(), QBPushServiceStateStarting);
    advance(60);
    ASSERT_TRUE(waitFor([&] { return service->hasPendingStart(); }));
    EXPECT_EQ(service->lastError(), -3);
    EXPECT_FALSE(service->routeResponse());
}

TEST_F(QBPushServiceTest, HealthCheckRestartsClosedConnectionAtOnce) {
    startAndWaitReady();
    push->disconnectClients();
    ASSERT_TRUE(waitFor([&] { return service->hasPendingStart(); }));
    EXPECT_EQ(service->retryCount(), 1);

    // Becoming active runs the health check within the call: the pending start and the retry count
    // are already cleared before the loop turns again.
    platform::Application::shared().resignActive();
    platform::Application::shared().becomeActive(); // runs the health check
    EXPECT_FALSE(service->hasPendingStart());
    EXPECT_EQ(service->retryCount(), 0);
    ASSERT_TRUE(waitFor([&] { return service->isReady(); }));
    // Two connections but one lookup: the restart used the stored route.
    EXPECT_EQ(push->connectionCount(), 2u);
    EXPECT_EQ(routeRequests(), 1u);
}

// On a ready connection the check sends one extra heartbeat at once, without the clock moving and
// without a restart.
TEST_F(QBPushServiceTest, HealthCheckProbesReadyConnection) {
    startAndWaitReady();
    size_t heartbeats = push->receivedCount(VaxoTypeHeartbeat);
    service->checkPushService();
    ASSERT_TRUE(waitFor([&] { return push->receivedCount(VaxoTypeHeartbeat) == heartbeats + 1; }));
    EXPECT_TRUE(service->isReady());
}

TEST_F(QBPushServiceTest, HealthCheckEndsAStartThatTakesTooLong) {
    // The route lookup never answers within the check's limit.
    api->on(kRoutePath, FakeReply::json(routeReply()).heldUntilReleased());
    service->start();
    // The lookup must have reached the server before time passes, so that the check finds an
    // attempt already under way.
    ASSERT_TRUE(waitFor([&] { return routeRequests() == 1; }));
    // 20 s into the lookup the check leaves the attempt alone. The later step brings it to 121 s,
    // which is past the limit.
    advance(20);
    service->checkPushService();
    EXPECT_EQ(service->state(), QBPushServiceStateStarting);
    EXPECT_EQ(service->lastError(), 0);
    // Move the clock past the limit without firing the lookup's own time-out.
    clock().advance(101);
    service->checkPushService();
    EXPECT_EQ(service->lastError(), -5);
    EXPECT_EQ(service->state(), QBPushServiceStateStarting); // closed, then started again at once
    // The new lookup goes out from the HTTP workers; it is held like the first until both are released.
    ASSERT_TRUE(waitFor([&] { return routeRequests() == 2; }));
    api->on(kRoutePath, FakeReply::json(routeReply()));
    api->releaseHeld();
    // The late answer of the abandoned lookup is ignored; the new one connects.
    ASSERT_TRUE(waitFor([&] { return service->isReady(); }));
    // A single connection proves that the abandoned lookup's answer did not open one of its own.
    EXPECT_EQ(push->connectionCount(), 1u);
}

// ---- routes that cannot be used

TEST_F(QBPushServiceTest, UnusableRoutesAreRouteFailures) {
    // Only the last case depends on this setting. The port cases name no connection type and so
    // mean TLS, which leaves the port as the one reason to refuse them.
    platform::Settings::shared().set("allow_plain_push", false);
    struct Case {
        const char* name;
        nlohmann::json reply;
        std::string reason;
    };
    // Held in 64 bits so that port + 65536 goes into the reply as a real out-of-range number.
    const int64_t port = push->port();
    const std::vector<Case> cases = {
        // Cut to 16 bits, port + 65536 would reach the server.
        {"port + 65536", {{"heart", 240}, {"ip", FakePushServer::host()}, {"port", port + 65536}}, "port"},
        {"port 0", {{"heart", 240}, {"ip", FakePushServer::host()}, {"port", 0}}, "port 0 out of range"},
        {"negative port", {{"heart", 240}, {"ip", FakePushServer::host()}, {"port", -1}}, "port -1 out of range"},
        {"no port", {{"heart", 240}, {"ip", FakePushServer::host()}}, "port 0 out of range"},
        {"bare not allowed", routeReply("bare"), "plain connection asked for"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->close();
        service = QBPushService::create();
        LogCapture log;
        setRoute(c.reply);
        service->start();
        // Refused as soon as the route comes, not after a time-out.
        ASSERT_TRUE(waitFor([&] { return service->hasPendingStart(); }));
        // A refused route is not kept and no socket is created for it, so the retry asks for a new
        // route.
        EXPECT_EQ(service->lastError(), QBPushServiceErrorRoute);
        EXPECT_FALSE(service->routeResponse());
        EXPECT_FALSE(service->pushSocket());
        // The first case looks only for "port", since its number changes from run to run; the
        // others spell out the full reason.
        EXPECT_TRUE(logged(log, "route refused: " + c.reason));
    }
    runUntilIdle();
    EXPECT_EQ(push->connectionCount(), 0u);
}

TEST_F(QBPushServiceTest, ARouteWithoutAUsableHeartStillKeepsTheHeartbeat) {
    // A heart of zero, a negative one or null falls back to 240 s, 3 is raised to the 10 s
    // minimum, and 45 is used as given.
    struct Case {
        nlohmann::json heart;
        double period;
    } cases[] = {{0, 240}, {-30, 240}, {nullptr, 240}, {3, 10}, {45, 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heart.dump());
        service->close();
        push->clearLog();
        service = QBPushService::create();
        auto reply = routeReply();
        reply["heart"] = c.heart;
        setRoute(reply);
        // The recorder runs on through all the cases while the push server's log is cleared for
        // each, so answers are counted from this baseline.
        const size_t answered = count(kQBPushServiceReceivedHeartbeatNotification);
        startAndWaitReady();
        EXPECT_EQ(service->pushSocket()->heartbeatInterval(), c.period);
        // Each answer is in before the clock moves, so the read check never fires.
        for (size_t beat = 1; beat <= 3; ++beat) {
            ASSERT_TRUE(waitFor([&] {
                return push->receivedCount(VaxoTypeHeartbeat) == beat &&
                       count(kQBPushServiceReceivedHeartbeatNotification) == answered + beat;
            })) << beat;
            ASSERT_TRUE(waitForWrites());
            if (beat < 3)
                advance(c.period);
        }
        EXPECT_TRUE(service->isReady());
    }
}

TEST_F(QBPushServiceTest, TlsFailuresLogTheTransportsReason) {
    using Transport = FakePushServer::Transport;
    // The test CA is made trusted, so each case fails for its own reason: a certificate for
    // another host name, or one from an issuer that is not known.
    platform::Settings::shared().set("push_ca_file", testing_support::TestPki::instance().caFile.string());
    struct Case {
        Transport transport;
        std::string reason;
    } cases[] = {{Transport::TlsWrongHost, "mismatch"}, {Transport::TlsUnknownCa, "issuer"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // The fixture's server speaks plain TCP, so each case starts its own TLS server and puts
        // that port into the route.
        FakePushServer server(c.transport);
        service->close();
        service = QBPushService::create();
        setRoute({{"heart", 240}, {"ip", FakePushServer::host()}, {"port", server.port()}, {"connect", "tls"}});
        LogCapture log;
        service->start();
        ASSERT_TRUE(waitFor([&] { return service->hasPendingStart(); }));
        EXPECT_EQ(service->lastError(), QBPushServiceErrorSocket);
        auto lines = log.lines();
        // All three fragments have to stand on the same line, so that the transport's reason is
        // tied to the disconnect it explains.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find("push service: disconnected") != std::string::npos &&
                   line.find("certificate untrusted") != std::string::npos && line.find(c.reason) != std::string::npos;
        })) << testing::PrintToString(lines);
    }
}
