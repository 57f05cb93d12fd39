/*
 * Connects the calls to the interface through callbacks, so that the session and manager code
 * reaches screens, alerts and sounds by way of a presenter. Registration sets the presenter at
 * once and leaves the engine, the manager and the page hooks to a start-up action. From then on a
 * call's screen is made and removed by the show and hide functions here, while rating and recharge
 * screens are made by class name through the screen registry.
 */
#include "CallUI/MVCallScreens.h"

#include "CallUI/MVCallAudioProbe.h"
#include "CallUI/MVCallController.h"

#include "Call/MVCallManager.h"
#include "Call/MVCallSession.h"
#include "Call/MVCallSessionContext.h"
#include "Call/MVRtcAgoraKit.h"
#include "Call/MVRtcVideoService.h"
#include "Interface/Alert/MVAlertViewHelper.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/QBViewControllerUtils.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Utils/MVUtilsScreen.h"
#include "Main/AppDelegate.h"
#include "MediaUI/MVAudioPlayer.h"
#include "PeopleUI/MVTeacherPageServices.h"

#include "platform/Localized.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/kits/ImagePicker.h"
#include "platform/rtc/JanusEngineLibrary.h"
#include "ui/Window.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

namespace {

constexpr char kRechargeScreenClass[] = "MVRechargeController";

void presentInNavigation(const std::shared_ptr<ui::ViewController>& screen) {
    auto top = QBViewControllerUtils::topViewController();
    // Does nothing when the registry gave no screen or when there is no controller to present
    // from.
    if (!screen || !top)
        return;
    top->presentViewController(std::make_shared<MVNavigationController>(screen), true);
}

// The real engine at the media server of the setting "rtc_janus_url", its video published and forwarded by the
// service; with "rtc_audio_probe" each second of the peer's sound is measured into the log, where no one listens
// to it.
void installEngine() {
    platform::rtc::JanusEngineOptions options;
    options.videoService = std::make_shared<MVRtcVideoService>();
    // Read once, as the engine is installed; a later change of the setting has no effect until
    // this function runs again.
    if (platform::Settings::shared().boolean("rtc_audio_probe")) {
        auto probe =
            std::make_shared<MVCallAudioProbe>([](const std::string& line) { spdlog::info("call audio: {}", line); });
        // The callback holds its own shared pointer to the probe, which therefore outlives this
        // function for as long as the callback is kept.
        options.playedAudio = [probe](const int16_t* samples, size_t count) { probe->add(samples, count); };
    }
    MVRtcAgoraKit::setEngineFactory(platform::rtc::janusEngineFactory(std::move(options)));
}

} // namespace

// Returns null for a null session. Otherwise the caller gets the screen, whether or not there was
// a window to lay it over.
std::shared_ptr<MVCallController> showCallController(const std::shared_ptr<MVCallSession>& session,
                                                     const std::shared_ptr<ui::View>& window) {
    if (!session)
        return nullptr;
    auto screen = std::make_shared<MVCallController>();
    // The screen knows its session and is the session's delegate before it is shown, so the
    // display starts from a linked pair.
    screen->setSession(session);
    session->setDelegate(screen);
    screen->showView(true);
    if (window) {
        auto view = screen->view();
        // Uses the window's bounds rather than its frame, because a subview is placed in its
        // parent's own coordinates.
        view->setFrame(window->bounds());
        window->addSubview(view);
    }
    return screen;
}

void hideCallController(const std::shared_ptr<MVCallScreen>& screen) {
    if (!screen)
        return;
    screen->showView(false);
    // The call screen interface is cast to a view controller to reach its view. A screen whose
    // view was never loaded has nothing to take down, so its view is not asked for.
    auto controller = std::dynamic_pointer_cast<ui::ViewController>(screen);
    if (controller && controller->isViewLoaded())
        controller->view()->removeFromSuperview();
}

// These names are the keys handed to the screen registry, so they have to match the names the
// rating screens are registered under.
const char* callSettlementScreenClass(MVCallSettlement kind) {
    switch (kind) {
    case MVCallSettlement::StudentRate:
        return "MVStudentRateController";
    case MVCallSettlement::TeacherRate:
        return "MVTeacherRateController";
    case MVCallSettlement::TeacherEvaluate:
        return "MVTeacherEvaluateController";
    }
    // Reached only by a value outside the cases above. Leaving out a default label lets the
    // compiler warn when a new kind is added without its class.
    return "";
}

