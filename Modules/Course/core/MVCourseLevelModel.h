#pragma once

#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// One level of an official course, bought with the course and chosen again for each purchase.
class MVCourseLevelModel : public QBModelOf<MVCourseLevelModel, QBModel, "MVCourseLevelModel"> {
public:
    int64_t levelId = 0;
    std::optional<std::string> title;
    std::optional<std::string> brief;

    // Server keys "clid", "name", "desc"; stored as "levelId", "title", "brief".
    static void describeProperties(QBPropertyTable<MVCourseLevelModel>& table);

    // A level of this class or a subclass with the same id: a chooser's preset matches whatever made it.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;
};
