/*
 * Loads pages of groups and filters them for the list. postWithParameters sends a page request
 * with the subclass's path and keys, dealEntity keeps from a page the groups not yet shown, and
 * briefs gives the result in its concrete type.
 */
#include "ChatGroup/MVChatGroupListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"

#include "platform/MainLoopChecker.h"

#include <algorithm>

std::vector<std::shared_ptr<QBModel>> MVChatGroupListModel::dealEntity(const std::optional<nlohmann::json>&,
                                                                       const std::optional<nlohmann::json>&,
                                                                       std::vector<std::shared_ptr<QBModel>> list) {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<QBModel>> kept;
    // Compares by isEqual, not by pointer, since each page brings new objects for the same groups.
    const auto held = [](const std::vector<std::shared_ptr<QBModel>>& in, const QBModel& item) {
        return std::any_of(in.begin(), in.end(), [&](const auto& other) { return other && other->isEqual(item); });
    };
    for (auto& item : list) {
        // A group repeated within the page shows once too.
        if (!item || held(list_, *item) || held(kept, *item))
            continue;
        kept.push_back(std::move(item));
    }
    return kept;
}

std::shared_ptr<QBRequestHandle> MVChatGroupListModel::postWithParameters(nlohmann::json parameters,
                                                                          ResponseBlock successBlock,
                                                                          FailureBlock failureBlock) {
    MV_CHECK_MAIN_LOOP();
    // The parameters came by value, so the subclass's keys do not reach the caller's object.
    addListParameters(parameters);
    return MVHttpRequest::postWithSuffix(
        listPath(), parameters,
        [success = std::move(successBlock)](const nlohmann::json& data, const std::optional<std::string>&) {
            if (success)
                success(data);
        },
        [failure = std::move(failureBlock)](const QBError& error) {
            if (failure)
                failure(error);
        });
}

std::vector<std::shared_ptr<MVChatGroupBriefModel>> MVChatGroupListModel::briefs() const {
    MV_CHECK_MAIN_LOOP();
    std::vector<std::shared_ptr<MVChatGroupBriefModel>> briefs;
    for (const auto& item : list_)
        if (auto brief = std::dynamic_pointer_cast<MVChatGroupBriefModel>(item))
            briefs.push_back(std::move(brief));
    return briefs;
}
