#pragma once

#include "Push/PushService/Vaxo.pb.h"
#include "support/FakeService.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A scripted fake push server on 127.0.0.1 and a free port, plain TCP or TLS (certificates of TestPki), speaking
// the push framing. It logs every packet it receives and answers as scripted; by default it answers a SYN
// with a SYN-ACK and a heartbeat with a heartbeat. Scripted sends go to the newest connection. Every accepted
// connection, received packet and closed connection posts an empty item to the main run loop, so a test
// waiting in loop().runUntil() wakes up.
class FakePushServer {
public:
    using Transport = TestTransport;

    explicit FakePushServer(Transport transport = Transport::Plain);
    ~FakePushServer();
    FakePushServer(const FakePushServer&) = delete;
    FakePushServer& operator=(const FakePushServer&) = delete;

    static constexpr const char* host() { return "127.0.0.1"; }
    uint16_t port() const;

    // Automatic answers. An empty client id stops answering SYNs.
    void setSynAckClientId(std::optional<std::string> clientId);
    void setAnswersHeartbeats(bool answers);
    // No automatic answers at all (scripted sends still go out).
    void setSilent(bool silent);
    // Stops (or resumes) reading from clients, so their writes back up.
    void setReading(bool reading);
    // Writes every byte of what is sent as a write of its own.
    void setSplitWrites(bool byteByByte);
    // Closes a connection once it has sent this many bytes in all (the last write cut to fit).
    void setDisconnectAfterBytes(std::optional<size_t> bytes);

    // To the newest connection: one framed packet, several frames in one write, or raw bytes.
    void sendPacket(const Vaxo& packet);
    void sendPackets(const std::vector<Vaxo>& packets);
    void sendBytes(std::string bytes);
    // Closes every open connection.
    void disconnectClients();

    // Packets a script sends.
    static Vaxo synAck(const std::string& clientId);
    static Vaxo heartbeat();
    static Vaxo reroute();
    static Vaxo reconnect();
    static Vaxo business(uint64_t messageId, int32_t dataType, std::string data, bool gzip = false);
    // gzip-compressed data, as the service compresses payloads.
    static std::string gzip(std::string_view data);

    // The log.
    std::vector<Vaxo> receivedPackets() const;
    size_t receivedCount(VaxoType type) const;
    size_t connectionCount() const;     // accepted TCP connections
    size_t openConnectionCount() const; // connections still open
    // Connections whose TLS handshake failed.
    size_t failedHandshakeCount() const;
    void clearLog();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace testing_support
