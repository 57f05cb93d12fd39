#pragma once

#include "Review/MVEvaluateForStudentModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The signed-in teacher's calls not evaluated yet ("comment/unevalu/list"), page by page. Each page's calls take
// their length, recording and income from the page's recordings and their student from its people; a call the
// list already holds is not added again. Never saved.
class MVUnEvaluateRecordListModel
    : public QBModelOf<MVUnEvaluateRecordListModel, QBListModel, "MVUnEvaluateRecordListModel"> {
public:
    static constexpr const char* kListPath = "comment/unevalu/list";

    const QBModelClass* itemClass() const override { return &MVEvaluateForStudentModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

    // Drops the first call of that order; answers whether there was one.
    bool removeEvaluateWithOrderId(int64_t orderId);
};
