#pragma once

#include "Course/MVCourseGroupModel.h"
#include "Course/MVCourseInfoModel.h"

#include "People/MVUserModel.h"

#include "Base/QBListModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The courses of one course group ("ugc/curriculum/group/have"), each with its teacher and the teacher's list
// price; the first page also brings the group and the customer-service person.
class MVCourseGroupCourseListModel
    : public QBModelOf<MVCourseGroupCourseListModel, QBListModel, "MVCourseGroupCourseListModel"> {
public:
    std::optional<std::string> groupType;
    std::shared_ptr<MVCourseGroupModel> group;
    // Kept when a first page names nobody.
    std::shared_ptr<MVUserModel> servicer;

    static std::shared_ptr<MVCourseGroupCourseListModel> initWithGroupType(const std::string& groupType);

    const QBModelClass* itemClass() const override { return &MVCourseInfoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
