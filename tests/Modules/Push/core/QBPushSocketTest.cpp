/*
 * Tests the push socket by itself, below the service: framing, connecting, heartbeats, the read
 * check, write time-outs and TLS. A recording delegate turns each callback into a short string, so
 * most tests compare one exact list and thereby catch missing, extra and misordered callbacks
 * alike. Bytes come either from a fake server over loopback or straight from feed, which needs no
 * connection. Timers run on a manual clock while network traffic is real, so a test first waits
 * for its writes, or syncs with the server, and then advances the time.
 */
#include "Push/PushService/QBPushSocket.h"
#include "Push/PushService/QBPushMessageBuildHelper.h"

#include "support/FakePushServer.h"
#include "support/FakeService.h"
#include "support/PlatformTest.h"

#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

using platform::TcpSocketError;
using testing_support::FakePushServer;

namespace {

// Records the callbacks in the order they come. The two hooks let a test act from inside a
// callback, as a real owner of the socket would, and leftOut makes the delegate claim that it does
// not implement a given method.
class RecordingDelegate : public QBAsyncSocketDelegate {
public:
    // Entries look like "packet:5/0", which is packet type 5 read with tag 0, or "error:" followed
    // by the text for the error code.
    std::vector<std::string> events;
    std::vector<Vaxo> packets;
    // One entry for each delivered packet, telling whether the read check was still armed when the
    // delegate was called.
    std::vector<bool> checkArmedAtDelivery;
    std::optional<TcpSocketError> lastError;
    // The transparent comparator lets respondsToSelector look up a string_view without building a
    // string from it.
    std::set<std::string, std::less<>> leftOut;
    std::function<void(QBPushSocket&)> onConnect;
    std::function<void(QBPushSocket&)> onPacket;

    bool respondsToSelector(std::string_view selector) const override { return !leftOut.contains(selector); }

    void asyncSocketDidConnect(QBPushSocket& socket) override {
        events.push_back("connect");
        if (onConnect)
            onConnect(socket);
    }
    void asyncSocketDisconnectedWithError(QBPushSocket&, const TcpSocketError& error) override {
        events.push_back("error:" + std::string(platform::toString(error.code)));
        lastError = error;
    }
    void socketDidCloseReadStream(QBPushSocket&) override { events.push_back("readClosed"); }
    void asyncSocketDidReadVaxoWithTag(QBPushSocket& socket, const Vaxo& packet, long tag) override {
        events.push_back("packet:" + std::to_string(packet.type()) + "/" + std::to_string(tag));
        packets.push_back(packet);
        // Taken before onPacket runs, because that hook may arm the check again and hide the state
        // the socket left behind.
        checkArmedAtDelivery.push_back(socket.isCheckReadArmed());
        if (onPacket)
            onPacket(socket);
    }
    void asyncSocketTimeoutReadWithTag(QBPushSocket&, long tag) override {
        events.push_back("readTimeout:" + std::to_string(tag));
    }
    void asyncSocketTimeoutWriteWithTag(QBPushSocket&, long tag) override {
        events.push_back("writeTimeout:" + std::to_string(tag));
    }

    bool has(const std::string& event) const { return std::find(events.begin(), events.end(), event) != events.end(); }
    bool hasPrefix(const std::string& prefix) const {
        return std::any_of(events.begin(), events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }
};

// Joins the encoded packets into one block, so a single read can contain several frames.
std::string frames(std::initializer_list<Vaxo> packets) {
    std::string out;
    for (const auto& p : packets)
        out += QBPushMessageBuildHelper::buildDataForProtoBufObject(p);
    return out;
}

// Owns one socket and its delegate but no server: timer tests need none, and the others create one
// with the behaviour they want. Plain connections are allowed by default, and the TLS and refusal
// tests switch that off.
class QBPushSocketTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::Settings::shared().set("allow_plain_push", true);
        socket = std::make_shared<QBPushSocket>();
        delegate = std::make_shared<RecordingDelegate>();
        socket->setDelegate(delegate);
    }

    void TearDown() override {
        socket.reset();
        PlatformTest::TearDown();
    }

    bool waitFor(const std::function<bool()>& done) { return loop().runUntil(done); }

