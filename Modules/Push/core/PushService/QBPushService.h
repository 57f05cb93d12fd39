#pragma once

#include "Push/PushService/QBPushConfig.h"
#include "Push/PushService/QBPushSocket.h"

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

inline constexpr char kQBPushServiceStateChangedNotification[] = "QBPushServiceStateChangedNotification";
// userInfo "clientId": std::string.
inline constexpr char kPushServiceRequestedClientIdNotification[] = "PushServiceRequestedClientIdNotification";
inline constexpr char kQBPushServiceReceivedHeartbeatNotification[] = "QBPushServiceReceivedHeartbeatNotification";
// userInfo "data": std::string of the (decompressed) bytes; absent when decompression gave nothing.
inline constexpr char kPushServiceReceivedSyncMessageNotification[] = "PushServiceReceivedSyncMessageNotification";
// userInfo "data": nlohmann::json, a dictionary.
inline constexpr char kPushServiceReceivedNoticeMessageNotification[] = "PushServiceReceivedNoticeMessageNotification";

enum QBPushServiceState : int32_t {
    QBPushServiceStateClosed = 0,
    QBPushServiceStateStarting = 1,
    QBPushServiceStateReady = 2,
};

enum QBPushServiceError : int32_t {
    QBPushServiceErrorNone = 0,
    QBPushServiceErrorRoute = -1,
    QBPushServiceErrorSocket = -2,
    QBPushServiceErrorReadTimeout = -3,
    QBPushServiceErrorWriteTimeout = -4,
    QBPushServiceErrorStartTimeout = -5,
};

// The process's one push connection: looks up the route, connects, shakes hands, keeps the heartbeat,
// acknowledges and de-duplicates business packets and announces them; every failure closes the connection
// and restarts it after a back-off of 1, 2, 4 ... 60 s. Main run loop only.
class QBPushService : public QBAsyncSocketDelegate, public std::enable_shared_from_this<QBPushService> {
public:
    static constexpr double kMaxRetryDelay = 60;
    static constexpr double kStartingLimit = 120;
    // Decompressed payloads larger than this are dropped as corrupt.
    static constexpr size_t kMaxInflatedLength = 16 * 1024 * 1024;

    static std::shared_ptr<QBPushService> sharedInstance();
    // A service of its own, set up as the shared one is (observers registered, state announced).
    static std::shared_ptr<QBPushService> create();

    ~QBPushService() override;

    void start();
    void close();
    void checkPushService();
    bool isReady() const { return state_ == QBPushServiceStateReady; }

    int32_t lastError() const { return lastError_; }
    void setLastError(int32_t error) { lastError_ = error; }

    int32_t state() const { return state_; }
    const std::string& installId() const { return installId_; }
    int64_t retryCount() const { return retryCount_; }
    bool hasPendingStart() const { return startTimer_ && startTimer_->isValid(); }
    const std::optional<QBRouteResponsed>& routeResponse() const { return routeResponse_; }
    std::shared_ptr<QBPushSocket> pushSocket() const { return pushSocket_; }

    // Delegate of the current socket.
    bool respondsToSelector(std::string_view selector) const override;
    void asyncSocketDidConnect(QBPushSocket& socket) override;
    void asyncSocketDisconnectedWithError(QBPushSocket& socket, const platform::TcpSocketError& error) override;
    void asyncSocketDidReadVaxoWithTag(QBPushSocket& socket, const Vaxo& packet, long tag) override;
    void asyncSocketTimeoutReadWithTag(QBPushSocket& socket, long tag) override;
    void asyncSocketTimeoutWriteWithTag(QBPushSocket& socket, long tag) override;

    // Inflates gzip or zlib data (header detected); nothing for empty, corrupt, truncated or oversized input.
    static std::optional<std::string> inflateData(std::string_view data, size_t maxLength = kMaxInflatedLength);

    // The payload of a new business packet, decompressed and decoded, posted as the sync or the notice
    // notification. A notice that is not a JSON object (or nests too deep) is logged and dropped.
    static void announceBusinessData(uint64_t messageId, int32_t zipType, int32_t dataType, std::string_view bytes);

    // Why a route reply cannot be used (a port outside 1-65535, a plain connection that is not allowed), or
    // nothing when it can.
    static std::optional<std::string> routeRefusal(const QBRouteResponsed& route);

private:
    QBPushService() = default;
    void registerObservers();

    void closeAndScheduleStartTimer();
    void requestRoute();
    void connectPushServer();
    void handlePushSocketError();
    void receivedSynAck(const std::string& clientId);
    void receivedReroute();
    void receivedBussnissData(const Vaxo& packet);
    void sendAckWithMessageId(uint64_t messageId, int32_t dataType);
    void reachabilityChangedNotification();
    void onApplicationDidBecomeActive();
    void onApplicationDidEnterBackground();
    void cancelStartTimer();
    void postStateChanged();
    // Events of a socket that is no longer the current attempt are stale.
    bool isCurrent(const QBPushSocket& socket) const { return pushSocket_.get() == &socket; }

    int32_t state_ = QBPushServiceStateClosed;
    int32_t lastError_ = QBPushServiceErrorNone;
    std::string installId_;
    double startTime_ = 0;
    int64_t retryCount_ = 0;
    platform::TimerRef startTimer_;
    std::optional<QBRouteResponsed> routeResponse_;
    std::shared_ptr<QBPushSocket> pushSocket_;
    std::unordered_set<uint64_t> receivedMessageIds_;
    // A route lookup in flight; its answer is dropped once the attempt has ended.
    uint64_t routeGeneration_ = 0;
    platform::NotificationToken reachabilityToken_;
    platform::NotificationToken becomeActiveToken_;
    platform::NotificationToken enterBackgroundToken_;
};
