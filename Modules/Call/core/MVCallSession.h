#pragma once

#include "Call/MVCallHooks.h"
#include "Call/MVCallReportInfo.h"
#include "Call/MVCallSessionContext.h"
#include "Call/MVCallSessionDelegate.h"
#include "Call/MVCallSessionForManagerDelegate.h"
#include "Call/MVCallStatus.h"
#include "Call/MVRtcKit.h"
#include "Call/MVRtcKitDelegate.h"
#include "Call/MVRtcRoomModel.h"

#include "Base/Models/MVImageModel.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Funtion/Kit/M80TimerHolder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class MVCourseDealInfoModel;
class MVPushMessage;
class MVUserModel;

namespace ui {
class View;
}

// One call seen from one side. Runs the call's status machine with one timer whose period follows the status,
// signals the service, joins and leaves the engine's room, turns call notices and engine events into status
// changes, reports the call time in numbered ticks, and ends once: after the end every notice, engine event, timer
// and reply of the call is ignored (the replies of the end's own close report and order lookup excepted).
// Main run loop only.
class MVCallSession : public MVRtcKitDelegate,
                      public M80TimerHolderDelegate,
                      public std::enable_shared_from_this<MVCallSession> {
public:
    // Periods of the status timers, in seconds.
    static constexpr double kDialingPollInterval = 5;
    static constexpr double kNoAnswerLimit = 60;
    static constexpr double kRingingLimit = 60;
    static constexpr double kConnectingLimit = 60;
    static constexpr double kTalkingInterval = 0.5;
    static constexpr double kReconnectingLimit = 30;
    // A tick report goes out at the first timer event this many seconds after the last one.
    static constexpr int64_t kTickPeriod = 30;
    // Room state of "rtc/roomstate" meaning the callee answered.
    static constexpr int64_t kRoomStateAnswered = 3;
    // A talk shorter than this sends the engine's log.
    static constexpr int64_t kShortTalkSeconds = 120;
    static constexpr int64_t kMaxLogUploadBytes = 1024 * 1024;
    static constexpr double kLogUploadDelay = 1;

    // A new session of the context given (the installed one when none): idle, with a category-1 report.
    static std::shared_ptr<MVCallSession> session(std::shared_ptr<MVCallSessionContext> context = nullptr);
    explicit MVCallSession(std::shared_ptr<MVCallSessionContext> context);
    ~MVCallSession() override;
    MVCallSession(const MVCallSession&) = delete;
    MVCallSession& operator=(const MVCallSession&) = delete;

    // ---- starting (the manager; each session starts once)

    void callerStartFreeTalkCallWithUser(const std::shared_ptr<MVUserModel>& user, double dealPrice);
    void callerStartCourseCallWithUser(const std::shared_ptr<MVUserModel>& user,
                                       const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo);
    void callerStartEvaluationCallWithUser(const std::shared_ptr<MVUserModel>& user, double dealPrice);
    void callerStartCallWithUser(const std::shared_ptr<MVUserModel>& user, int64_t callType, double dealPrice,
                                 const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo);
    // Notice 1001. Only a room that rings the signed-in account is taken.
    void calleeReceiveCallWithPushMessage(const MVPushMessage& message);
    // Notices 1003 to 1008 of this session's room; notices of another room are dropped.
    void handlePushMessage(const MVPushMessage& message);

    // ---- the call screen's operations

    void calleeAnswerWithEnableVideo(bool enableVideo);
    void calleeRefuse();
    void hangUp();
    void enableMyVideo();
    void disableMyVideo();
    // The phone has a front and a rear camera.
    bool canSwitchCamera() const;
    void switchCamera();
    void calleeSetWhiteBoardWithImage(const std::shared_ptr<MVImageModel>& image);
    void calleeSetWhiteBoardWithImageUrl(const std::string& imageUrl);
    void calleeRemoveWhiteBoardImage();
    // Shows the call screen again.
    void showCallPage();

    // ---- the end

    // The one entry of every end: screen and settlement, then the close. Runs once.
    void callEndWithInfo(const MVCallReportInfo& info);
    // Stops the ringing, hides the screen, clears the busy flag and settles.
    void callSessionDidEndWithReportInfo(const MVCallReportInfo& info);
    // The close report, then the order and its rating screen (or the "too short" alert). Needs a room.
    void settlementWithReportInfo(const MVCallReportInfo& info);
    // Leaves the room, sends the engine log of a bad call, goes idle and tells the manager.
    void sessionClose();
    void tryUploadLogWithStatus(int64_t status);
    // The manager's end of a call its caller replaced with a new room: no settlement and no change of the busy
    // flag (the new call keeps it), the close report already sent by the manager.
    void closeWithoutSettlement();

    // Whether the engine log goes to the service after a call that closed in status with that report.
    static bool isBadCall(int64_t status, bool isMeConnected, int64_t elapse, const MVCallReportInfo& report);
    // "<room id>_<identity type>_<engine code>.log", the engine code signed (0 for a close of the application).
    static std::string logFileName(int64_t roomId, int64_t identityType, int64_t engineCode);

    // ---- status

    // The only writer of the status: a change tells the manager, then starts the new status's timer.
    void setStatus(int64_t status);
    int64_t status() const { return status_; }
    // Seconds talked: the time spent talking since the first entry into talking, read while talking or
    // reconnecting (a reconnection's own time is not talked time); 0 otherwise.
    int64_t elapse() const { return elapseInStatus(status_); }
    bool isEnded() const { return ended_; }

    // ---- fields

    const std::shared_ptr<MVUserModel>& peerUser() const { return peerUser_; }
    int64_t callType() const { return callType_; }
    bool isCaller() const { return isCaller_; }
    bool isMyEnableVideo() const { return isMyEnableVideo_; }
    int64_t startCallTimestamp() const { return startCallTimestamp_; }
    bool isPeerSupportVideo() const { return isPeerSupportVideo_; }
    bool isPeerEnableVideo() const { return isPeerEnableVideo_; }
    bool isPeerInWifi() const { return isPeerInWifi_; }
    // The screen the presenter showed for this call; none without one.
    const std::shared_ptr<MVCallScreen>& callController() const { return callController_; }
    const std::shared_ptr<MVRtcRoomModel>& room() const { return room_; }
    const std::shared_ptr<MVRtcKit>& rtcKit() const { return rtcKit_; }
    const MVCallReportInfo& info() const { return info_; }
    int64_t startTime() const { return startTime_; }
    int64_t tick() const { return tick_; }
    bool isMeConnected() const { return isMeConnected_; }
    bool isPeerConnected() const { return isPeerConnected_; }
    const std::optional<std::string>& whiteBoardImage() const { return whiteBoardImage_; }
    int64_t lastReportElapse() const { return lastReportElapse_; }
    double waitAnswerStartTime() const { return waitAnswerStartTime_; }
    const std::shared_ptr<QBRequestHandle>& queryCallStatusRequest() const { return queryCallStatusRequest_; }
    double dealPrice() const { return dealPrice_; }
    const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo() const { return courseDealInfo_; }
    const std::shared_ptr<MVCallSessionContext>& context() const { return context_; }
    std::shared_ptr<ui::View> myVideoView() const { return myVideoView_.lock(); }
    std::shared_ptr<ui::View> peerVideoView() const { return peerVideoView_.lock(); }
    // The room's ids of this side and of the other; 0 without a room.
    int64_t selfUserId() const;
    int64_t peerUserId() const;

    std::shared_ptr<MVCallSessionForManagerDelegate> managerDelegate() const { return managerDelegate_.lock(); }
    void setManagerDelegate(std::weak_ptr<MVCallSessionForManagerDelegate> delegate) {
        managerDelegate_ = std::move(delegate);
    }
    std::shared_ptr<MVCallSessionDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<MVCallSessionDelegate> delegate) { delegate_ = std::move(delegate); }

    // ---- the engine adapter's events and the timer

    bool respondsToSelector(std::string_view /*selector*/) const override { return true; }
    void userDidRejoinRoomWithUserId(int64_t userId) override;
    void userDidJoinRoomWithUserId(int64_t userId) override;
    void sdkErrorWithCode(int code) override;
    void sdkConnectionLostWithCode(int code) override;
    void audioMediaQuality(int quality) override;
    void onM80TimerFired(M80TimerHolder& holder) override;

