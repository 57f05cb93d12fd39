/*
 * Fetches one live's "livers" from the service and turns each reply into user models. The factory
 * stores the live id, every request sends it, and dealEntity joins the reply's entries with the
 * people in its extend part.
 */
#include "Live/MVLiveInLiveUserListModel.h"

#include "Live/MVLiveReplyJoin.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

std::shared_ptr<MVLiveInLiveUserListModel> MVLiveInLiveUserListModel::initWithLiveId(int64_t liveId) {
    auto list = create();
    list->liveId = liveId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVLiveInLiveUserListModel::postWithParameters(nlohmann::json parameters,
                                                                               ResponseBlock successBlock,
                                                                               FailureBlock failureBlock) {
    // Written after the caller's own parameters, so a "lid" or "limit" passed in is overwritten.
    parameters["lid"] = liveId;
    parameters["limit"] = kPageLimit;
    return postLivePage("ugc/livecast/get/livers", parameters, std::move(successBlock), std::move(failureBlock));
}

std::vector<std::shared_ptr<QBModel>> MVLiveInLiveUserListModel::dealEntity(const std::optional<nlohmann::json>& entity,
                                                                            const std::optional<nlohmann::json>& extend,
                                                                            std::vector<std::shared_ptr<QBModel>>) {
    // A reply without an entity is read as an empty object, which holds no "items" to join.
    return MVLiveReplyJoin(extend).usersOfEntries(arrayValueForKey(entity.value_or(nlohmann::json::object()), "items"));
}
