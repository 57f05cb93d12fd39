/*
 * Declares a paged list of one teacher's courses, built on the general list model by naming the
 * item class, the request and the treatment of an arriving page.
 */
#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The courses of a teacher, of every type ("ugc/curriculum/get"), each with its teacher and list price.
class MVCourseTeacherCourseListModel
    : public QBModelOf<MVCourseTeacherCourseListModel, QBListModel, "MVCourseTeacherCourseListModel"> {
public:
    // Sent as "owner" with each page request, so it must be set before the first one.
    int64_t teacherId = 0;

    static std::shared_ptr<MVCourseTeacherCourseListModel> initWithTeacherId(int64_t teacherId);

    // Must match the class dealEntity filters by, or repeats would no longer be recognised.
    const QBModelClass* itemClass() const override { return &MVCourseInfoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    // Uses only extend and list; entity is ignored.
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
