#pragma once

#include "Course/MVCourseGroupModel.h"
#include "Course/MVCourseSubjectModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

// The head of the course tab: the subjects and the two rows of course groups. Never saved.
class MVCourseSubjectAndGroupModel
    : public QBModelOf<MVCourseSubjectAndGroupModel, QBModel, "MVCourseSubjectAndGroupModel"> {
public:
    std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects;
    std::vector<std::shared_ptr<MVCourseGroupModel>> group1;
    // Kept as the service sends it; no screen shows it.
    std::vector<std::shared_ptr<MVCourseGroupModel>> group2;

    // The service's path for the subjects and both group arrays.
    static constexpr const char* kPath = "ugc/curriculum/group/spec";

    static void describeProperties(QBPropertyTable<MVCourseSubjectAndGroupModel>& table);

    // "ugc/curriculum/group/spec": replaces all three arrays (a missing one reads as empty). A failure leaves them
    // and hands on the error.
    std::shared_ptr<QBRequestHandle> getCourseSubjectAndGroupWithSuccess(std::function<void()> success,
                                                                         MVErrorFailure failure);
};
