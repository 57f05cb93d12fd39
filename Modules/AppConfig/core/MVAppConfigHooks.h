#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>

// What the configuration core asks of the features above it, which install it.

// How the configuration asks the service for one person, answered in the person's stored form. The people
// subsystem installs its user request at start-up; until then the customer-service user is not fetched.
class MVUserLookupService {
public:
    using Success = std::function<void(const nlohmann::json& storedUser)>;

    virtual ~MVUserLookupService() = default;
    virtual void getUserWithUserId(int64_t userId, Success success, MVErrorFailure failure) = 0;

    // The installed look-up; null until one is installed.
    static std::shared_ptr<MVUserLookupService> shared();
    static void install(std::shared_ptr<MVUserLookupService> service);
};
