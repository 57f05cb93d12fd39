/*
 * Keeps the status of each permission in memory and plays the system prompt that asks for it. A
 * request is answered from the status once that is settled; until then its completion waits behind
 * a single prompt per kind. Answering the prompt settles the status and releases the waiting
 * completions, which run from the main loop and not inside the call.
 */
#include "platform/kits/Permissions.h"
#include "platform/MainLoopChecker.h"

#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>

namespace platform {

std::shared_ptr<Permissions> Permissions::shared() {
    MV_CHECK_MAIN_LOOP();
    return Shared<Permissions>::get([] { return std::make_shared<PermissionsStandIn>(); });
}

void Permissions::setShared(std::shared_ptr<Permissions> permissions) {
    MV_CHECK_MAIN_LOOP();
    Shared<Permissions>::set(std::move(permissions));
}

std::shared_ptr<PermissionsStandIn> PermissionsStandIn::installed() {
    if (auto standIn = std::dynamic_pointer_cast<PermissionsStandIn>(shared()))
        return standIn;
    auto standIn = std::make_shared<PermissionsStandIn>();
    setShared(standIn);
    return standIn;
}

PermissionStatus PermissionsStandIn::authorizationStatus(PermissionKind kind) const {
    return entry(kind).status;
}

void PermissionsStandIn::requestAccess(PermissionKind kind, Completion completion) {
    auto& e = entry(kind);
    ++e.requests;
    if (e.status != PermissionStatus::NotDetermined) {
        // The status is copied now, so a change before the loop gets here does not reach this
        // completion.
        postToMain([completion = std::move(completion), status = e.status] {
            if (completion)
                completion(status);
        });
        return;
    }
    e.waiting.push_back(std::move(completion));
    if (e.promptUp)
        return; // one prompt answers every request behind it
    // This flag also keeps a kind from standing in promptOrder_ twice.
    e.promptUp = true;
    ++e.prompts;
    promptOrder_.push_back(kind);
    // The answer is copied when the prompt goes up. If answerPrompt is called by hand first, the
    // posted one finds no prompt and changes nothing.
    if (e.answerWhenAsked) {
        // The user answers after the prompt has shown, not inside the request.
        postToMain(weakCall(weak_from_this(), [kind, grant = *e.answerWhenAsked](PermissionsStandIn& self) {
            self.answerPrompt(kind, grant);
        }));
    }
}

// Leaves a prompt that is up alone: its requests go on waiting, and its answer later overwrites
// this status.
void PermissionsStandIn::setAuthorizationStatus(PermissionKind kind, PermissionStatus status) {
    entry(kind).status = status;
}

void PermissionsStandIn::setAnswerWhenAsked(PermissionKind kind, std::optional<bool> grant) {
    entry(kind).answerWhenAsked = grant;
}

std::vector<PermissionKind> PermissionsStandIn::pendingPrompts() const {
    return promptOrder_;
}

bool PermissionsStandIn::answerPrompt(PermissionKind kind, bool grant) {
    auto& e = entry(kind);
    if (!e.promptUp)
        return false;
    e.promptUp = false;
    promptOrder_.erase(std::remove(promptOrder_.begin(), promptOrder_.end(), kind), promptOrder_.end());
    e.status = grant ? PermissionStatus::Authorized : PermissionStatus::Denied;
    // Emptied before the completions run, in the order their requests came.
    auto waiting = std::move(e.waiting);
    e.waiting.clear();
    postToMain([waiting = std::move(waiting), status = e.status] {
        for (const auto& completion : waiting)
            if (completion)
                completion(status);
    });
    return true;
}

int PermissionsStandIn::promptCount(PermissionKind kind) const {
    return entry(kind).prompts;
}

int PermissionsStandIn::requestCount(PermissionKind kind) const {
    return entry(kind).requests;
}

} // namespace platform
