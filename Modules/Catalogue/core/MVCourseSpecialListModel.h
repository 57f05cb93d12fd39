#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Base/QBListModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Today's special offers ("ugc/curriculum/spec"), each course with its teacher and the teacher's list price.
class MVCourseSpecialListModel : public QBModelOf<MVCourseSpecialListModel, QBListModel, "MVCourseSpecialListModel"> {
public:
    // The service's path for the list.
    static constexpr const char* kPath = "ugc/curriculum/spec";

    // The heading the service gives the list, read from every page.
    const std::optional<std::string>& title() const { return title_; }

    const QBModelClass* itemClass() const override { return &MVCourseInfoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

private:
    std::optional<std::string> title_;
};
