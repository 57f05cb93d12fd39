#pragma once

#include "ChatGroup/MVChatGroupBriefModel.h"

#include "Base/QBListModel.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// What every list of groups shares: the items are briefs, a page keeps the service's order and drops the groups
// the list already holds (same dialog id), and a page is one post of the list's path with its own keys beside
// "offset". Main run loop only.
class MVChatGroupListModel : public QBModelOf<MVChatGroupListModel, QBListModel, "MVChatGroupListModel"> {
public:
    const QBModelClass* itemClass() const override { return &MVChatGroupBriefModel::modelClass(); }
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;

    std::vector<std::shared_ptr<MVChatGroupBriefModel>> briefs() const;

protected:
    // The list's path, and its keys added to the page's parameters.
    virtual std::string listPath() const { return {}; }
    virtual void addListParameters(nlohmann::json& /*parameters*/) const {}
};
