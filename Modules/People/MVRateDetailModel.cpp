/*
 * Keeps the rating categories as raw JSON, with an empty array as the default, so readers can
 * iterate without a null check.
 */
#include "People/MVRateDetailModel.h"

void MVRateDetailModel::describeProperties(QBPropertyTable<MVRateDetailModel>& table) {
    table.property("rates", &MVRateDetailModel::rates, {.defaultValue = nlohmann::json::array()});
}

std::shared_ptr<MVRateDetailModel> MVRateDetailModel::initWithRates(const nlohmann::json& rates) {
    auto detail = create();
    if (rates.is_array())
        detail->rates = rates;
    return detail;
}
