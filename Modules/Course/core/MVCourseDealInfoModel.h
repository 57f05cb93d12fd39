#pragma once

#include "Course/MVCourseInfoModel.h"

#include "People/MVUserModel.h"

#include "Base/QBHttpRequest/MVErrorFailure.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/QBModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

enum MVCourseDealType : int64_t {
    // Class time bought from the balance.
    MVCourseDealTypeBought = 0,
    // The free trial of an official course.
    MVCourseDealTypeFreeTrial = 1,
};

enum MVCourseFinishFlag : int64_t {
    MVCourseFinishFlagNone = 0,
    MVCourseFinishFlagFinished = 1,
    MVCourseFinishFlagRefunded = 2,
    MVCourseFinishFlagExpired = 3,
};

// One purchase of a course's class time by one student. A course call spends its time, so it travels to the call
// and back in its server form (13 keys); it is never stored. The joined people and course come from the replies
// that carry them.
class MVCourseDealInfoModel : public QBModelOf<MVCourseDealInfoModel, QBModel, "MVCourseDealInfoModel"> {
public:
    // 0: no purchase.
    int64_t dealId = 0;
    // The teacher whose time was bought (for an official course, the one chosen for it).
    int64_t ownerId = 0;
    int64_t buyerId = 0;
    int64_t courseId = 0;
    int64_t buyTime = 0;
    // Seconds since 1970; 0 or less is unlimited.
    int64_t expire = 0;
    // MVCourseFinishFlag.
    int64_t finishFlag = 0;
    // Class time bought and left, in seconds.
    int64_t duration = 0;
    int64_t left = 0;
    // As the service gives them; they only travel back to it.
    int64_t price = 0;
    int64_t consum = 0;
    std::shared_ptr<MVUserModel> ownerUser;
    std::shared_ptr<MVUserModel> buyerUser;
    std::shared_ptr<MVCourseInfoModel> courseInfo;
    // The teacher's online status as a purchase list gives it; 0 when not given.
    int64_t ownerStatus = 0;
    // MVCourseDealType.
    int64_t dealType = 0;
    // The level chosen for an official course; 0 for a teacher-made one.
    int64_t levelId = 0;

    static void describeProperties(QBPropertyTable<MVCourseDealInfoModel>& table);

    // Exactly this class and the same purchase id.
    bool isEqual(const QBModel& other) const override;
    size_t hash() const override;

    // Takes the 13 fields of the server form from another purchase; the joined ones stay.
    void takeServerValuesFrom(const MVCourseDealInfoModel& other);

    // Whole minutes, truncated toward zero.
    std::string durationByMinuteString() const;
    std::string leftByMinuteString() const;
    // Of the time used: bought less left, taken before dividing.
    std::string elapseByMinuteString() const;

    // Bought (not a trial) with time left: the purchase can carry a course call.
    bool hasValidBuyInfo() const { return dealType == MVCourseDealTypeBought && left > 0; }
    // The share of the time used, at most 1; 0 without class time; below 0 when more is left than was bought.
    double completeProgress() const;

    using UpdateSuccess = std::function<void()>;
    // "ugc/curriculum/buy/update": tells the service the level and teacher of an official-course purchase and
    // takes the purchase it answers. Unchanged on failure.
    std::shared_ptr<QBRequestHandle> updateCourseDealInfoWithLevel(int64_t levelId, int64_t teacherId,
                                                                   UpdateSuccess success, MVErrorFailure failure);
};
