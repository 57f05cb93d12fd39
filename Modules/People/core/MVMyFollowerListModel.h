#pragma once

#include "People/MVUserModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The signed-in user's followers: the account is read anew for every page, so after a switch the next page is
// the new account's.
class MVMyFollowerListModel : public QBModelOf<MVMyFollowerListModel, QBListModel, "MVMyFollowerListModel"> {
public:
    const QBModelClass* itemClass() const override { return &MVUserModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
