#pragma once

#include "Push/Apns/QBApnsManager.h"

#include "platform/NotificationCenter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

inline constexpr char kMVPushEnvTeacher[] = "dis_moravin_vaxo_teacher";
inline constexpr char kMVPushEnvKids[] = "dis_moravin_vaxo_kids";
inline constexpr char kMVPushEnvStudent[] = "dis_moravin_vaxo_student";

// The application's side of remote notifications: binds the device token and the push client id to the
// account, unbinds them at sign-out, clears the badge on activation and opens the page of a tapped notice.
class MVApnsManager : public QBApnsManager {
public:
    // The shared instance, made as an MVApnsManager when this is the first ask; null when the library's
    // plain manager was made first.
    static std::shared_ptr<MVApnsManager> sharedManager();

    const std::optional<std::string>& clientId() const { return clientId_; }

    void appDidBecomeActive();
    void bindWithClientID(const platform::Notification& notification);
    // The push environment the binding names: the installed configuration's edition.
    static const char* pushEnvironment();
    void unbind();
    void didReceiveRemoteNotification(const platform::Notification& notification);

protected:
    friend class QBApnsManager;
    MVApnsManager() = default;
    void init() override;

private:
    using Operation = void (*)(MVApnsManager& self, const platform::Notification& notification);
    void observe(const std::string& name, Operation operation);

    std::optional<std::string> clientId_;
    std::vector<platform::NotificationToken> tokens_;
};
