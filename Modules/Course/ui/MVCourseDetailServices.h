#pragma once

#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseInfoModel.h"

#include "People/MVTeacherModel.h"
#include "PeopleUI/MVTeacherPageServices.h"

#include <cstdint>
#include <functional>
#include <memory>

// What the teacher-made course page uses of the calls and of the ratings: the call manager's status and course
// call, and the course's short rating list with its full screen. The calls default to the process's call manager;
// the ratings are an empty list until installRatings. Main run loop only.
struct MVCourseDetailServices {
    using StartCourseCall = std::function<void(const std::shared_ptr<MVTeacherModel>& teacher,
                                               const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo,
                                               std::function<void(int64_t status)> finish)>;
    // The ratings of one teacher's course; the list's summary row and show-all row head and close it.
    using RatingListMaker = std::function<std::shared_ptr<MVTeacherPageList>(int64_t teacherId, int64_t courseId)>;

    std::function<int64_t()> callStatus;
    std::function<void()> showCallPage;
    StartCourseCall startCourseCall;
    RatingListMaker ratingListMaker;
    // The course's full ratings screen, paging through the given list of the page.
    using AllRatingsScreen = std::function<std::shared_ptr<ui::ViewController>(
        const std::shared_ptr<MVCourseInfoModel>& course, const std::shared_ptr<MVTeacherPageList>& ratings)>;
    AllRatingsScreen allRatingsScreen;

    static MVCourseDetailServices& shared();
    // Puts back the defaults (tests).
    static void reset();
    // The rating screens' list and full screen, where a test has not put its own.
    static void installRatings();

    int64_t currentCallStatus() const;
    std::shared_ptr<MVTeacherPageList> makeRatingList(int64_t teacherId, int64_t courseId) const;
};
