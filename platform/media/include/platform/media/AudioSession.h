#pragma once

#include "platform/media/MediaTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The application's one audio session: its category with option bits, its mode, whether it is active, and the
// output route. Each setter may be refused (a test scripts that) and then changes nothing. Main run loop only.
class AudioSession {
public:
    static inline const std::string CategoryAmbient = "AVAudioSessionCategoryAmbient";
    static inline const std::string CategorySoloAmbient = "AVAudioSessionCategorySoloAmbient";
    static inline const std::string CategoryPlayback = "AVAudioSessionCategoryPlayback";
    static inline const std::string CategoryPlayAndRecord = "AVAudioSessionCategoryPlayAndRecord";
    static inline const std::string ModeDefault = "AVAudioSessionModeDefault";
    static inline const std::string ModeVoiceChat = "AVAudioSessionModeVoiceChat";

    enum CategoryOptions : uint64_t {
        OptionMixWithOthers = 1,
        OptionDuckOthers = 2,
        OptionAllowBluetooth = 4,
        OptionDefaultToSpeaker = 8,
    };

    // Posted with no object and {kRouteChangeReasonKey: int64_t reason}.
    static inline const std::string RouteChangeNotification = "AVAudioSessionRouteChangeNotification";
    static inline const std::string kRouteChangeReasonKey = "AVAudioSessionRouteChangeReasonKey";
    enum RouteChangeReason : int64_t {
        ReasonUnknown = 0,
        ReasonNewDeviceAvailable = 1,
        ReasonOldDeviceUnavailable = 2,
        ReasonCategoryChange = 3,
        ReasonOverride = 4,
        ReasonWakeFromSleep = 6,
        ReasonNoSuitableRouteForCategory = 7,
        ReasonRouteConfigurationChange = 8,
    };
    enum class Port { BuiltInReceiver, BuiltInSpeaker, Headphones, Bluetooth, Other };

    static AudioSession& shared();

    // Starts as the platform does: solo ambient, no options, default mode, inactive, built-in speaker.
    const std::string& category() const { return category_; }
    uint64_t categoryOptions() const { return options_; }
    const std::string& mode() const { return mode_; }
    bool isActive() const { return active_; }

    // Nothing on success, else why it was refused.
    std::optional<MediaError> setCategory(const std::string& category, uint64_t options);
    std::optional<MediaError> setMode(const std::string& mode);
    std::optional<MediaError> setActive(bool active);

    // Calls of each setter, refused ones included (tests check what was asked).
    int setCategoryCalls() const { return setCategoryCalls_; }
    int setModeCalls() const { return setModeCalls_; }
    int setActiveCalls() const { return setActiveCalls_; }

    // Outputs of the current route.
    const std::vector<Port>& outputs() const { return outputs_; }

    // Test and host hooks. A refusal stays until cleared.
    void refuseSetCategory(std::optional<std::string> description) { refuseCategory_ = std::move(description); }
    void refuseSetMode(std::optional<std::string> description) { refuseMode_ = std::move(description); }
    void refuseSetActive(std::optional<std::string> description) { refuseActive_ = std::move(description); }
    // A headset plugged in (reason 1) or pulled out (reason 2: players that play are paused first, as the
    // platform does, then the notification is posted).
    void plugHeadset();
    void unplugHeadset();
    // Any route: these outputs (none at all included), then the notification with the reason.
    void setRoute(std::vector<Port> outputs, RouteChangeReason reason);
    void postRouteChange(RouteChangeReason reason);

private:
    std::string category_ = CategorySoloAmbient;
    uint64_t options_ = 0;
    std::string mode_ = ModeDefault;
    bool active_ = false;
    int setCategoryCalls_ = 0;
    int setModeCalls_ = 0;
    int setActiveCalls_ = 0;
    std::optional<std::string> refuseCategory_;
    std::optional<std::string> refuseMode_;
    std::optional<std::string> refuseActive_;
    std::vector<Port> outputs_{Port::BuiltInSpeaker};
};

} // namespace platform
