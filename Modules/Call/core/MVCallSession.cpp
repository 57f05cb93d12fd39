/*
 * Carries one call from the dial or the ring notice through connecting, talking and reconnecting
 * to its end and settlement. setStatus drives it: each change tells the manager, then sets the
 * timer whose firing polls for the answer, reports talked time or ends the call on a time-out.
 * Push notices, engine callbacks, service replies and the screen's buttons feed the same status,
 * so handlers check ended_ and status_ first and check status_ again after changing it. Normal
 * endings meet in callEndWithInfo, which reports the close, looks up the order while the talked
 * time is still readable, and then closes the session. The code runs on the main run loop, and the
 * session must be owned by a shared_ptr.
 */
#include "Call/MVCallSession.h"

#include "Call/MVCallRequest.h"
#include "Call/MVOrderRequest.h"
#include "Call/MVRtcAgoraKit.h"

#include "Course/MVCourseDealInfoModel.h"
#include "People/MVUserModel.h"
#include "Push/Xpns/MVPushMessage.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "ui/View.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

using nlohmann::json;

namespace {

constexpr char kHintNoAnswer[] = "对方无应答";
constexpr char kHintRingingTimeout[] = "应答超时";
constexpr char kHintConnectTimeout[] = "连接超时";
constexpr char kHintCallFailed[] = "呼叫失败，请稍后再试";
constexpr char kHintTooShort[] = "通话时间太短，未产生费用";
// Both strings go to studentEvent as they are, without platform::localized, when a student's call
// settles with a payment.
constexpr char kRateEvent[] = "s_evaluate_page";
constexpr char kRateEventTag[] = "s_tag_页面进入_通话完成后（通话完成后的评分页面）";

int64_t wholeSecondsNow() {
    // Fractions are dropped from each reading, so a difference can be off by almost a second: 10.9
    // and 12.1 become 10 and 12, which counts 2 seconds for 1.2.
    return static_cast<int64_t>(std::floor(platform::now()));
}

// A missing user, or one without a dictionary form, becomes an empty object, so the settlement
// arguments hold an object in either case.
json personForm(const std::shared_ptr<MVUserModel>& user) {
    return user ? user->propertyJSONDictionary().value_or(json::object()) : json::object();
}

// The engine's log, whole, when it holds 1 byte to the upload's limit; the file may grow while it is read.
std::optional<std::string> readCallEngineLog(const std::string& path, int64_t limit) {
    // The error_code form reports a missing file through error instead of throwing, and a call
    // without an engine log is an ordinary case here.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size < 1 || size > static_cast<uintmax_t>(limit))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    // Room for one byte over the limit shows growth since the size was taken: with a limit of 100,
    // a read that yields 101 bytes is refused below rather than sent cut off.
    bytes.resize(static_cast<size_t>(limit) + 1);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The read asks for more than the file should hold, so it normally stops at the end with the
    // stream in a failed state; gcount, not the stream's state, tells how much arrived.
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (bytes.empty() || bytes.size() > static_cast<size_t>(limit))
        return std::nullopt;
    return bytes;
}

} // namespace

// A null context falls back to the shared one. The object is made by make_shared because later
// steps call shared_from_this and weak_from_this.
std::shared_ptr<MVCallSession> MVCallSession::session(std::shared_ptr<MVCallSessionContext> context) {
    MV_CHECK_MAIN_LOOP();
    return std::make_shared<MVCallSession>(context ? std::move(context) : MVCallSessionContext::shared());
}

// The report starts in the app category, which is how endWithHint tells that no engine code has
// been recorded yet.
MVCallSession::MVCallSession(std::shared_ptr<MVCallSessionContext> context)
    : context_(std::move(context)), info_(MVCallCloseCategoryApp) {}

MVCallSession::~MVCallSession() = default;

// ---- status and timer

void MVCallSession::setStatus(int64_t status) {
    // Setting the current status again does nothing, so it neither restarts the timer nor tells
    // the manager twice.
    MV_CHECK_MAIN_LOOP();
    // A call that ended only goes idle.
    if (status == status_ || (ended_ && status != MVCallStatusIdle))
        return;
    // The finished stretch is added before status_ changes. Talking from second 1000 to second
    // 1030 adds 30; a clock set back in between adds 0 instead of a negative number.
    const int64_t old = status_;
    // A stretch of talking ends with any change: only talking counts as talked time.
    if (old == MVCallStatusTalking)
        talkedBefore_ += std::max<int64_t>(0, wholeSecondsNow() - talkingSince_);
    status_ = status;
    if (status == MVCallStatusTalking)
        talkingSince_ = wholeSecondsNow();
    // The manager hears of the change before the new timer starts, and it may call back into this
    // session; hence the check of status_ that follows, and the same check in callers of
    // setStatus.
    if (auto manager = managerDelegate_.lock())
        manager->session(*this, old, status);
    // An observer of the change may have moved the call on or ended it: the timer is no longer this status's.
    if (status_ != status)
        return;
    switch (status) {
    // The timer repeats to poll for the answer, while the start time kept here lets the timer
    // handler measure the whole wait against kNoAnswerLimit.
    case MVCallStatusDialing:
        waitAnswerStartTime_ = platform::now();
        startTimer(kDialingPollInterval, true);
        break;
    case MVCallStatusRinging:
        startTimer(kRingingLimit, false);
        break;
    case MVCallStatusConnecting:
        startTimer(kConnectingLimit, false);
        break;
    case MVCallStatusTalking: {
        startTimer(kTalkingInterval, true);
        // startTime_ is 0 until the first talk begins, so numbering starts at 0 once. A return
        // from reconnecting finds it set and leaves tick_ alone.
        if (startTime_ == 0) {
            tick_ = 0;
            startTime_ = wholeSecondsNow();
        }
        // A return after a reconnection sends the current number again, without counting up.
        const int64_t seconds = elapse();
        reportTick(tick_, seconds);
        if (auto screen = delegate_.lock())
            screen->callSessionTimeChangeWithSession(*this, seconds);
        break;
    }
    case MVCallStatusReconnecting:
        startTimer(kReconnectingLimit, false);
        break;
    default:
        timeHolder_.stopTimer();
        break;
    }
}

