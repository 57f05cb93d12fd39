#pragma once

#include "People/MVUserModel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// A student's check-in record.
class MVClockInModel : public QBModelOf<MVClockInModel, QBModel, "MVClockInModel"> {
public:
    int64_t userId = 0;
    // Check-ins in all.
    int totalCount = 0;
    // Check-ins in a row.
    int count = 0;
    double reward = 0;
    std::string rewardString = "0";

    static void describeProperties(QBPropertyTable<MVClockInModel>& table);
};

// An achievement badge; a count of 0 means not earned yet.
class MVUserBadgeModel : public QBModelOf<MVUserBadgeModel, QBModel, "MVUserBadgeModel"> {
public:
    std::optional<std::string> imageUrl;
    std::optional<std::string> grayImageUrl;
    std::optional<std::string> name;
    std::optional<std::string> content;
    int count = 0;

    static void describeProperties(QBPropertyTable<MVUserBadgeModel>& table);
};

// A student as other users see one: the person (nested under "user_info" in replies, without a headline)
// with the learning figures, the check-in record, the badges and whether the signed-in user blocked them.
class MVStudentModel : public QBModelOf<MVStudentModel, MVUserModel, "MVStudentModel"> {
public:
    // Practice time in seconds.
    int64_t duration = 0;
    int courseCount = 0;
    int publishNoteCount = 0;
    int photoCount = 0;
    int followingCount = 0;
    int audioBriefPlayCount = 0;
    std::shared_ptr<MVClockInModel> clockIn;
    bool isBlock = false;
    std::vector<std::shared_ptr<MVUserBadgeModel>> badges;

    static void describeProperties(QBPropertyTable<MVStudentModel>& table);
    // The check-in record and the badges are always replaced, by an all-default record and no badges when the
    // key is missing.
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    // The sum of the badges' counts.
    int badgeCount() const;

    // "profile/stu/other": merged into this student as the teacher's profile is; the headline stays, and a
    // reply without an id keeps this student's. Unchanged on failure.
    std::shared_ptr<QBRequestHandle> getProfileSuccess(std::function<void()> success, MVErrorFailure failure);
};
