/*
 * Routes reach a profile request, a group-join request and the share sheet through one replaceable
 * object. Callers ask shared() for it, and install() replaces what shared() hands out, both
 * working on the same platform::Shared slot. A caller that keeps the pointer it was given stays
 * with that object after a later install, so ask again for each use. Every entry point checks that
 * it runs on the main loop.
 */
#include "Routing/MVRoutingHooks.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Share/MVShareViewHelper.h"
#include "platform/Log.h"
#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <utility>

void MVRouteServices::getUserProfileWithUserId(int64_t userId, UserSuccess success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    MVHttpRequest::postWithSuffix(
        "general/otherbasicprofile", {{"user_id", userId}},
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            // Calling an empty std::function throws, so a caller that passes no success callback
            // is let off here.
            if (!success)
                return;
            // A reply without a person still opens a page, as it always did: a person with the defaults.
            auto user = MVUserModel::modelFromResponseJSONDictionary(data);
            // The substitute keeps the promise that the callback never gets null, so callers can
            // use the person without a check.
            success(user ? user : MVUserModel::create());
        },
        std::move(failure));
}

void MVRouteServices::applyToJoinChatGroupWithDialogId(int64_t dialogId, std::function<void()> success,
                                                       MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    MVHttpRequest::postWithSuffix(
        "im/group/askadd", {{"dialogid", dialogId}},
        [success = std::move(success)](const nlohmann::json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        std::move(failure));
}

void MVRouteServices::shareLinkWithUrl(const std::string& url, const std::optional<std::string>& title,
                                       const std::optional<std::string>& description,
                                       const std::optional<std::string>& thumbUrlString) {
    MV_CHECK_MAIN_LOOP();
    // A missing title or description becomes empty text, while the thumbnail address stays
    // optional and keeps "none" apart from "empty".
    MVShareViewHelper::shareLinkWithUrl(url, title.value_or(""), description.value_or(""), nullptr, thumbUrlString,
                                        nullptr);
}

std::shared_ptr<MVRouteServices> MVRouteServices::shared() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVRouteServices>::get([] { return std::make_shared<MVRouteServices>(); });
}

void MVRouteServices::install(std::shared_ptr<MVRouteServices> services) {
    MV_CHECK_MAIN_LOOP();
    platform::Shared<MVRouteServices>::set(std::move(services));
}
