/*
 * Adds a person to the account's black list or takes them off, by posting the id as "bid" through
 * MVUserActionRequest. Both calls check for the main run loop first and keep no state here.
 */
#include "People/MVBlockRequest.h"

#include "People/MVUserActionRequest.h"

#include "platform/MainLoopChecker.h"

std::shared_ptr<QBRequestHandle> MVBlockRequest::blockWithUserId(int64_t userId, Success success,
                                                                 MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return MVUserActionRequest::postIgnoringData("account/black/add", {{"bid", userId}}, std::move(success),
                                                 std::move(failure));
}

// Mirrors blockWithUserId with the same parameter; only the path differs.
std::shared_ptr<QBRequestHandle> MVBlockRequest::unBlockWithUserId(int64_t userId, Success success,
                                                                   MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return MVUserActionRequest::postIgnoringData("account/black/del", {{"bid", userId}}, std::move(success),
                                                 std::move(failure));
}
