#include "Call/MVCallManager.h"

#include "Call/MVCallReportInfo.h"
#include "Call/MVCallRequest.h"
#include "Call/MVCallSession.h"
#include "Call/MVCallStatus.h"
#include "Call/MVRtcKit.h"
#include "Call/MVRtcRoomModel.h"

#include "Course/MVCourseDealInfoModel.h"
#include "People/MVProfileManager.h"
#include "People/MVUserModel.h"
#include "Push/Xpns/MVPushMessage.h"
#include "Push/Xpns/MVXpnsManager.h"

#include "Base/Services/QBAccountNotifications.h"

#include "platform/Localized.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <string>
#include <utility>

namespace {

constexpr char kHintWatchingLive[] = "您正在观看直播，不能呼叫";
constexpr char kHintTopUpTitle[] = "可通话时间不足%@分钟，请充值";
constexpr char kHintPeerOffline[] = "对方不在线，请稍后再试";
constexpr char kHintPeerBusy[] = "对方正在通话，请稍后再试";
constexpr char kCancelTitle[] = "取消";
constexpr char kTopUpTitle[] = "立即充值";
constexpr char kTopUpEvent[] = "s_teacher_detail_page";
constexpr char kTopUpShownTag[] = "s_tag_充值提示弹出";
constexpr char kTopUpTappedTag[] = "s_tag_点击立即充值";

} // namespace

std::shared_ptr<MVCallManager> MVCallManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVCallManager>::get([] { return create(); });
}

std::shared_ptr<MVCallManager> MVCallManager::create(std::shared_ptr<MVCallSessionContext> context) {
    MV_CHECK_MAIN_LOOP();
    std::shared_ptr<MVCallManager> manager(
        new MVCallManager(context ? std::move(context) : MVCallSessionContext::shared()));
    manager->reportSupportSdks();
    manager->observe();
    return manager;
}

MVCallManager::MVCallManager(std::shared_ptr<MVCallSessionContext> context) : context_(std::move(context)) {}

MVCallManager::~MVCallManager() {
    // A session outliving its manager tells nobody.
    if (session_)
        session_->setManagerDelegate({});
}

void MVCallManager::observe() {
    auto& center = context_->notificationCenter();
    std::weak_ptr<MVCallManager> weak = weak_from_this();
    tokens_.push_back(center.addObserver(kMVXpnsManagerDidReceivePushMessageForCallNotification, nullptr,
                                         [weak](const platform::Notification& notification) {
                                             auto self = weak.lock();
                                             auto message =
                                                 std::static_pointer_cast<MVPushMessage>(notification.object);
                                             if (self && message)
                                                 self->receivePushMessage(*message);
                                         }));
    tokens_.push_back(
        center.addObserver(kNotificationAccountUserDidSignIn, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->userDidSignIn();
        }));
    tokens_.push_back(
        center.addObserver(kNotificationAccountAccountWillSignOut, nullptr, [weak](const platform::Notification&) {
            if (auto self = weak.lock())
                self->accountWillSignOut();
        }));
}

void MVCallManager::reportSupportSdks() {
    const auto sdks = MVRtcKit::supportSdks();
    context_->send("rtc/clientsupport", [&]() -> std::shared_ptr<QBRequestHandle> {
        MVCallRequest::reportSupportSdks(sdks);
        return nullptr;
    });
}

int64_t MVCallManager::status() const {
    MV_CHECK_MAIN_LOOP();
    return session_ ? session_->status() : MVCallStatusIdle;
}

bool MVCallManager::isCalling() const {
    MV_CHECK_MAIN_LOOP();
    return status() != MVCallStatusIdle;
}

void MVCallManager::showCallPage() {
    MV_CHECK_MAIN_LOOP();
    if (session_)
        session_->showCallPage();
}

void MVCallManager::startFreeTalkCallToUser(const std::shared_ptr<MVUserModel>& user, double dealPrice, Finish finish) {
    MV_CHECK_MAIN_LOOP();
    startCallToUser(user, dealPrice, MVCallTypeFreeTalk, true, nullptr, std::move(finish));
}

