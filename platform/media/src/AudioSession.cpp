#include "platform/AudioSession.h"

#include "platform/MediaPlayer.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstances.h"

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
    return *Shared<AudioSession>::get();
}

std::optional<MediaError> AudioSession::setCategory(const std::string& category, uint64_t options) {
    ++setCategoryCalls_;
    if (refuseCategory_)
        return refusal(*refuseCategory_);
    category_ = category;
    options_ = options;
    return std::nullopt;
}

std::optional<MediaError> AudioSession::setMode(const std::string& mode) {
    ++setModeCalls_;
    if (refuseMode_)
        return refusal(*refuseMode_);
    mode_ = mode;
    return std::nullopt;
}

std::optional<MediaError> AudioSession::setActive(bool active) {
    ++setActiveCalls_;
    if (refuseActive_)
        return refusal(*refuseActive_);
    active_ = active;
    return std::nullopt;
}

void AudioSession::plugHeadset() {
    if (std::find(outputs_.begin(), outputs_.end(), Port::Headphones) != outputs_.end())
        return;
    outputs_ = {Port::Headphones};
    postRouteChange(ReasonNewDeviceAvailable);
}

void AudioSession::unplugHeadset() {
    if (std::find(outputs_.begin(), outputs_.end(), Port::Headphones) == outputs_.end())
        return;
    outputs_ = {Port::BuiltInSpeaker};
    postRouteChange(ReasonOldDeviceUnavailable);
}

void AudioSession::setRoute(std::vector<Port> outputs, RouteChangeReason reason) {
    outputs_ = std::move(outputs);
    postRouteChange(reason);
}

void AudioSession::postRouteChange(RouteChangeReason reason) {
    // The platform stops what played through the lost device before anyone hears of the change.
    if (reason == ReasonOldDeviceUnavailable)
        MediaPlayer::pauseAllForLostRoute();
    NotificationCenter::defaultCenter().post(RouteChangeNotification, nullptr,
                                             {{kRouteChangeReasonKey, static_cast<int64_t>(reason)}});
}

} // namespace platform
