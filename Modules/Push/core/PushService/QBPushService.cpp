/*
 * Keeps a connection to the push server and turns its packets into notifications. start uses the
 * stored route or looks one up, connects and sends the syn packet; the server's SynAck makes the
 * state Ready and starts the heartbeat. Socket errors, failed look-ups and the server's reconnect
 * and reroute orders all lead to closeAndScheduleStartTimer, which closes and tries again after a
 * growing delay. Late answers are kept out by routeGeneration_ for look-ups and by isCurrent for
 * sockets. The state is shared without locks, so the methods belong on the main loop.
 */
#include "Push/PushService/QBPushService.h"

#include "Push/PushService/QBPushMessageBuildHelper.h"

#include "platform/Application.h"
#include "platform/Json.h"
#include "platform/MainLoopChecker.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <spdlog/spdlog.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <limits>

std::shared_ptr<QBPushService> QBPushService::sharedInstance() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<QBPushService>::get([] { return create(); });
}

std::shared_ptr<QBPushService> QBPushService::create() {
    MV_CHECK_MAIN_LOOP();
    // Observers are added only once the shared_ptr exists: weak_from_this would give an empty
    // pointer inside the constructor. Nothing connects yet; that takes start or checkPushService.
    std::shared_ptr<QBPushService> service(new QBPushService());
    service->installId_ = QBPushConfig::installId();
    service->registerObservers();
    service->postStateChanged();
    return service;
}

QBPushService::~QBPushService() {
    if (startTimer_)
        startTimer_->invalidate();
    if (pushSocket_) {
        // The delegate is cleared before disconnecting so that the socket has no one to report to
        // while the service is being destroyed.
        pushSocket_->setDelegate({});
        pushSocket_->disconnect();
    }
}

void QBPushService::registerObservers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers hold the service weakly; a strong pointer would let its own registrations keep
    // it alive.
    std::weak_ptr<QBPushService> weak = weak_from_this();
    reachabilityToken_ =
        center.addObserver(platform::Reachability::ChangedNotification, nullptr,
                           platform::weakCall(weak, [](QBPushService& self, const platform::Notification&) {
                               self.reachabilityChangedNotification();
                           }));
    becomeActiveToken_ =
        center.addObserver(platform::Application::DidBecomeActiveNotification, nullptr,
                           platform::weakCall(weak, [](QBPushService& self, const platform::Notification&) {
                               self.onApplicationDidBecomeActive();
                           }));
    enterBackgroundToken_ =
        center.addObserver(platform::Application::DidEnterBackgroundNotification, nullptr,
                           platform::weakCall(weak, [](QBPushService& self, const platform::Notification&) {
                               self.onApplicationDidEnterBackground();
                           }));
}

void QBPushService::postStateChanged() {
    platform::NotificationCenter::defaultCenter().post(kQBPushServiceStateChangedNotification);
}

void QBPushService::cancelStartTimer() {
    if (startTimer_) {
        startTimer_->invalidate();
        startTimer_.reset();
    }
}

void QBPushService::start() {
    MV_CHECK_MAIN_LOOP();
    // Done before the state check, so a direct call replaces a pending restart and the timer
    // cannot fire a second one later.
    cancelStartTimer();
    if (state_ != QBPushServiceStateClosed)
        return;
    // Must be set before the look-up, whose callbacks ignore answers in any other state.
    // startTime_ is what checkPushService measures the attempt against.
    state_ = QBPushServiceStateStarting;
    startTime_ = platform::RunLoop::main().now();
    spdlog::info("push service: start");
    if (routeResponse_)
        connectPushServer();
    else
        requestRoute();
    postStateChanged();
}

// The route and the retry count survive a close, so a later start can skip the look-up and the
// delays go on growing.
void QBPushService::close() {
    MV_CHECK_MAIN_LOOP();
    state_ = QBPushServiceStateClosed;
    // Makes the answer of a look-up still under way count as outdated.
    ++routeGeneration_;
    // Moving the pointer out leaves pushSocket_ null before disconnect runs, so nothing reached
    // from there finds the old socket as the current one.
    if (auto socket = std::move(pushSocket_)) {
        socket->setDelegate({});
        socket->disconnect();
    }
    cancelStartTimer();
    postStateChanged();
}