// The argument decides whether talked time counts, while the running stretch depends on the member
// status_. After 40 seconds of talk, 10 of reconnecting and 20 more of talk the result is 60;
// during the reconnecting it stays at 40.
int64_t MVCallSession::elapseInStatus(int64_t status) const {
    // A talk that dropped keeps the time talked before the drop, so its order is looked up and shown; the
    // time spent reconnecting is dead air, never charged.
    if (startTime_ == 0 || (status != MVCallStatusTalking && status != MVCallStatusReconnecting))
        return 0;
    const int64_t running =
        status_ == MVCallStatusTalking ? std::max<int64_t>(0, wholeSecondsNow() - talkingSince_) : 0;
    return talkedBefore_ + running;
}

void MVCallSession::startTimer(double interval, bool repeats) {
    // The timer gets a weak pointer, so a running timer does not keep the session alive.
    timeHolder_.startTimer(interval, std::weak_ptr<M80TimerHolderDelegate>(weak_from_this()), repeats);
}

// One timer serves every status, so what a firing means is decided by the status at that moment.
void MVCallSession::onM80TimerFired(M80TimerHolder& /*holder*/) {
    MV_CHECK_MAIN_LOOP();
    if (ended_)
        return;
    switch (status_) {
    case MVCallStatusDialing:
        // The limit is tested before polling, so the wait ends at the first firing at or after
        // kNoAnswerLimit and no further poll is sent.
        if (platform::now() - waitAnswerStartTime_ >= kNoAnswerLimit) {
            endWithHint(kHintNoAnswer, MVCallCloseCodeNoAnswer);
            return;
        }
        queryCallStatus();
        break;
    case MVCallStatusRinging:
        endWithHint(kHintRingingTimeout, MVCallCloseCodeNoAnswer);
        break;
    case MVCallStatusConnecting:
        endWithHint(kHintConnectTimeout, MVCallCloseCodeConnectTimeout);
        break;
    case MVCallStatusTalking: {
        const int64_t seconds = elapse();
        // The next report is measured from the seconds of the last one, not from multiples of the
        // period. If a period of 60 were reported late at 62, the next would be due at 122.
        if (seconds >= lastReportElapse_ + kTickPeriod) {
            ++tick_;
            lastReportElapse_ = seconds;
            reportTick(tick_, seconds);
        }
        if (auto screen = delegate_.lock())
            screen->callSessionTimeChangeWithSession(*this, seconds);
        break;
    }
    case MVCallStatusReconnecting:
        // The report keeps the engine's lost-connection code, set when the reconnection began.
        context_->showToast(platform::localized(kHintConnectTimeout));
        callEndWithInfo(info_);
        break;
    default:
        break;
    }
}

void MVCallSession::endWithHint(const std::string& hint, int64_t code) {
    context_->showToast(platform::localized(hint));
    // An engine code already in the report tells more than the time-out.
    if (info_.cate == MVCallCloseCategoryApp)
        info_.code = code;
    callEndWithInfo(info_);
}

void MVCallSession::reportTick(int64_t sn, int64_t seconds) {
    if (!room_)
        return;
    // The reply holds the session alive until it arrives. By then the call may have ended, so
    // ended_ is tested before the service's wish to close is followed.
    auto self = shared_from_this();
    context_->send("rtc/roomtick", [&] {
        return MVCallRequest::reportTickWithRoom(room_, sn, seconds, [self](bool close) {
            if (!close || self->ended_)
                return;
            self->info_.setAppCode(MVCallCloseCodeServerClosed);
            self->callEndWithInfo(self->info_);
        });
    });
}

