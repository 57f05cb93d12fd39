#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The address that opens the application's own page in the system settings (Application::openURL).
inline constexpr const char* kOpenSettingsURLString = "app-settings:";

enum class PermissionKind { Camera = 0, PhotoLibrary = 1, Microphone = 2 };

// Numbered as the photo library numbers its authorisation; restricted (parental controls) cannot be granted
// by the user.
enum class PermissionStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// The system's access control for the camera, the photo library and the microphone. The system asks the user
// once per kind; the answer then stands until the user changes it in the system settings. Main run loop only.
class Permissions {
public:
    using Completion = std::function<void(PermissionStatus status)>;

    // The installed service; a fresh stand-in until one is set (tests get a new one after each reset).
    static std::shared_ptr<Permissions> shared();
    static void setShared(std::shared_ptr<Permissions> permissions);

    virtual ~Permissions() = default;

    virtual PermissionStatus authorizationStatus(PermissionKind kind) const = 0;
    // Asks the user when the kind was never asked, else answers with the standing status. The completion
    // always runs later on the main run loop, never inside the call.
    virtual void requestAccess(PermissionKind kind, Completion completion) = 0;
};

// The stand-in: a status per kind (never asked at first) and a scripted user at the system prompt. Made with
// make_shared (scripted answers are delivered only while it lives).
class PermissionsStandIn : public Permissions, public std::enable_shared_from_this<PermissionsStandIn> {
public:
    // The installed service when it is a stand-in, else a new stand-in installed in its place.
    static std::shared_ptr<PermissionsStandIn> installed();

    PermissionStatus authorizationStatus(PermissionKind kind) const override;
    void requestAccess(PermissionKind kind, Completion completion) override;

    // As if the user had answered before, or changed the answer in the system settings.
    void setAuthorizationStatus(PermissionKind kind, PermissionStatus status);
    // What the user answers at the prompt; none (the default) leaves the prompt up until answerPrompt.
    void setAnswerWhenAsked(PermissionKind kind, std::optional<bool> grant);
    // The prompts up now, oldest first.
    std::vector<PermissionKind> pendingPrompts() const;
    // Answers the prompt of the kind: the status is set and every request waiting on it is answered (later, on
    // the main run loop). False when no prompt of that kind is up.
    bool answerPrompt(PermissionKind kind, bool grant);
    // How often the prompt of the kind was shown, and how often the kind was asked for at all.
    int promptCount(PermissionKind kind) const;
    int requestCount(PermissionKind kind) const;

private:
    struct Entry {
        PermissionStatus status = PermissionStatus::NotDetermined;
        std::optional<bool> answerWhenAsked;
        std::vector<Completion> waiting; // requests behind the prompt that is up
        bool promptUp = false;
        int prompts = 0;
        int requests = 0;
    };
    Entry& entry(PermissionKind kind) { return entries_[static_cast<size_t>(kind)]; }
    const Entry& entry(PermissionKind kind) const { return entries_[static_cast<size_t>(kind)]; }

    Entry entries_[3];
    std::vector<PermissionKind> promptOrder_;
};

} // namespace platform
