#pragma once

#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseGroupModel.h"
#include "Course/MVCourseInfoModel.h"

#include "People/MVUserModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// Posted by the course pages after a favourite change went through: userInfo {"course": the course as a
// std::shared_ptr<MVCourseInfoModel>, "isFavorite": the new state as a bool}; no object.
inline constexpr char kNotificationFavorite[] = "NotificationFavorite";

// The course requests. Callbacks run on the main run loop and may be empty; a failure hands on the error's
// message. The requests that can charge the balance go out once and are never sent again on their own: a second
// send could charge twice.
class MVCourseRequest {
public:
    MVCourseRequest() = delete;

    using BuySuccess = std::function<void(const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo)>;
    // A refusal for a balance too low is told by isBalanceTooLow; the message to show is the error's.
    using BuyFailure = MVErrorFailure;

    // The refusal code of a buy for a balance too low.
    static constexpr int64_t kBuyBalanceTooLow = 4;
    // Only the service's own refusal says why; a transport code that happens to be 4 says nothing.
    static bool isBalanceTooLow(const QBError& error) {
        return error.errorType == QBErrorTypeServer && error.errorCode == kBuyBalanceTooLow;
    }

    // "ugc/curriculum/buy" of a teacher-made course; success gets the new purchase, bought by the user signed in
    // when it was sent (nothing when the reply named none).
    static std::shared_ptr<QBRequestHandle> buyCourseWithCourseId(int64_t courseId, int64_t referId, int64_t channel,
                                                                  BuySuccess success, BuyFailure failure);
    // "ugc/curriculum/buy" of an official course at a level with a teacher: bought (MVCourseDealTypeBought) or
    // the free trial (MVCourseDealTypeFreeTrial).
    static std::shared_ptr<QBRequestHandle> buyOfficialCourseWithCourseId(int64_t courseId, int64_t referId,
                                                                          int64_t channel, int64_t levelId,
                                                                          int64_t teacherId, int64_t dealType,
                                                                          BuySuccess success, BuyFailure failure);

    // "ugc/curriculum/collect": marks or unmarks a favourite; success gets the reply's data as it came.
    static std::shared_ptr<QBRequestHandle>
    favoriteCourseWithCourseId(int64_t courseId, bool isFavorite, int64_t referId, int64_t channel,
                               std::function<void(const nlohmann::json& data)> success, MVErrorFailure failure);
    // Posts kNotificationFavorite.
    static void postFavoriteChangedNotification(const std::shared_ptr<MVCourseInfoModel>& course, bool isFavorite);

    // "ugc/curriculum/haveunfinish": whether the student has unfinished courses with the teacher, and the tip.
    static std::shared_ptr<QBRequestHandle>
    haveUnfinishCourseWithTeacherId(int64_t teacherId,
                                    std::function<void(bool hasUnfinished, const std::string& tip)> success,
                                    MVErrorFailure failure);

    // "ugc/curriculum/group/list": every course group, in the service's order.
    static std::shared_ptr<QBRequestHandle> getAllGroupsWithSuccessBlock(
        std::function<void(const std::vector<std::shared_ptr<MVCourseGroupModel>>& groups)> success,
        MVErrorFailure failure);

    // "ugc/curriculum/onlineservice/get": the customer-service user, or nothing when the service names none.
    static std::shared_ptr<QBRequestHandle>
    getServicerSuccessBlock(std::function<void(const std::shared_ptr<MVUserModel>& servicer)> success,
                            MVErrorFailure failure);

    // The signed-in user as a person, from the account's own fields.
    static std::shared_ptr<MVUserModel> signedInUser();
};
