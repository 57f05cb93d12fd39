#pragma once

#include "Target/MVTargetDetailModel.h"
#include "Target/MVTargetModel.h"

#include "Course/MVCourseSubjectModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The learning targets' requests ("ugc/target/..."). Every callback runs on the main loop; a failure hands on the
// error's message and changes nothing.
class MVTargetRequest {
public:
    // Posted (no object) after a target was created, changed or deleted; the student's teacher tab reloads on it.
    static constexpr const char* kTargetUpdateNotification = "GlobalNotificationTargetUpdate";

    using TargetSuccess = std::function<void(const std::shared_ptr<MVTargetModel>& target)>;
    using DetailSuccess = std::function<void(const std::shared_ptr<MVTargetDetailModel>& detail)>;
    // The subjects (each with its sub-subjects) and the class-time choices in seconds, as the service sent them.
    using TemplateSuccess = std::function<void(const std::vector<std::shared_ptr<MVCourseSubjectModel>>& subjects,
                                               const nlohmann::json& durations)>;

    // "ugc/target/add": the new target, without subject or owner.
    static std::shared_ptr<QBRequestHandle> createTargetWithSubjectId(int64_t subjectId, int64_t subSubjectId,
                                                                      int64_t duration, const std::string& brief,
                                                                      int64_t targetStatus, TargetSuccess success,
                                                                      MVErrorFailure failure);
    // "ugc/target/change": the changed target, without subject or owner.
    static std::shared_ptr<QBRequestHandle> editTargetWithTargetId(int64_t targetId, int64_t subjectId,
                                                                   int64_t subSubjectId, int64_t duration,
                                                                   const std::string& brief, int64_t targetStatus,
                                                                   TargetSuccess success, MVErrorFailure failure);
    // The change request with the target's own fields and a new status.
    static std::shared_ptr<QBRequestHandle> editTargetAccessWithTarget(const MVTargetModel& target,
                                                                       int64_t targetStatus, TargetSuccess success,
                                                                       MVErrorFailure failure);
    // "ugc/target/delete".
    static std::shared_ptr<QBRequestHandle> deleteTargetWithTargetId(int64_t targetId, std::function<void()> success,
                                                                     MVErrorFailure failure);
    // "ugc/target/detail": the target with its subject, the purchases and bookings with their people joined.
    static std::shared_ptr<QBRequestHandle> getTargetDetailWithTargetId(int64_t targetId, DetailSuccess success,
                                                                        MVErrorFailure failure);
    // "ugc/target/template": the subjects to choose from and the class-time choices.
    static std::shared_ptr<QBRequestHandle> getTargetTemplateSuccess(TemplateSuccess success, MVErrorFailure failure);

    // Posts kTargetUpdateNotification.
    static void postTargetUpdate();
};
