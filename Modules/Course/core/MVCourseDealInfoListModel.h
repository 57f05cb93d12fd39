#pragma once

#include "Course/MVCourseDealInfoModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// How the service chooses and orders the purchases of a list.
enum MVCourseDealListStrategy : int64_t {
    // My purchased courses; another student's bought courses.
    MVCourseDealListStrategyDefault = 0,
    // The purchases of a learning target.
    MVCourseDealListStrategyTarget = 1,
    MVCourseDealListStrategyKids = 2,
};

// A user's purchases ("ugc/curriculum/buylist"), chosen and ordered by the service's strategy, each with its
// teacher, buyer, course and the teacher's online status joined.
class MVCourseDealInfoListModel
    : public QBModelOf<MVCourseDealInfoListModel, QBListModel, "MVCourseDealInfoListModel"> {
public:
    int64_t userId = 0;
    // MVCourseDealListStrategy, sent as "strategy".
    int64_t type = 0;
    // Page size; 0 leaves it to the service.
    int64_t limit = 0;

    static std::shared_ptr<MVCourseDealInfoListModel> initWithUserId(int64_t userId, int64_t type);
    void setLimit(int64_t value) { limit = value; }

    const QBModelClass* itemClass() const override { return &MVCourseDealInfoModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