void MVCallSession::queryCallStatus() {
    // Polls never overlap; without a room there is nothing to ask about yet.
    if (polling_ || !room_)
        return;
    polling_ = true;
    auto self = shared_from_this();
    // The handle is filled in through a reference by the inner lambda, which relies on send
    // running that lambda before it returns.
    std::shared_ptr<QBRequestHandle> handle;
    context_->send("rtc/roomstate", [&] {
        handle = MVCallRequest::queryRoomStateWithRoom(
            room_,
            [self](const json& info) {
                self->polling_ = false;
                self->queryCallStatusRequest_.reset();
                if (self->ended_)
                    return;
                // Any other state changes nothing, and the repeating dialing timer asks again.
                if (int64ValueForKey(info, "state") == kRoomStateAnswered)
                    self->answerReceivedWithData(info);
            },
            [self](const QBError&) {
                // A failed poll does not end the call: clearing the flag lets the next firing try
                // again, until the no-answer limit is reached.
                self->polling_ = false;
                self->queryCallStatusRequest_.reset();
            });
        return handle;
    });
    // If the reply already came during send, polling_ is false again and the finished handle must
    // not be stored, as nothing would reset it until a later poll.
    if (polling_)
        queryCallStatusRequest_ = std::move(handle);
}

// ---- starting

void MVCallSession::callerStartFreeTalkCallWithUser(const std::shared_ptr<MVUserModel>& user, double dealPrice) {
    MV_CHECK_MAIN_LOOP();
    callerStartCallWithUser(user, MVCallTypeFreeTalk, dealPrice, nullptr);
}

void MVCallSession::callerStartCourseCallWithUser(const std::shared_ptr<MVUserModel>& user,
                                                  const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    MV_CHECK_MAIN_LOOP();
    // A course call carries its purchase and a deal price of 0; the other two kinds carry a price
    // and no purchase.
    callerStartCallWithUser(user, MVCallTypeCourse, 0, courseDealInfo);
}

void MVCallSession::callerStartEvaluationCallWithUser(const std::shared_ptr<MVUserModel>& user, double dealPrice) {
    MV_CHECK_MAIN_LOOP();
    callerStartCallWithUser(user, MVCallTypeEvaluation, dealPrice, nullptr);
}

void MVCallSession::callerStartCallWithUser(const std::shared_ptr<MVUserModel>& user, int64_t callType,
                                            double dealPrice,
                                            const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo) {
    MV_CHECK_MAIN_LOOP();
    // A session serves one call: started_ is not cleared, so a second start is ignored, as is a
    // start after the end.
    if (started_ || ended_)
        return;
    started_ = true;
    // The peer and the call type are set before the status changes, so the manager can read them
    // when it is told of the dialing. The remaining fields follow once the call is known to go on.
    peerUser_ = user;
    callType_ = callType;
    setStatus(MVCallStatusDialing);
    if (ended_)
        return;
    isCaller_ = true;
    isMyEnableVideo_ = false;
    startCallTimestamp_ = wholeSecondsNow();
    dealPrice_ = dealPrice;
    courseDealInfo_ = courseDealInfo;
    isPeerSupportVideo_ = false;
    isPeerEnableVideo_ = false;
    isPeerInWifi_ = false;

    // The screen comes before the request because it supplies the video views that joinRoom later
    // hands to the engine.
    showCallScreen();
    startRinging();
    context_->setIsBusy(true);

    // The callbacks own the session, so a reply that comes after a hang-up still reaches
    // callDidStart, which then closes the room the service opened.
    auto self = shared_from_this();
    MVCallRequest::StartSuccess success = [self](const std::shared_ptr<MVRtcRoomModel>& room, bool peerVideo) {
        self->callDidStart(room, peerVideo);
    };
    MVErrorFailure failure = [self](const QBError& error) { self->callDidFail(error.errMessage.value_or("")); };
    // Without a peer the request is sent with callee id 0.
    const int64_t calleeId = peerUser_ ? peerUser_->mid : 0;
    const json sdks = MVRtcKit::supportSdks();
    context_->send("rtc/call", [&] {
        switch (callType) {
        case MVCallTypeFreeTalk:
            return MVCallRequest::callerStartFreeTalkCallWithCalleeId(calleeId, sdks, false, success, failure);
        case MVCallTypeCourse:
            return MVCallRequest::callerStartCourseCallWithCalleeId(
                calleeId, sdks,
                courseDealInfo_ ? courseDealInfo_->responseJSONDictionary().value_or(json::object()) : json::object(),
                false, success, failure);
        case MVCallTypeEvaluation:
            return MVCallRequest::callerStartEvaluationCallWithCalleeId(calleeId, sdks, false, success, failure);
        default:
            return MVCallRequest::callerStartWithCallType(callType, calleeId, sdks, std::nullopt, false, success,
                                                          failure);
        }
    });
}

void MVCallSession::callDidStart(const std::shared_ptr<MVRtcRoomModel>& room, bool peerVideo) {
    // Only a room this account called is this call's: another is neither joined nor reported.
    if (!room || room->callerId != context_->accountMid() || room->callerId <= 0) {
        spdlog::warn("call session: room {} is not this account's call", room ? room->roomId : 0);
        callDidFail(platform::localized(kHintCallFailed));
        return;
    }
    isPeerSupportVideo_ = peerVideo;
    // Kept before the checks below, so that an ending caused by a missing engine can report this
    // room.
    room_ = room;
    // When the user hung up there was no room yet, so settlementWithReportInfo sent nothing, and
    // callEndWithInfo no longer acts once ended_ is set. The close report is therefore sent
    // directly, with 0 seconds and no callbacks.
    if (ended_ || status_ == MVCallStatusIdle) {
        // Hung up while the call was on its way: the service opened a room that must be closed again.
        info_.setAppCode(MVCallCloseCodeHangUp);
        const MVCallReportInfo report = info_;
        context_->send("rtc/roomclose",
                       [&] { return MVCallRequest::callEndWithRoom(room, 0, report, nullptr, nullptr); });
        return;
    }
    // The service's room decides which engine is used. The engine refers back to the session
    // weakly, so the two do not keep each other alive.
    rtcKit_ = context_->rtcKitWithType(room->sdkType, std::weak_ptr<MVRtcKitDelegate>(weak_from_this()));
    if (!rtcKit_) {
        info_.setAppCode(MVCallCloseCodeNoEngine);
        callEndWithInfo(info_);
    }
}

