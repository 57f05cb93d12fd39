#pragma once

#include "Course/MVCourseSubjectModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBListModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The paged list of every subject ("ugc/curriculum/catelist"). A subject an earlier page listed is dropped from a
// later one; repeats inside one page stay.
class MVCourseSubjectListModel : public QBModelOf<MVCourseSubjectListModel, QBListModel, "MVCourseSubjectListModel"> {
public:
    const QBModelClass* itemClass() const override { return &MVCourseSubjectModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

    // The first page; the subjects are then in list(). A failure hands on the error.
    std::shared_ptr<QBRequestHandle> getCourseSubjectsWithSuccessBlock(std::function<void()> success,
                                                                       MVErrorFailure failure);
};
