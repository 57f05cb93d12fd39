#pragma once

#include "People/MVTeacherModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The teachers a user follows, 24 a page ("ugc/live/follow/list"). Each teacher joins three parts of the
// reply: the item (who), the person in "users" and the view in "userviews" (status, teaching time, main tag).
// A teacher an earlier page already brought is not listed again.
class MVUserFollowingListModel : public QBModelOf<MVUserFollowingListModel, QBListModel, "MVUserFollowingListModel"> {
public:
    static constexpr int kPageLimit = 24;

    int64_t userId = 0;

    static std::shared_ptr<MVUserFollowingListModel> initWithUserId(int64_t userId);

    const QBModelClass* itemClass() const override { return &MVTeacherModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;

    std::vector<std::shared_ptr<MVTeacherModel>> teachers() const;
};
