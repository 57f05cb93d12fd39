/*
 * Sends the commands that act on a single partner order: requesting the call and updating the
 * order. Both methods check the run loop, build their parameters and go through postOrderRequest,
 * which wraps the caller's blocks. No order is kept or changed here, so a list that shows one must
 * be brought up to date by the caller.
 */
#include "Booking/MVOrderManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/MainLoopChecker.h"
#include "platform/SharedInstances.h"

#include <utility>

namespace {

// Either block may be null, as each is tested before it is called. The answer's data is dropped,
// so success tells the caller only that the request succeeded.
std::shared_ptr<QBRequestHandle> postOrderRequest(const std::string& suffix, const nlohmann::json& parameters,
                                                  MVOrderManager::Success success, MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const nlohmann::json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

// An order without an id goes out as an empty text, which the service refuses.
nlohmann::json orderIdValue(const std::optional<std::string>& orderId) {
    return orderId.value_or("");
}

} // namespace

std::shared_ptr<MVOrderManager> MVOrderManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVOrderManager>::get([] { return std::make_shared<MVOrderManager>(); });
}

// The id travels under "OrderId"; JSON keys are case-sensitive, so its capitals must stay as they
// are.
std::shared_ptr<QBRequestHandle> MVOrderManager::startAnswerWithOrderId(const std::optional<std::string>& orderId,
                                                                        Success success, MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return postOrderRequest("thirdparty/tencentexpert/pstn/request", {{"OrderId", orderIdValue(orderId)}},
                            std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVOrderManager::updateOrderWithOrderId(const std::optional<std::string>& orderId,
                                                                        int64_t updateType, Success success,
                                                                        MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    // updateType is sent as "OptType" without a range check, so the caller must pass a value the
    // service knows.
    return postOrderRequest("thirdparty/tencentexpert/order/update",
                            {{"OptType", updateType}, {"OrderId", orderIdValue(orderId)}}, std::move(success),
                            std::move(failure));
}
