#include "CourseUI/MVCourseDetailServices.h"

#include "Call/MVCallManager.h"
#include "ReviewUI/MVTeacherOrCourseRateDetailViewController.h"
#include "ReviewUI/MVTeacherPageRatingList.h"

#include "platform/MainLoopChecker.h"

namespace {

MVCourseDetailServices defaultServices() {
    MVCourseDetailServices services;
    services.callStatus = [] { return MVCallManager::sharedManager()->status(); };
    services.showCallPage = [] { MVCallManager::sharedManager()->showCallPage(); };
    services.startCourseCall = [](const std::shared_ptr<MVTeacherModel>& teacher,
                                  const std::shared_ptr<MVCourseDealInfoModel>& courseDealInfo,
                                  std::function<void(int64_t)> finish) {
        MVCallManager::sharedManager()->startCourseCallToUser(teacher, courseDealInfo, std::move(finish));
    };
    return services;
}

} // namespace

MVCourseDetailServices& MVCourseDetailServices::shared() {
    MV_CHECK_MAIN_LOOP();
    static MVCourseDetailServices services = defaultServices();
    return services;
}

void MVCourseDetailServices::reset() {
    MV_CHECK_MAIN_LOOP();
    shared() = defaultServices();
}

int64_t MVCourseDetailServices::currentCallStatus() const {
    MV_CHECK_MAIN_LOOP();
    return callStatus ? callStatus() : 0;
}

std::shared_ptr<MVTeacherPageList> MVCourseDetailServices::makeRatingList(int64_t teacherId, int64_t courseId) const {
    MV_CHECK_MAIN_LOOP();
    if (ratingListMaker)
        if (auto list = ratingListMaker(teacherId, courseId))
            return list;
    return std::make_shared<MVEmptyTeacherPageList>();
}

void MVCourseDetailServices::installRatings() {
    MV_CHECK_MAIN_LOOP();
    auto& services = shared();
    if (!services.ratingListMaker)
        services.ratingListMaker = [](int64_t teacherId, int64_t courseId) -> std::shared_ptr<MVTeacherPageList> {
            return std::make_shared<MVTeacherPageRatingList>(teacherId, MVTeacherPageRatingList::kPreviewSize,
                                                             courseId);
        };
    if (!services.allRatingsScreen)
        services.allRatingsScreen =
            [](const std::shared_ptr<MVCourseInfoModel>& course,
               const std::shared_ptr<MVTeacherPageList>& ratings) -> std::shared_ptr<ui::ViewController> {
            auto list = std::dynamic_pointer_cast<MVTeacherPageRatingList>(ratings);
            if (!course || !list)
                return nullptr;
            // The full screen pages through every rating, not by the preview's three (a short page that fills no
            // screen would ask for the next only when dragged).
            list->listModel()->setLimit(0);
            return MVTeacherOrCourseRateDetailViewController::initWithCourse(course, list->listModel());
        };
}
