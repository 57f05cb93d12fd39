/*
 * Matches the people listed beside a reply's items to those items by user id, and posts the page
 * requests of live lists. The constructor copies and indexes the people; the look-ups go through
 * that index and build a new model for a hit.
 */
#include "Live/MVLiveReplyJoin.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include <utility>

MVLiveReplyJoin::MVLiveReplyJoin(const std::optional<nlohmann::json>& extend)
    : users_(arrayValueForKey(extend ? *extend : nlohmann::json::object(), "users")) {
    for (const auto& element : users_) {
        if (!element.is_object())
            continue;
        // emplace keeps the first of several entries with one id. The stored pointers lead into
        // users_, so that array must not change once the index is built.
        if (auto user = MVUserModel::modelFromResponseJSONDictionary(element); user && user->mid != 0)
            usersById_.emplace(user->mid, &element);
    }
}

std::shared_ptr<MVUserModel> MVLiveReplyJoin::userWithId(int64_t userId) const {
    auto it = usersById_.find(userId);
    return it == usersById_.end() ? nullptr : MVUserModel::modelFromResponseJSONDictionary(*it->second);
}

std::vector<std::shared_ptr<QBModel>> MVLiveReplyJoin::usersOfEntries(const nlohmann::json& entries) const {
    std::vector<std::shared_ptr<QBModel>> users;
    if (!entries.is_array())
        return users;
    for (const auto& entry : entries)
        if (auto user = userWithId(int64ValueForKey(entry, "uid")))
            users.push_back(std::move(user));
    return users;
}

std::shared_ptr<QBRequestHandle> postLivePage(const std::string& suffix, const nlohmann::json& parameters,
                                              QBListModel::ResponseBlock success, QBListModel::FailureBlock failure) {
    // The wrapper drops the reply's message, which ResponseBlock has no place for.
    return MVHttpRequest::postWithSuffix(
        suffix, parameters,
        [success = std::move(success)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        std::move(failure));
}
