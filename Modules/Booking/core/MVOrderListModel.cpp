/*
 * Adapts the paged base list to one teacher's orders. The user id set at creation goes out with
 * every page request, and dealEntity drops orders that are already listed. Removal goes by
 * position, so a caller that holds only an order id looks up its index first.
 */
#include "Booking/MVOrderListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <algorithm>

std::shared_ptr<MVOrderListModel> MVOrderListModel::initWithUserId(int64_t userId) {
    auto list = create();
    list->userId = userId;
    return list;
}

std::shared_ptr<QBRequestHandle>
MVOrderListModel::postWithParameters(nlohmann::json parameters, ResponseBlock successBlock, FailureBlock failureBlock) {
    // Set on the method's own copy of the parameters, replacing any "uid" already there.
    parameters["uid"] = userId;
    return MVHttpRequest::postWithSuffix(
        kListPath, parameters,
        [success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVOrderListModel::dealEntity(const std::optional<nlohmann::json>&,
                                                                   const std::optional<nlohmann::json>&,
                                                                   std::vector<std::shared_ptr<QBModel>> list) {
    std::vector<std::shared_ptr<QBModel>> fresh;
    fresh.reserve(list.size());
    for (auto& item : list) {
        if (!std::dynamic_pointer_cast<MVOrderModel>(item))
            continue;
        // Compares whole orders and not ids, so an order that comes back with a changed field
        // counts as new. Only list_ is searched, so repeats within one page stay.
        const bool listed = std::any_of(list_.begin(), list_.end(), [&](const std::shared_ptr<QBModel>& known) {
            return known && known->isEqual(*item);
        });
        if (!listed)
            fresh.push_back(std::move(item));
    }
    return fresh;
}

std::optional<size_t> MVOrderListModel::indexOfOrderWithId(const std::optional<std::string>& orderId) const {
    // The first match wins. Removing an order shifts those behind it, so an index should be looked
    // up afresh after each change.
    for (size_t i = 0; i < list_.size(); ++i)
        if (auto order = std::dynamic_pointer_cast<MVOrderModel>(list_[i]); order && order->orderId == orderId)
            return i;
    return std::nullopt;
}

bool MVOrderListModel::removeOrderAtIndex(size_t index) {
    if (index >= list_.size())
        return false;
    removeItemAtIndex(index);
    return true;
}