    // Connects and says hello; the fake answers the SYN with a SYN-ACK.
    void connectAndHandshake(FakePushServer& server, bool tls = false) {
        // Arms the read check before sending, so a SYN that is never answered would be noticed.
        // The SYN-ACK clears the check again.
        delegate->onConnect = [](QBPushSocket& s) {
            s.scheduleCheckRead();
            s.send(QBPushMessageBuildHelper::messageDataForSynWithInstallId("install", "app"), kQBPushWriteTagSyn);
        };
        socket->connectToHost(FakePushServer::host(), server.port(), tls);
        // An error ends the wait too, so a failed connection is reported with its message and not
        // as a time-out.
        ASSERT_TRUE(waitFor([&] { return !delegate->packets.empty() || delegate->lastError; }));
        ASSERT_FALSE(delegate->lastError) << delegate->lastError->message;
        ASSERT_EQ(delegate->packets.front().type(), VaxoTypeSynAck);
        ASSERT_TRUE(waitForWrites());
    }

    // Write time-outs run on the manual clock: a test advancing it waits for the real writes first.
    bool waitForWrites() {
        return waitFor([&] { return socket->asyncSocket() && socket->asyncSocket()->pendingWriteCount() == 0; });
    }

    // Writes on one stream arrive in order: once the server has this marker, it has everything sent before.
    // Then the writes are complete too.
    void syncWithServer(FakePushServer& server) {
        // Each call uses a new id, starting at 1001, so a marker from an earlier sync cannot end
        // the wait. An acknowledgement serves as the marker because it leaves the server's
        // heartbeat and SYN counts alone.
        uint64_t marker = ++markers;
        socket->send(QBPushMessageBuildHelper::messageDataForAckWithMessageId(marker, 0), kQBPushWriteTagAck);
        ASSERT_TRUE(waitFor([&] {
            for (const auto& p : server.receivedPackets())
                if (p.type() == VaxoTypeAck && p.ackmsgid() == marker)
                    return true;
            return false;
        }));
        ASSERT_TRUE(waitForWrites());
    }

    // Hands bytes to the socket as if read from the network.
    void feed(const std::string& bytes) {
        // The callback takes the TCP socket the bytes came from. An unconnected one is enough
        // here, so frames can be fed in with no server at all.
        auto outside = platform::TcpSocket::create();
        socket->socketDidRead(*outside, bytes, QBPushSocket::kReadTag);
    }

    std::shared_ptr<QBPushSocket> socket;
    std::shared_ptr<RecordingDelegate> delegate;
    uint64_t markers = 1000;
};

} // namespace

// ---- packets in and out

TEST_F(QBPushSocketTest, ConnectsSaysHelloAndDeliversPacketsInOrder) {
    FakePushServer server;
    connectAndHandshake(server);
    EXPECT_TRUE(socket->isConnect());
    EXPECT_TRUE(socket->asyncSocket()->backgroundKeepAlive());

    auto received = server.receivedPackets();
    // Only the SYN has arrived: heartbeats do not start until startHeartbeatWithTimeInterval is
    // called.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type(), VaxoTypeSyn);
    EXPECT_EQ(received[0].installid(), "install");
    EXPECT_EQ(received[0].appid(), "app");
    EXPECT_EQ(delegate->packets[0].clientid(), "fake-client-id");

    // Each delivery must find the read check cleared, so re-arm it every time.
    delegate->onPacket = [](QBPushSocket& s) { s.scheduleCheckRead(); };
    // Moves the clock away from the handshake, so the final check on the last receive time can
    // pass only if the new packets updated it.
    advance(5);
    server.sendPackets({FakePushServer::heartbeat(), FakePushServer::business(9, VaxoDataTypeNotice, "{\"a\":1}"),
                        FakePushServer::reconnect()});
    ASSERT_TRUE(waitFor([&] { return delegate->packets.size() == 4; }));

    // Type 2 is the SYN-ACK, 5 a heartbeat, 7 a business packet and 100 the reconnect order; the
    // tag is 0 throughout.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"connect", "packet:2/0", "packet:5/0", "packet:7/0", "packet:100/0"}));
    EXPECT_EQ(delegate->checkArmedAtDelivery, (std::vector<bool>{false, false, false, false}));
    EXPECT_EQ(delegate->packets[2].msgid(), 9u);
    EXPECT_EQ(delegate->packets[2].bussdata(), "{\"a\":1}");
    EXPECT_EQ(socket->lastRecvVaxoTime(), clock().now());
}

