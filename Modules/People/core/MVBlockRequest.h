#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Blocking a person on the service; the application keeps no copy of the list, only the shown person's flag,
// which the caller changes on success. Main run loop only.
class MVBlockRequest {
public:
    using Success = std::function<void()>;

    static std::shared_ptr<QBRequestHandle> blockWithUserId(int64_t userId, Success success, MVErrorFailure failure);
    static std::shared_ptr<QBRequestHandle> unBlockWithUserId(int64_t userId, Success success, MVErrorFailure failure);
};
