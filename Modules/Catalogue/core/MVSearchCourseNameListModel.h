#pragma once

#include "Course/MVCourseInfoModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// The courses whose names match a keyword ("ugc/curriculum/search"), each with its teacher and the teacher's list
// price. Each page request cancels the one before it, so only the newest keyword's reply lands; a reply that
// arrives after a newer request was sent is reported as cancelled instead.
class MVSearchCourseNameListModel
    : public QBModelOf<MVSearchCourseNameListModel, QBListModel, "MVSearchCourseNameListModel"> {
public:
    std::optional<std::string> keyword;

    void setKeyword(const std::string& text) { keyword = text; }

    const QBModelClass* itemClass() const override { return &MVCourseInfoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

private:
    uint64_t requestSerial_ = 0;
};
