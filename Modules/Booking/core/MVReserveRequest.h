#pragma once

#include "Booking/MVReserveModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Booking a slot and the two steps of a cancel. A slot is always named by its teacher and its start. Callbacks
// run on the main run loop and may be empty; a failure hands on the error's message, or the error itself where the
// caller acts on the refusal. None is sent again after a
// time-out: the service may have acted on the first, and the second would be refused for what went through.
class MVReserveRequest {
public:
    MVReserveRequest() = delete;

    using Success = std::function<void()>;

    // The refusal of a booking for a balance too low.
    static constexpr int64_t kSubscribeBalanceTooLow = 2;
    // The refusal of a cancel that needs the user's consent; its message is the question.
    static constexpr int64_t kTryUnsubscribeNeedsConsent = 3;

    // Only a refusal by the service carries its code; a transport status that happens to match says nothing.
    static bool isServiceRefusal(const QBError& error, int64_t code) {
        return error.errorType == QBErrorTypeServer && error.errorCode == code;
    }
    // A booking refused for a balance too low.
    static bool isBalanceTooLow(const QBError& error) { return isServiceRefusal(error, kSubscribeBalanceTooLow); }
    // A cancel the service asks the user to consent to; the error's message is the question.
    static bool isConsentNeeded(const QBError& error) { return isServiceRefusal(error, kTryUnsubscribeNeedsConsent); }

    // "reserve/subscribe" {"owner", "stamp"}; isBalanceTooLow tells the refusal the caller acts on.
    static std::shared_ptr<QBRequestHandle> subscribeWithOwnerId(int64_t ownerId, int64_t stamp, Success success,
                                                                 MVErrorFailure failure);
    // "reserve/tryunsubscribe" {"owner", "stamp", "occupy", "reason"}; isConsentNeeded: the service asks first.
    static std::shared_ptr<QBRequestHandle> tryUnSubscribeWithReserve(const MVReserveModel& reserve,
                                                                      const std::string& reason, Success success,
                                                                      MVErrorFailure failure);
    // "reserve/unsubscribe", the same parameters: the cancel the user consented to.
    static std::shared_ptr<QBRequestHandle> unSubscribeWithReserve(const MVReserveModel& reserve,
                                                                   const std::string& reason, Success success,
                                                                   MVErrorFailure failure);
};