void MVCallSession::callDidFail(const std::string& message) {
    // A failure that arrives after a hang-up shows no message and leaves the report as it was.
    if (ended_)
        return;
    context_->showToast(message);
    info_.setAppCode(MVCallCloseCodeCallFailed, message);
    callEndWithInfo(info_);
}

void MVCallSession::calleeReceiveCallWithPushMessage(const MVPushMessage& message) {
    MV_CHECK_MAIN_LOOP();
    // The status stays idle through this whole method; ringing begins in ringAckDidSucceed, once
    // the service's reply allows it.
    if (started_ || ended_)
        return;
    started_ = true;
    const json& data = message.data;
    peerUser_ = MVUserModel::modelFromResponseJSONDictionary(dictionaryValueForKey(data, "caller"));
    // An absent or unreadable caller becomes an empty person, so the callee's side goes on without
    // a name instead of without a peer.
    if (!peerUser_)
        peerUser_ = MVUserModel::create();
    callType_ = int64ValueForKey(data, "calltype");
    isCaller_ = false;
    isMyEnableVideo_ = false;
    startCallTimestamp_ = wholeSecondsNow();
    dealPrice_ = 0;
    // The purchase is read for a course call alone; with other types a "payload" in the notice is
    // ignored.
    courseDealInfo_ =
        callType_ == MVCallTypeCourse
            ? MVCourseDealInfoModel::modelFromResponseJSONDictionary(dictionaryValueForKey(data, "payload"))
            : nullptr;
    isPeerSupportVideo_ = boolValueForKey(data, "peer_video");
    isPeerEnableVideo_ = boolValueForKey(data, "openvideo");
    isPeerInWifi_ = boolValueForKey(data, "wifi");
    // The room is read from the same dictionary as the call's other fields. An empty room stands
    // in when that fails, so the refusal check below has an object to ask.
    room_ = MVRtcRoomModel::modelFromResponseJSONDictionary(data);
    if (!room_)
        room_ = MVRtcRoomModel::create();

    // A notice that does not ring this account (or names no usable room) is not joined.
    if (auto refusal = room_->refusalCodeForCallee(context_->accountMid())) {
        info_.setAppCode(*refusal);
        // room_ is set by now, so ending here also sends a close report with the refusal code,
        // although the phone never rang.
        callEndWithInfo(info_);
        return;
    }
    rtcKit_ = context_->rtcKitWithType(room_->sdkType, std::weak_ptr<MVRtcKitDelegate>(weak_from_this()));
    if (!rtcKit_) {
        info_.setAppCode(MVCallCloseCodeNoEngine);
        callEndWithInfo(info_);
        return;
    }
    auto self = shared_from_this();
    context_->send("rtc/ringack", [&] {
        return MVCallRequest::calleeReceiveCallWithRoom(
            room_, [self] { self->ringAckDidSucceed(); },
            [self](const QBError& error) {
                if (self->ended_)
                    return;
                self->info_.setAppCode(MVCallCloseCodeRingAckRefused, error.errMessage.value_or(""));
                self->callEndWithInfo(self->info_);
            });
    });
}

void MVCallSession::ringAckDidSucceed() {
    // An acknowledgement that comes after the end, or once the call has moved on, must not start
    // the ringing.
    if (ended_ || status_ != MVCallStatusIdle)
        return;
    setStatus(MVCallStatusRinging);
    if (status_ != MVCallStatusRinging)
        return;
    // The screen, the sound and the busy mark come after the status check, because the manager may
    // have ended the call while hearing of the change, and nothing would then stop them.
    showCallScreen();
    startRinging();
    context_->setIsBusy(true);
}

// ---- notices and answers

