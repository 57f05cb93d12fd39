#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>

// userInfo: the payload's top-level keys, each value an nlohmann::json. No object.
inline constexpr char kQBApnsManagerDidReceiveRemoteNotification[] = "QBApnsManagerDidReceiveRemoteNotification";
// The user default that keeps the device token across launches.
inline constexpr char kQBApnsDeviceTokenKey[] = "QBApnsDeviceToken";

// The phone's remote notifications: registration, the device token, the icon badge and forwarding of
// payloads as a notification. Main run loop only.
class QBApnsManager : public std::enable_shared_from_this<QBApnsManager> {
public:
    // The one instance, made by the first class that asks (the application asks as MVApnsManager).
    static std::shared_ptr<QBApnsManager> sharedManager();

    virtual ~QBApnsManager() = default;
    QBApnsManager(const QBApnsManager&) = delete;
    QBApnsManager& operator=(const QBApnsManager&) = delete;

    // Hands the remote notification that launched the application, if any, to the shared instance.
    static void didFinishLaunchingWithOptions(const nlohmann::json& launchOptions);

    // Keeps the token as text, in memory and in the user defaults; binding is the subclass's business.
    void didRegisterForRemoteNotificationsWithDeviceToken(const std::string& tokenBytes);
    // Lower-case hex, two digits a byte, no separators.
    static std::string stringWithDeviceToken(const std::string& tokenBytes);
    // The known token; falls back on the stored one; empty when none.
    std::string pushToken();

    void handlerNotification(const std::optional<nlohmann::json>& payload);
    void clearApplicationIconBadgeNumber();

protected:
    QBApnsManager() = default;
    // Registers for remote notifications with alert, badge and sound.
    virtual void init();

    template <class T> static std::shared_ptr<T> make() {
        std::shared_ptr<T> manager(new T());
        manager->init();
        return manager;
    }

    std::string pushToken_;
};
