/*
 * Posts the page requests for a list of lives, filters each page before it joins the list, and
 * carries the edits made to lives already listed. The filter compares a page with list_ and
 * attaches the owners. The edits go through the base list's item operations, and indexOfLiveWithId
 * finds the index an edit needs.
 */
#include "Live/MVLiveBaseListModel.h"

#include "Live/MVLiveReplyJoin.h"

#include <cstdint>
#include <unordered_set>

std::shared_ptr<QBRequestHandle> MVLiveBaseListModel::postWithParameters(nlohmann::json parameters,
                                                                         ResponseBlock successBlock,
                                                                         FailureBlock failureBlock) {
    return postLivePage(URLSuffix_, configParameters(std::move(parameters)), std::move(successBlock),
                        std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVLiveBaseListModel::dealEntity(const std::optional<nlohmann::json>& /*entity*/,
                                                                      const std::optional<nlohmann::json>& extend,
                                                                      std::vector<std::shared_ptr<QBModel>> list) {
    auto liveOf = [](const std::shared_ptr<QBModel>& item) -> MVLiveModel* {
        return item && &item->objectClass() == &MVLiveModel::modelClass() ? static_cast<MVLiveModel*>(item.get())
                                                                          : nullptr;
    };
    std::unordered_set<int64_t> listed;
    for (const auto& item : list_)
        if (auto* live = liveOf(item))
            listed.insert(live->liveId);
    const MVLiveReplyJoin join(extend);
    std::vector<std::shared_ptr<QBModel>> kept;
    kept.reserve(list.size());
    for (auto& item : list) {
        auto* live = liveOf(item);
        // Items that are not lives are dropped as well. Ids kept from this page are not added to
        // the set, so only what was listed before it counts as a repeat.
        if (!live || listed.count(live->liveId))
            continue;
        live->owner = join.userWithId(live->ownerId);
        kept.push_back(std::move(item));
    }
    return kept;
}

void MVLiveBaseListModel::insertLive(const std::shared_ptr<MVLiveModel>& live, size_t index) {
    // An index equal to the size is allowed and appends: with 3 lives, 0 to 3 insert and 4 does
    // nothing.
    if (live && index <= list_.size())
        insertItem(index, live);
}

void MVLiveBaseListModel::replaceLiveAtIndex(size_t index, const std::shared_ptr<MVLiveModel>& live) {
    replaceItem(index, live);
}

void MVLiveBaseListModel::removeLiveAtIndex(size_t index) {
    removeItemAtIndex(index);
}

std::optional<size_t> MVLiveBaseListModel::indexOfLiveWithId(int64_t liveId) const {
    // The search runs from the front, so the lowest index wins where one page brought the same id
    // twice.
    for (size_t i = 0; i < list_.size(); ++i)
        if (auto live = std::dynamic_pointer_cast<MVLiveModel>(list_[i]); live && live->liveId == liveId)
            return i;
    return std::nullopt;
}
