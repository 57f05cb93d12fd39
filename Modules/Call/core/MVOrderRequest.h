#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

// The order a finished call made.
struct MVCallOrderInfo {
    int64_t orderId = 0;
    // Seconds.
    int64_t duration = 0;
    std::string discount;
    // The reply's data when it offers a check-in share (its "openshare"); the chat layer makes the share of it.
    std::optional<nlohmann::json> checkInShare;
    // Yuan.
    double payment = 0;
};

class MVOrderRequest {
public:
    MVOrderRequest() = delete;

    using Success = std::function<void(int64_t orderId, int64_t duration, const std::string& discount,
                                       const std::optional<nlohmann::json>& checkInShare, double payment)>;

    // "order/getorderinfobyroomid"; cate is the edition's identity type (1 student, 2 teacher).
    static std::shared_ptr<QBRequestHandle> getOrderInfoWithRoomId(int64_t roomId, int64_t cate, Success success,
                                                                   MVErrorFailure failure);
    // That reply's data as an order.
    static MVCallOrderInfo orderInfoWithData(const nlohmann::json& data);
};
