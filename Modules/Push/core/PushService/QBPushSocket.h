#pragma once

#include "Push/PushService/Vaxo.pb.h"

#include "platform/Responds.h"
#include "platform/RunLoop.h"
#include "platform/net/TcpSocket.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QBPushSocket;

// Events of one push connection attempt, on the main run loop. Every operation is optional: a delegate that
// leaves one out answers false for its selector in respondsToSelector and is then not called.
class QBAsyncSocketDelegate : public platform::Responder {
public:
    static constexpr std::string_view kDidConnectSelector = "asyncSocketDidConnect:";
    static constexpr std::string_view kDisconnectedWithErrorSelector = "asyncSocket:disconnectedWithError:";
    static constexpr std::string_view kDidCloseReadStreamSelector = "socketDidCloseReadStream:";
    static constexpr std::string_view kDidReadVaxoSelector = "asyncSocket:didReadVaxo:withTag:";
    static constexpr std::string_view kTimeoutReadSelector = "asyncSocket:timeoutReadWithTag:";
    static constexpr std::string_view kTimeoutWriteSelector = "asyncSocket:timeoutWriteWithTag:";

    // The TCP connection is up (TLS, when asked for, is still being negotiated).
    virtual void asyncSocketDidConnect(QBPushSocket& /*socket*/) {}
    // The connection failed to open or ended with an error.
    virtual void asyncSocketDisconnectedWithError(QBPushSocket& /*socket*/, const platform::TcpSocketError& /*error*/) {
    }
    // The peer closed its sending side.
    virtual void socketDidCloseReadStream(QBPushSocket& /*socket*/) {}
    // One packet was cut from the stream.
    virtual void asyncSocketDidReadVaxoWithTag(QBPushSocket& /*socket*/, const Vaxo& /*packet*/, long /*tag*/) {}
    // The read check expired (tag 0).
    virtual void asyncSocketTimeoutReadWithTag(QBPushSocket& /*socket*/, long /*tag*/) {}
    // A write did not complete within kWriteTimeout; the connection ends after this.
    virtual void asyncSocketTimeoutWriteWithTag(QBPushSocket& /*socket*/, long /*tag*/) {}
};

// Write tags of the push connection.
constexpr long kQBPushWriteTagSyn = 0;
constexpr long kQBPushWriteTagHeartbeat = 101;
constexpr long kQBPushWriteTagAck = 12345;

// One connection attempt to the push server: connects (TLS when asked, with the server's certificate and name
// verified), keeps a read outstanding, cuts the stream into Vaxo packets delivered to the delegate on later
// run-loop turns, writes frames, sends heartbeats and watches for silence. It never reconnects by itself.
// The closed stream and connection errors are reported on later turns too, after every packet cut before them.
// Owned through std::shared_ptr (make_shared); runs on the main run loop, timers on its clock.
class QBPushSocket : public platform::TcpSocketDelegate, public std::enable_shared_from_this<QBPushSocket> {
public:
    static constexpr double kConnectTimeout = 30;
    static constexpr double kWriteTimeout = 30;
    static constexpr double kReadCheckTimeout = 60;
    static constexpr double kMinimumReceiveTimeout = 600;
    static constexpr long kReadTag = 0;
    // Heartbeat period for a route without a positive heart, and the shortest period used.
    static constexpr double kDefaultHeartbeatInterval = 240;
    static constexpr double kMinimumHeartbeatInterval = 10;

    QBPushSocket() = default;
    ~QBPushSocket() override;
    QBPushSocket(const QBPushSocket&) = delete;
    QBPushSocket& operator=(const QBPushSocket&) = delete;

    // Without TLS only when the setting "allow_plain_push" is true; otherwise the attempt is refused (reported
    // as a disconnection on a later turn).
    void connectToHost(const std::string& host, uint16_t port, bool userTLS);
    // Ends the connection; the outside socket makes no further callback. Packets already cut are still
    // delivered.
    void disconnect();
    bool isConnect() const;

    void send(const std::string& data) { send(data, 0); }
    void send(const std::string& data, long tag);
    void listenData();

    // A heartbeat now and then every period; the period is heartbeatPeriodFor(seconds).
    void startHeartbeatWithTimeInterval(double seconds);
    // The default for a missing, non-positive or non-finite period; at least kMinimumHeartbeatInterval.
    static double heartbeatPeriodFor(double seconds);
    void stopHeartbeat();
    void sendHeartbeatPacket();

    void scheduleCheckRead();
    void clearCheckReadTimer();
    void onReadTimeout();
    // Probe: a heartbeat now when a packet arrived recently enough, else a read time-out.
    void checkConnection();

    std::shared_ptr<platform::TcpSocket> asyncSocket() const { return socket_; }
    std::shared_ptr<QBAsyncSocketDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QBAsyncSocketDelegate> delegate) { delegate_ = std::move(delegate); }

    // Trust for TLS, read at connect. The CA file defaults to the setting "push_ca_file" (empty: the system
    // store); the peer name defaults to the host connected to.
    void setTlsCaFile(std::filesystem::path caFile) { tlsCaFile_ = std::move(caFile); }
    void setTlsPeerName(std::string name) { tlsPeerName_ = std::move(name); }

    // Whether TLS is used for the current attempt.
    bool userTLS() const { return userTLS_; }
    double heartbeatInterval() const { return heartbeatInterval_; }
    bool isHeartbeatRunning() const { return timerSource_ != nullptr; }
    bool isCheckReadArmed() const { return checkReadTimer_ != nullptr; }
    // Run-loop time of the last packet handed to the delegate.
    std::optional<double> lastRecvVaxoTime() const { return lastRecvVaxoTime_; }
    size_t readBufferLength() const;

    // Events of the outside socket.
    void socketDidConnect(platform::TcpSocket& socket, const std::string& host, uint16_t port) override;
    void socketDidSecure(platform::TcpSocket& socket) override;
    void socketDidRead(platform::TcpSocket& socket, const std::string& data, long tag) override;
    void socketDidWrite(platform::TcpSocket& socket, long tag) override;
    double socketShouldTimeoutWrite(platform::TcpSocket& socket, long tag, double elapsed) override;
    void socketDidCloseReadStream(platform::TcpSocket& socket) override;
    void socketDidDisconnect(platform::TcpSocket& socket,
                             const std::optional<platform::TcpSocketError>& error) override;

private:
    template <class Call> bool callDelegate(std::string_view selector, Call call);
    void deliverPacket(const Vaxo& packet, long tag);
    void reportDisconnected(const platform::TcpSocketError& error);
    // Runs report on a later turn, unless this attempt has been disconnected by then.
    void postReport(std::function<void(QBPushSocket&)> report);

    std::shared_ptr<platform::TcpSocket> socket_;
    std::string readBuffer_;
    bool userTLS_ = false;
    platform::TimerRef checkReadTimer_;
    platform::TimerRef timerSource_;
    double heartbeatInterval_ = 0;
    std::optional<double> lastRecvVaxoTime_;
    std::weak_ptr<QBAsyncSocketDelegate> delegate_;
    std::optional<std::filesystem::path> tlsCaFile_;
    std::string tlsPeerName_;
};
