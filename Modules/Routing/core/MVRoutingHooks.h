#pragma once

#include "People/MVUserModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class MVActionModel;

// What the routing core asks of the features and screens above it, which install it.

// What opens an action's screen or takes its step; the screens' layer installs it at start-up
// (MVActionModel::setPerformer).
using MVActionModelPerformer = std::function<void(const MVActionModel& action)>;

// What routes ask of features built elsewhere: a person's basic profile, the request to join a chat group and
// the share sheet for a plain link. The default posts the two requests itself; the owners of those features
// install their own at start-up. Main run loop only; callbacks arrive there.
class MVRouteServices {
public:
    // The person read from the reply; never null.
    using UserSuccess = std::function<void(const std::shared_ptr<MVUserModel>& user)>;

    virtual ~MVRouteServices() = default;

    // "general/otherbasicprofile" {"user_id"}.
    virtual void getUserProfileWithUserId(int64_t userId, UserSuccess success, MVErrorFailure failure);
    // "im/group/askadd" {"dialogid"}.
    virtual void applyToJoinChatGroupWithDialogId(int64_t dialogId, std::function<void()> success,
                                                  MVErrorFailure failure);
    // The share sheet for a link: the default hands it to the share controller as a free link.
    virtual void shareLinkWithUrl(const std::string& url, const std::optional<std::string>& title,
                                  const std::optional<std::string>& description,
                                  const std::optional<std::string>& thumbUrlString);

    // The installed services, never null: the default until another is installed.
    static std::shared_ptr<MVRouteServices> shared();
    static void install(std::shared_ptr<MVRouteServices> services);
};