void MVCallManager::startCourseCallToUser(const std::shared_ptr<MVUserModel>& user,
                                          const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo, Finish finish) {
    MV_CHECK_MAIN_LOOP();
    startCallToUser(user, 0, MVCallTypeCourse, false, courseDealInfo, std::move(finish));
}

void MVCallManager::startEvaluationCallToUser(const std::shared_ptr<MVUserModel>& user, double dealPrice,
                                              Finish finish) {
    MV_CHECK_MAIN_LOOP();
    startCallToUser(user, dealPrice, MVCallTypeEvaluation, true, nullptr, std::move(finish));
}

void MVCallManager::startCallToUser(const std::shared_ptr<MVUserModel>& user, double dealPrice, int64_t callType,
                                    bool checkBalance, const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo,
                                    Finish finish) {
    MV_CHECK_MAIN_LOOP();
    if (!user)
        return;
    if (context_->isWatchingLive()) {
        context_->showToast(platform::localized(kHintWatchingLive));
        return;
    }
    if (checkBalance && context_->studentBalance() < static_cast<double>(kMinimumCallMinutes) * dealPrice) {
        showTopUpAlert();
        return;
    }
    if (context_->ownStatus() != MVProfileManager::kStatusAvailable)
        return;
    std::weak_ptr<MVCallManager> weak = weak_from_this();
    context_->requestMicrophoneAccess(
        [weak, user, dealPrice, callType, courseDealInfo, finish = std::move(finish)]() mutable {
            if (auto self = weak.lock())
                self->askPeerStatus(user, dealPrice, callType, courseDealInfo, std::move(finish));
        });
}

void MVCallManager::showTopUpAlert() {
    const auto title =
        platform::fillPlaceholders(platform::localized(kHintTopUpTitle), {std::to_string(kMinimumCallMinutes)});
    std::weak_ptr<MVCallSessionContext> weakContext = context_;
    context_->showAlert(title, platform::localized(kCancelTitle), platform::localized(kTopUpTitle), [weakContext] {
        auto context = weakContext.lock();
        if (!context)
            return;
        context->showRecharge();
        context->studentEvent(kTopUpEvent, kTopUpTappedTag);
    });
    context_->studentEvent(kTopUpEvent, kTopUpShownTag);
}

void MVCallManager::askPeerStatus(const std::shared_ptr<MVUserModel>& user, double dealPrice, int64_t callType,
                                  const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo, Finish finish) {
    context_->showHub();
    std::weak_ptr<MVCallManager> weak = weak_from_this();
    // The answer belongs to the account that asked: after a change of account it starts nothing.
    const int64_t askedBy = context_->accountMid();
    const int64_t userId = user->mid;
    context_->send("status/getuserstatus", [&] {
        return MVCallRequest::getUserStatusWithUserId(
            userId,
            [weak, askedBy, user, dealPrice, callType, courseDealInfo, finish](int64_t status) {
                auto self = weak.lock();
                if (!self)
                    return;
                self->context_->hideHub();
                if (self->context_->accountMid() != askedBy)
                    return;
                self->peerStatusDidArrive(status, user, dealPrice, callType, courseDealInfo, finish);
            },
            [weak](const QBError& error) {
                auto self = weak.lock();
                if (!self)
                    return;
                self->context_->hideHub();
                self->context_->showToast(error.errMessage.value_or(""));
            });
    });
}

void MVCallManager::peerStatusDidArrive(int64_t status, const std::shared_ptr<MVUserModel>& user, double dealPrice,
                                        int64_t callType, const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo,
                                        const Finish& finish) {
    switch (status) {
    case kPeerStatusOffline:
        context_->showToast(platform::localized(kHintPeerOffline));
        break;
    case kPeerStatusBusy:
        context_->showToast(platform::localized(kHintPeerBusy));
        break;
    case kPeerStatusOnline: {
        // A call rang here while the status was on its way: that one goes on, nothing is dialed.
        if (session_)
            return;
        auto made = newSession();
        switch (callType) {
        case MVCallTypeFreeTalk:
            made->callerStartFreeTalkCallWithUser(user, dealPrice);
            break;
        case MVCallTypeCourse:
            made->callerStartCourseCallWithUser(user, courseDealInfo);
            break;
        case MVCallTypeEvaluation:
            made->callerStartEvaluationCallWithUser(user, dealPrice);
            break;
        default:
            made->callerStartCallWithUser(user, callType, dealPrice, courseDealInfo);
            break;
        }
        break;
    }
    default:
        break;
    }
    if (finish)
        finish(status);
}