TEST_F(QBPushSocketTest, PacketsWrittenByteByByteArriveWhole) {
    FakePushServer server;
    connectAndHandshake(server);
    server.setSplitWrites(true);

    std::string notice(400, 'n');
    server.sendPackets({FakePushServer::business(1, VaxoDataTypeNotice, notice, true), FakePushServer::heartbeat()});
    // Three packets: the SYN-ACK from the handshake and the two sent here.
    ASSERT_TRUE(waitFor([&] { return delegate->packets.size() == 3; }));
    // The socket hands the payload on still compressed; unpacking it is left to the service.
    EXPECT_EQ(delegate->packets[1].ziptype(), VaxoZipTypeGzip);
    EXPECT_EQ(delegate->packets[1].bussdata(), FakePushServer::gzip(notice));
    EXPECT_EQ(delegate->packets[2].type(), VaxoTypeHeartbeat);
    // An empty buffer shows that both frames were cut exactly, with no byte left over to upset the
    // next one.
    EXPECT_EQ(socket->readBufferLength(), 0u);
}

TEST_F(QBPushSocketTest, ACorruptFrameEndsTheConnection) {
    FakePushServer server;
    connectAndHandshake(server);

    // These bytes must be refused as invalid and not kept as the start of a frame still to be
    // completed. The buffer is emptied, and the server sees its connection close.
    server.sendBytes(std::string(11, '\xFF'));
    ASSERT_TRUE(waitFor([&] { return delegate->lastError.has_value(); }));
    EXPECT_EQ(delegate->lastError->code, TcpSocketError::Code::InvalidData);
    EXPECT_EQ(socket->readBufferLength(), 0u);
    EXPECT_FALSE(socket->isConnect());
    ASSERT_TRUE(waitFor([&] { return server.openConnectionCount() == 0; }));
}

TEST_F(QBPushSocketTest, ServerClosingReportsTheClosedStreamThenAnError) {
    FakePushServer server;
    connectAndHandshake(server);
    // The connection breaks off in the middle of the second frame (the SYN-ACK went out before).
    std::string sent = frames({FakePushServer::synAck("fake-client-id"), FakePushServer::heartbeat()});
    server.setDisconnectAfterBytes(sent.size() + 2);
    server.sendPackets({FakePushServer::heartbeat(), FakePushServer::reroute()});

    ASSERT_TRUE(waitFor([&] { return delegate->lastError.has_value(); }));
    runUntilIdle();
    // The heartbeat is delivered, the unfinished reroute packet is not, and the closed stream is
    // reported before the error.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"connect", "packet:2/0", "packet:5/0", "readClosed",
                                                          "error:connection closed by peer"}));
    EXPECT_FALSE(socket->isConnect());
}

// ---- connecting

TEST_F(QBPushSocketTest, AConnectRefusedAtOnceIsReportedAfterTheCallReturns) {
    // An empty host and port 0 are both refused without trying the network.
    for (auto [host, port] : {std::pair<const char*, uint16_t>{"", 5000}, {"127.0.0.1", 0}}) {
        auto s = std::make_shared<QBPushSocket>();
        auto d = std::make_shared<RecordingDelegate>();
        s->setDelegate(d);
        s->connectToHost(host, port, false);
        // Nothing may be reported from inside connectToHost, so a caller can finish its own work
        // before its delegate runs. The error follows on a later turn of the loop.
        EXPECT_TRUE(d->events.empty());
        runUntilIdle();
        EXPECT_EQ(d->events, std::vector<std::string>{"error:bad parameter"});
    }
}

TEST_F(QBPushSocketTest, AClosedPortFailsTheConnection) {
    uint16_t port;
    {
        // Starts a server only to learn a port number and destroys it again, so nothing is
        // listening when the socket connects.
        FakePushServer gone;
        port = gone.port();
    }
    socket->connectToHost(FakePushServer::host(), port, false);
    ASSERT_TRUE(waitFor([&] { return delegate->lastError.has_value(); }));
    EXPECT_EQ(delegate->events, std::vector<std::string>{"error:connection failed"});
}

