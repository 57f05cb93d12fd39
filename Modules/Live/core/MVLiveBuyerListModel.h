#pragma once

#include "People/MVUserModel.h"

#include "Base/QBListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The users enrolled in one live ("ugc/livecast/get/enrollers"), twenty a page, as people; no de-duplication
// across pages.
class MVLiveBuyerListModel : public QBModelOf<MVLiveBuyerListModel, QBListModel, "MVLiveBuyerListModel"> {
public:
    static constexpr int64_t kPageLimit = 20;

    int64_t liveId = 0;

    static std::shared_ptr<MVLiveBuyerListModel> initWithLiveId(int64_t liveId);

    const QBModelClass* itemClass() const override { return &MVUserModel::modelClass(); }
    std::shared_ptr<QBRequestHandle> postWithParameters(nlohmann::json parameters, ResponseBlock successBlock,
                                                        FailureBlock failureBlock) override;
    // The person of each entry's "uid" from ext.users, in order; entries whose person is not there are skipped.
    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
