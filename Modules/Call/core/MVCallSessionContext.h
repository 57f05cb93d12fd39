#pragma once

#include "Call/MVCallHooks.h"
#include "Call/MVRtcKit.h"

#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class MVApsMessage;
class MVCallSession;
class MVUserModel;

namespace platform {
class NotificationCenter;
}

// What a call session and the call manager need of the phone they run on: the signed-in account and the edition,
// the way out for their requests, the engine, the own profile, the microphone, the notifications they hear and
// post, the ringing tone, the screens and the short messages. The default answers with the process's own objects,
// shows and rings through the installed presenter, and shows its short messages and waits through the shell's
// notices; the application's is installed once, and a test gives each simulated phone a context of its own. Main
// run loop only.
class MVCallSessionContext {
public:
    virtual ~MVCallSessionContext() = default;

    // One for every default context of the process.
    static void setPresenter(MVCallPresenter presenter);

    // ---- the account and the edition

    virtual int64_t accountMid() const;
    // The signed-in person, as a check-in share names its student.
    virtual std::shared_ptr<MVUserModel> accountUser() const;
    virtual bool isTeacher() const;
    // 1 student, 2 teacher, as the service counts the edition's users.
    virtual int64_t identityType() const;

    // ---- the service and the engine

    // Starts one request of the session (path is the request's path, for the record); start answers the request's
    // handle, or none for a request sent without one. A context whose account is not the process's makes it the
    // sending account while the request is built.
    virtual void send(std::string_view path, const std::function<std::shared_ptr<QBRequestHandle>()>& start);
    // The adapter for a room's engine type; none for a type this client does not have.
    virtual std::shared_ptr<MVRtcKit> rtcKitWithType(const std::optional<std::string>& type,
                                                     std::weak_ptr<MVRtcKitDelegate> delegate);

    // ---- the own profile and the ringing tone

    virtual void setIsBusy(bool busy);
    virtual void updateProfile();
    // 1 available, 2 busy in a call, 3 offline (a teacher).
    virtual int64_t ownStatus() const;
    // A live broadcast is open on this phone.
    virtual bool isWatchingLive() const;
    // The student's balance in yuan.
    virtual double studentBalance() const;

    // ---- the phone

    // Runs granted once the microphone may be used; a refusal shows the presenter's tip and runs nothing.
    virtual void requestMicrophoneAccess(std::function<void()> granted);
    // The phone has a front and a rear camera; none known without a presenter.
    virtual bool canSwitchCamera() const;
    // The centre the account's and the push connection's notifications arrive on, and the call status goes out on.
    virtual platform::NotificationCenter& notificationCenter();
    // Shows a notice's alert as a local notification while the application is in the background.
    virtual void showLocalNotification(const std::shared_ptr<MVApsMessage>& aps);
    virtual void playRingingWithVibrate(bool vibrate);
    // Stops the player only while it plays the ringing tone.
    virtual void stopRinging();

    // ---- screens and messages

    // The session's screen, made and shown over everything; none when nothing shows calls.
    virtual std::shared_ptr<MVCallScreen> showCall(const std::shared_ptr<MVCallSession>& session);
    // The ended call's screen hidden and taken away.
    virtual void hideCall(const std::shared_ptr<MVCallScreen>& screen);
    // The rating screen of a settled call.
    virtual void callDidSettle(MVCallSettlement kind, const nlohmann::json& arguments);
    virtual void showRecharge();
    // Through the shell's notices.
    virtual void showToast(const std::string& text);
    // The blocking progress overlay, through the shell's notices.
    virtual void showHub();
    virtual void hideHub();
    // A message-only alert.
    virtual void showHint(const std::string& text);
    // A two-button alert with a title only, its OK button protruded; cancel does nothing.
    virtual void showAlert(const std::string& title, const std::string& cancelTitle, const std::string& okTitle,
                           std::function<void()> ok);
    virtual void studentEvent(const std::string& event, const std::string& tag);

    // The installed context, never null: the default until another is installed.
    static std::shared_ptr<MVCallSessionContext> shared();
    static void install(std::shared_ptr<MVCallSessionContext> context);
};
