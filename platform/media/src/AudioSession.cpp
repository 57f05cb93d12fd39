/*
 * Keeps the audio session's category, mode, activity and output route as state on the main loop.
 * The setters count each call and then either return a preset refusal or store the value. Changes
 * of route replace the list of outputs and end in postRouteChange(), which tells the observers.
 */
#include "platform/media/AudioSession.h"
#include "platform/MainLoopChecker.h"

#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"
#include "platform/media/MediaPlayer.h"

#include <algorithm>
#include <utility>

namespace platform {

namespace {
MediaError refusal(const std::string& description) {
    MediaError error;
    error.localizedDescription = description;
    return error;
}
} // namespace

AudioSession& AudioSession::shared() {
    MV_CHECK_MAIN_LOOP();
    return *Shared<AudioSession>::get();
}

std::optional<MediaError> AudioSession::setCategory(const std::string& category, uint64_t options) {
    MV_CHECK_MAIN_LOOP();
    // Counted before the refusal is looked at, so refused calls count too; a refusal leaves
    // category and options as they were.
    ++setCategoryCalls_;
    if (refuseCategory_)
        return refusal(*refuseCategory_);
    category_ = category;
    options_ = options;
    return std::nullopt;
}

std::optional<MediaError> AudioSession::setMode(const std::string& mode) {
    MV_CHECK_MAIN_LOOP();
    ++setModeCalls_;
    if (refuseMode_)
        return refusal(*refuseMode_);
    mode_ = mode;
    return std::nullopt;
}

std::optional<MediaError> AudioSession::setActive(bool active) {
    MV_CHECK_MAIN_LOOP();
    ++setActiveCalls_;
    if (refuseActive_)
        return refusal(*refuseActive_);
    active_ = active;
    return std::nullopt;
}

void AudioSession::plugHeadset() {
    MV_CHECK_MAIN_LOOP();
    // With headphones already in the route nothing has changed, so no second notification goes
    // out.
    if (std::find(outputs_.begin(), outputs_.end(), Port::Headphones) != outputs_.end())
        return;
    outputs_ = {Port::Headphones};
    postRouteChange(ReasonNewDeviceAvailable);
}

void AudioSession::unplugHeadset() {
    MV_CHECK_MAIN_LOOP();
    if (std::find(outputs_.begin(), outputs_.end(), Port::Headphones) == outputs_.end())
        return;
    // The whole list is replaced, so other outputs set through setRoute() are gone as well.
    outputs_ = {Port::BuiltInSpeaker};
    postRouteChange(ReasonOldDeviceUnavailable);
}

// Posts even when the outputs are the same as before. The reason is the caller's choice, and
// ReasonOldDeviceUnavailable also pauses the players.
void AudioSession::setRoute(std::vector<Port> outputs, RouteChangeReason reason) {
    MV_CHECK_MAIN_LOOP();
    outputs_ = std::move(outputs);
    postRouteChange(reason);
}

void AudioSession::postRouteChange(RouteChangeReason reason) {
    MV_CHECK_MAIN_LOOP();
    // The platform stops what played through the lost device before anyone hears of the change.
    if (reason == ReasonOldDeviceUnavailable)
        MediaPlayer::pauseAllForLostRoute();
    NotificationCenter::defaultCenter().post(RouteChangeNotification, nullptr,
                                             {{kRouteChangeReasonKey, static_cast<int64_t>(reason)}});
}

} // namespace platform
