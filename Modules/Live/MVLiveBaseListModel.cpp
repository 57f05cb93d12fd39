/*
 * Requests a page of lives and prepares its items for the list: the post sends the adjusted
 * parameters to the list's path, and dealEntity drops what is already listed and gives each
 * remaining live its owner from the reply's extend part.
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
    // The class objects are compared before the static cast; a null item, or one of another model
    // class, gives null.
    auto liveOf = [](const std::shared_ptr<QBModel>& item) -> MVLiveModel* {
        return item && &item->objectClass() == &MVLiveModel::modelClass() ? static_cast<MVLiveModel*>(item.get())
                                                                          : nullptr;
    };
    // Ids come from list_ alone, not from the page: with 7 listed, a page of 7, 8, 8 keeps both
    // 8s.
    std::unordered_set<int64_t> listed;
    for (const auto& item : list_)
        if (auto* live = liveOf(item))
            listed.insert(live->liveId);
    const MVLiveReplyJoin join(extend);
    std::vector<std::shared_ptr<QBModel>> kept;
    kept.reserve(list.size());
    for (auto& item : list) {
        auto* live = liveOf(item);
        if (!live || listed.count(live->liveId))
            continue;
        live->owner = join.userWithId(live->ownerId);
        kept.push_back(std::move(item));
    }
    return kept;
}