void MVCallSession::handlePushMessage(const MVPushMessage& message) {
    MV_CHECK_MAIN_LOOP();
    if (ended_ || !room_)
        return;
    const json& data = message.data;
    auto noticeRoom = MVRtcRoomModel::modelFromResponseJSONDictionary(data);
    // Notices for other rooms are dropped, so a late one from an earlier call cannot end or answer
    // this one.
    if (!noticeRoom || noticeRoom->roomId != room_->roomId)
        return;
    switch (message.type) {
    case MVPushMessageTypeCallAnswered:
        // An answer can arrive by this notice or by the poll. Whichever is first moves the status
        // out of dialing, and answerReceivedWithData ignores the second.
        answerReceivedWithData(data);
        break;
    case MVPushMessageTypeCallRefused: {
        auto prompt = stringValueForKey(data, "prompt");
        if (prompt && !prompt->empty())
            context_->showToast(*prompt);
        // This notice also ends a call that is already connecting or talking, as the status is not
        // checked; such a call is settled for its talked time.
        info_.setAppCode(MVCallCloseCodePeerEnded);
        callEndWithInfo(info_);
        break;
    }
    case MVPushMessageTypeCallPeerJoined:
        peerDidJoin();
        break;
    case MVPushMessageTypeCallPeerVideoOn:
    case MVPushMessageTypeCallPeerVideoOff: {
        const bool on = message.type == MVPushMessageTypeCallPeerVideoOn;
        if (rtcKit_)
            rtcKit_->setEnablePeerVideo(on);
        // The flag is kept even when there is no engine yet, since joinRoom passes it on when the
        // room is joined.
        isPeerEnableVideo_ = on;
        if (auto screen = delegate_.lock())
            screen->callSessionPeerVideoSwitchWithSession(*this, on);
        break;
    }
    case MVPushMessageTypeCallWhiteBoard:
        // A notice without "url" hands the screen an empty optional, the same form that
        // whiteBoardDidSet uses for a removed picture.
        if (auto screen = delegate_.lock())
            screen->callSessionDidSetWhiteBoard(stringValueForKey(data, "url"));
        break;
    default:
        break;
    }
}

void MVCallSession::answerReceivedWithData(const json& data) {
    if (ended_ || status_ != MVCallStatusDialing)
        return;
    // This also replaces the repeating dialing timer with the single connecting one, so polling
    // stops and the time to connect is limited from here.
    setStatus(MVCallStatusConnecting);
    if (status_ != MVCallStatusConnecting)
        return;
    isPeerEnableVideo_ = boolValueForKey(data, "openvideo");
    context_->stopRinging();
    if (auto screen = delegate_.lock())
        screen->callSessionDidConnectingWithSession(*this);
    joinRoom();
}

void MVCallSession::calleeAnswerWithEnableVideo(bool enableVideo) {
    MV_CHECK_MAIN_LOOP();
    if (ended_ || status_ != MVCallStatusRinging)
        return;
    setStatus(MVCallStatusConnecting);
    if (status_ != MVCallStatusConnecting)
        return;
    // Must be set before joinRoom, which passes the user's choice of video to the engine.
    isMyEnableVideo_ = enableVideo;
    context_->stopRinging();
    if (auto screen = delegate_.lock())
        screen->callSessionDidConnectingWithSession(*this);
    joinRoom();
    context_->send("rtc/answer", [&] {
        MVCallRequest::calleeAnswerCallWithRoom(room_, enableVideo);
        return nullptr;
    });
}

void MVCallSession::joinRoom() {
    // The screen was told of the connecting just before and may have ended the call, so ended_ is
    // tested again before the engine joins.
    if (rtcKit_ && !ended_)
        rtcKit_->joinRoomWithRoom(room_, isCaller_, isMyEnableVideo_, isPeerEnableVideo_, myVideoView_, peerVideoView_);
}

int64_t MVCallSession::selfUserId() const {
    MV_CHECK_MAIN_LOOP();
    if (!room_)
        return 0;
    // The id comes from the room, not from the signed-in account, so it still names this call's
    // side after another account signs in; closeReportDidSucceed and orderDidArrive depend on
    // that.
    return isCaller_ ? room_->callerId : room_->calleeId;
}

int64_t MVCallSession::peerUserId() const {
    MV_CHECK_MAIN_LOOP();
    if (!room_)
        return 0;
    return isCaller_ ? room_->calleeId : room_->callerId;
}

void MVCallSession::reportJoin() {
    context_->send("rtc/peerin", [&] {
        MVCallRequest::reportJoinRoom(room_);
        return nullptr;
    });
}

void MVCallSession::userDidJoinRoomWithUserId(int64_t userId) {
    MV_CHECK_MAIN_LOOP();
    if (ended_ || !room_)
        return;
    // Only this side's own join is reported to the service; the peer's join just sets a flag. Any
    // other id changes neither.
    if (userId == selfUserId()) {
        isMeConnected_ = true;
        reportJoin();
    } else if (userId == peerUserId()) {
        isPeerConnected_ = true;
    }
    checkConnection();
}

void MVCallSession::userDidRejoinRoomWithUserId(int64_t userId) {
    MV_CHECK_MAIN_LOOP();
    if (ended_ || !room_ || userId != selfUserId())
        return;
    isMeConnected_ = true;
    reportJoin();
    // Talking had already needed both sides, so a return goes straight back to it without asking
    // for the peer again. In other statuses the usual check for both sides applies.
    if (status_ == MVCallStatusReconnecting) {
        setStatus(MVCallStatusTalking);
        if (status_ != MVCallStatusTalking)
            return;
        if (auto screen = delegate_.lock())
            screen->callSessionDidConnectedWithSession(*this);
    } else {
        checkConnection();
    }
}

void MVCallSession::peerDidJoin() {
    // The service's word of the peer's join counts as much as the engine's, and whichever comes
    // first is enough.
    isPeerConnected_ = true;
    checkConnection();
}

