#include "CourseUI/MVOfficialCourseScreens.h"

#include "CourseUI/MVOfficialCourseDetailController.h"
#include "CourseUI/MVSelectTeacherController.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Interface/Screens/MVScreenRegistry.h"

using nlohmann::json;

void registerOfficialCourseScreens() {
    // Openers name the course as "course_id" (links, lists) or "courseId" (banners); the teacher page presets
    // its own teacher as "selectedTeacherId".
    MVScreenRegistry::registerScreen(
        MVOfficialCourseDetailController::kClassName, [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            int64_t courseId = int64ValueForKey(arguments, "course_id");
            if (courseId <= 0)
                courseId = int64ValueForKey(arguments, "courseId");
            if (courseId <= 0)
                return nullptr;
            auto page =
                MVOfficialCourseDetailController::initWithCourseId(courseId, int64ValueForKey(arguments, "referId"));
            page->setChannel(int64ValueForKey(arguments, "channel", MVCourseEntryChannelDefault));
            if (const int64_t teacherId = int64ValueForKey(arguments, "selectedTeacherId"); teacherId > 0) {
                auto teacher = MVTeacherModel::create();
                teacher->mid = teacherId;
                page->setSelectedTeacher(teacher);
            }
            page->setHidesBottomBarWhenPushed(true);
            return page;
        });
    // The teachers of a course by its id, in a list of the chooser's own; hosts holding a list pass it directly.
    MVScreenRegistry::registerScreen(MVSelectTeacherController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const int64_t courseId = int64ValueForKey(arguments, "courseId");
                                         if (courseId <= 0)
                                             return nullptr;
                                         return MVSelectTeacherController::initWithCourseTeacherListModel(
                                             MVCourseTeacherListModel::initWithCourseId(courseId));
                                     });
}
