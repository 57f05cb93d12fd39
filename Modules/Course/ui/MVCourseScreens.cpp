/*
 * Connects the course screens with the registry, which builds a screen from a class name and JSON
 * arguments. The makers for lists follow one path: read the id, refuse it if it is not positive,
 * create the list model, build the screen around it, then ask for the first page. Some screens
 * register themselves and are only called from here. The purchase flow gets a maker of its own,
 * because it needs a callback that JSON cannot carry.
 */
#include "CourseUI/MVCourseScreens.h"

#include "CourseUI/MVCourseDetailController.h"
#include "CourseUI/MVCourseDetailServices.h"
#include "CourseUI/MVCoursePhotosViewController.h"
#include "CourseUI/MVCourseStudentsController.h"
#include "CourseUI/MVCreateOrEditCourseController.h"
#include "CourseUI/MVOfficialCourseScreens.h"
#include "CourseUI/MVPurchaseCallFlow.h"
#include "CourseUI/MVPurchasedCourseScreens.h"
#include "CourseUI/MVSelectTeacherController.h"
#include "CourseUI/MVStudentCourseController.h"
#include "CourseUI/MVTeacherCourseController.h"
#include "CourseUI/MVTeacherMyCourseController.h"
#include "CourseUI/MVTeacherPageCourseList.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/Localized.h"

using nlohmann::json;

// Openers that hold the list object hand it to the screen themselves. Through the registry they can pass only
// ids: the screen then gets a list of its own whose first page the maker asks for.
void registerCourseScreens() {
    // These classes hold their own registration; only the call is made here.
    MVCourseDetailController::registerScreen();
    MVCreateOrEditCourseController::registerScreen();
    MVTeacherMyCourseController::registerScreen();
    MVTeacherPageCourseList::install();
    MVCourseDetailServices::installRatings();
    // The return type is spelled out because the maker returns nullptr in one place and a derived
    // pointer in another, from which no single type could be deduced.
    MVScreenRegistry::registerScreen(
        MVTeacherCourseController::kClassName, [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            const int64_t teacherId = int64ValueForKey(arguments, "teacherId");
            // Without a positive id there is no list to ask for, so the maker gives no screen.
            if (teacherId <= 0)
                return nullptr;
            auto list = MVCourseTeacherCourseListModel::initWithTeacherId(teacherId);
            // The title falls back to the localized "全部课程" when the arguments carry no
            // customTitle.
            auto screen = MVTeacherCourseController::initWithTeacherCourseList(
                list, stringValueForKey(arguments, "customTitle").value_or(platform::localized("全部课程")));
            screen->setCourseChannel(int64ValueForKey(arguments, "courseChannel", MVCourseEntryChannelDefault));
            // Asked for after the screen has been built around the same list object, so the page
            // arrives in the list the screen shows.
            MVCoursePagedListController::loadFirstPageForRegistry(list);
            return screen;
        });
    MVScreenRegistry::registerScreen(
        MVStudentCourseController::kClassName, [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            const int64_t userId = int64ValueForKey(arguments, "userId");
            if (userId <= 0)
                return nullptr;
            // The type picks the strategy of the purchase list; without one the default strategy
            // is used.
            auto list = MVCourseDealInfoListModel::initWithUserId(
                userId, int64ValueForKey(arguments, "type", MVCourseDealListStrategyDefault));
            auto screen = MVStudentCourseController::initWithCourseList(list);
            MVCoursePagedListController::loadFirstPageForRegistry(list);
            return screen;
        });
    MVScreenRegistry::registerScreen(MVCourseStudentsController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const int64_t courseId = int64ValueForKey(arguments, "courseId");
                                         if (courseId <= 0)
                                             return nullptr;
                                         auto list = MVCourseStudentListModel::initWithCourseId(courseId);
                                         // The number sold comes from the opener and goes into the
                                         // title. It is not counted from the list, which holds
                                         // only the pages loaded.
                                         auto screen = MVCourseStudentsController::initWithCourseStudentListModel(
                                             list, int64ValueForKey(arguments, "inCourseNum"));
                                         MVCoursePagedListController::loadFirstPageForRegistry(list);
                                         return screen;
                                     });
    // The photos in their stored form (thumbUrl, oriUrl).
    MVScreenRegistry::registerScreen(MVCoursePhotosViewController::kClassName, [](const json& arguments) {
        // The pictures themselves are the argument, so there is no id to check and no page to
        // load.
        return MVCoursePhotosViewController::initWithImages(
            MVImageModel::modelsFromPropertyJSONArray(arrayValueForKey(arguments, "images")));
    });
    registerPurchasedCourseScreens();
    registerOfficialCourseScreens();
    // A purchase's call on an official course without a teacher chooses one on the real chooser, which hands the
    // choice back (a registry screen could not).
    MVPurchaseCallFlow::setTeacherChooserMaker(
        [](const std::shared_ptr<MVCourseTeacherListModel>& list, MVPurchaseCallFlow::TeacherSelectBlock block) {
            // The block is set before the chooser is handed over, so it is in place by the time a
            // teacher can be tapped.
            auto chooser = MVSelectTeacherController::initWithCourseTeacherListModel(list);
            chooser->setTeacherSelectBlock(std::move(block));
            // The cast gives the lambda the base pointer as its return type.
            return std::static_pointer_cast<ui::ViewController>(chooser);
        });
}
