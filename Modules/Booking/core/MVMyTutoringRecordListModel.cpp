/*
 * Adapts the paged base list to tutoring records. postWithParameters sends a page request to the
 * records' path and hands the raw answer back, and dealEntity filters a page's items against those
 * already listed. Records are matched by evaluateId when pages are filtered, but by object
 * identity when one is removed.
 */
#include "Booking/MVMyTutoringRecordListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <algorithm>
#include <unordered_set>

std::shared_ptr<QBRequestHandle> MVMyTutoringRecordListModel::postWithParameters(nlohmann::json parameters,
                                                                                 ResponseBlock successBlock,
                                                                                 FailureBlock failureBlock) {
    return MVHttpRequest::postWithSuffix(
        kListPath, parameters,
        [success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>>
MVMyTutoringRecordListModel::dealEntity(const std::optional<nlohmann::json>&, const std::optional<nlohmann::json>&,
                                        std::vector<std::shared_ptr<QBModel>> list) {
    // Only records already listed are dropped: repeats inside one page stay.
    std::unordered_set<int64_t> listed;
    for (const auto& item : list_)
        if (auto record = std::dynamic_pointer_cast<MVTutoringRecordModel>(item))
            listed.insert(record->evaluateId);
    std::vector<std::shared_ptr<QBModel>> fresh;
    fresh.reserve(list.size());
    // With ids 5 and 6 listed, a page of 6, 7, 7 yields 7, 7. Items that are null or no tutoring
    // record are left out.
    for (auto& item : list) {
        auto record = std::dynamic_pointer_cast<MVTutoringRecordModel>(item);
        if (record && !listed.count(record->evaluateId))
            fresh.push_back(std::move(item));
    }
    return fresh;
}

bool MVMyTutoringRecordListModel::removeRecord(const std::shared_ptr<MVTutoringRecordModel>& record) {
    // The search compares pointers, so another object with the same evaluateId is not found. The
    // null test that follows is still needed, since a null record could match a null entry.
    auto it = std::find(list_.begin(), list_.end(), std::static_pointer_cast<QBModel>(record));
    if (!record || it == list_.end())
        return false;
    removeItemAtIndex(static_cast<size_t>(it - list_.begin()));
    return true;
}