void MVCallSession::checkConnection() {
    // The two joins may come in either order; the later one starts the talk. While reconnecting,
    // isMeConnected_ is false, so repeated news of the peer cannot resume it.
    if (ended_ || !isMeConnected_ || !isPeerConnected_ || status_ == MVCallStatusTalking)
        return;
    setStatus(MVCallStatusTalking);
    if (status_ != MVCallStatusTalking)
        return;
    if (auto screen = delegate_.lock())
        screen->callSessionDidConnectedWithSession(*this);
}

void MVCallSession::sdkConnectionLostWithCode(int code) {
    MV_CHECK_MAIN_LOOP();
    if (ended_)
        return;
    // The code is recorded in every status, even when nothing else happens: if connecting later
    // times out, endWithHint finds the engine category and keeps this code.
    info_.cate = MVCallCloseCategoryEngine;
    info_.code = code;
    if (status_ != MVCallStatusTalking)
        return;
    // Out of the room until the engine says this side is back: a late word of the peer's join is no return.
    isMeConnected_ = false;
    setStatus(MVCallStatusReconnecting);
    if (status_ != MVCallStatusReconnecting)
        return;
    // Counted for the report; isBadCall also reads it, so a call that dropped once has its log
    // uploaded even if it recovered.
    ++info_.brokenTimes;
    if (auto screen = delegate_.lock())
        screen->callSessionReConnectingWithSession(*this);
}

void MVCallSession::sdkErrorWithCode(int code) {
    MV_CHECK_MAIN_LOOP();
    if (ended_)
        return;
    info_.cate = MVCallCloseCategoryEngine;
    info_.code = code;
    // Unlike a lost connection, an engine error gets no time to recover and ends the call at once.
    callEndWithInfo(info_);
}

void MVCallSession::audioMediaQuality(int quality) {
    MV_CHECK_MAIN_LOOP();
    if (ended_)
        return;
    if (auto screen = delegate_.lock())
        screen->callSessionAudioMediaQualityWithSession(*this, quality);
}

// ---- the screen's operations

void MVCallSession::calleeRefuse() {
    MV_CHECK_MAIN_LOOP();
    if (ended_)
        return;
    info_.setAppCode(MVCallCloseCodeRefused);
    callEndWithInfo(info_);
}

void MVCallSession::hangUp() {
    MV_CHECK_MAIN_LOOP();
    if (ended_)
        return;
    // Works while dialing too, before the service has named a room; callDidStart then closes the
    // room when it arrives.
    info_.setAppCode(MVCallCloseCodeHangUp);
    callEndWithInfo(info_);
}

void MVCallSession::enableMyVideo() {
    MV_CHECK_MAIN_LOOP();
    if (ended_)
        return;
    // The flag serves the time before the room is joined, when joinRoom reads it; the engine call
    // serves a room already joined.
    isMyEnableVideo_ = true;
    if (rtcKit_)
        rtcKit_->setEnableMyVideo(true);
    context_->send("rtc/openvideo", [&] {
        MVCallRequest::enableVideoWithRoom(room_);
        return nullptr;
    });
}

void MVCallSession::disableMyVideo() {
    MV_CHECK_MAIN_LOOP();
    if (ended_)
        return;
    isMyEnableVideo_ = false;
    if (rtcKit_)
        rtcKit_->setEnableMyVideo(false);
    context_->send("rtc/closevideo", [&] {
        MVCallRequest::disableVideoWithRoom(room_);
        return nullptr;
    });
}

bool MVCallSession::canSwitchCamera() const {
    MV_CHECK_MAIN_LOOP();
    return context_->canSwitchCamera();
}

void MVCallSession::switchCamera() {
    MV_CHECK_MAIN_LOOP();
    if (rtcKit_ && !ended_)
        rtcKit_->switchCamera();
}

void MVCallSession::calleeSetWhiteBoardWithImage(const std::shared_ptr<MVImageModel>& image) {
    MV_CHECK_MAIN_LOOP();
    if (ended_ || !room_)
        return;
    auto self = shared_from_this();
    context_->send("rtc/whiteboard/set", [&] {
        MVCallRequest::calleeSetWhiteBoardWithRoom(
            room_, image, [self](const std::string& url) { self->whiteBoardDidSet(url); },
            [self](const QBError& error) { self->whiteBoardDidFail(error); });
        return nullptr;
    });
}

void MVCallSession::calleeSetWhiteBoardWithImageUrl(const std::string& imageUrl) {
    MV_CHECK_MAIN_LOOP();
    if (ended_ || !room_)
        return;
    auto self = shared_from_this();
    context_->send("rtc/whiteboard/set", [&] {
        return MVCallRequest::calleeSetWhiteBoardWithRoom(
            room_, imageUrl, [self](const std::string& url) { self->whiteBoardDidSet(url); },
            [self](const QBError& error) { self->whiteBoardDidFail(error); });
    });
}

