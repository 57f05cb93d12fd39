#pragma once

#include "People/MVTeacherModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The teachers a student can choose for an official course ("ugc/curriculum/official/teachers"), a page of
// 24 at a time, in the service's teacher form.
class MVCourseTeacherListModel : public QBModelOf<MVCourseTeacherListModel, QBListModel, "MVCourseTeacherListModel"> {
public:
    static constexpr int64_t kPageSize = 24;

    int64_t courseId = 0;

    static std::shared_ptr<MVCourseTeacherListModel> initWithCourseId(int64_t courseId);

    const QBModelClass* itemClass() const override { return &MVTeacherModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
