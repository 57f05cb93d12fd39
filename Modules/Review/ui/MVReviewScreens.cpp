#include "ReviewUI/MVReviewScreens.h"

#include "ReviewUI/MVReviewHomeTabSource.h"
#include "ReviewUI/MVReviewMessageController.h"
#include "ReviewUI/MVStudentRateController.h"
#include "ReviewUI/MVTeacherEvaluateController.h"
#include "ReviewUI/MVTeacherOrCourseRateDetailViewController.h"
#include "ReviewUI/MVTeacherPageRatingList.h"
#include "ReviewUI/MVTeacherRateController.h"
#include "ReviewUI/MVTeacherUnEvaluateListViewController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include <algorithm>

void registerReviewScreens() {
    MVTeacherPageRatingList::install();
    MVReviewHomeTabSource::install();
    // The teacher under "user" and the course under "course" in their stored forms, "order_id", "duration" and
    // "payment"; the check-in under "check_in_share" in the service's form, its student and teacher as stored
    // persons. No order or no teacher: nothing to rate.
    MVScreenRegistry::registerScreen(
        MVStudentRateController::kClassName,
        [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto user = MVUserModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(arguments, "user"));
            const int64_t orderId = int64ValueForKey(arguments, "order_id");
            if (!user || user->mid <= 0 || orderId <= 0)
                return nullptr;
            std::shared_ptr<MVCourseInfoModel> course;
            if (auto stored = dictionaryValueForKey(arguments, "course", std::nullopt))
                course = MVCourseInfoModel::modelFromPropertyJSONDictionary(*stored);
            std::shared_ptr<MVCheckInShareModel> checkInShare;
            if (auto share = dictionaryValueForKey(arguments, "check_in_share", std::nullopt)) {
                checkInShare = MVCheckInShareModel::modelFromResponseJSONDictionary(*share);
                if (checkInShare) {
                    checkInShare->student =
                        MVUserModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(*share, "student"));
                    checkInShare->teacher =
                        MVUserModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(*share, "teacher"));
                }
            }
            return MVStudentRateController::initWithUser(
                std::move(user), std::move(course), orderId, int64ValueForKey(arguments, "duration"),
                doubleValueForKey(arguments, "payment"), std::move(checkInShare));
        });
    // The teacher's side after a call: the student under "user" as a stored person, with "order_id" and
    // "payment" for the evaluation, "payment" and "discount" for the comment. No student: nobody to judge.
    MVScreenRegistry::registerScreen(
        MVTeacherEvaluateController::kClassName,
        [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto user = MVUserModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(arguments, "user"));
            const int64_t orderId = int64ValueForKey(arguments, "order_id");
            if (!user || user->mid <= 0 || orderId <= 0)
                return nullptr;
            return MVTeacherEvaluateController::initWithUser(std::move(user), orderId,
                                                             doubleValueForKey(arguments, "payment"));
        });
    MVScreenRegistry::registerScreen(
        MVTeacherRateController::kClassName,
        [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto user = MVUserModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(arguments, "user"));
            if (!user || user->mid <= 0)
                return nullptr;
            return MVTeacherRateController::initWithUser(std::move(user), doubleValueForKey(arguments, "payment"),
                                                         stringValueForKey(arguments, "discount").value_or(""));
        });
    MVScreenRegistry::registerScreen(MVTeacherUnEvaluateListViewController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVTeacherUnEvaluateListViewController>();
    });
    MVScreenRegistry::registerScreen(MVReviewMessageController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVReviewMessageController>();
    });
    // The categories of a rate detail under "rateDetail" in its stored form, with the opener's "title".
    MVScreenRegistry::registerScreen(MVRateDetailViewController::kClassName, [](const nlohmann::json& arguments) {
        auto detail =
            MVRateDetailModel::modelFromPropertyJSONDictionary(dictionaryValueForKey(arguments, "rateDetail"));
        return MVRateDetailViewController::initWithRateDetail(detail ? detail : MVRateDetailModel::create(),
                                                              stringValueForKey(arguments, "title").value_or(""));
    });
    // Every rating of the course "courseId" (of its teacher "teacherId" when given), else of the teacher
    // "teacherId". Opened by ids, the screen has no categories to show, only the ratings it loads.
    MVScreenRegistry::registerScreen(
        MVTeacherOrCourseRateDetailViewController::kClassName,
        [](const nlohmann::json& arguments) -> std::shared_ptr<ui::ViewController> {
            const int64_t courseId = int64ValueForKey(arguments, "courseId");
            const int64_t teacherId = int64ValueForKey(arguments, "teacherId");
            if (courseId > 0) {
                auto course = MVCourseInfoModel::create();
                course->courseId = courseId;
                return MVTeacherOrCourseRateDetailViewController::initWithCourse(
                    std::move(course), MVEvaluateListModel::initWithUserId(std::max<int64_t>(teacherId, 0), courseId));
            }
            if (teacherId <= 0)
                return nullptr;
            auto teacher = MVTeacherModel::create();
            teacher->mid = teacherId;
            return MVTeacherOrCourseRateDetailViewController::initWithTeacher(
                std::move(teacher), MVEvaluateListModel::initWithUserId(teacherId, 0));
        });
}
