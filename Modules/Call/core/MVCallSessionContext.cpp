/*
 * Connects a call session to the rest of the application: account and profile state, the engine,
 * permissions, notices, ringing and screens are each reached through a method here. Some methods
 * ask the application's services directly, while the others go through one replaceable table of
 * functions, the presenter. A presenter function that is not set turns its call into a no-op, a
 * null screen or false, so a session can run with no screens registered. The context is
 * replaceable too: shared() hands out the installed one and install() swaps it. Every method of
 * the context checks for the main loop first, as the presenter is plain static data without a
 * lock.
 */
#include "Call/MVCallSessionContext.h"

#include "Analytics/MVAnalyticsHelper.h"
#include "Course/MVCourseRequest.h"
#include "People/MVProfileManager.h"
#include "People/MVStudentProfileManager.h"
#include "Push/Apns/MVLocalNotificationManager.h"
#include "Push/Xpns/MVPushMessage.h"

#include "Base/Services/QBAccountService.h"
#include "Base/Services/QBAppConfigService.h"
#include "Base/Services/QBNotice.h"

#include "platform/MainLoopChecker.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/kits/Permissions.h"

#include <utility>

namespace {

// Starts with a default context, so shared() has one to return before any install(). Held as a
// shared instance, unlike the presenter, so a reset of those also drops an installed context.
struct MVCallSessionContextSlot {
    std::shared_ptr<MVCallSessionContext> context = std::make_shared<MVCallSessionContext>();
};

// Installed once by the call screens and kept across the shared instances' resets, as the screens register once.
// Each use takes a copy, so a presenter replaced while one of its own functions runs does not pull that one away.
MVCallPresenter& callPresenter() {
    static MVCallPresenter presenter;
    return presenter;
}

} // namespace

void MVCallSessionContext::setPresenter(MVCallPresenter presenter) {
    MV_CHECK_MAIN_LOOP();
    // Replaces the whole table: a function not set in the new presenter is not kept from the old
    // one.
    callPresenter() = std::move(presenter);
}

int64_t MVCallSessionContext::accountMid() const {
    MV_CHECK_MAIN_LOOP();
    return QBAccountService::shared()->mid();
}

std::shared_ptr<MVUserModel> MVCallSessionContext::accountUser() const {
    MV_CHECK_MAIN_LOOP();
    return MVCourseRequest::signedInUser();
}

bool MVCallSessionContext::isTeacher() const {
    MV_CHECK_MAIN_LOOP();
    return QBAppConfigService::shared()->isTeacher();
}

int64_t MVCallSessionContext::identityType() const {
    MV_CHECK_MAIN_LOOP();
    return QBAppConfigService::shared()->currectIdentityType();
}

// The path plays no part here. The handle that start returns is dropped, so a caller that wants to
// cancel the request must store the handle inside start.
void MVCallSessionContext::send(std::string_view /*path*/,
                                const std::function<std::shared_ptr<QBRequestHandle>()>& start) {
    MV_CHECK_MAIN_LOOP();
    // Calling an empty std::function would throw.
    if (start)
        start();
}

std::shared_ptr<MVRtcKit> MVCallSessionContext::rtcKitWithType(const std::optional<std::string>& type,
                                                               std::weak_ptr<MVRtcKitDelegate> delegate) {
    MV_CHECK_MAIN_LOOP();
    return MVRtcKit::rtcKitWithType(type, std::move(delegate));
}

void MVCallSessionContext::setIsBusy(bool busy) {
    MV_CHECK_MAIN_LOOP();
    MVProfileManager::sharedManager()->setIsBusy(busy);
}

void MVCallSessionContext::updateProfile() {
    MV_CHECK_MAIN_LOOP();
    MVProfileManager::sharedManager()->updateProfile();
}

int64_t MVCallSessionContext::ownStatus() const {
    MV_CHECK_MAIN_LOOP();
    return MVProfileManager::sharedManager()->status();
}

bool MVCallSessionContext::isWatchingLive() const {
    MV_CHECK_MAIN_LOOP();
    return MVProfileManager::sharedManager()->currentLive() != nullptr;
}

double MVCallSessionContext::studentBalance() const {
    MV_CHECK_MAIN_LOOP();
    auto student = MVStudentProfileManager::sharedManager();
    // Without a student profile the balance reads 0, which a caller cannot tell from an account
    // that is really at zero.
    return student ? student->balance : 0;
}

