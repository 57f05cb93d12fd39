/*
 * Lists the followers of the user whose id the list carries. Both the request and the reading of
 * its reply are handed to the follower_page functions, so this class adds only the id.
 */
#include "People/MVOtherFollowerListModel.h"

#include "People/MVFollowerPage.h"

std::shared_ptr<MVOtherFollowerListModel> MVOtherFollowerListModel::initWithUserId(int64_t userId) {
    auto list = create();
    list->userId = userId;
    return list;
}

std::shared_ptr<QBRequestHandle> MVOtherFollowerListModel::postWithParameters(nlohmann::json parameters,
                                                                              ResponseBlock successBlock,
                                                                              FailureBlock failureBlock) {
    // The id is read at each post, so a change of userId takes effect with the next request, not
    // one already sent.
    return follower_page::postFollowerList(userId, std::move(parameters), std::move(successBlock),
                                           std::move(failureBlock));
}

// The list passed in is left unnamed and unused: the items come from entity and extend alone.
std::vector<std::shared_ptr<QBModel>> MVOtherFollowerListModel::dealEntity(const std::optional<nlohmann::json>& entity,
                                                                           const std::optional<nlohmann::json>& extend,
                                                                           std::vector<std::shared_ptr<QBModel>>) {
    return follower_page::followersOfPage(entity, extend);
}