TEST_F(QBPushSocketTest, DisconnectSilencesTheSocketButDeliversPacketsAlreadyCut) {
    FakePushServer server;
    connectAndHandshake(server);
    socket->startHeartbeatWithTimeInterval(30);

    // Both frames are cut here, but their delivery waits for a later turn of the loop, so
    // disconnect comes in between.
    feed(frames({FakePushServer::heartbeat(), FakePushServer::reroute()}));
    socket->disconnect();
    EXPECT_FALSE(socket->isConnect());
    EXPECT_FALSE(socket->isHeartbeatRunning());
    EXPECT_FALSE(socket->isCheckReadArmed());

    // This heartbeat is sent after the disconnect and must not show up; the packet:5 in the final
    // list is the one that was fed.
    server.sendPacket(FakePushServer::heartbeat());
    ASSERT_TRUE(waitFor([&] { return server.openConnectionCount() == 0; }));
    // 120 s would cover several 30 s heartbeats and the 60 s read check, so a timer left running
    // would have had its chance to fire.
    advance(120);
    // The two packets cut before the disconnect still arrive, with no error and no closed-stream
    // event after them.
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"connect", "packet:2/0", "packet:5/0", "packet:4/0"}));
}

// ---- timing

TEST_F(QBPushSocketTest, HeartbeatsGoOutAtOnceAndThenEveryInterval) {
    FakePushServer server;
    connectAndHandshake(server);

    socket->startHeartbeatWithTimeInterval(30);
    // Starting the heartbeat also arms the read check, so a server that never answers is noticed.
    EXPECT_TRUE(socket->isCheckReadArmed());
    syncWithServer(server);
    EXPECT_EQ(server.receivedCount(VaxoTypeHeartbeat), 1u);

    // 29.9 s is just short of the period and 0.1 s more completes it. Syncing first each time
    // means that a count of 1 shows no second heartbeat was sent, not that one is still on its
    // way.
    advance(29.9);
    syncWithServer(server);
    EXPECT_EQ(server.receivedCount(VaxoTypeHeartbeat), 1u);

    advance(0.1);
    syncWithServer(server);
    EXPECT_EQ(server.receivedCount(VaxoTypeHeartbeat), 2u);

    advance(30);
    syncWithServer(server);
    EXPECT_EQ(server.receivedCount(VaxoTypeHeartbeat), 3u);

    socket->stopHeartbeat();
    // Three whole periods pass after the stop and the count stays at 3.
    advance(90);
    syncWithServer(server);
    EXPECT_EQ(server.receivedCount(VaxoTypeHeartbeat), 3u);
}

TEST_F(QBPushSocketTest, HeartbeatPeriodHasADefaultAndAFloor) {
    // Zero, negative, NaN and infinite periods have no usable meaning and become 240 s. Positive
    // ones below 10 s are raised to 10, so 0.001 cannot flood the server, and from 10 up the value
    // is used as asked.
    const std::pair<double, double> cases[] = {
        {0, 240},
        {-5, 240},
        {std::numeric_limits<double>::quiet_NaN(), 240},
        {std::numeric_limits<double>::infinity(), 240},
        {0.001, 10},
        {9.5, 10},
        {10, 10},
        {600, 600},
    };
    for (auto [asked, used] : cases)
        EXPECT_EQ(QBPushSocket::heartbeatPeriodFor(asked), used) << asked;

    // No period given: heartbeats go on at the default, so a dead connection is noticed by the read check.
    FakePushServer server;
    connectAndHandshake(server);
    // Unanswered heartbeats keep the read check armed, so it fires during the 239 s below. The
    // socket only reports that to its delegate, which does nothing here, so the connection stays
    // up and the second heartbeat still goes out at 240 s.
    server.setAnswersHeartbeats(false);
    socket->startHeartbeatWithTimeInterval(0);
    EXPECT_TRUE(socket->isHeartbeatRunning());
    EXPECT_EQ(socket->heartbeatInterval(), 240);
    syncWithServer(server);
    advance(239);
    syncWithServer(server);
    EXPECT_EQ(server.receivedCount(VaxoTypeHeartbeat), 1u);
    advance(1);
    syncWithServer(server);
    EXPECT_EQ(server.receivedCount(VaxoTypeHeartbeat), 2u);
}

