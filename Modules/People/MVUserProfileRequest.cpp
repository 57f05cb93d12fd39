/*
 * Passes a profile request straight on to MVUserModel, asking for the plain MVUserModel type with
 * both callbacks moved along.
 */
#include "People/MVUserProfileRequest.h"

std::shared_ptr<QBRequestHandle> MVUserProfileRequest::getUserProfileWithUserId(int64_t userId, Success success,
                                                                                Failure failure) {
    return MVUserModel::getUserWithUserId<MVUserModel>(userId, std::move(success), std::move(failure));
}