void MVCallSessionContext::requestMicrophoneAccess(std::function<void()> granted) {
    MV_CHECK_MAIN_LOOP();
    // The answer may come after the caller has moved on, so the closure owns granted and does not
    // capture this. Whatever granted captures lives as long as the closure does.
    platform::Permissions::shared()->requestAccess(platform::PermissionKind::Microphone,
                                                   [granted = std::move(granted)](platform::PermissionStatus status) {
                                                       // Every status other than Authorized takes the
                                                       // refused path, and granted is then not called.
                                                       if (status == platform::PermissionStatus::Authorized) {
                                                           if (granted)
                                                               granted();
                                                           return;
                                                       }
                                                       // Looked up when the answer arrives, so a presenter
                                                       // set in the meantime is the one used.
                                                       if (auto refused = callPresenter().showMicrophoneRefused)
                                                           refused();
                                                   });
}

bool MVCallSessionContext::canSwitchCamera() const {
    MV_CHECK_MAIN_LOOP();
    auto cameras = callPresenter().hasFrontAndRearCameras;
    return cameras && cameras();
}

platform::NotificationCenter& MVCallSessionContext::notificationCenter() {
    MV_CHECK_MAIN_LOOP();
    return platform::NotificationCenter::defaultCenter();
}

void MVCallSessionContext::showLocalNotification(const std::shared_ptr<MVApsMessage>& aps) {
    MV_CHECK_MAIN_LOOP();
    MVLocalNotificationManager::sharedManager()->dealApsMessage(aps);
}

void MVCallSessionContext::playRingingWithVibrate(bool vibrate) {
    MV_CHECK_MAIN_LOOP();
    if (auto play = callPresenter().playRinging)
        play(vibrate);
}

void MVCallSessionContext::stopRinging() {
    MV_CHECK_MAIN_LOOP();
    if (auto stop = callPresenter().stopRinging)
        stop();
}

std::shared_ptr<MVCallScreen> MVCallSessionContext::showCall(const std::shared_ptr<MVCallSession>& session) {
    MV_CHECK_MAIN_LOOP();
    auto show = callPresenter().showCall;
    // A null result means that no screen is up, and the caller has to carry on without one.
    return session && show ? show(session) : nullptr;
}

void MVCallSessionContext::hideCall(const std::shared_ptr<MVCallScreen>& screen) {
    MV_CHECK_MAIN_LOOP();
    auto hide = callPresenter().hideCall;
    // A null screen is ignored, so a call that ended before it had a screen can still be hidden.
    if (screen && hide)
        hide(screen);
}

void MVCallSessionContext::callDidSettle(MVCallSettlement kind, const nlohmann::json& arguments) {
    MV_CHECK_MAIN_LOOP();
    if (auto settle = callPresenter().callDidSettle)
        settle(kind, arguments);
}

void MVCallSessionContext::showRecharge() {
    MV_CHECK_MAIN_LOOP();
    if (auto show = callPresenter().showRecharge)
        show();
}

void MVCallSessionContext::showToast(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    // Goes to the notice service directly, as the spinner does, so it needs no presenter, unlike
    // the hint and the alert.
    QBNotice::showText(text);
}

void MVCallSessionContext::showHub() {
    MV_CHECK_MAIN_LOOP();
    QBNotice::showSpinner();
}

void MVCallSessionContext::hideHub() {
    MV_CHECK_MAIN_LOOP();
    QBNotice::hideSpinner();
}

void MVCallSessionContext::showHint(const std::string& text) {
    MV_CHECK_MAIN_LOOP();
    if (auto show = callPresenter().showHint)
        show(text);
}

void MVCallSessionContext::showAlert(const std::string& title, const std::string& cancelTitle,
                                     const std::string& okTitle, std::function<void()> ok) {
    MV_CHECK_MAIN_LOOP();
    // Without this function ok is dropped uncalled, so nothing the call depends on may wait for
    // it.
    if (auto show = callPresenter().showAlert)
        show(title, cancelTitle, okTitle, std::move(ok));
}

void MVCallSessionContext::studentEvent(const std::string& event, const std::string& tag) {
    MV_CHECK_MAIN_LOOP();
    MVAnalyticsHelper::studentEvent(event, tag);
}

std::shared_ptr<MVCallSessionContext> MVCallSessionContext::shared() {
    MV_CHECK_MAIN_LOOP();
    // Returns a shared pointer, so a session that stores it keeps the same context when another is
    // installed during the call.
    return platform::Shared<MVCallSessionContextSlot>::get()->context;
}

void MVCallSessionContext::install(std::shared_ptr<MVCallSessionContext> context) {
    MV_CHECK_MAIN_LOOP();
    // Null restores the default behaviour with a fresh context, which keeps the slot from ever
    // being set to null here.
    if (!context)
        context = std::make_shared<MVCallSessionContext>();
    platform::Shared<MVCallSessionContextSlot>::get()->context = std::move(context);
}
