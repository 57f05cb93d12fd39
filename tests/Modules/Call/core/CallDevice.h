#pragma once

// One simulated phone of a call test: its own account and edition (made the sending account of each of its
// requests), its own engine over the test's hub, its own window, a journal of what it showed and did, and a stand-in
// for the call manager that holds its one session and hears its statuses (or, given one, a call manager of its own
// over its own notification centre). A test runs two of them in one process.

#include "Call/MVCallHooks.h"
#include "Call/MVCallSession.h"
#include "Call/MVCallSessionContext.h"
#include "Call/MVRtcAgoraKit.h"

#include "Account/MVAccountManager.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "People/MVUserModel.h"
#include "Push/Xpns/MVPushMessage.h"
#include "Push/Xpns/MVXpnsManager.h"

#include "Base/QBHttpRequest/QBHttpRequestOperation.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/Services/QBAppConfigService.h"
#include "support/FakeServices.h"
#include "support/TestRtcEngine.h"

#include "platform/NotificationCenter.h"
#include "ui/View.h"
#include "ui/ViewController.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace call_devices {

class CallDevice;

// The call screen a device shows in place of the real one: it records the session's calls to it.
class RecordingCallScreen : public ui::ViewController, public MVCallScreen, public MVCallSessionDelegate {
public:
    explicit RecordingCallScreen(std::weak_ptr<CallDevice> device) : device_(std::move(device)) {}

    void setSession(const std::weak_ptr<MVCallSession>& session) { session_ = session; }
    void showView(bool show) override;
    std::shared_ptr<ui::View> myVideoView() const override { return myVideo_; }
    std::shared_ptr<ui::View> peerVideoView() const override { return peerVideo_; }

    void callSessionDidConnectingWithSession(MVCallSession&) override { note("screen: connecting"); }
    void callSessionDidConnectedWithSession(MVCallSession&) override { note("screen: connected"); }
    void callSessionReConnectingWithSession(MVCallSession&) override { note("screen: reconnecting"); }
    void callSessionTimeChangeWithSession(MVCallSession&, int64_t elapse) override;
    void callSessionPeerVideoSwitchWithSession(MVCallSession&, bool on) override {
        note(std::string("screen: peer video ") + (on ? "on" : "off"));
    }
    void callSessionAudioMediaQualityWithSession(MVCallSession&, int quality) override { qualities.push_back(quality); }
    void callSessionDidSetWhiteBoard(const std::optional<std::string>& url) override {
        note("screen: whiteboard " + url.value_or("<none>"));
    }

    std::shared_ptr<MVCallSession> session() const { return session_.lock(); }
    std::vector<int> qualities;

private:
    void note(const std::string& line);

    std::weak_ptr<CallDevice> device_;
    std::weak_ptr<MVCallSession> session_;
    std::shared_ptr<ui::View> myVideo_ = ui::View::create();
    std::shared_ptr<ui::View> peerVideo_ = ui::View::create();
};

