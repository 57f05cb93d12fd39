/*
 * Sends the booking and the two cancel steps as posts that are not repeated. The public methods
 * build the parameters and wrap the caller's failure; postReserveOnce does the sending and drops
 * the reply's data. No slot is changed here, so the caller updates its own after success.
 */
#include "Booking/MVReserveRequest.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <utility>

namespace {

// An empty success is handled here, but failure is passed on unchecked. Callers therefore wrap
// theirs in a lambda that tests it first.
std::shared_ptr<QBRequestHandle> postReserveOnce(const std::string& suffix, const nlohmann::json& parameters,
                                                 MVReserveRequest::Success success,
                                                 std::function<void(const QBError&)> failure) {
    MVHttpRequest request;
    // This has to come before the send, since it is what keeps a timed-out booking or cancel from
    // going out twice.
    request.setTryTimes(0);
    return request.sendPostWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const nlohmann::json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        std::move(failure));
}

// Both cancel steps use these values so that they name the same booking. They are copied at the
// call, so the slot must still carry its occupyId when the second step starts, but may change
// afterwards.
nlohmann::json cancelParameters(const MVReserveModel& reserve, const std::string& reason) {
    return {{"owner", reserve.ownerId}, {"stamp", reserve.stamp}, {"occupy", reserve.occupyId}, {"reason", reason}};
}

} // namespace

std::shared_ptr<QBRequestHandle> MVReserveRequest::subscribeWithOwnerId(int64_t ownerId, int64_t stamp, Success success,
                                                                        MVErrorFailure failure) {
    return postReserveOnce("reserve/subscribe", {{"owner", ownerId}, {"stamp", stamp}}, std::move(success),
                           [failure = std::move(failure)](const QBError& error) {
                               if (failure)
                                   failure(error);
                           });
}

std::shared_ptr<QBRequestHandle> MVReserveRequest::tryUnSubscribeWithReserve(const MVReserveModel& reserve,
                                                                             const std::string& reason, Success success,
                                                                             MVErrorFailure failure) {
    // A request for consent arrives through failure, not success. After the user agrees, the
    // caller goes on to unSubscribeWithReserve with the same slot and reason.
    return postReserveOnce("reserve/tryunsubscribe", cancelParameters(reserve, reason), std::move(success),
                           [failure = std::move(failure)](const QBError& error) {
                               if (failure)
                                   failure(error);
                           });
}

std::shared_ptr<QBRequestHandle> MVReserveRequest::unSubscribeWithReserve(const MVReserveModel& reserve,
                                                                          const std::string& reason, Success success,
                                                                          MVErrorFailure failure) {
    return postReserveOnce("reserve/unsubscribe", cancelParameters(reserve, reason), std::move(success),
                           [failure = std::move(failure)](const QBError& error) {
                               if (failure)
                                   failure(error);
                           });
}
