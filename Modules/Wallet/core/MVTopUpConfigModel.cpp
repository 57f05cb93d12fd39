/*
 * Holds the recharge tiers as two parallel lists, amounts and rewards, plus the running activity
 * as raw JSON. One POST refreshes all three; the lists are then written to disk, while the
 * activity is marked transient. The activity getters read the dictionary anew on each call, so
 * they follow a refresh without any further step.
 */
#include "Wallet/MVTopUpConfigModel.h"

#include "Routing/MVActionModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBAdditions/QBJSONAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "platform/SharedFrom.h"

using nlohmann::json;

void MVTopUpConfigModel::describeProperties(QBPropertyTable<MVTopUpConfigModel>& table) {
    using M = MVTopUpConfigModel;
    // The defaults give five tiers from 30 to 1000 yuan, each with a zero reward. Both lists have
    // the same length because a tier and its reward are matched by index alone.
    table.property("amounts", &M::amounts, {.defaultValue = std::vector<int64_t>{3000, 5000, 10000, 50000, 100000}})
        .property("rewards", &M::rewards, {.defaultValue = std::vector<int64_t>{0, 0, 0, 0, 0}})
        .property("activityDic", &M::activityDic, {.defaultValue = json::object(), .transient = true});
}

int64_t MVTopUpConfigModel::rewardAtIndex(size_t index) const {
    return index < rewards.size() ? rewards[index] : 0;
}

bool MVTopUpConfigModel::hasActivity() const {
    return activityDic.is_object() && !activityDic.empty();
}

std::string MVTopUpConfigModel::activityTitle() const {
    return stringValueForKey(activityDic, "title").value_or("");
}

std::string MVTopUpConfigModel::activityDescription() const {
    return stringValueForKey(activityDic, "description").value_or("");
}

std::shared_ptr<MVActionModel> MVTopUpConfigModel::activityAction() const {
    // The action is JSON text inside the JSON, so it needs a second parse. A missing text and one
    // that does not parse both end in null.
    auto text = stringValueForKey(activityDic, "action");
    auto dictionary = text ? dictionaryWithJsonString(*text) : std::nullopt;
    return dictionary ? MVActionModel::initWithJSONDictionary(*dictionary) : nullptr;
}

std::shared_ptr<QBRequestHandle> MVTopUpConfigModel::updateTopUpConfigSuccess(std::function<void()> success,
                                                                              MVErrorFailure failure) {
    // Held weakly, so a pending request does not keep the model alive. If the model has gone when
    // the reply comes, nothing is saved and success does not run.
    std::weak_ptr<MVTopUpConfigModel> weak = sharedFrom(this);
    return MVHttpRequest::postWithSuffix(
        kConfigPath, json::object(),
        [weak, success = std::move(success)](const json& data, const std::optional<std::string>&) {
            auto self = weak.lock();
            if (!self)
                return;
            std::vector<int64_t> amounts;
            std::vector<int64_t> rewards;
            for (const auto& info : arrayValueForKey(data, "infos")) {
                // An entry that is no object is skipped for both lists at once; dropping it from
                // one only would shift each later reward onto the wrong tier.
                if (!info.is_object())
                    continue;
                amounts.push_back(int64ValueForKey(info, "amount"));
                rewards.push_back(int64ValueForKey(info, "reward"));
            }
            self->amounts = std::move(amounts);
            self->rewards = std::move(rewards);
            self->activityDic = dictionaryValueForKey(data, "activity");
            // Saved before success runs, so the callback finds the new tiers both in memory and
            // handed over for saving.
            self->saveToDiskImmediately();
            if (success)
                success();
        },
        std::move(failure));
}