private:
    int64_t elapseInStatus(int64_t status) const;
    void startTimer(double interval, bool repeats);
    void endWithHint(const std::string& hint, int64_t code);
    void reportTick(int64_t sn, int64_t elapse);
    void queryCallStatus();
    void callDidStart(const std::shared_ptr<MVRtcRoomModel>& room, bool peerVideo);
    void callDidFail(const std::string& message);
    void ringAckDidSucceed();
    void answerReceivedWithData(const nlohmann::json& data);
    void joinRoom();
    void peerDidJoin();
    void checkConnection();
    void reportJoin();
    void whiteBoardDidSet(const std::optional<std::string>& imageUrl);
    void whiteBoardDidFail(const QBError& error);
    void showCallScreen();
    void showScreen(bool show);
    void hideScreen();
    void startRinging();
    void closeReportDidSucceed(int64_t elapse);
    void orderDidArrive(int64_t orderId, int64_t duration, const std::string& discount,
                        const std::optional<nlohmann::json>& checkInShare, double payment);

    std::shared_ptr<MVCallSessionContext> context_;
    std::shared_ptr<MVUserModel> peerUser_;
    int64_t callType_ = 0;
    int64_t status_ = MVCallStatusIdle;
    bool isCaller_ = false;
    bool isMyEnableVideo_ = false;
    int64_t startCallTimestamp_ = 0;
    bool isPeerSupportVideo_ = false;
    bool isPeerEnableVideo_ = false;
    bool isPeerInWifi_ = false;
    std::shared_ptr<MVCallScreen> callController_;
    std::shared_ptr<MVRtcRoomModel> room_;
    std::shared_ptr<MVRtcKit> rtcKit_;
    M80TimerHolder timeHolder_;
    MVCallReportInfo info_;
    int64_t startTime_ = 0;
    // Seconds talked in the stretches before the current one, and when the current stretch of talking began.
    int64_t talkedBefore_ = 0;
    int64_t talkingSince_ = 0;
    int64_t tick_ = 0;
    bool isMeConnected_ = false;
    bool isPeerConnected_ = false;
    std::optional<std::string> whiteBoardImage_;
    int64_t lastReportElapse_ = 0;
    double waitAnswerStartTime_ = 0;
    std::shared_ptr<QBRequestHandle> queryCallStatusRequest_;
    // A poll is on its way (its handle may come back after a reply that arrived at once).
    bool polling_ = false;
    std::weak_ptr<MVCallSessionForManagerDelegate> managerDelegate_;
    std::weak_ptr<MVCallSessionDelegate> delegate_;
    double dealPrice_ = 0;
    std::shared_ptr<MVCourseDealInfoModel> courseDealInfo_;
    std::weak_ptr<ui::View> myVideoView_;
    std::weak_ptr<ui::View> peerVideoView_;
    bool started_ = false;
    bool ended_ = false;
};