void MVCallSession::calleeRemoveWhiteBoardImage() {
    MV_CHECK_MAIN_LOOP();
    if (ended_ || !room_)
        return;
    auto self = shared_from_this();
    context_->send("rtc/whiteboard/set", [&] {
        // Success is passed on as an empty optional, which clears the stored address and the
        // screen's picture.
        return MVCallRequest::calleeRemoveWhiteBoardImage(
            room_, [self] { self->whiteBoardDidSet(std::nullopt); },
            [self](const QBError& error) { self->whiteBoardDidFail(error); });
    });
}

void MVCallSession::whiteBoardDidSet(const std::optional<std::string>& imageUrl) {
    if (ended_)
        return;
    whiteBoardImage_ = imageUrl;
    if (auto screen = delegate_.lock())
        screen->callSessionDidSetWhiteBoard(imageUrl);
}

void MVCallSession::whiteBoardDidFail(const QBError& error) {
    // A cancelled request is not shown as an error, and neither is a failure that comes after the
    // call ended.
    if (ended_ || error.isCancel)
        return;
    context_->showToast(error.errMessage.value_or(""));
}

void MVCallSession::showCallPage() {
    MV_CHECK_MAIN_LOOP();
    if (!ended_)
        showScreen(true);
}

// ---- the call screen, ringing

void MVCallSession::showCallScreen() {
    // Without a screen the call goes on with empty views, and hiding or showing it later does
    // nothing.
    auto screen = context_->showCall(shared_from_this());
    if (!screen)
        return;
    callController_ = screen;
    myVideoView_ = screen->myVideoView();
    peerVideoView_ = screen->peerVideoView();
}

void MVCallSession::showScreen(bool show) {
    if (callController_)
        callController_->showView(show);
}

void MVCallSession::hideScreen() {
    if (callController_)
        context_->hideCall(callController_);
}

void MVCallSession::startRinging() {
    // Only the teacher's phone vibrates.
    context_->playRingingWithVibrate(context_->isTeacher());
}

// ---- the end

void MVCallSession::callEndWithInfo(const MVCallReportInfo& info) {
    MV_CHECK_MAIN_LOOP();
    // Just the first ending counts. ended_ is set before anything else runs, so a screen, manager
    // or engine that ends the call again during the closing returns here.
    if (ended_)
        return;
    ended_ = true;
    info_ = info;
    // Settlement must come before sessionClose, which sets the status to idle: elapseInStatus
    // gives 0 for idle, and the talk would be reported without its time.
    callSessionDidEndWithReportInfo(info_);
    sessionClose();
}

void MVCallSession::callSessionDidEndWithReportInfo(const MVCallReportInfo& info) {
    MV_CHECK_MAIN_LOOP();
    context_->stopRinging();
    hideScreen();
    context_->setIsBusy(false);
    settlementWithReportInfo(info);
}

void MVCallSession::settlementWithReportInfo(const MVCallReportInfo& info) {
    MV_CHECK_MAIN_LOOP();
    // A call that ended before it had a room has nothing to report and nothing to settle.
    if (!room_)
        return;
    // Read once and captured for the reply, since the status is idle by the time the reply comes.
    // The same number goes into the report and decides whether an order is looked up.
    const int64_t seconds = elapse();
    // The hub stays up across both requests, the close report and the order lookup, so every way
    // out of them has to hide it.
    context_->showHub();
    auto self = shared_from_this();
    context_->send("rtc/roomclose", [&] {
        return MVCallRequest::callEndWithRoom(
            room_, seconds, info, [self, seconds] { self->closeReportDidSucceed(seconds); },
            [self](const QBError& error) {
                self->context_->hideHub();
                self->context_->showToast(error.errMessage.value_or(""));
            });
    });
}

void MVCallSession::closeReportDidSucceed(int64_t seconds) {
    // Another account signed in since: the order is not its to look up or to show.
    if (context_->accountMid() != selfUserId()) {
        context_->hideHub();
        return;
    }
    // A teacher who called has nothing to settle.
    if (context_->isTeacher() && room_->callerId == context_->accountMid()) {
        context_->hideHub();
        return;
    }
    // Without talked time there is no order to ask for, so a refused or unanswered call ends
    // silently here.
    if (room_->roomId < 1 || seconds <= 0) {
        context_->hideHub();
        return;
    }
    auto self = shared_from_this();
    context_->send("order/getorderinfobyroomid", [&] {
        return MVOrderRequest::getOrderInfoWithRoomId(
            room_->roomId, context_->identityType(),
            [self](int64_t orderId, int64_t duration, const std::string& discount,
                   const std::optional<json>& checkInShare,
                   double payment) { self->orderDidArrive(orderId, duration, discount, checkInShare, payment); },
            [self](const QBError& error) {
                self->context_->hideHub();
                self->context_->showToast(error.errMessage.value_or(""));
            });
    });
}

