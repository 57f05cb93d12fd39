/*
 * Posts the follower list request for one owner and turns a reply into a page of persons. The
 * items carry just a uid while the persons come separately in the extend part, so followersOfPage
 * joins the two by id.
 */
#include "People/MVFollowerPage.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"

std::vector<std::shared_ptr<QBModel>> follower_page::followersOfPage(const std::optional<nlohmann::json>& entity,
                                                                     const std::optional<nlohmann::json>& extend) {
    std::vector<std::shared_ptr<QBModel>> page;
    // A reply without an entity is an empty page, not an error.
    if (!entity)
        return page;
    std::vector<int64_t> uids;
    for (const auto& item : arrayValueForKey(*entity, "items"))
        uids.push_back(int64ValueForKey(item, "uid"));
    // One pass over "users" for the whole page; ids without a person (and id 0) are left out.
    const auto users = extend ? arrayValueForKey(*extend, "users") : nlohmann::json::array();
    // Moved one by one because a vector of MVUserModel pointers does not convert to a vector of
    // QBModel pointers.
    for (auto& user : MVUserModel::usersWithIds(uids, users))
        page.push_back(std::move(user));
    return page;
}

std::shared_ptr<QBRequestHandle> follower_page::postFollowerList(int64_t owner, nlohmann::json parameters,
                                                                 QBListModel::ResponseBlock success,
                                                                 QBListModel::FailureBlock failure) {
    // Replaces an "owner" the caller may have put in the parameters.
    parameters["owner"] = owner;
    return MVHttpRequest::postWithSuffix(
        "ugc/live/follower/list", parameters,
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failure)](const QBError& error) {
            if (failure)
                failure(error);
        });
}