void QBPushService::closeAndScheduleStartTimer() {
    // Has to come before scheduling, because close cancels the start timer and would take the new
    // one with it.
    close();
    // 1, 2, 4 ... 32, then 60 s for good.
    double delay =
        retryCount_ >= 6 ? kMaxRetryDelay : std::min(std::ldexp(1.0, static_cast<int>(retryCount_)), kMaxRetryDelay);
    // The delay above uses the count before this step: 0 waits 1 s, 5 waits 32 s, 6 waits 60 s.
    // checkPushService sets it back to 0.
    if (retryCount_ < std::numeric_limits<int64_t>::max())
        ++retryCount_;
    spdlog::info("push service: restart in {:.0f} s", delay);
    std::weak_ptr<QBPushService> weak = weak_from_this();
    startTimer_ = platform::RunLoop::main().scheduleTimer(
        delay, false, platform::weakCall(weak, [](QBPushService& self, platform::Timer&) { self.start(); }),
        platform::RunLoopMode::Common);
}

void QBPushService::requestRoute() {
    // Each look-up remembers its own number. If look-up 4 is under way and close raises the
    // counter to 5, the answer to 4 no longer matches and is dropped.
    uint64_t generation = ++routeGeneration_;
    std::weak_ptr<QBPushService> weak = weak_from_this();
    QBPushServiceSession::routeWithSuccessBlock(
        [weak, generation](const nlohmann::json& reply) {
            auto self = weak.lock();
            if (!self || generation != self->routeGeneration_ || self->state_ != QBPushServiceStateStarting)
                return;
            QBRouteResponsed route(reply);
            // One line: the description's own lines would reach the terminal without the log's format.
            std::string described = route.description();
            for (size_t at = described.find('\n'); at != std::string::npos; at = described.find('\n', at))
                described.replace(at, 1, ", ");
            spdlog::info("push service: route {}", described);
            // A refused route is never stored, so the next start asks for a new one instead of
            // reusing it.
            if (auto refusal = routeRefusal(route)) {
                spdlog::error("push service: route refused: {}", *refusal);
                self->lastError_ = QBPushServiceErrorRoute;
                self->closeAndScheduleStartTimer();
                return;
            }
            // connectPushServer reads routeResponse_ without checking it, so the route has to be
            // stored first.
            self->routeResponse_ = std::move(route);
            self->connectPushServer();
        },
        [weak, generation](const QBTransportError& error) {
            auto self = weak.lock();
            if (!self || generation != self->routeGeneration_ || self->state_ != QBPushServiceStateStarting)
                return;
            spdlog::error("push service: route lookup failed: {} {}", error.code, error.message);
            self->lastError_ = QBPushServiceErrorRoute;
            self->closeAndScheduleStartTimer();
        });
}

// Needs routeResponse_ to be set. A socket left from before loses its delegate first, so its end
// is not taken for a failure of the new connection.
void QBPushService::connectPushServer() {
    if (pushSocket_) {
        pushSocket_->setDelegate({});
        pushSocket_->disconnect();
    }
    pushSocket_ = std::make_shared<QBPushSocket>();
    // Set before connecting, so the first events already find their receiver. The socket is given
    // a weak pointer, which avoids a cycle with pushSocket_.
    pushSocket_->setDelegate(weak_from_this());
    const auto& route = *routeResponse_;
    // routeRefusal let only ports of 1 to 65535 through.
    auto port = static_cast<uint16_t>(route.serverPort());
    pushSocket_->connectToHost(route.serverIp().value_or(""), port, route.useTLS());
}

// Answers the reason for a refusal, or nullopt for a usable route. A port that was missing or
// unreadable in the reply arrives as 0 and is refused here too.
std::optional<std::string> QBPushService::routeRefusal(const QBRouteResponsed& route) {
    MV_CHECK_MAIN_LOOP();
    // Cut to 16 bits, port p + 65536 would reach p.
    if (route.serverPort() < 1 || route.serverPort() > 65535)
        return "port " + std::to_string(route.serverPort()) + " out of range";
    if (!route.useTLS() && !platform::Settings::shared().boolean("allow_plain_push"))
        return "plain connection asked for, but plain push is not allowed (setting allow_plain_push)";
    return std::nullopt;
}

bool QBPushService::respondsToSelector(std::string_view selector) const {
    MV_CHECK_MAIN_LOOP();
    return selector != kDidCloseReadStreamSelector;
}

void QBPushService::asyncSocketDidConnect(QBPushSocket& socket) {
    MV_CHECK_MAIN_LOOP();
    if (!isCurrent(socket))
        return;
    // Reading is scheduled before the syn packet goes out. The state stays Starting until the
    // server answers with SynAck.
    socket.scheduleCheckRead();
    socket.send(QBPushMessageBuildHelper::messageDataForSynWithInstallId(installId_, QBPushConfig::pushAppId()),
                kQBPushWriteTagSyn);
}

