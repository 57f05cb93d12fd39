#pragma once

#include "Live/MVLiveBaseListModel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

// The recommended lives, with their total as the last page reported it.
class MVLiveRecommendListModel
    : public QBModelOf<MVLiveRecommendListModel, MVLiveBaseListModel, "MVLiveRecommendListModel"> {
public:
    // Stored with the lives, so a list read from disk shows its total before the first reply.
    static void describeProperties(QBPropertyTable<MVLiveRecommendListModel>& table);

    void init() override;
    // Every recommended live, as the last page read said ("count"; 0 when it said nothing).
    int64_t livesCount = 0;

    std::vector<std::shared_ptr<QBModel>> dealEntity(const std::optional<nlohmann::json>& entity,
                                                     const std::optional<nlohmann::json>& extend,
                                                     std::vector<std::shared_ptr<QBModel>> list) override;
};
