#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The kinds of alert a remote or local notification may use.
enum UserNotificationType : uint32_t {
    UserNotificationTypeNone = 0,
    UserNotificationTypeBadge = 1 << 0,
    UserNotificationTypeSound = 1 << 1,
    UserNotificationTypeAlert = 1 << 2,
};

// A notification the application schedules for itself.
struct LocalNotification {
    // Seconds since 1970; nothing fires at once.
    std::optional<double> fireDate;
    // 0: does not repeat.
    int64_t repeatInterval = 0;
    // Time zone identifier the fire date is read in; empty: absolute time.
    std::string timeZone;
    // Nothing plays no sound.
    std::optional<std::string> soundName;
    std::optional<std::string> alertBody;
    std::optional<std::string> alertAction;
    bool hasAction = true;
    int64_t applicationIconBadgeNumber = 0;
    nlohmann::json userInfo = nlohmann::json::object();
};

// The phone's remote- and local-notification services. The host forwards the system's callbacks to the
// handlers; tests deliver tokens and payloads themselves and read what the application registered and
// scheduled. Main run loop only.
class RemoteNotifications {
public:
    // The name that asks for the phone's default notification sound.
    static inline const std::string DefaultSoundName = "UILocalNotificationDefaultSoundName";
    // Key of the launch options under which a remote notification that launched the application is found.
    static inline const std::string LaunchOptionsRemoteNotificationKey =
        "UIApplicationLaunchOptionsRemoteNotificationKey";

    static RemoteNotifications& shared();

    // ---- what the application calls

    // Systems before the settings-based registration answer false and only know the older form.
    bool supportsUserNotificationSettings() const { return supportsSettings_; }
    void registerUserNotificationSettings(uint32_t types);
    void registerForRemoteNotifications();
    // The older registration: types and remote registration in one call.
    void registerForRemoteNotificationTypes(uint32_t types);

    // Shows the notification at its fire date (at once when it has none).
    void scheduleLocalNotification(LocalNotification notification);

    // ---- what the host (or a test) drives

    using DeviceTokenHandler = std::function<void(const std::string& tokenBytes)>;
    using PayloadHandler = std::function<void(const nlohmann::json& payload)>;
    void setDeviceTokenHandler(DeviceTokenHandler handler) { tokenHandler_ = std::move(handler); }
    void setRemoteNotificationHandler(PayloadHandler handler) { payloadHandler_ = std::move(handler); }
    // Hands the bytes (or the payload) to its handler; nothing happens without one.
    void deliverDeviceToken(const std::string& tokenBytes);
    void deliverRemoteNotification(const nlohmann::json& payload);

    void setSupportsUserNotificationSettings(bool supports) { supportsSettings_ = supports; }
    // The types of the last settings (or older) registration; nothing before any.
    std::optional<uint32_t> registeredTypes() const { return registeredTypes_; }
    int remoteRegistrationCount() const { return remoteRegistrations_; }
    const std::vector<LocalNotification>& scheduledLocalNotifications() const { return scheduled_; }

private:
    bool supportsSettings_ = true;
    std::optional<uint32_t> registeredTypes_;
    int remoteRegistrations_ = 0;
    std::vector<LocalNotification> scheduled_;
    DeviceTokenHandler tokenHandler_;
    PayloadHandler payloadHandler_;
};

} // namespace platform
