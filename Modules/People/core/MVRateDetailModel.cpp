/*
 * Reads rating categories out of a JSON array and turns their scores into display texts and a
 * comparison with the average. The index methods fetch an entry through entryAtIndex and pass its
 * numbers to the static methods, which also work on plain numbers. Scores and averages are
 * narrowed to single precision before they are rounded for the comparison.
 */
#include "People/MVRateDetailModel.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Base/MVUtils.h"
#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "platform/Localized.h"
#include "platform/StringTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// The value as the service's single-precision reading of it, widened again; beyond float's range it saturates.
double rateSinglePrecision(double value) {
    // NaN has no place in the ordering clamp relies on, so it passes through for the callers'
    // isfinite tests to catch.
    if (std::isnan(value))
        return value;
    // Converting a double beyond float's range is undefined, hence the clamp first. An infinity
    // comes out as plus or minus FLT_MAX, which is finite.
    return static_cast<float>(std::clamp<double>(value, -FLT_MAX, FLT_MAX));
}

} // namespace

void MVRateDetailModel::describeProperties(QBPropertyTable<MVRateDetailModel>& table) {
    table.property("rates", &MVRateDetailModel::rates, {.defaultValue = nlohmann::json::array()});
}

std::shared_ptr<MVRateDetailModel> MVRateDetailModel::initWithRates(const nlohmann::json& rates) {
    auto detail = create();
    if (rates.is_array())
        detail->rates = rates;
    return detail;
}

size_t MVRateDetailModel::count() const {
    // The field is public and may have been set to something other than an array, so the type is
    // checked again here.
    return rates.is_array() ? rates.size() : 0;
}

nlohmann::json MVRateDetailModel::entryAtIndex(size_t index) const {
    // An entry that is not an object reads as an empty one, so the key lookups above it need no
    // check of their own.
    if (index >= count() || !rates[index].is_object())
        return nlohmann::json::object();
    return rates[index];
}

std::string MVRateDetailModel::keyAtIndex(size_t index) const {
    return stringValueForKey(entryAtIndex(index), "key").value_or("");
}

std::string MVRateDetailModel::nameAtIndex(size_t index) const {
    const auto entry = entryAtIndex(index);
    // A missing or empty English name falls through to the "name" text.
    if (!MVAppConfigManager::isChineseLanguage())
        if (auto english = stringValueForKey(entry, "nameen"); english && !english->empty())
            return *english;
    return stringValueForKey(entry, "name").value_or("");
}

std::string MVRateDetailModel::scoreStringAtIndex(size_t index) const {
    // Without this check the empty entry given beyond the end would be formatted as if it were a
    // score.
    if (index >= count())
        return "";
    return MVUtils::scoreStringWithScore(doubleValueForKey(entryAtIndex(index), "score"));
}

std::string MVRateDetailModel::averageScoreStringAtIndex(size_t index) const {
    if (index >= count())
        return "";
    return averageScoreStringWithScore(doubleValueForKey(entryAtIndex(index), "avgscore"));
}

int64_t MVRateDetailModel::typeAtIndex(size_t index) const {
    if (index >= count())
        return kTypeNone;
    const auto entry = entryAtIndex(index);
    return typeWithScore(doubleValueForKey(entry, "score"), doubleValueForKey(entry, "avgscore"));
}

std::string MVRateDetailModel::averageScoreStringWithScore(double average) {
    // The test rounds to one decimal: 0.04 becomes 0.4 and rounds to 0, so there is no average,
    // while 0.05 rounds to 1 and is shown.
    const double widened = rateSinglePrecision(average);
    // An invalid average counts as none.
    if (!std::isfinite(widened) || std::round(widened * 10) == 0)
        return platform::StringTable::shared().localizedString("暂无平均分");
    return platform::fillPlaceholders(platform::localized("平均分 %@"), {MVUtils::scoreStringWithScore(widened)});
}

int64_t MVRateDetailModel::typeWithScore(double score, double average) {
    // Whole hundredths make the equality test below reliable: a score of 4.666 and an average of
    // 4.67 both give 467 and count as equal, while 4.5 gives 450 and falls below.
    const double s = std::round(rateSinglePrecision(score) * 100);
    const double a = std::round(rateSinglePrecision(average) * 100);
    // The zero test follows the rounding, so a score of 0.004 also counts as none.
    if (!std::isfinite(s) || !std::isfinite(a) || s == 0 || a == 0)
        return kTypeNone;
    if (s < a)
        return kTypeBelow;
    return s == a ? kTypeEqual : kTypeAbove;
}