class CallDevice : public MVCallSessionContext,
                   public MVCallSessionForManagerDelegate,
                   public std::enable_shared_from_this<CallDevice> {
public:
    CallDevice(std::string name, int64_t mid, bool teacher, std::shared_ptr<testing_support::TestRtcHub> hub)
        : name(std::move(name)), mid(mid), teacher(teacher),
          engines(std::make_shared<testing_support::TestRtcEngineFactory>(std::move(hub), this->name)) {
        config->teacher = teacher;
        config->student = !teacher;
        config->identityType = teacher ? 2 : 1;
        window->setFrame({0, 0, 375, 667});
    }

    // This device's account and edition are the process's while it runs; the previous ones come back after.
    class Scope {
    public:
        explicit Scope(const CallDevice& device) : account_(MVAccountManager::sharedManager()) {
            savedMid_ = account_->mid();
            savedToken_ = account_->token();
            savedHash_ = account_->passwordHash();
            savedConfig_ = QBAppConfigService::shared();
            account_->setMid(device.mid);
            account_->setToken(device.token);
            account_->setPasswordHash(device.passwordHash);
            QBAppConfigService::install(device.config);
        }
        ~Scope() {
            account_->setMid(savedMid_);
            account_->setToken(savedToken_);
            account_->setPasswordHash(savedHash_);
            QBAppConfigService::install(savedConfig_);
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        std::shared_ptr<MVAccountManager> account_;
        int64_t savedMid_ = 0;
        std::optional<std::string> savedToken_;
        std::optional<std::string> savedHash_;
        std::shared_ptr<QBAppConfigService> savedConfig_;
    };

    // ---- the context

    int64_t accountMid() const override { return mid; }
    std::shared_ptr<MVUserModel> accountUser() const override {
        auto me = MVUserModel::create();
        me->mid = mid;
        me->name = name;
        return me;
    }
    bool isTeacher() const override { return teacher; }
    int64_t identityType() const override { return teacher ? 2 : 1; }
    void send(std::string_view path, const std::function<std::shared_ptr<QBRequestHandle>()>& start) override {
        sent.emplace_back(path);
        Scope scope(*this);
        if (auto handle = start(); handle && keepsHandles)
            handles.push_back(std::move(handle));
    }
    std::shared_ptr<MVRtcKit> rtcKitWithType(const std::optional<std::string>& type,
                                             std::weak_ptr<MVRtcKitDelegate> delegate) override {
        if (!hasEngine || type != MVRtcAgoraKit::sdkType())
            return nullptr;
        return MVRtcAgoraKit::create(std::move(delegate), engines);
    }
    void setIsBusy(bool busy) override {
        journal.push_back(busy ? "busy on" : "busy off");
        if (busyFollowsCalls)
            ownStatusValue = busy ? 2 : 1;
    }
    int64_t ownStatus() const override { return ownStatusValue; }
    bool isWatchingLive() const override { return watchingLive; }
    double studentBalance() const override { return balance; }
    void requestMicrophoneAccess(std::function<void()> granted) override {
        journal.push_back(microphone ? "microphone granted" : "microphone refused");
        if (microphone && granted)
            granted();
    }
    platform::NotificationCenter& notificationCenter() override { return center; }
    void showLocalNotification(const std::shared_ptr<MVApsMessage>& aps) override {
        journal.push_back("local notification " + (aps ? aps->body.value_or("") : std::string()) +
                          (aps && aps->soundName ? " with sound" : ""));
    }
    void showAlert(const std::string& title, const std::string& cancelTitle, const std::string& okTitle,
                   std::function<void()> ok) override {
        journal.push_back("alert " + title + " [" + cancelTitle + "|" + okTitle + "]");
        alertOk = std::move(ok);
    }
    void updateProfile() override { journal.push_back("update profile"); }
    void playRingingWithVibrate(bool vibrate) override { journal.push_back(vibrate ? "ring vibrating" : "ring"); }
    void stopRinging() override { journal.push_back("stop ringing"); }
    // The call screen is a recording one laid over this phone's window, in the application's order; without
    // recording screens a call shows none.
    std::shared_ptr<MVCallScreen> showCall(const std::shared_ptr<MVCallSession>& session) override {
        journal.push_back("show call");
        if (!recordingScreens)
            return nullptr;
        screen = std::make_shared<RecordingCallScreen>(weak_from_this());
        screen->setSession(session);
        session->setDelegate(screen);
        screen->showView(true);
        screen->view()->setFrame(window->bounds());
        window->addSubview(screen->view());
        return screen;
    }
    void hideCall(const std::shared_ptr<MVCallScreen>& hidden) override {
        hidden->showView(false);
        if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(hidden))
            controller->view()->removeFromSuperview();
    }
    // The rating screen is recorded under the class the call screens open for it.
    void callDidSettle(MVCallSettlement kind, const nlohmann::json& arguments) override {
        const std::string className = kind == MVCallSettlement::StudentRate   ? "MVStudentRateController"
                                      : kind == MVCallSettlement::TeacherRate ? "MVTeacherRateController"
                                                                              : "MVTeacherEvaluateController";
        screens.emplace_back(className, arguments);
        journal.push_back("present " + className);
    }
    void showRecharge() override {
        screens.emplace_back("MVRechargeController", nlohmann::json{{"showDismissButton", true}});
        journal.push_back("present MVRechargeController");
    }
    void showToast(const std::string& text) override { journal.push_back("toast " + text); }
    void showHub() override { journal.push_back("hub on"); }
    void hideHub() override { journal.push_back("hub off"); }
    void showHint(const std::string& text) override { journal.push_back("hint " + text); }
    void studentEvent(const std::string& event, const std::string& tag) override {
        journal.push_back("event " + event + " " + tag);
    }

    // ---- the manager's part

    void session(MVCallSession& /*changed*/, int64_t statusOld, int64_t statusNew) override {
        statuses.emplace_back(statusOld, statusNew);
    }
    void callSessionDidClosedWithSession(const std::shared_ptr<MVCallSession>& closed) override {
        ++closedCount;
        // Only the current session is forgotten: a late close of an older one leaves the new call alone.
        if (current == closed)
            current.reset();
    }

    // A new session of this device, held as the manager holds it.
    std::shared_ptr<MVCallSession> newSession() {
        auto made = MVCallSession::session(shared_from_this());
        made->setManagerDelegate(weak_from_this());
        current = made;
        last = made;
        return made;
    }

    // A call notice arriving on this device's push connection, handed on as the call manager does.
    void receive(const nlohmann::json& notice) {
        auto message = MVPushMessage::modelFromResponseJSONDictionary(notice);
        if (!message || message->mid != mid)
            return;
        received.push_back(message->type);
        if (message->type == MVPushMessageTypeCallIncoming) {
            if (current)
                return;
            newSession()->calleeReceiveCallWithPushMessage(*message);
            return;
        }
        auto room = MVRtcRoomModel::modelFromResponseJSONDictionary(message->data);
        if (current && current->room() && room && room->roomId == current->room()->roomId)
            current->handlePushMessage(*message);
    }

    // A call notice handed to this phone's call manager as the push dispatch does.
    void deliver(const nlohmann::json& notice) {
        auto message = MVPushMessage::modelFromResponseJSONDictionary(notice);
        if (message)
            center.post(kMVXpnsManagerDidReceivePushMessageForCallNotification, message);
    }

    // The engine this device made for its calls.
    std::shared_ptr<testing_support::TestRtcEngine> engine() const { return engines->engine(); }
    // The statuses the session went into, in order.
    std::vector<int64_t> statusPath() const {
        std::vector<int64_t> path;
        for (const auto& [from, to] : statuses)
            path.push_back(to);
        return path;
    }
    size_t count(const std::string& line) const { return std::count(journal.begin(), journal.end(), line); }
    size_t sentCount(const std::string& path) const { return std::count(sent.begin(), sent.end(), path); }
    // The fixture is going. A reply still on its way can make a session send again; the new handle would hold that
    // session, which holds this phone, and the three would outlive the test.
    void dropHandles() {
        handles.clear();
        keepsHandles = false;
    }

    // Every request sent with a handle has had its reply (or its failure) handed on.
    bool repliesHandled() const {
        return std::all_of(handles.begin(), handles.end(), [](const auto& handle) {
            auto operation = handle->operation();
            return !operation || operation->isFinished() || operation->isCancelled();
        });
    }

    const std::string name;
    int64_t mid;
    bool teacher;
    std::optional<std::string> token;
    std::optional<std::string> passwordHash;
    std::shared_ptr<testing_support::FakeAppConfigService> config =
        std::make_shared<testing_support::FakeAppConfigService>();
    std::shared_ptr<testing_support::TestRtcEngineFactory> engines;
    // Whether this phone has the engine the rooms name.
    bool hasEngine = true;
    // Whether the call shows a recording screen (else none).
    bool recordingScreens = true;
    std::shared_ptr<ui::View> window = ui::View::create();
    // The own profile as the call manager reads it; the status follows the busy flag when asked to.
    int64_t ownStatusValue = 1;
    bool busyFollowsCalls = true;
    bool watchingLive = false;
    double balance = 100;
    bool microphone = true;
    // The OK block of the last two-button alert.
    std::function<void()> alertOk;
    platform::NotificationCenter center;

    std::vector<std::string> journal;
    // The requests' paths in the order the sessions sent them, and the handles of those that have one.
    std::vector<std::string> sent;
    std::vector<std::shared_ptr<QBRequestHandle>> handles;
    bool keepsHandles = true;
    // The rating and recharge screens asked for, by class name, with their arguments.
    std::vector<std::pair<std::string, nlohmann::json>> screens;
    std::vector<std::pair<int64_t, int64_t>> statuses;
    std::vector<int64_t> received;
    std::vector<int64_t> times;
    std::shared_ptr<RecordingCallScreen> screen;
    std::shared_ptr<MVCallSession> current;
    // The last session made, kept after the manager let it go.
    std::shared_ptr<MVCallSession> last;
    int closedCount = 0;
};

inline void RecordingCallScreen::showView(bool show) {
    view()->setHidden(!show);
    note(show ? "screen: shown" : "screen: hidden");
}

inline void RecordingCallScreen::callSessionTimeChangeWithSession(MVCallSession&, int64_t elapse) {
    if (auto device = device_.lock())
        device->times.push_back(elapse);
}

inline void RecordingCallScreen::note(const std::string& line) {
    if (auto device = device_.lock())
        device->journal.push_back(line);
}

} // namespace call_devices