void MVCallSession::orderDidArrive(int64_t orderId, int64_t duration, const std::string& discount,
                                   const std::optional<json>& checkInShare, double payment) {
    context_->hideHub();
    if (context_->accountMid() != selfUserId())
        return;
    // Written as a negated comparison so that a payment that is not a number also counts as none.
    // With order 7 and payment 0 the hint is shown and no settlement screen opens.
    if (orderId < 1 || !(payment > 0)) {
        context_->showHint(platform::localized(kHintTooShort));
        return;
    }
    context_->updateProfile();
    const json peer = personForm(peerUser_);
    if (!context_->isTeacher()) {
        json arguments = {{"user", peer}, {"order_id", orderId}, {"duration", duration}, {"payment", payment}};
        // The course is added when the purchase names one; otherwise the key is left out, not sent
        // empty.
        if (callType_ == MVCallTypeCourse && courseDealInfo_ && courseDealInfo_->courseInfo)
            arguments["course"] = courseDealInfo_->courseInfo->propertyJSONDictionary().value_or(json::object());
        if (checkInShare) {
            // The share's server form, with the signed-in student and this call's teacher as person forms.
            json share = *checkInShare;
            share["student"] = personForm(context_->accountUser());
            share["teacher"] = peer;
            arguments["check_in_share"] = std::move(share);
        }
        context_->callDidSettle(MVCallSettlement::StudentRate, arguments);
        context_->studentEvent(kRateEvent, kRateEventTag);
    } else if (callType_ == MVCallTypeEvaluation) {
        context_->callDidSettle(MVCallSettlement::TeacherEvaluate,
                                {{"user", peer}, {"order_id", orderId}, {"payment", payment}});
    } else if (callType_ == MVCallTypeFreeTalk || callType_ == MVCallTypeCourse) {
        context_->callDidSettle(MVCallSettlement::TeacherRate,
                                {{"user", peer}, {"payment", payment}, {"discount", discount}});
    } else {
        // A type this program does not know has no screen to settle it: better none than a wrong one.
        spdlog::warn("call session: no settlement screen for call type {}", callType_);
    }
}

void MVCallSession::sessionClose() {
    MV_CHECK_MAIN_LOOP();
    ended_ = true;
    if (rtcKit_) {
        // Both videos are switched off before the room is left, and the timer is stopped in
        // between, so nothing fires into a closing call.
        rtcKit_->setEnableMyVideo(false);
        rtcKit_->setEnablePeerVideo(false);
    }
    // Needed besides the change to idle below, because setStatus returns early when the status is
    // idle already.
    timeHolder_.stopTimer();
    if (rtcKit_)
        rtcKit_->leaveRoom();
    // Must run before the status turns idle: the choice to upload depends on the last real status
    // and its talked time.
    tryUploadLogWithStatus(status_);
    setStatus(MVCallStatusIdle);
    if (auto manager = managerDelegate_.lock())
        manager->callSessionDidClosedWithSession(shared_from_this());
}

void MVCallSession::closeWithoutSettlement() {
    MV_CHECK_MAIN_LOOP();
    if (ended_)
        return;
    // Set before the screen is hidden, so a screen that hangs up in response cannot start the
    // settlement this method leaves out. No close report is sent and no order is looked up.
    ended_ = true;
    context_->stopRinging();
    hideScreen();
    sessionClose();
}

bool MVCallSession::isBadCall(int64_t status, bool isMeConnected, int64_t elapse, const MVCallReportInfo& report) {
    MV_CHECK_MAIN_LOOP();
    // A talk of exactly kShortTalkSeconds is not short. A call that ends while reconnecting needs
    // no test of its own, as its engine code and broken count already mark it.
    return (status == MVCallStatusConnecting && !isMeConnected) ||
           (status == MVCallStatusTalking && elapse < kShortTalkSeconds) || report.cate == MVCallCloseCategoryEngine ||
           report.brokenTimes > 0;
}

std::string MVCallSession::logFileName(int64_t roomId, int64_t identityType, int64_t engineCode) {
    MV_CHECK_MAIN_LOOP();
    // Room 42, identity type 1 and engine code 0 give "42_1_0.log".
    return std::to_string(roomId) + "_" + std::to_string(identityType) + "_" + std::to_string(engineCode) + ".log";
}

void MVCallSession::tryUploadLogWithStatus(int64_t status) {
    MV_CHECK_MAIN_LOOP();
    if (!room_ || !isBadCall(status, isMeConnected_, elapseInStatus(status), info_))
        return;
    // Read now and not after the delay, so the bytes belong to this call even if another one
    // starts writing to the same path.
    auto bytes = readCallEngineLog(MVRtcAgoraKit::logFilePath(), kMaxLogUploadBytes);
    if (!bytes)
        return;
    // An ending by the app is named with code 0, so the app's own close codes are not mistaken for
    // engine codes in the file name.
    const int64_t engineCode = info_.cate == MVCallCloseCategoryEngine ? info_.code : 0;
    json parameters = {{"filename", logFileName(room_->roomId, context_->identityType(), engineCode)},
                       {"busstype", "agora_log"}};
    // The delayed task holds the context, the parameters and the bytes but not the session, which
    // can be freed meanwhile. The upload has no callbacks, so its failure goes unnoticed by the
    // user.
    platform::RunLoop::main().dispatchAfter(
        kLogUploadDelay, [context = context_, parameters = std::move(parameters), bytes = std::move(*bytes)] {
            context->send("upload/file", [&] {
                return MVHttpRequest::uploadWithSuffix("upload/file", bytes, "data", "data", "application/octet-stream",
                                                       parameters, nullptr, nullptr);
            });
        });
}
