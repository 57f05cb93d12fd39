#pragma once

#include "Call/MVCallSessionContext.h"
#include "Call/MVCallSessionForManagerDelegate.h"

#include "People/MVCallStatusNotification.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class MVCallSession;
class MVCourseDealInfoModel;
class MVPushMessage;
class MVRtcRoomModel;
class MVUserModel;

// The one owner of calls: at most one session at a time. Starts outgoing calls after its checks, takes incoming
// calls from the push connection (refusing, with a close report, those it cannot take), hands every other call
// notice to the session of its room, tells the service which engines this client has, ends the call when the
// account signs out, and posts the call status (kMVCallManagerCallStatusChangedNotification with {"old", "new"} as
// int64_t, on every real change, the last one to idle included). Main run loop only.
class MVCallManager : public MVCallSessionForManagerDelegate, public std::enable_shared_from_this<MVCallManager> {
public:
    // Gets the callee's status once it was fetched: 1 online, 2 in a call, 3 offline (or what else came).
    using Finish = std::function<void(int64_t status)>;

    // An outgoing call needs at least this many minutes of balance at the call's price.
    static constexpr int64_t kMinimumCallMinutes = 3;
    static constexpr int64_t kPeerStatusOnline = 1;
    static constexpr int64_t kPeerStatusBusy = 2;
    static constexpr int64_t kPeerStatusOffline = 3;

    // The process's manager, over the installed context; made once.
    static std::shared_ptr<MVCallManager> sharedManager();
    // A manager of its own over the context given (the installed one when none): it observes the account and
    // the call notices on the context's notification centre and reports the engines at once. Tests make one per
    // simulated phone.
    static std::shared_ptr<MVCallManager> create(std::shared_ptr<MVCallSessionContext> context = nullptr);
    ~MVCallManager() override;
    MVCallManager(const MVCallManager&) = delete;
    MVCallManager& operator=(const MVCallManager&) = delete;

    // The running call's status (MVCallStatus); idle without a session. Its header stays out of this one: the
    // screens that read the status keep stand-in names of their own.
    int64_t status() const;
    // A call runs (in any status but idle).
    bool isCalling() const;
    // Shows the running call's screen again; nothing without a call.
    void showCallPage();

    void startFreeTalkCallToUser(const std::shared_ptr<MVUserModel>& user, double dealPrice, Finish finish);
    void startCourseCallToUser(const std::shared_ptr<MVUserModel>& user,
                               const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo, Finish finish);
    void startEvaluationCallToUser(const std::shared_ptr<MVUserModel>& user, double dealPrice, Finish finish);
    // The common outgoing path: the live, balance, own-status and microphone checks, then the callee's status.
    void startCallToUser(const std::shared_ptr<MVUserModel>& user, double dealPrice, int64_t callType,
                         bool checkBalance, const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo,
                         Finish finish);

    // A notice of the call range: 1001 rings, any other goes to the session of its room.
    void receivePushMessage(const MVPushMessage& message);
    void handleReceiveCallWithMessage(const MVPushMessage& message);
    void userDidSignIn();
    void accountWillSignOut();

    const std::shared_ptr<MVCallSession>& session() const { return session_; }
    const std::shared_ptr<MVCallSessionContext>& context() const { return context_; }

    // ---- the session's calls

    void session(MVCallSession& session, int64_t statusOld, int64_t statusNew) override;
    void callSessionDidClosedWithSession(const std::shared_ptr<MVCallSession>& session) override;

private:
    explicit MVCallManager(std::shared_ptr<MVCallSessionContext> context);
    void observe();
    void reportSupportSdks();
    void askPeerStatus(const std::shared_ptr<MVUserModel>& user, double dealPrice, int64_t callType,
                       const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo, Finish finish);
    void peerStatusDidArrive(int64_t status, const std::shared_ptr<MVUserModel>& user, double dealPrice,
                             int64_t callType, const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo,
                             const Finish& finish);
    void showTopUpAlert();
    void refuse(const std::shared_ptr<MVRtcRoomModel>& room, int64_t code);
    std::shared_ptr<MVCallSession> newSession();

    std::shared_ptr<MVCallSessionContext> context_;
    std::shared_ptr<MVCallSession> session_;
    std::vector<platform::NotificationToken> tokens_;
};
