#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// What a teacher does to a course of their own from its page: pin it to the top of their list, pause or resume
// its sale, delete it. Callbacks run on the main run loop and may be empty; a failure hands on the service's
// message. The service refuses anybody but the course's teacher.
class MVCourseOwnerRequest {
public:
    MVCourseOwnerRequest() = delete;

    using Success = std::function<void()>;
    // (true, nothing) or (false, the message).
    using Finish = std::function<void(bool succeeded, const std::optional<std::string>& message)>;

    // "ugc/curriculum/top".
    static std::shared_ptr<QBRequestHandle> setCourseUpWithCourseId(int64_t courseId, Success success,
                                                                    MVErrorFailure failure);
    // "ugc/curriculum/setshut" with "shut" true: students can no longer buy it.
    static std::shared_ptr<QBRequestHandle> closeCourseWithCourseId(int64_t courseId, Success success,
                                                                    MVErrorFailure failure);
    // "ugc/curriculum/setshut" with "shut" false.
    static std::shared_ptr<QBRequestHandle> openCourseWithCourseId(int64_t courseId, Success success,
                                                                   MVErrorFailure failure);
    // "ugc/curriculum/del".
    static std::shared_ptr<QBRequestHandle> deleteCourse(const std::shared_ptr<MVCourseInfoModel>& course,
                                                         Finish finish);
};