void QBPushService::asyncSocketDisconnectedWithError(QBPushSocket& socket, const platform::TcpSocketError& error) {
    MV_CHECK_MAIN_LOOP();
    // Without this test, a late report from a replaced socket would tear down the connection that
    // followed it.
    if (!isCurrent(socket))
        return;
    // The kind and the transport's own reason (expired, name mismatch, unknown issuer ...).
    spdlog::error("push service: disconnected: {}: {}", platform::toString(error.code), error.message);
    lastError_ = QBPushServiceErrorSocket;
    handlePushSocketError();
}

void QBPushService::asyncSocketTimeoutReadWithTag(QBPushSocket& socket, long tag) {
    MV_CHECK_MAIN_LOOP();
    if (!isCurrent(socket))
        return;
    spdlog::error("push service: read time-out (tag {})", tag);
    lastError_ = QBPushServiceErrorReadTimeout;
    handlePushSocketError();
}

void QBPushService::asyncSocketTimeoutWriteWithTag(QBPushSocket& socket, long tag) {
    MV_CHECK_MAIN_LOOP();
    if (!isCurrent(socket))
        return;
    spdlog::error("push service: write time-out (tag {})", tag);
    lastError_ = QBPushServiceErrorWriteTimeout;
    handlePushSocketError();
}

// After an error in the Ready state the route is kept, so the restart goes straight to connecting.
// The state must be read before closeAndScheduleStartTimer sets it to Closed.
void QBPushService::handlePushSocketError() {
    // A server that never got us to ready may be the wrong one: look the route up again.
    if (state_ != QBPushServiceStateReady)
        routeResponse_.reset();
    closeAndScheduleStartTimer();
}

void QBPushService::asyncSocketDidReadVaxoWithTag(QBPushSocket& socket, const Vaxo& packet, long /*tag*/) {
    MV_CHECK_MAIN_LOOP();
    if (!isCurrent(socket))
        return;
    // Switching on the plain integer lets packet types without a case here fall to default, where
    // they are ignored.
    switch (static_cast<int>(packet.type())) {
    case VaxoTypeSynAck:
        receivedSynAck(packet.clientid());
        break;
    case VaxoTypeReconnect:
        // Unlike Reroute, this keeps the stored route, so the restart returns to the same server.
        closeAndScheduleStartTimer();
        break;
    case VaxoTypeReroute:
        receivedReroute();
        break;
    case VaxoTypeBusiness:
        receivedBussnissData(packet);
        break;
    case VaxoTypeHeartbeat:
        platform::NotificationCenter::defaultCenter().post(kQBPushServiceReceivedHeartbeatNotification);
        break;
    default:
        break;
    }
}

void QBPushService::receivedSynAck(const std::string& clientId) {
    if (state_ == QBPushServiceStateClosed)
        return;
    lastError_ = QBPushServiceErrorNone;
    // Set before the client id is posted, so observers of that notification already see the
    // service as Ready.
    state_ = QBPushServiceStateReady;
    spdlog::info("push service: ready");
    platform::NotificationCenter::defaultCenter().post(kPushServiceRequestedClientIdNotification, nullptr,
                                                       {{"clientId", clientId}});
    // An observer may have closed the service meanwhile.
    if (pushSocket_ && routeResponse_)
        pushSocket_->startHeartbeatWithTimeInterval(routeResponse_->heartCycle());
    postStateChanged();
}

void QBPushService::receivedReroute() {
    routeResponse_.reset();
    closeAndScheduleStartTimer();
}

void QBPushService::sendAckWithMessageId(uint64_t messageId, int32_t dataType) {
    // Without a socket the acknowledgement is dropped, not queued.
    if (pushSocket_)
        pushSocket_->send(QBPushMessageBuildHelper::messageDataForAckWithMessageId(messageId, dataType),
                          kQBPushWriteTagAck);
}

// Inflates the data in memory. The answer is nullopt for empty, damaged or truncated input and for
// output longer than maxLength; exactly maxLength bytes are still accepted.
std::optional<std::string> QBPushService::inflateData(std::string_view data, size_t maxLength) {
    MV_CHECK_MAIN_LOOP();
    if (data.empty() || data.size() > std::numeric_limits<uInt>::max())
        return std::nullopt;
    z_stream stream{};
    // 15 + 32: either a gzip or a zlib header.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    // Output is collected in pieces of this size: 40000 bytes take three rounds of 16384, 16384
    // and 7232.
    char chunk[16384];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof(chunk);
        result = inflate(&stream, Z_NO_FLUSH);
        size_t produced = sizeof(chunk) - stream.avail_out;
        // Checked before appending, so a small input that expands enormously cannot push the
        // result past the limit. The error code makes the exit below answer nullopt.
        if (out.size() + produced > maxLength) {
            result = Z_MEM_ERROR;
            break;
        }
        // A completely filled chunk is no sign of truncation, even with the input used up: zlib
        // may still hold output for the next round.
        out.append(chunk, produced);
        // Input used up without the stream's end: truncated.
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)
            result = Z_BUF_ERROR;
    }
    // Every path after a successful inflateInit2 comes through here, since zlib's internal memory
    // is released only by this call.
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

