/*
 * Holds one list of course subjects for the process, backed by a file. The first sharedManager
 * call loads the file and then starts a refresh, whose success writes the list back to the same
 * storePath. categoryWithId searches what is in memory at that moment and does not wait for the
 * refresh.
 */
#include "Catalogue/MVCourseCategoryManager.h"

#include "platform/MainLoopChecker.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

namespace {

constexpr char kCourseCategoriesFileName[] = "course_categories";

} // namespace

std::shared_ptr<MVCourseCategoryManager> MVCourseCategoryManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVCourseCategoryManager>::get([] {
        auto manager = std::make_shared<MVCourseCategoryManager>();
        // Must run before update, which dereferences the list this step sets.
        manager->recoverDataFromDisk();
        manager->update();
        return manager;
    });
}

std::filesystem::path MVCourseCategoryManager::storePath() {
    MV_CHECK_MAIN_LOOP();
    return platform::Sandbox::documents() / kCourseCategoriesFileName;
}

void MVCourseCategoryManager::recoverDataFromDisk() {
    MV_CHECK_MAIN_LOOP();
    categories = MVCourseSubjectListModel::modelFromDiskWithPath(storePath());
    // Keeps the pointer non-null, since update and categoryWithId use it unchecked.
    if (!categories)
        categories = MVCourseSubjectListModel::create();
}

void MVCourseCategoryManager::update() {
    MV_CHECK_MAIN_LOOP();
    // The list saves itself: a store dropped by a test reset leaves the refresh nothing to write to.
    std::weak_ptr<MVCourseSubjectListModel> weakList = categories;
    categories->getListAtFirst(true,
                               [weakList] {
                                   if (auto list = weakList.lock())
                                       list->saveToDiskWithPath(storePath());
                               },
                               {});
}

std::shared_ptr<MVCourseSubjectModel> MVCourseCategoryManager::categoryWithId(int64_t subjectId) const {
    MV_CHECK_MAIN_LOOP();
    // The list holds base-class models; an item of another type casts to null and is passed over.
    for (const auto& item : categories->list())
        if (auto subject = std::dynamic_pointer_cast<MVCourseSubjectModel>(item);
            subject && subject->subjectId == subjectId)
            return subject;
    return nullptr;
}
