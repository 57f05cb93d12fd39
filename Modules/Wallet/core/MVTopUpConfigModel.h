#pragma once

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class MVActionModel;

// The top-up tiers and their bonus, kept on disk so that the recharge screen shows the last known tiers at
// once, and the running top-up activity, kept in memory only. Amounts are cents.
class MVTopUpConfigModel : public QBModelOf<MVTopUpConfigModel, QBModel, "MVTopUpConfigModel"> {
public:
    static constexpr const char* kConfigPath = "topup/config";

    std::vector<int64_t> amounts;
    // The bonus of each tier, in the order of amounts; a tier without one has none.
    std::vector<int64_t> rewards;
    // "title", "description" and "action" (the JSON text of an action); empty when there is none.
    nlohmann::json activityDic = nlohmann::json::object();

    static void describeProperties(QBPropertyTable<MVTopUpConfigModel>& table);

    // The bonus of the tier at the index; 0 past the end of the rewards.
    int64_t rewardAtIndex(size_t index) const;

    bool hasActivity() const;
    std::string activityTitle() const;
    std::string activityDescription() const;
    // None when the activity has no action that can be read.
    std::shared_ptr<MVActionModel> activityAction() const;

    // Posts "topup/config"; on success takes the tiers and the activity, saves at once and runs success.
    std::shared_ptr<QBRequestHandle> updateTopUpConfigSuccess(std::function<void()> success, MVErrorFailure failure);
};
