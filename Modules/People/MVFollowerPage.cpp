/*
 * Fetches a teacher's or student's followers in two halves: one posts the list request, the other
 * turns a reply's parts into user models. The items give ids and their order, while the user
 * details sit in a separate "users" array.
 */
#include "People/MVFollowerPage.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"

std::vector<std::shared_ptr<QBModel>>
follower_page::followersOfPage(const std::optional<nlohmann::json>& entity,
                                         const std::optional<nlohmann::json>& extend) {
    std::vector<std::shared_ptr<QBModel>> page;
    if (!entity)
        return page;
    const auto users = extend ? arrayValueForKey(*extend, "users") : nlohmann::json::array();
    for (const auto& item : arrayValueForKey(*entity, "items")) {
        // An item that yields no user is left out, so a page can be shorter than its "items".
        if (auto user = MVUserModel::userWithId(int64ValueForKey(item, "uid"), users))
            page.push_back(std::move(user));
    }
    return page;
}

std::shared_ptr<QBRequestHandle> follower_page::postFollowerList(int64_t owner, nlohmann::json parameters,
                                                                           QBListModel::ResponseBlock success,
                                                                           QBListModel::FailureBlock failure) {
    // The parameters are a copy, so the caller's stay unchanged; an "owner" already among them is
    // overwritten.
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

