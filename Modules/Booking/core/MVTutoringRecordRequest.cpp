/*
 * Sends the three changes an owner can make to a recording: show, hide and delete. The public
 * methods differ in address and parameters and share postRecordRequest, which reports the outcome
 * and ignores the reply's data.
 */
#include "Booking/MVTutoringRecordRequest.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <utility>

namespace {

// Either callback may be empty, so both are tested before the call. No try count is set here,
// unlike in the booking requests.
std::shared_ptr<QBRequestHandle> postRecordRequest(const std::string& suffix, const nlohmann::json& parameters,
                                                   MVTutoringRecordRequest::Success success, MVErrorFailure failure) {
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

} // namespace

std::shared_ptr<QBRequestHandle> MVTutoringRecordRequest::openRecordWithEvaluateId(int64_t evaluateId, Success success,
                                                                                   MVErrorFailure failure) {
    // The wanted state is sent rather than a toggle, so opening a record that is already open asks
    // for the same result. The id goes out under "order_id", the key MVTutoringRecordModel reads
    // evaluateId from.
    return postRecordRequest("order/setrecordstatus", {{"order_id", evaluateId}, {"openrecord", true}},
                             std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVTutoringRecordRequest::closeRecordWithEvaluateId(int64_t evaluateId, Success success,
                                                                                    MVErrorFailure failure) {
    return postRecordRequest("order/setrecordstatus", {{"order_id", evaluateId}, {"openrecord", false}},
                             std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle>
MVTutoringRecordRequest::deleteRecordWithEvaluateId(int64_t evaluateId, Success success, MVErrorFailure failure) {
    return postRecordRequest("order/audio/del", {{"order_id", evaluateId}}, std::move(success), std::move(failure));
}
