#pragma once

#include "AppConfig/MVAppConfigManager.h"

#include <cstdint>
#include <memory>

class MVUserModel;

// The configuration's person look-up answered by the person model's basic-profile request; installed at
// start-up so the configuration can fetch its customer-service user.
class MVUserLookup : public MVUserLookupService {
public:
    void getUserWithUserId(int64_t userId, Success success, MVErrorFailure failure) override;

    static void install();
    // The configuration's customer-service user as a person.
    static std::shared_ptr<MVUserModel> servicer();
};
