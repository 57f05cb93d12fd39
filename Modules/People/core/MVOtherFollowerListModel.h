/*
 * Declares a follower list bound to one user id, with MVUserModel as the type of its items. The id
 * has to be set before the list posts, which initWithUserId does.
 */
#pragma once

#include "People/MVUserModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// Any teacher's followers.
class MVOtherFollowerListModel : public QBModelOf<MVOtherFollowerListModel, QBListModel, "MVOtherFollowerListModel"> {
public:
    // Stays 0 on a list made with create() alone, and postWithParameters sends whatever it holds
    // without checking it.
    int64_t userId = 0;

    static std::shared_ptr<MVOtherFollowerListModel> initWithUserId(int64_t userId);

    const QBModelClass* itemClass() const override { return &MVUserModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    // Turns a reply into items through the shared follower page code.
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