void QBPushService::receivedBussnissData(const Vaxo& packet) {
    uint64_t messageId = packet.msgid();
    int32_t dataType = packet.datatype();
    spdlog::info("push service: business message {} data type {}", messageId, dataType);
    // The server resends until acknowledged, so copies and undecodable packets are acknowledged too.
    sendAckWithMessageId(messageId, dataType);
    // The id is recorded before decoding. A message that turns out to be unreadable is therefore
    // not tried again when a copy arrives.
    if (!receivedMessageIds_.insert(messageId).second) {
        spdlog::info("push service: repeated message {}", messageId);
        return;
    }
    announceBusinessData(messageId, packet.ziptype(), dataType, packet.bussdata());
}

void QBPushService::announceBusinessData(uint64_t messageId, int32_t zipType, int32_t dataType,
                                         std::string_view bytes) {
    MV_CHECK_MAIN_LOOP();
    // Other data types end here without a notification, although receivedBussnissData has already
    // acknowledged them.
    if (dataType != VaxoDataTypeSync && dataType != VaxoDataTypeNotice)
        return;
    std::optional<std::string> inflated;
    if (zipType == VaxoZipTypeGzip) {
        inflated = inflateData(bytes);
        if (!inflated)
            spdlog::error("push service: message {} could not be decompressed", messageId);
    }
    // The view points into inflated or into the caller's bytes, so both must outlive it. Any zip
    // type other than gzip is taken as uncompressed.
    std::optional<std::string_view> data = zipType == VaxoZipTypeGzip
                                               ? (inflated ? std::optional<std::string_view>(*inflated) : std::nullopt)
                                               : std::optional<std::string_view>(bytes);

    auto& center = platform::NotificationCenter::defaultCenter();
    platform::UserInfo info;
    if (dataType == VaxoDataTypeSync) {
        // A sync message is announced even if decompression failed; the notification then has no
        // "data" entry, and observers must allow for that.
        if (data)
            info.emplace("data", std::string(*data));
        center.post(kPushServiceReceivedSyncMessageNotification, nullptr, std::move(info));
        return;
    }
    // Bounded nesting: the parsed notice is copied and walked recursively further on.
    nlohmann::json notice = data ? platform::parseJson(*data) : nlohmann::json(nlohmann::json::value_t::discarded);
    // A discarded value is not an object, so a failed decompression also ends here, as does valid
    // JSON such as [1, 2].
    if (!notice.is_object()) {
        spdlog::error("push service: message {}: 不能识别的格式", messageId);
        return;
    }
    info.emplace("data", std::move(notice));
    center.post(kPushServiceReceivedNoticeMessageNotification, nullptr, std::move(info));
}

// Brings the service back to work from whatever state it is in. The steps build on each other: a
// start that took too long, or a Ready state without a socket, is first closed and then restarted
// by the last branch in the same call.
void QBPushService::checkPushService() {
    MV_CHECK_MAIN_LOOP();
    double now = platform::RunLoop::main().now();
    if (state_ == QBPushServiceStateStarting && now - startTime_ > kStartingLimit) {
        spdlog::warn("push service: still starting after {:.0f} s", now - startTime_);
        lastError_ = QBPushServiceErrorStartTimeout;
        close();
    }
    if (state_ == QBPushServiceStateReady && !pushSocket_)
        close();

    if (state_ == QBPushServiceStateReady) {
        // A Ready connection is not replaced, only asked to check itself.
        pushSocket_->checkConnection();
    } else if (state_ == QBPushServiceStateClosed) {
        // A check from outside begins a new series of delays, so the next failure waits 1 s again.
        // start also cancels a restart that was still waiting, perhaps for a minute.
        retryCount_ = 0;
        start();
    }
}

// With the network back, a closed service starts at once. With the network gone, only an
// established connection is checked, and no new attempt is begun.
void QBPushService::reachabilityChangedNotification() {
    if (platform::Reachability::shared().isReachable())
        checkPushService();
    else if (state_ == QBPushServiceStateReady && pushSocket_)
        pushSocket_->checkConnection();
}

void QBPushService::onApplicationDidBecomeActive() {
    checkPushService();
}

void QBPushService::onApplicationDidEnterBackground() {
    // Neither the socket nor the state is touched here; the check on becoming active deals with a
    // connection lost in the meantime.
    spdlog::info("push service: in the background, connection kept");
}
