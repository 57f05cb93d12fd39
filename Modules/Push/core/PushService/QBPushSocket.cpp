/*
 * Carries one push connection over a platform TCP socket. Arriving bytes collect in readBuffer_,
 * are cut into packets and reach the delegate one posted turn at a time; disconnection and
 * end-of-stream reports queue behind them through postReport. A heartbeat arms a one-shot read
 * check that the next delivered packet clears, so a silent peer shows up as a read time-out.
 * socket_ doubles as the identity of the attempt: disconnect() drops it, and reports queued for it
 * then go nowhere.
 */
#include "Push/PushService/QBPushSocket.h"

#include "Push/PushService/QBPushMessageBuildHelper.h"

#include "platform/MainLoopChecker.h"
#include "platform/Settings.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

QBPushSocket::~QBPushSocket() {
    disconnect();
}

// The lock keeps the delegate alive until its handler returns. False means it is gone or does not
// answer the selector; only socketDidConnect looks at that.
template <class Call> bool QBPushSocket::callDelegate(std::string_view selector, Call call) {
    auto delegate = delegate_.lock();
    if (!delegate || !platform::respondsTo(*delegate, selector))
        return false;
    call(*delegate);
    return true;
}

void QBPushSocket::connectToHost(const std::string& host, uint16_t port, bool userTLS) {
    MV_CHECK_MAIN_LOOP();
    userTLS_ = userTLS;
    // Bytes left from an earlier connection would be read as the start of the new stream's first
    // frame.
    readBuffer_ = std::string();
    readBuffer_.reserve(100);
    // The socket must exist before the refusal below: postReport ties a report to socket_, and
    // with none set the report would be dropped.
    if (!socket_)
        socket_ = platform::TcpSocket::create(weak_from_this());

    // Without TLS nothing proves who answers, so plain TCP is only for set-ups that allow it (the loopback fakes
    // of the tests). Refused outright: a TLS hello to a plain server would only hang until a write time-out.
    if (!userTLS && !platform::Settings::shared().boolean("allow_plain_push")) {
        platform::TcpSocketError error;
        error.code = platform::TcpSocketError::Code::BadParameter;
        error.message = "plain push connection not allowed (setting allow_plain_push)";
        spdlog::error("push socket: connect to {}:{} refused: {}", host, port, error.message);
        postReport([error](QBPushSocket& self) { self.reportDisconnected(error); });
        return;
    }
    if (auto error = socket_->connectToHost(host, port, kConnectTimeout)) {
        spdlog::error("push socket: connect to {}:{} refused: {}", host, port, error->message);
        // Never from inside the connect call: the caller is still setting up.
        postReport([error = *error](QBPushSocket& self) { self.reportDisconnected(error); });
    }
}

void QBPushSocket::disconnect() {
    if (socket_) {
        // The delegate is detached first so that closing makes no callback into this object; the
        // reset then makes queued reports fail their check in postReport.
        socket_->setDelegate({});
        socket_->disconnect();
        socket_.reset();
    }
    stopHeartbeat();
    clearCheckReadTimer();
}

bool QBPushSocket::isConnect() const {
    return socket_ && socket_->isConnected();
}

void QBPushSocket::send(const std::string& data, long tag) {
    if (socket_)
        socket_->writeData(data, kWriteTimeout, tag);
}

void QBPushSocket::listenData() {
    if (socket_)
        socket_->readData(kReadTag);
}

// ---- heartbeat and read check

void QBPushSocket::startHeartbeatWithTimeInterval(double seconds) {
    spdlog::info("startHeartbeatWithTimeInterval: {:f}", seconds);
    stopHeartbeat();
    heartbeatInterval_ = heartbeatPeriodFor(seconds);
    if (heartbeatInterval_ != seconds)
        spdlog::warn("push socket: heartbeat period {:f} s unusable, using {:f} s", seconds, heartbeatInterval_);
    std::weak_ptr<QBPushSocket> weak = weak_from_this();
    timerSource_ = platform::RunLoop::main().scheduleTimer(
        heartbeatInterval_, true,
        platform::weakCall(weak, [](QBPushSocket& self, platform::Timer&) { self.sendHeartbeatPacket(); }),
        platform::RunLoopMode::Common);
    sendHeartbeatPacket();
}

