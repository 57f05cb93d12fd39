#pragma once

#include "platform/RunLoop.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct TcpSocketError {
    enum class Code {
        BadParameter,     // refused at once: empty host, port 0
        AlreadyConnected, // refused at once: the socket is connecting or connected
        HostNotFound,
        ConnectTimedOut,
        ConnectionFailed, // refused or unreachable
        ConnectionClosed, // the peer closed the connection
        ConnectionLost,   // reset or another read or write error
        WriteTimedOut,
        TlsFailed,            // the handshake failed for another reason than trust
        CertificateUntrusted, // unknown CA, wrong host name, expired
        InvalidData,          // for users of the socket that find the stream unreadable
    };

    Code code = Code::ConnectionFailed;
    int systemError = 0; // errno, or 0
    std::string message; // fit for a log line
};

std::string_view toString(TcpSocketError::Code code);

// Trust for startTLS. The peer's certificate chain and name are always verified.
struct TlsSettings {
    // The name the certificate must carry (DNS name or IP address); empty: the host given to connect.
    std::string peerName;
    // PEM file of CA certificates used instead of the system store (tests point it at their own CA).
    std::filesystem::path caFile;
};

class TcpSocket;

// Events of a TcpSocket, delivered on the main run loop. The socket holds its delegate weakly.
class TcpSocketDelegate {
public:
    virtual ~TcpSocketDelegate() = default;
    // The TCP connection is up; TLS, when asked for, comes after.
    virtual void socketDidConnect(TcpSocket& /*socket*/, const std::string& /*host*/, uint16_t /*port*/) {}
    virtual void socketDidSecure(TcpSocket& /*socket*/) {}
    // One queued read got whatever bytes arrived.
    virtual void socketDidRead(TcpSocket& /*socket*/, const std::string& /*data*/, long /*tag*/) {}
    virtual void socketDidWrite(TcpSocket& /*socket*/, long /*tag*/) {}
    // A write passed its time-out: answer the seconds to extend it by; 0 or less ends the connection with
    // WriteTimedOut.
    virtual double socketShouldTimeoutWrite(TcpSocket& /*socket*/, long /*tag*/, double /*elapsed*/) { return 0; }
    // The peer closed its sending side; a disconnection with ConnectionClosed follows.
    virtual void socketDidCloseReadStream(TcpSocket& /*socket*/) {}
    // The connection failed to open or ended. No error when disconnect() ended it.
    virtual void socketDidDisconnect(TcpSocket& /*socket*/, const std::optional<TcpSocketError>& /*error*/) {}
};

// An asynchronous TCP socket with optional TLS (asio and OpenSSL) on an I/O thread of its own. Operations are
// called on the main run loop; events come back on it, in the order they happened. Time-outs run on the run
// loop's clock. One connection per socket.
//
//     auto socket = TcpSocket::create(delegate);
//     socket->connectToHost("127.0.0.1", 4000, 30);
//     // socketDidConnect: socket.startTLS({}); socket.readData(0); socket.writeData(bytes, 30, 1);
class TcpSocket : public std::enable_shared_from_this<TcpSocket> {
public:
    static std::shared_ptr<TcpSocket> create(std::weak_ptr<TcpSocketDelegate> delegate = {});
    // Closes the connection without any event and stops the I/O thread.
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    std::shared_ptr<TcpSocketDelegate> delegate() const { return delegate_.lock(); }
    // An empty delegate detaches: no further events reach anyone.
    void setDelegate(std::weak_ptr<TcpSocketDelegate> delegate) { delegate_ = std::move(delegate); }

    // Starts connecting; a time-out of 0 or less waits without limit. Nothing when the request is refused at
    // once, and then no event follows.
    std::optional<TcpSocketError> connectToHost(const std::string& host, uint16_t port, double timeoutSeconds);
    // Negotiates TLS on the connection; reads and writes queued meanwhile wait for it and keep their order.
    void startTLS(TlsSettings settings = {});
    // Queues one read, without time-out, of whatever bytes arrive next.
    void readData(long tag);
    // Queues a write; a time-out of 0 or less waits without limit. Ignored unless connecting or connected.
    void writeData(std::string data, double timeoutSeconds, long tag);
    // Ends the connection. Queued reads and writes are dropped; the delegate, if still set, hears
    // socketDidDisconnect without an error on a later turn, and nothing else.
    void disconnect();

    bool isConnected() const { return state_ == State::Connected; }
    bool isDisconnected() const { return state_ == State::Disconnected; }
    bool isSecure() const { return secure_; }
    // Writes queued whose completion has not been reported yet.
    size_t pendingWriteCount() const { return pendingWrites_.size(); }
    const std::string& connectedHost() const { return host_; }
    uint16_t connectedPort() const { return port_; }

    // Keeps the connection open while the application is in the background. The desktop platform has no such
    // limit; the flag is only recorded.
    void setBackgroundKeepAlive(bool enabled) { backgroundKeepAlive_ = enabled; }
    bool backgroundKeepAlive() const { return backgroundKeepAlive_; }

private:
    struct Io;
    enum class State { Idle, Connecting, Connected, Disconnected };
    struct PendingWrite {
        long tag;
        double startTime;
        TimerRef timer;
    };

    TcpSocket();
    void handleConnected();
    void handleSecured();
    void handleRead(const std::string& data, long tag);
    void handleWritten(uint64_t writeId);
    void handleReadClosed();
    void handleClosed(std::optional<TcpSocketError> error);
    void onConnectTimeout();
    void onWriteTimeout(uint64_t writeId);
    TimerRef scheduleWriteTimeout(uint64_t writeId, double seconds);
    void closeWithError(TcpSocketError error);
    void endConnection();
    void cancelTimers();

    std::unique_ptr<Io> io_;
    std::weak_ptr<TcpSocketDelegate> delegate_;
    State state_ = State::Idle;
    uint64_t generation_ = 0; // events of an older generation are dropped
    std::string host_;
    uint16_t port_ = 0;
    bool secure_ = false;
    bool backgroundKeepAlive_ = false;
    TimerRef connectTimer_;
    uint64_t nextWriteId_ = 0;
    std::map<uint64_t, PendingWrite> pendingWrites_;
};

} // namespace platform
