/*
 * Prepares the system audio session for the shared player and passes remote control events on to
 * it. The manager holds no playback state here; each call works on the shared session, remote
 * control center or player. Every method checks for the main loop, so callers on other threads
 * must post there first.
 */
#include "MediaUI/MVAudioManager.h"

#include "MediaUI/MVAudioPlayer.h"

#include "Funtion/StartUp/QBLog.h"

#include "platform/Application.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"
#include "platform/media/AudioSession.h"

#include <spdlog/spdlog.h>

std::shared_ptr<MVAudioManager> MVAudioManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVAudioManager>::get();
}

void MVAudioManager::configSession() {
    MV_CHECK_MAIN_LOOP();
    auto& session = platform::AudioSession::shared();
    const bool background =
        platform::Application::shared().applicationState() == platform::ApplicationState::Background;
    // The options depend on whether the app is in the background at this moment, so a later change
    // takes effect only when configSession is called again.
    const uint64_t options = background ? MVAudioPlayer::kSessionOptionsBackground : MVAudioPlayer::kSessionOptions;
    // A failed step is logged and the next one still runs, so the caller gets no sign of failure.
    // Category and mode are set before the session is activated.
    if (auto error = session.setCategory(platform::AudioSession::CategoryPlayAndRecord, options))
        spdlog::warn("audioSession setCategory error: {}", error->localizedDescription);
    if (auto error = session.setMode(platform::AudioSession::ModeDefault))
        spdlog::warn("audioSession setMode error: {}", error->localizedDescription);
    if (auto error = session.setActive(true))
        spdlog::warn("audioSession setActive error: {}", error->localizedDescription);
}

void MVAudioManager::beginReceivingRemoteControlEvents() {
    MV_CHECK_MAIN_LOOP();
    platform::RemoteControlCenter::shared().beginReceivingRemoteControlEvents();
}

void MVAudioManager::endReceivingRemoteControlEvents() {
    MV_CHECK_MAIN_LOOP();
    platform::RemoteControlCenter::shared().endReceivingRemoteControlEvents();
}

void MVAudioManager::handleRemoteControlReceivedWithEvent(const platform::RemoteControlEvent& event) {
    MV_CHECK_MAIN_LOOP();
    QBLog::log("UIEventTypeRemoteControl:%ld", event.subtype);
    if (event.type != platform::RemoteControlEvent::kTypeRemoteControl)
        return;
    auto player = MVAudioPlayer::sharedInstance();
    switch (event.subtype) {
    case platform::RemoteControlEvent::Play:
    case platform::RemoteControlEvent::Pause:
    case platform::RemoteControlEvent::TogglePlayPause:
        player->playOrPause();
        break;
    // The track keys move within the current item instead of changing it.
    case platform::RemoteControlEvent::NextTrack:
        player->seekForward5Sec();
        break;
    case platform::RemoteControlEvent::PreviousTrack:
        player->seekBackward5Sec();
        break;
    default:
        break;
    }
}