// For example, 0 or NaN gives 240 s, 3 gives 10 s and 300 stays 300 s.
double QBPushSocket::heartbeatPeriodFor(double seconds) {
    // Without heartbeats a dead connection is noticed only by the health check; too many flood the server.
    if (!std::isfinite(seconds) || seconds <= 0)
        return kDefaultHeartbeatInterval;
    return std::max(seconds, kMinimumHeartbeatInterval);
}

void QBPushSocket::stopHeartbeat() {
    if (timerSource_) {
        timerSource_->invalidate();
        timerSource_.reset();
    }
}

void QBPushSocket::sendHeartbeatPacket() {
    spdlog::info("heartbeat [isConnect = {:d}]", isConnect() ? 1 : 0);
    scheduleCheckRead();
    send(QBPushMessageBuildHelper::messageDataForHeartbeat(), kQBPushWriteTagHeartbeat);
}

void QBPushSocket::scheduleCheckRead() {
    spdlog::info("scheduleCheckRead");
    // An armed check keeps its deadline. With a heartbeat every 10 s, restarting the 60 s check on
    // each beat would push it back for ever, and silence would go unnoticed.
    if (checkReadTimer_)
        return;
    std::weak_ptr<QBPushSocket> weak = weak_from_this();
    auto onTimeout = platform::weakCall(weak, [](QBPushSocket& self, platform::Timer&) {
        // Forgotten before the report, because the delegate's handler may send another heartbeat:
        // that must be able to arm a new check, which a later reset would discard.
        self.checkReadTimer_.reset();
        self.onReadTimeout();
    });
    checkReadTimer_ = platform::RunLoop::main().scheduleTimer(kReadCheckTimeout, false, std::move(onTimeout),
                                                              platform::RunLoopMode::Common);
}

void QBPushSocket::clearCheckReadTimer() {
    if (!checkReadTimer_)
        return;
    spdlog::info("clearCheckReadTimer");
    checkReadTimer_->invalidate();
    checkReadTimer_.reset();
}

void QBPushSocket::onReadTimeout() {
    spdlog::info("onReadTimeout");
    callDelegate(QBAsyncSocketDelegate::kTimeoutReadSelector,
                 [this](QBAsyncSocketDelegate& d) { d.asyncSocketTimeoutReadWithTag(*this, kReadTag); });
}

void QBPushSocket::checkConnection() {
    // No packet yet counts as endless silence, so the probe then reports a time-out instead of
    // sending a heartbeat.
    double elapsed = lastRecvVaxoTime_ ? platform::now() - *lastRecvVaxoTime_ : std::numeric_limits<double>::infinity();
    // A 240 s period gives max(480, 600) = 600 s and a 400 s period gives 800 s; silence of
    // exactly the limit is already a time-out.
    double limit = std::max(2 * heartbeatInterval_, kMinimumReceiveTimeout);
    spdlog::info("lastRecvInterval: {:f}, recvVaxoTimeout: {:f}", elapsed, limit);
    if (elapsed < limit)
        sendHeartbeatPacket();
    else
        onReadTimeout();
}

size_t QBPushSocket::readBufferLength() const {
    return readBuffer_.size();
}

// ---- events of the outside socket

void QBPushSocket::socketDidConnect(platform::TcpSocket& socket, const std::string& host, uint16_t port) {
    spdlog::info("push socket connected to {}:{}", host, port);
    if (userTLS_) {
        platform::TlsSettings tls;
        tls.peerName = tlsPeerName_;
        tls.caFile =
            tlsCaFile_ ? *tlsCaFile_ : std::filesystem::path(platform::Settings::shared().string("push_ca_file"));
        socket.startTLS(std::move(tls));
    }
    socket.setBackgroundKeepAlive(true);
    listenData();
    if (!callDelegate(QBAsyncSocketDelegate::kDidConnectSelector,
                      [this](QBAsyncSocketDelegate& d) { d.asyncSocketDidConnect(*this); }))
        spdlog::error("push socket: the delegate does not answer asyncSocketDidConnect:");
}

void QBPushSocket::socketDidSecure(platform::TcpSocket&) {
    listenData();
}

