#pragma once

#include "Booking/MVTutoringRecordModel.h"

#include "Base/QBListModel.h"

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The signed-in user's tutoring records, page by page ("order/getmylist"); the service picks the account from
// the request's common fields. A record a later page repeats is listed once. Never saved.
class MVMyTutoringRecordListModel
    : public QBModelOf<MVMyTutoringRecordListModel, QBListModel, "MVMyTutoringRecordListModel"> {
public:
    static constexpr const char* kListPath = "order/getmylist";

    const QBModelClass* itemClass() const override { return &MVTutoringRecordModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

    // Drops that very record object from the list; false when it is not listed.
    bool removeRecord(const std::shared_ptr<MVTutoringRecordModel>& record);
};
