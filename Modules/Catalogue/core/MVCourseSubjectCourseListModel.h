#pragma once

#include "Course/MVCourseInfoModel.h"
#include "Course/MVCourseSubjectModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The courses of one subject or sub-subject ("ugc/curriculum/banner"), each with its teacher and the teacher's
// list price; the first page also brings the subject.
class MVCourseSubjectCourseListModel
    : public QBModelOf<MVCourseSubjectCourseListModel, QBListModel, "MVCourseSubjectCourseListModel"> {
public:
    int64_t subjectId = 0;
    // 0: the whole subject.
    int64_t subsubjectId = 0;
    // MVCourseType; only 0 and 1 are sent, any other value sends no type.
    int64_t courseType = MVCourseTypeTeacher;
    // Read from the first page; nothing when it had none.
    std::shared_ptr<MVCourseSubjectModel> category;

    static std::shared_ptr<MVCourseSubjectCourseListModel> initWithSubjectId(int64_t subjectId, int64_t subsubjectId);
    void setCourseType(int64_t type) { courseType = type; }
    // The owner reloads the first page after switching.
    void setSubsubjectId(int64_t id) { subsubjectId = id; }

    const QBModelClass* itemClass() const override { return &MVCourseInfoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
