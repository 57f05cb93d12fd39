/*
 * Points the base list at the recommended lives and takes the total out of a reply in dealEntity
 * before the base class handles the items.
 */
#include "Live/MVLiveRecommendListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include <utility>

void MVLiveRecommendListModel::describeProperties(QBPropertyTable<MVLiveRecommendListModel>& table) {
    table.property("livesCount", &MVLiveRecommendListModel::livesCount);
}

void MVLiveRecommendListModel::init() {
    MVLiveBaseListModel::init();
    setURLSuffix("ugc/livecast/get/recomm");
}

std::vector<std::shared_ptr<QBModel>> MVLiveRecommendListModel::dealEntity(const std::optional<nlohmann::json>& entity,
                                                                           const std::optional<nlohmann::json>& extend,
                                                                           std::vector<std::shared_ptr<QBModel>> list) {
    // A reply without an entity resets the total to 0 instead of keeping the previous page's
    // number.
    livesCount = entity ? int64ValueForKey(*entity, "count") : 0;
    return MVLiveBaseListModel::dealEntity(entity, extend, std::move(list));
}
