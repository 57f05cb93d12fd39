/*
 * Sends the changes an owner makes to a course: moving it up, closing, opening and deleting it.
 * All of them go through one helper that drops the reply's data and reports only that the request
 * succeeded, while errors reach the caller's failure handler. Deleting folds both outcomes into a
 * single callback.
 */
#include "Course/MVCourseOwnerRequest.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <utility>

using nlohmann::json;

namespace {

std::shared_ptr<QBRequestHandle> postOwnerChange(const std::string& suffix, const json& parameters,
                                                 MVCourseOwnerRequest::Success success, MVErrorFailure failure) {
    return MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const json&, const std::optional<std::string>&) {
            if (success)
                success();
        },
        std::move(failure));
}

} // namespace

std::shared_ptr<QBRequestHandle> MVCourseOwnerRequest::setCourseUpWithCourseId(int64_t courseId, Success success,
                                                                               MVErrorFailure failure) {
    return postOwnerChange("ugc/curriculum/top", {{"kid", courseId}}, std::move(success), std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVCourseOwnerRequest::closeCourseWithCourseId(int64_t courseId, Success success,
                                                                               MVErrorFailure failure) {
    // Closing and opening share one address and differ only in the "shut" flag.
    return postOwnerChange("ugc/curriculum/setshut", {{"kid", courseId}, {"shut", true}}, std::move(success),
                           std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVCourseOwnerRequest::openCourseWithCourseId(int64_t courseId, Success success,
                                                                              MVErrorFailure failure) {
    return postOwnerChange("ugc/curriculum/setshut", {{"kid", courseId}, {"shut", false}}, std::move(success),
                           std::move(failure));
}

std::shared_ptr<QBRequestHandle> MVCourseOwnerRequest::deleteCourse(const std::shared_ptr<MVCourseInfoModel>& course,
                                                                    Finish finish) {
    if (!course) {
        // With no course nothing is sent: `finish` runs before this method returns, and the
        // returned handle is null.
        if (finish)
            finish(false, std::nullopt);
        return nullptr;
    }
    // Both handlers hold their own copy of `finish`, since either outcome may have to call it.
    return postOwnerChange(
        "ugc/curriculum/del", {{"kid", course->courseId}},
        [finish] {
            if (finish)
                finish(true, std::nullopt);
        },
        [finish](const QBError& error) {
            // An error without a message is passed on as an empty text, which keeps a failed
            // request distinct from the missing course above, where there is no text at all.
            if (finish)
                finish(false, error.errMessage.value_or(""));
        });
}
