/*
 * Fetches a profile as a plain person, checking the main run loop rule before both callbacks move
 * on to MVUserModel's request.
 */
#include "People/MVUserProfileRequest.h"

#include "platform/MainLoopChecker.h"

std::shared_ptr<QBRequestHandle> MVUserProfileRequest::getUserProfileWithUserId(int64_t userId, Success success,
                                                                                MVErrorFailure failure) {
    MV_CHECK_MAIN_LOOP();
    return MVUserModel::getUserWithUserId<MVUserModel>(userId, std::move(success), std::move(failure));
}
