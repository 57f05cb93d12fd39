/*
 * Blocks or unblocks a person by posting the id as "bid". The two calls differ only in the path;
 * both callbacks are moved on to the shared user-action request, whose handle goes back to the
 * caller.
 */
#include "People/MVBlockRequest.h"

#include "People/MVUserActionRequest.h"

std::shared_ptr<QBRequestHandle> MVBlockRequest::blockWithUserId(int64_t userId, Success success, Failure failure) {
    return MVUserActionRequest::postIgnoringData("account/black/add", {{"bid", userId}}, std::move(success),
                                                 std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVBlockRequest::unBlockWithUserId(int64_t userId, Success success, Failure failure) {
    return MVUserActionRequest::postIgnoringData("account/black/del", {{"bid", userId}}, std::move(success),
                                                 std::move(failure));
}
