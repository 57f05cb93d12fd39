#pragma once

#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

// A rating scale per category ({key, score, avgscore, name, nameen} each), as the configuration lists the
// categories to rate and the teacher, course and own-profile replies list their scores. Every read at an index
// beyond the categories answers the empty text or 0.
class MVRateDetailModel : public QBModelOf<MVRateDetailModel, QBModel, "MVRateDetailModel"> {
public:
    // How a category's score stands against its average.
    enum Type : int64_t { kTypeNone = 0, kTypeBelow = 1, kTypeEqual = 2, kTypeAbove = 3 };

    nlohmann::json rates = nlohmann::json::array();

    static void describeProperties(QBPropertyTable<MVRateDetailModel>& table);

    // Anything but an array gives a detail with no categories.
    static std::shared_ptr<MVRateDetailModel> initWithRates(const nlohmann::json& rates);

    size_t count() const;
    std::string keyAtIndex(size_t index) const;
    // The English name when the interface is not Chinese and the category has one.
    std::string nameAtIndex(size_t index) const;
    std::string scoreStringAtIndex(size_t index) const;
    // "平均分 %@", or "暂无平均分" for an average below 0.05.
    std::string averageScoreStringAtIndex(size_t index) const;
    // Score against average at two decimals, both read in single precision; none when either is 0.
    int64_t typeAtIndex(size_t index) const;

    // The texts and the comparison for plain numbers, as the index operations use them.
    static std::string averageScoreStringWithScore(double average);
    static int64_t typeWithScore(double score, double average);

private:
    nlohmann::json entryAtIndex(size_t index) const;
};
