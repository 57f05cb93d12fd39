/*
 * Fills the screen registry with factories that build catalogue pages from JSON arguments, and
 * installs the catalogue's source for course search. It must run before a screen is asked for by
 * name; the factories themselves run later, when a page is made.
 */
#include "CatalogueUI/MVCatalogueScreens.h"

#include "CatalogueUI/MVAllCourseGroupsController.h"
#include "CatalogueUI/MVAllCourseSubjectsController.h"
#include "CatalogueUI/MVCatalogueSearchCourseSource.h"
#include "CatalogueUI/MVCourseCategoryDetailController.h"
#include "CatalogueUI/MVCourseGroupDetailController.h"
#include "CatalogueUI/MVRecommendCourseTabViewController.h"

#include "Interface/Screens/MVScreenRegistry.h"

void registerCatalogueScreens() {
    MVCourseCategoryDetailController::registerScreen();
    MVCourseGroupDetailController::registerScreen();
    MVScreenRegistry::registerScreen(MVAllCourseGroupsController::kClassName, [](const nlohmann::json&) {
        return std::make_shared<MVAllCourseGroupsController>();
    });
    MVScreenRegistry::registerScreen(MVAllCourseSubjectsController::kClassName, [](const nlohmann::json& arguments) {
        std::vector<std::shared_ptr<MVCourseSubjectModel>> subjects;
        // Takes the subjects as JSON objects. A missing or non-array value opens an empty page,
        // and items that are not objects or give no model are skipped, so the page gets no null
        // subjects from here.
        if (auto it = arguments.find("subjects"); it != arguments.end() && it->is_array())
            for (const auto& item : *it)
                if (item.is_object())
                    if (auto subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(item))
                        subjects.push_back(subject);
        return std::make_shared<MVAllCourseSubjectsController>(std::move(subjects));
    });
    MVRecommendCourseTabViewController::registerScreen();
    MVCatalogueSearchCourseSource::install();
}