// The deadline counts from the first arming: armed at 0 and asked again at 40, the check still
// fires at 60 and not at 100. Were it pushed back each time, steady sending could hide a silent
// server. After firing it is disarmed and can be armed again.
TEST_F(QBPushSocketTest, TheReadCheckFiresSixtySecondsAfterItWasFirstArmed) {
    socket->scheduleCheckRead();
    advance(40);
    socket->scheduleCheckRead(); // does not move the deadline
    advance(19.9);
    EXPECT_TRUE(delegate->events.empty());
    advance(0.1);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"readTimeout:0"});
    EXPECT_FALSE(socket->isCheckReadArmed());

    // The check works in every run-loop mode, scrolling included.
    loop().setMode(platform::RunLoopMode::Tracking);
    socket->scheduleCheckRead();
    advance(60);
    loop().setMode(platform::RunLoopMode::Default);
    EXPECT_EQ(delegate->events.size(), 2u);
}

TEST_F(QBPushSocketTest, ADeliveredPacketDisarmsTheReadCheck) {
    socket->scheduleCheckRead();
    advance(30);
    feed(frames({FakePushServer::heartbeat()}));
    EXPECT_TRUE(socket->isCheckReadArmed()); // delivery is on a later turn
    // Delivery happens here; it clears the check and records the receive time before the 60 s are
    // up.
    runUntilIdle();
    EXPECT_FALSE(socket->isCheckReadArmed());
    EXPECT_EQ(socket->lastRecvVaxoTime(), clock().now());
    // Well past the original deadline, so a check that was still armed would add a time-out to the
    // list.
    advance(120);
    EXPECT_EQ(delegate->events, std::vector<std::string>{"packet:5/0"});
}

TEST_F(QBPushSocketTest, ADelegateThatLeavesOutPacketsStillHasTheReadCheckCleared) {
    // The socket asks respondsToSelector before it calls the delegate, so the packet is not
    // announced. Clearing the check and recording the receive time must not depend on that answer.
    delegate->leftOut = {std::string(QBAsyncSocketDelegate::kDidReadVaxoSelector)};
    socket->scheduleCheckRead();
    feed(frames({FakePushServer::heartbeat()}));
    runUntilIdle();
    EXPECT_TRUE(delegate->events.empty());
    EXPECT_FALSE(socket->isCheckReadArmed());
    EXPECT_TRUE(socket->lastRecvVaxoTime().has_value());
}

TEST_F(QBPushSocketTest, CheckConnectionProbesWithinTheReceiveLimit) {
    // The cases fit a limit equal to the larger of 600 s and twice the period: with 30 s it is
    // 600, with 400 s it is 800. Reaching the limit exactly already counts as too long. A period
    // of 0 becomes the default 240, whose double is still below 600.
    struct Case {
        double interval;
        double sinceLastPacket;
        bool heartbeat; // else a read time-out
    };
    const std::vector<Case> cases = {
        {30, 599, true}, {30, 600, false}, {400, 799, true}, {400, 800, false}, {0, 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.interval << " s period, " << c.sinceLastPacket << " s silent");
        auto s = std::make_shared<QBPushSocket>();
        auto d = std::make_shared<RecordingDelegate>();
        s->setDelegate(d);
        // Start and stop are called only to set the period. With the heartbeat stopped and the
        // check cleared, no timer can fire while the clock jumps, and the one packet fed next sets
        // the last receive time.
        s->startHeartbeatWithTimeInterval(c.interval);
        s->stopHeartbeat();
        s->clearCheckReadTimer();
        s->socketDidRead(*platform::TcpSocket::create(), frames({FakePushServer::heartbeat()}), 0);
        runUntilIdle();
        d->events.clear();

        advance(c.sinceLastPacket);
        s->checkConnection();
        if (c.heartbeat) {
            EXPECT_TRUE(d->events.empty());
            // A probe shows itself by arming the read check again; the delegate hears nothing yet.
            EXPECT_TRUE(s->isCheckReadArmed());
        } else {
            // The time-out is reported from within checkConnection itself, with no loop turn in
            // between.
            EXPECT_EQ(d->events, std::vector<std::string>{"readTimeout:0"});
        }
    }
}

// With no packet ever received there is no time to measure from, so the connection counts as dead
// at once, even though a heartbeat has just been started.
TEST_F(QBPushSocketTest, CheckConnectionWithoutAnyPacketTimesOut) {
    socket->startHeartbeatWithTimeInterval(30);
    socket->checkConnection();
    EXPECT_EQ(delegate->events, std::vector<std::string>{"readTimeout:0"});
}

