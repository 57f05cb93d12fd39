#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The partner orders' two actions: have the teacher's phone rung for an order, and complete or cancel an order.
// Callbacks run on the main run loop and may be empty; a failure hands on the error's message.
class MVOrderManager {
public:
    // "OptType" values.
    static constexpr int64_t kUpdateTypeComplete = 4;
    static constexpr int64_t kUpdateTypeCancel = 5;

    using Success = std::function<void()>;

    static std::shared_ptr<MVOrderManager> sharedManager();

    // "thirdparty/tencentexpert/pstn/request" {"OrderId"}.
    std::shared_ptr<QBRequestHandle> startAnswerWithOrderId(const std::optional<std::string>& orderId, Success success,
                                                            MVErrorFailure failure);
    // "thirdparty/tencentexpert/order/update" {"OptType", "OrderId"}.
    std::shared_ptr<QBRequestHandle> updateOrderWithOrderId(const std::optional<std::string>& orderId,
                                                            int64_t updateType, Success success,
                                                            MVErrorFailure failure);

    virtual ~MVOrderManager() = default;
};
