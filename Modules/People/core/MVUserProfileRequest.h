#pragma once

#include "People/MVUserModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Another person's basic profile, for pages opened with nothing but an id. Stateless; main run loop only.
class MVUserProfileRequest {
public:
    using Success = std::function<void(std::shared_ptr<MVUserModel>)>;

    // "general/otherbasicprofile": the reply read as a plain person, whatever the person is.
    static std::shared_ptr<QBRequestHandle> getUserProfileWithUserId(int64_t userId, Success success,
                                                                     MVErrorFailure failure);
};
