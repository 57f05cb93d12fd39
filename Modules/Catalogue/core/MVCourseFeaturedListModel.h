/*
 * Declares a paged list whose entries are MVCourseInfoModel objects of one course type. The
 * overrides plug into QBListModel: itemClass names the entry model, postWithParameters sends
 * courseType with the request, and dealEntity shapes the reply and refreshes title_.
 */
#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Featured courses of one type ("ugc/curriculum/good"), each with its teacher and the teacher's list price.
class MVCourseFeaturedListModel
    : public QBModelOf<MVCourseFeaturedListModel, QBListModel, "MVCourseFeaturedListModel"> {
public:
    // MVCourseType; chosen before the first page.
    int64_t courseType = MVCourseTypeTeacher;

    // Empty until a page with a heading has been handled; the next page rewrites the referenced
    // member.
    const std::optional<std::string>& title() const { return title_; }
    // Stores the value without reloading: courses already listed stay, so a change midway would
    // mix two types in one list.
    void setCourseType(int64_t type) { courseType = type; }

    const QBModelClass* itemClass() const override { return &MVCourseInfoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

private:
    std::optional<std::string> title_;
};