void presentCallSettlement(MVCallSettlement kind, const nlohmann::json& arguments) {
    presentInNavigation(MVScreenRegistry::makeScreen(callSettlementScreenClass(kind), arguments));
}

void installCallPresenter() {
    MVCallSessionContext::setPresenter(
        {.showCall = [](const std::shared_ptr<MVCallSession>& session) -> std::shared_ptr<MVCallScreen> {
             // The key window is looked up when each call is shown, not when the presenter is
             // installed.
             return showCallController(session, ui::Window::keyWindow());
         },
         .hideCall = [](const std::shared_ptr<MVCallScreen>& screen) { hideCallController(screen); },
         .callDidSettle = [](MVCallSettlement kind,
                             const nlohmann::json& arguments) { presentCallSettlement(kind, arguments); },
         .showRecharge =
             [] {
                 presentInNavigation(MVScreenRegistry::makeScreen(kRechargeScreenClass, {{"showDismissButton", true}}));
             },
         .showHint = [](const std::string& text) { MVAlertViewHelper::alertViewWithHint(text); },
         .showAlert =
             [](const std::string& title, const std::string& cancelTitle, const std::string& okTitle,
                std::function<void()> ok) {
                 // Cancelling runs an empty handler, so the caller hears only about the OK button.
                 MVAlertViewHelper::alertViewWithTitleContentProtrudeOkButton(
                     title, "", true, cancelTitle, okTitle, [] {},
                     [ok = std::move(ok)] {
                         // Calling an empty std::function throws, so an alert without an action is
                         // allowed by this test.
                         if (ok)
                             ok();
                     });
             },
         .showMicrophoneRefused =
             [] { MVUtilsScreen::noPermissionTipWithText(platform::localized(MVUtilsScreen::kMicrophoneRefusedText)); },
         .hasFrontAndRearCameras =
             [] {
                 using platform::ImagePickerCameraDevice;
                 // True only when both cameras are there; a device with just one of them gives
                 // false.
                 return platform::ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice::Front) &&
                        platform::ImagePickerController::isCameraDeviceAvailable(ImagePickerCameraDevice::Rear);
             },
         .playRinging = [](bool vibrate) { MVAudioPlayer::sharedInstance()->playRingingWithVibrate(vibrate); },
         .stopRinging = [] { MVAudioPlayer::sharedInstance()->stopWithType(MVAudioPlayTypeRinging); }});
}

void registerCallScreens() {
    // Set at registration already; the start-up action later sets the same callbacks again.
    installCallPresenter();
    // The arguments are ignored and the screen comes without a session, unlike one made by
    // showCallController.
    MVScreenRegistry::registerScreen(MVCallController::kClassName,
                                     [](const nlohmann::json&) { return std::make_shared<MVCallController>(); });
    // Made with the shell, before the push connection starts, so no call notice arrives before it listens.
    AppDelegate::setStartUpAction("MVCallManager", [] { installCallServices(); });
}

void installCallServices() {
    // The engine factory and the presenter are in place before the manager is first asked for
    // here, so anything it does while being made finds both.
    installEngine();
    installCallPresenter();
    // The result is dropped on purpose: the call is there to bring the shared manager into being.
    MVCallManager::sharedManager();
    installCallHomeTabSource();
    auto& page = MVTeacherPageServices::shared();
    // The hooks look the manager up on each use instead of keeping a pointer, so they do not
    // prolong its life past releaseCallServices. The 64-bit status is narrowed to the int the page
    // expects.
    page.callStatus = [] { return static_cast<int>(MVCallManager::sharedManager()->status()); };
    page.showCallPage = [] { MVCallManager::sharedManager()->showCallPage(); };
    page.startCall = [](const std::shared_ptr<MVTeacherModel>& teacher, double dealPrice,
                        std::function<void(int status)> finish) {
        // Wraps the page's callback to narrow the status from 64 bits to int, and accepts an empty
        // callback, which is then skipped.
        MVCallManager::sharedManager()->startFreeTalkCallToUser(teacher, dealPrice,
                                                                [finish = std::move(finish)](int64_t status) {
                                                                    if (finish)
                                                                        finish(static_cast<int>(status));
                                                                });
    };
}

void releaseCallServices() {
    // The manager goes first, while the engine factory is still set; clearing the factory
    // afterwards lets go of the one installEngine supplied.
    platform::Shared<MVCallManager>::reset();
    MVRtcAgoraKit::setEngineFactory(nullptr);
}
