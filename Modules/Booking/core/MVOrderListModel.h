#pragma once

#include "Booking/MVOrderModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// A teacher's unfinished partner orders, page by page ("thirdparty/tencentexpert/order/list/unfinish"). An order
// equal in every field to one already listed is dropped. Never saved.
class MVOrderListModel : public QBModelOf<MVOrderListModel, QBListModel, "MVOrderListModel"> {
public:
    static constexpr const char* kListPath = "thirdparty/tencentexpert/order/list/unfinish";

    int64_t userId = 0;

    static std::shared_ptr<MVOrderListModel> initWithUserId(int64_t userId);

    const QBModelClass* itemClass() const override { return &MVOrderModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

    // The index of the order with this id in the list; nothing when it is not listed (any more).
    std::optional<size_t> indexOfOrderWithId(const std::optional<std::string>& orderId) const;
    // Removes the item at the index; false when there is none.
    bool removeOrderAtIndex(size_t index);
};
