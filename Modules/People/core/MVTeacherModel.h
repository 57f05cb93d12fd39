#pragma once

#include "People/MVRateDetailModel.h"
#include "People/MVUserLabelModel.h"
#include "People/MVUserModel.h"

#include "platform/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

inline constexpr char kTeacherStatusChangedNotification[] = "kTeacherStatusChangedNotification";
inline constexpr char kTeacherFollowedChangedNotification[] = "kTeacherFollowedChangedNotification";

// A teacher as the service shows one to a student: the person (nested under "user_info" in replies) with the
// online status, record, ratings, tags, prices and the signed-in user's relation to the teacher.
class MVTeacherModel : public QBModelOf<MVTeacherModel, MVUserModel, "MVTeacherModel"> {
public:
    // 1 available, 2 in a call, 3 offline.
    int status = 0;
    // Teaching time in seconds.
    int64_t duration = 0;
    int64_t evaluateCount = 0;
    double score = 0;
    int courseNum = 0;
    int liveNum = 0;
    std::shared_ptr<MVUserLabelModel> label;
    std::vector<std::shared_ptr<MVUserLabelModel>> labels;
    int photoCount = 0;
    int podcastCount = 0;
    int followerCount = 0;
    int audioBriefPlayCount = 0;
    // 0 approved.
    int verifyStatus = 0;
    // Yuan per minute; a teacher joined into a course reply's courses carries cents per minute (the reply's "durs").
    double nominalPrice = 0;
    double dealPrice = 0;
    // 2 first-call price, 3 an exclusive price for this student, else the standard price.
    int priceType = 0;
    bool isFavor = false;
    bool isFollowed = false;
    bool isBlock = false;
    std::optional<std::string> colorBarText;
    std::shared_ptr<MVRateDetailModel> rateDetail;

    static void describeProperties(QBPropertyTable<MVTeacherModel>& table);
    // The tag list and the rating detail are always replaced, by empty ones when the key is missing.
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;

    // "profile/teacher/other": the reply's numbers and flags replace this teacher's; texts and the featured tag
    // it lacks stay. Unchanged on failure.
    std::shared_ptr<QBRequestHandle> getProfileSuccess(std::function<void()> success, MVErrorFailure failure);

    static void postTeacherStatusChangedNotificationWithMid(int64_t mid, int status);
    static void postTeacherFollowedChangedNotificationWithMid(int64_t mid, bool isFollowed);
    // Applies either notification when it is about this teacher.
    void updateTeacherIfNeeded(const platform::Notification& notification);

    bool isMySelf() const;

    // Share content: fixed Chinese texts.
    std::string shareTitle() const;
    std::string shareDescription() const;
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const;
    std::optional<std::string> shareThumbnailUrl() const { return avatarThumbUrl; }
};

// A student of the teacher's own list with the exclusive price the teacher set; the price comes from the list
// reply only and is never stored.
class MVStudentPriceModel : public QBModelOf<MVStudentPriceModel, MVUserModel, "MVStudentPriceModel"> {
public:
    // Yuan per minute.
    double price = 0;

    static void describeProperties(QBPropertyTable<MVStudentPriceModel>& table);
};
