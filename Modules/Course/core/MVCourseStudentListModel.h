#pragma once

#include "Course/MVCourseDealInfoModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The purchases of a course ("ugc/curriculum/buyone"), for the buyers it lists, each with its teacher and buyer.
class MVCourseStudentListModel : public QBModelOf<MVCourseStudentListModel, QBListModel, "MVCourseStudentListModel"> {
public:
    int64_t courseId = 0;

    static std::shared_ptr<MVCourseStudentListModel> initWithCourseId(int64_t courseId);
    // The buyers of the listed purchases in list order; a purchase whose buyer the reply did not carry is left out.
    std::vector<std::shared_ptr<MVUserModel>> students() const;

    const QBModelClass* itemClass() const override { return &MVCourseDealInfoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
