#pragma once

#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// A course group: a curated topic gathering courses across subjects, named by a text id of the service's.
class MVCourseGroupModel : public QBModelOf<MVCourseGroupModel, QBModel, "MVCourseGroupModel"> {
public:
    std::optional<std::string> groupType;
    std::optional<std::string> title;
    std::optional<std::string> brief;
    std::optional<std::string> thumbImageUrl;
    std::optional<std::string> coverImageUrl;
    int64_t courseNum = 0;

    static void describeProperties(QBPropertyTable<MVCourseGroupModel>& table);

    // Exactly this class and the same group id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;
};