TEST_F(QBPushSocketTest, AWriteStuckForThirtySecondsTimesOut) {
    FakePushServer server;
    connectAndHandshake(server);
    // The server stops reading but keeps the connection open, so the data backs up and no error
    // comes from the network.
    server.setReading(false);

    // More than the kernel buffers of both ends hold, so the write cannot finish.
    socket->send(std::string(48 * 1024 * 1024, 'x'), 7);
    advance(29.9);
    EXPECT_EQ(delegate->events, (std::vector<std::string>{"connect", "packet:2/0"}));
    advance(0.1);
    // The time-out is reported with the tag given to send, and the socket then closes itself with
    // an error.
    EXPECT_EQ(delegate->events,
              (std::vector<std::string>{"connect", "packet:2/0", "writeTimeout:7", "error:write timed out"}));
    EXPECT_FALSE(socket->isConnect());
}

// ---- TLS

TEST_F(QBPushSocketTest, TlsTrustsOnlyAVerifiedServer) {
    using Transport = FakePushServer::Transport;
    const auto& pki = testing_support::TestPki::instance();
    // Only the first two cases may connect. The others go wrong in one way each: no CA file, so
    // the system store does not know the test CA; a certificate from another CA; a certificate for
    // another host; or a peer name the certificate does not cover.
    struct Case {
        const char* name;
        Transport transport;
        std::string caFile; // the "push_ca_file" setting
        std::string peerName;
        bool trusted;
        bool askTls = true;
    };
    const std::vector<Case> cases = {
        {"test CA", Transport::Tls, pki.caFile.string(), "", true},
        {"test CA, DNS name", Transport::Tls, pki.caFile.string(), "localhost", true},
        {"system store", Transport::Tls, "", "", false},
        {"unknown CA", Transport::TlsUnknownCa, pki.caFile.string(), "", false},
        {"wrong host", Transport::TlsWrongHost, pki.caFile.string(), "", false},
        {"other name asked", Transport::Tls, pki.caFile.string(), "push.example.invalid", false},
    };
    // TLS connections must work with plain ones forbidden, which shows that the setting limits
    // bare connections only.
    platform::Settings::shared().set("allow_plain_push", false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakePushServer server(c.transport);
        platform::Settings::shared().set("push_ca_file", c.caFile);
        auto s = std::make_shared<QBPushSocket>();
        auto d = std::make_shared<RecordingDelegate>();
        s->setDelegate(d);
        // Without a peer name the certificate is checked against the host being connected to.
        if (!c.peerName.empty())
            s->setTlsPeerName(c.peerName);
        // The connect callback comes when TCP is up, before the TLS handshake is done. The SYN
        // sent from it has to be held back until the server is verified.
        d->onConnect = [](QBPushSocket& socket) {
            socket.send(QBPushMessageBuildHelper::messageDataForSynWithInstallId("i", "a"), kQBPushWriteTagSyn);
        };
        s->connectToHost(FakePushServer::host(), server.port(), c.askTls);
        ASSERT_TRUE(waitFor([&] { return !d->packets.empty() || d->lastError; }));
        EXPECT_TRUE(s->userTLS());

        if (c.trusted) {
            EXPECT_FALSE(d->lastError);
            EXPECT_EQ(d->packets[0].type(), VaxoTypeSynAck);
            EXPECT_TRUE(s->asyncSocket()->isSecure());
        } else {
            // TCP came up; the handshake then failed and nothing reached the server.
            EXPECT_EQ(d->events, (std::vector<std::string>{"connect", "error:certificate untrusted"}));
            ASSERT_TRUE(waitFor([&] { return server.openConnectionCount() == 0; }));
            // An empty list shows that the queued SYN, with its install and app ids, was not given
            // to a server that failed the check.
            EXPECT_TRUE(server.receivedPackets().empty());
        }
    }
}

TEST_F(QBPushSocketTest, ABareConnectionIsRefusedUnlessAllowed) {
    FakePushServer server; // plain TCP
    platform::Settings::shared().set("allow_plain_push", false);
    socket->connectToHost(FakePushServer::host(), server.port(), false);
    // Refused with its reason on the next turn, without touching the server or waiting for a time-out.
    EXPECT_TRUE(delegate->events.empty());
    runUntilIdle();
    ASSERT_EQ(delegate->events, (std::vector<std::string>{"error:bad parameter"}));
    EXPECT_NE(delegate->lastError->message.find("not allowed"), std::string::npos);
    // The server counted no connection at all, so the refusal comes before any network traffic.
    EXPECT_EQ(server.connectionCount(), 0u);
}
