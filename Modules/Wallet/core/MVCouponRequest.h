#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The service's special offers that belong to the wallet: redeeming a coupon code, and the registration red
// packet. Callbacks run on the main run loop and may be empty. A coupon code is the user's to spend: it never
// reaches a log line.
class MVSpecialOfferRequest {
public:
    MVSpecialOfferRequest() = delete;

    static constexpr const char* kCouponPath = "specialoffer/couponcode";
    static constexpr const char* kHongbaoPath = "specialoffer/gethongbaoinfo";
    static constexpr const char* kRegHongbaoType = "RegHongbao";

    using Success = std::function<void()>;
    using Failure = MVErrorFailure;
    // Title, link, message (of the interface's language), link information and amount.
    using HongbaoSuccess = std::function<void(
        const std::optional<std::string>& title, const std::optional<std::string>& link,
        const std::optional<std::string>& message, const std::optional<std::string>& linkInfo, int64_t amount)>;

    // The code goes as typed: nothing is trimmed.
    static std::shared_ptr<QBRequestHandle> userCoupon(const std::string& code, Success success, Failure failure);
    static std::shared_ptr<QBRequestHandle> getHongbaoInfoWithSuccess(HongbaoSuccess success, Failure failure);
};