void QBPushSocket::socketDidRead(platform::TcpSocket&, const std::string& data, long tag) {
    // The socket reports on the main run loop, so the buffer needs no lock: nothing else touches it meanwhile.
    MV_CHECK_MAIN_LOOP();
    spdlog::debug("socket didReadData");
    listenData();

    std::vector<std::shared_ptr<Vaxo>> packets;
    bool corrupt = false;
    readBuffer_.append(data);
    auto status =
        QBPushMessageBuildHelper::extractMessagesFromReadBuffer(readBuffer_, [&](std::shared_ptr<Vaxo> packet) {
            if (packet)
                packets.push_back(std::move(packet));
        });
    if (status == QBPushFrameStatus::Corrupt) {
        corrupt = true;
        readBuffer_.clear();
    }

    auto self = weak_from_this().lock();
    if (!self)
        return;
    // Each packet gets its own turn, in stream order, and the strong self keeps this object alive
    // until the last one is handed over.
    for (auto& packet : packets)
        platform::postToMain([self, packet, tag] { self->deliverPacket(*packet, tag); });

    if (corrupt && socket_) {
        // Nothing after a corrupt length can be framed again: end the connection like a broken stream.
        socket_->setDelegate({});
        // socket_ is closed but not reset: postReport needs it to recognise the attempt, and a
        // null socket_ would lose the error.
        socket_->disconnect();
        platform::TcpSocketError error;
        error.code = platform::TcpSocketError::Code::InvalidData;
        error.message = "corrupt push frame";
        postReport([error](QBPushSocket& s) { s.reportDisconnected(error); });
    }
}

// Any packet counts as a sign of life, not just a heartbeat's answer. The check is cleared before
// the delegate runs, since its handler may start heartbeats and so arm a new check that must
// survive.
void QBPushSocket::deliverPacket(const Vaxo& packet, long tag) {
    clearCheckReadTimer();
    lastRecvVaxoTime_ = platform::now();
    callDelegate(QBAsyncSocketDelegate::kDidReadVaxoSelector,
                 [&](QBAsyncSocketDelegate& d) { d.asyncSocketDidReadVaxoWithTag(*this, packet, tag); });
}

void QBPushSocket::socketDidWrite(platform::TcpSocket&, long tag) {
    if (tag == kQBPushWriteTagAck)
        spdlog::info("socket sendAck");
}

// Runs the delegate directly inside the socket's callback, unlike the posted reports. The result
// is 0 whatever the delegate does, so it cannot win more time for the write.
double QBPushSocket::socketShouldTimeoutWrite(platform::TcpSocket&, long tag, double) {
    callDelegate(QBAsyncSocketDelegate::kTimeoutWriteSelector,
                 [&](QBAsyncSocketDelegate& d) { d.asyncSocketTimeoutWriteWithTag(*this, tag); });
    return 0;
}

void QBPushSocket::socketDidCloseReadStream(platform::TcpSocket&) {
    postReport([](QBPushSocket& self) {
        self.callDelegate(QBAsyncSocketDelegate::kDidCloseReadStreamSelector,
                          [&](QBAsyncSocketDelegate& d) { d.socketDidCloseReadStream(self); });
    });
}

// An end without an error is only logged; the delegate is not told of it here.
void QBPushSocket::socketDidDisconnect(platform::TcpSocket&, const std::optional<platform::TcpSocketError>& error) {
    spdlog::info("push socket disconnected: {}", error ? error->message : std::string("no error"));
    if (error)
        postReport([error = *error](QBPushSocket& self) { self.reportDisconnected(error); });
}

void QBPushSocket::postReport(std::function<void(QBPushSocket&)> report) {
    auto self = weak_from_this().lock();
    if (!self)
        return;
    // Behind the packets already cut, so the delegate sees every packet before the end of the stream. Dropped
    // once the owner has disconnected this attempt.
    std::weak_ptr<platform::TcpSocket> attempt = socket_;
    platform::postToMain([self, attempt, report = std::move(report)] {
        // The null test matters because an expired attempt also locks to null, and two nulls would
        // compare equal. A socket made by a later connectToHost() is a different object, so an old
        // report cannot hit the new attempt.
        if (self->socket_ && self->socket_ == attempt.lock())
            report(*self);
    });
}

void QBPushSocket::reportDisconnected(const platform::TcpSocketError& error) {
    callDelegate(QBAsyncSocketDelegate::kDisconnectedWithErrorSelector,
                 [&](QBAsyncSocketDelegate& d) { d.asyncSocketDisconnectedWithError(*this, error); });
}
