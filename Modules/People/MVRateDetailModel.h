#pragma once

#include "Base/QBModel.h"

#include <memory>

#include <nlohmann/json.hpp>

// A teacher's rating per category, as the service lists it ("sepscores"): the categories are kept as they
// came, for the rating screens to read.
class MVRateDetailModel : public QBModelOf<MVRateDetailModel, QBModel, "MVRateDetailModel"> {
public:
    nlohmann::json rates = nlohmann::json::array();

    static void describeProperties(QBPropertyTable<MVRateDetailModel>& table);

    // Anything but an array gives a detail with no categories.
    static std::shared_ptr<MVRateDetailModel> initWithRates(const nlohmann::json& rates);
};
