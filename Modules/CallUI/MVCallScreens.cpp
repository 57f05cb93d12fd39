#include "CallUI/MVCallScreens.h"

#include "CallUI/MVCallAudioProbe.h"
#include "CallUI/MVCallController.h"

#include "Call/MVCallManager.h"
#include "Call/MVRtcAgoraKit.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Main/AppDelegate.h"
#include "PeopleUI/MVTeacherPageServices.h"

#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/rtc/JanusRtcEngine.h"

#include <spdlog/spdlog.h>

#include <memory>
#include <utility>

namespace {

// The real engine at the media server of the setting "rtc_janus_url"; with "rtc_audio_probe" each second of the
// peer's sound is measured into the log, where no one listens to it.
void installEngine() {
    platform::rtc::JanusEngineOptions options;
    if (platform::Settings::shared().boolean("rtc_audio_probe")) {
        auto probe =
            std::make_shared<MVCallAudioProbe>([](const std::string& line) { spdlog::info("call audio: {}", line); });
        options.playedAudio = [probe](const int16_t* samples, size_t count) { probe->add(samples, count); };
    }
    MVRtcAgoraKit::setEngineFactory(std::make_shared<platform::rtc::JanusRtcEngineFactory>(std::move(options)));
}

} // namespace

void registerCallScreens() {
    MVScreenRegistry::registerScreen(MVCallController::kClassName,
                                     [](const nlohmann::json&) { return std::make_shared<MVCallController>(); });
    // Made with the shell, before the push connection starts, so no call notice arrives before it listens.
    AppDelegate::setStartUpAction("MVCallManager", [] { installCallServices(); });
}

void installCallServices() {
    installEngine();
    MVCallManager::sharedManager();
    installCallHomeTabSource();
    auto& page = MVTeacherPageServices::shared();
    page.callStatus = [] { return static_cast<int>(MVCallManager::sharedManager()->status()); };
    page.showCallPage = [] { MVCallManager::sharedManager()->showCallPage(); };
    page.startCall = [](const std::shared_ptr<MVTeacherModel>& teacher, double dealPrice,
                        std::function<void(int status)> finish) {
        MVCallManager::sharedManager()->startFreeTalkCallToUser(teacher, dealPrice,
                                                                [finish = std::move(finish)](int64_t status) {
                                                                    if (finish)
                                                                        finish(static_cast<int>(status));
                                                                });
    };
}

void releaseCallServices() {
    platform::Shared<MVCallManager>::reset();
    MVRtcAgoraKit::setEngineFactory(nullptr);
}
