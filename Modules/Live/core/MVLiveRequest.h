#pragma once

#include "Live/MVLiveChannelModel.h"
#include "Live/MVLiveModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The requests a live room makes while it is open ("ugc/livecast/..."): entering as anchor or viewer (which hands
// out the stream channel), starting and stopping, both sides' heartbeats, leaving, removing a user, assistants,
// the whiteboard, rewards, reports and the playback's addresses. Callbacks run on the main run loop and may be
// empty; "no callbacks" operations ignore their outcome. Live and user ids go out as 64-bit numbers. The copies
// into the live passed in happen before its success runs. A null live sends nothing.
class MVLiveRequest {
public:
    MVLiveRequest() = delete;

    // Reasons a heartbeat carries.
    static constexpr char kReasonAnchorDidStartLive[] = "AnchorDidStartLive";
    static constexpr char kReasonAnchorBadNetworking[] = "AnchorBadNetworking";
    static constexpr char kReasonAnchorDidEnterBackground[] = "AnchorDidEnterBackground";
    static constexpr char kReasonAnchorWillEnterForeground[] = "AnchorWillEnterForeground";
    static constexpr char kReasonSpectatorDidWatchLive[] = "SpectatorDidWatchLive";
    static constexpr char kReasonSpectatorDidEnterBackground[] = "SpectatorDidEnterBackground";
    static constexpr char kReasonSpectatorWillEnterForeground[] = "SpectatorWillEnterForeground";

    // Codes of a viewer's refused entry.
    static constexpr int64_t kEnterRemovedCode = 2;
    static constexpr int64_t kEnterMustBuyCode = 3;

    using Live = std::shared_ptr<MVLiveModel>;
    using Channel = std::shared_ptr<MVLiveChannelModel>;
    using Done = std::function<void()>;
    using ReplySuccess = std::function<void(const nlohmann::json& data, const std::optional<std::string>& message)>;
    using ErrorFailure = MVErrorFailure;

    // The code a caller may read: the envelope's code of a refusal by the service, else 0, so a transport status
    // that happens to be 2, 3 or 4 means nothing.
    static int64_t serviceCode(const QBError& error) {
        return error.errorType == QBErrorTypeServer ? error.errorCode : 0;
    }
    // An entry refused until the viewer buys the live, or because the viewer was removed from its room.
    static bool isEnterMustBuy(const QBError& error) { return serviceCode(error) == kEnterMustBuyCode; }
    static bool isEnterRemoved(const QBError& error) { return serviceCode(error) == kEnterRemovedCode; }

    // A heartbeat's parameters: the extra parameters, then "lid", then "state" (1 while the live broadcasts, else
    // 2); the later keys win over extra ones of the same name.
    static nlohmann::json heartbeatParameters(const MVLiveModel& live, const nlohmann::json& otherParameters);

    // ---- anchor

    // "ugc/livecast/anchor/enter": copies the reply's in-room count and assistants into the live, then hands on
    // the channel (never null; empty addresses when the reply has none).
    static std::shared_ptr<QBRequestHandle> getChannelWithLive(const Live& live, int64_t SDKType,
                                                               const std::string& SDKVer,
                                                               std::function<void(const Channel& channel)> success,
                                                               MVErrorFailure failure);
    static void reportAnchorStartLiveWithLive(const Live& live);
    // Success gets the paying users, the users who sent rewards and the broadcast's income in cents.
    static std::shared_ptr<QBRequestHandle>
    reportAnchorStopLiveWithLive(const Live& live,
                                 std::function<void(int64_t enrollCount, int64_t rewardCount, int64_t income)> success,
                                 MVErrorFailure failure);
    static void reportAnchorTickWithLive(const Live& live);
    static void reportAnchorDidStartLiveWithLive(const Live& live);
    static void reportAnchorBadNetworkingWithLive(const Live& live);
    static void reportAnchorDidEnterBackgroundWithLive(const Live& live);
    static void reportAnchorWillEnterForegroundWithLive(const Live& live);
    static std::shared_ptr<QBRequestHandle> pri_reportAnchorTickWithLive(const Live& live,
                                                                         const nlohmann::json& otherParameters,
                                                                         ReplySuccess successBlock,
                                                                         ErrorFailure failureBlock);
    // "action" true names the user an assistant, false withdraws it.
    static std::shared_ptr<QBRequestHandle> anchorSetAssistantWithLiveId(int64_t liveId, int64_t userId,
                                                                         bool isAssistant, ReplySuccess success,
                                                                         MVErrorFailure failure);
    // Uploads the picture when it is still local, then shows its full-size address; success gets that address.
    static void anchorSetWhiteBoardWithLiveId(int64_t liveId, const std::shared_ptr<MVImageModel>& image,
                                              std::function<void(const std::string& url)> successBlock,
                                              ErrorFailure failureBlock);
    static std::shared_ptr<QBRequestHandle> anchorRemoveWhiteBoardWithLiveId(int64_t liveId, Done successBlock,
                                                                             ErrorFailure failureBlock);
    static std::shared_ptr<QBRequestHandle> removeUserWithLiveId(int64_t liveId, int64_t userId, Done success,
                                                                 MVErrorFailure failure);

    // ---- viewer

    // "ugc/livecast/enter": copies the reply's broadcast status, in-room count and assistants into the live, then
    // hands on the channel, the free watching time in seconds (0 or less: no limit) and whether the viewer follows
    // the owner. Refusals: isEnterMustBuy, isEnterRemoved.
    static std::shared_ptr<QBRequestHandle>
    reportSpectatorEnterRoomLive(const Live& live, int64_t SDKType, const std::string& SDKVer,
                                 std::function<void(const Channel& channel, int64_t tip, bool isFollowed)> success,
                                 ErrorFailure failure);
    // Success gets the broadcast status as the service sees it and the channel to play.
    static std::shared_ptr<QBRequestHandle>
    reportSpectatorTickWithLive(const Live& live, std::function<void(int64_t state, const Channel& channel)> success);
    static void reportSpectatorDidWatchLiveWithLive(const Live& live);
    static void reportSpectatorDidEnterBackgroundWithLive(const Live& live);
    static void reportSpectatorWillEnterForegroundWithLive(const Live& live);
    static std::shared_ptr<QBRequestHandle> pri_reportSpectatorTickWithLive(const Live& live,
                                                                            const nlohmann::json& otherParameters,
                                                                            ReplySuccess successBlock,
                                                                            ErrorFailure failureBlock);
    // Each time the pay-to-continue sheet shows.
    static void reportSpectatorShowBuyViewLive(const Live& live);
    // A red packet of `amount` cents; sent once, as it charges. MVLiveModel::isBalanceTooLow: the balance is too low.
    static std::shared_ptr<QBRequestHandle>
    reportSpectatorSendRewardWithLiveId(int64_t liveId, int64_t amount, ReplySuccess success, ErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> reportReportLive(const Live& live, Done success, MVErrorFailure failure);

    // ---- both sides and outside the room

    static void reportLeaveRoomWithLive(const Live& live);
    // The playback's addresses in order, empty ones dropped, and whether the viewer follows the owner.
    static std::shared_ptr<QBRequestHandle> getLivePlaybackResourceWithLiveId(
        int64_t liveId, std::function<void(const std::vector<std::string>& urls, bool isFollowed)> success,
        MVErrorFailure failure);
    // The signed-in teacher's nearest live: its start in seconds since 1970, 0 when there is none. A failure
    // calls nothing.
    static std::shared_ptr<QBRequestHandle>
    refreshRecentLiveSuccessBlock(std::function<void(double startTime)> success);
};