std::shared_ptr<MVCallSession> MVCallManager::newSession() {
    auto made = MVCallSession::session(context_);
    session_ = made;
    made->setManagerDelegate(weak_from_this());
    return made;
}

void MVCallManager::receivePushMessage(const MVPushMessage& message) {
    MV_CHECK_MAIN_LOOP();
    if (message.type == MVPushMessageTypeCallIncoming) {
        handleReceiveCallWithMessage(message);
        return;
    }
    auto room = MVRtcRoomModel::modelFromResponseJSONDictionary(message.data);
    const int64_t roomId = room ? room->roomId : 0;
    if (!session_ || !session_->room() || session_->room()->roomId != roomId)
        return;
    // The session may close while it handles the notice; it stays alive until it has.
    auto running = session_;
    running->handlePushMessage(message);
}

void MVCallManager::refuse(const std::shared_ptr<MVRtcRoomModel>& room, int64_t code) {
    MVCallReportInfo report(MVCallCloseCategoryApp);
    report.code = code;
    context_->send("rtc/roomclose", [&] { return MVCallRequest::callEndWithRoom(room, 0, report, nullptr, nullptr); });
}

void MVCallManager::handleReceiveCallWithMessage(const MVPushMessage& message) {
    MV_CHECK_MAIN_LOOP();
    auto room = MVRtcRoomModel::modelFromResponseJSONDictionary(message.data);
    if (!room)
        room = MVRtcRoomModel::create();
    // A notice naming no usable room, or not ringing this account, is refused.
    if (auto refusal = room->refusalCodeForCallee(context_->accountMid())) {
        refuse(room, *refusal);
        return;
    }
    if (context_->isTeacher() && context_->ownStatus() == MVProfileManager::kStatusOffline) {
        refuse(room, MVCallCloseCodeTeacherOffline);
        return;
    }
    if (message.showLocalNotification && message.aps) {
        message.aps->soundName.reset();
        context_->showLocalNotification(message.aps);
    }
    if (session_) {
        const auto& running = session_->room();
        if (running && running->roomId == room->roomId)
            return;
        const auto& peer = session_->peerUser();
        if (!peer || peer->mid != room->callerId) {
            refuse(room, MVCallCloseCodeBusy);
            return;
        }
        // The same caller with a new room: the old room is closed as replaced, without settlement.
        auto old = session_;
        if (running) {
            MVCallReportInfo report(MVCallCloseCategoryApp);
            report.code = MVCallCloseCodeReplaced;
            const int64_t elapse = old->elapse();
            context_->send("rtc/roomclose",
                           [&] { return MVCallRequest::callEndWithRoom(running, elapse, report, nullptr, nullptr); });
        }
        old->closeWithoutSettlement();
        // A session that was still starting does not close by itself: it is let go here.
        if (session_ == old)
            session_.reset();
    }
    newSession()->calleeReceiveCallWithPushMessage(message);
}

void MVCallManager::userDidSignIn() {
    MV_CHECK_MAIN_LOOP();
    reportSupportSdks();
}

void MVCallManager::accountWillSignOut() {
    MV_CHECK_MAIN_LOOP();
    if (!session_)
        return;
    auto running = session_;
    switch (running->status()) {
    case MVCallStatusIdle:
        break;
    case MVCallStatusRinging:
        running->calleeRefuse();
        break;
    default:
        running->hangUp();
        break;
    }
}

void MVCallManager::session(MVCallSession& /*session*/, int64_t statusOld, int64_t statusNew) {
    MV_CHECK_MAIN_LOOP();
    context_->notificationCenter().post(kMVCallManagerCallStatusChangedNotification, nullptr,
                                        {{"old", statusOld}, {"new", statusNew}});
}

void MVCallManager::callSessionDidClosedWithSession(const std::shared_ptr<MVCallSession>& session) {
    MV_CHECK_MAIN_LOOP();
    // A late close of a session already replaced leaves the new call alone.
    if (session_ == session)
        session_.reset();
}
