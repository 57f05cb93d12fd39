/*
 * Makes the discovery screens and their teacher tile available to other parts of the app. A single
 * call gives the followed-teacher grid its cell maker and filler, then registers one factory per
 * class name with MVScreenRegistry. A factory reads its JSON arguments when it is called and
 * returns a new controller, or null where the arguments cannot describe a screen.
 */
#include "Discovery/MVDiscoveryScreens.h"

#include "Discovery/MVFilterTeacherController.h"
#include "Discovery/MVHomeFilterTeacherController.h"
#include "Discovery/MVRecommendTeacherForKidsViewController.h"
#include "Discovery/MVRecommendTeacherTabViewController.h"
#include "Discovery/MVSearchTeacherController.h"
#include "Discovery/MVSearchTeacherSingleController.h"
#include "Discovery/MVUserCell.h"

#include "PeopleUI/MVFollowTeacherCell.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

using nlohmann::json;

void registerDiscoveryScreens() {
    // The followed-teacher grid shows the same tile as discovery.
    MVFollowTeacherCell::setTeacherCell(
        [] { return MVUserCell::cell(); },
        [](ui::CollectionViewCell& cell, const std::shared_ptr<MVTeacherModel>& teacher, bool showCrown) {
            // The filler receives a plain collection cell, so one of another type is left
            // untouched.
            if (auto* tile = dynamic_cast<MVUserCell*>(&cell))
                tile->setCellWithTeacher(teacher, showCrown);
        });
    MVScreenRegistry::registerScreen(
        "MVFilterTeacherController", [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            // A tag without an id has nothing to filter by, so no screen is made. The lambda
            // spells out its return type because nullptr and a shared_ptr would not deduce to one.
            auto label = MVUserLabelModel::labelWithAnyForm(dictionaryValueForKey(arguments, "label"));
            if (!label || !label->labelID)
                return nullptr;
            return std::make_shared<MVFilterTeacherController>(label);
        });
    MVScreenRegistry::registerScreen("MVHomeFilterTeacherController", [](const json& arguments) {
        MVSelectedLabels selection;
        // Kept in a named variable because items() only refers to the object; a temporary could be
        // gone before the loop runs. Ids that are not strings are skipped: {"a": "3", "b": 4}
        // selects only "a".
        const json given = dictionaryValueForKey(arguments, "selectedLabels");
        for (const auto& [group, id] : given.items())
            if (id.is_string())
                selection[group] = id.get<std::string>();
        // The catalogue is loaded inside the factory, so each opening reads what is on disk at
        // that moment.
        return std::make_shared<MVHomeFilterTeacherController>(MVTeacherLabelListModel::modelFromDisk(),
                                                               std::move(selection), nullptr);
    });
    MVScreenRegistry::registerScreen(MVSearchTeacherController::kClassName,
                                     [](const json&) { return std::make_shared<MVSearchTeacherController>(); });
    MVScreenRegistry::registerScreen(MVSearchTeacherSingleController::kClassName,
                                     [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
                                         const int64_t type = int64ValueForKey(arguments, "type");
                                         // With types running from 1 to 3, both 0 and 4 give null.
                                         // A missing keyword is accepted and becomes an empty one.
                                         if (type < MVSearchTypeTeacherName || type > MVSearchTypeCourseName)
                                             return nullptr;
                                         return std::make_shared<MVSearchTeacherSingleController>(
                                             stringValueForKey(arguments, "keyword").value_or(""), type);
                                     });
    MVScreenRegistry::registerScreen(MVRecommendTeacherTabViewController::kClassName, [](const json&) {
        return std::make_shared<MVRecommendTeacherTabViewController>();
    });
    MVScreenRegistry::registerScreen(MVRecommendTeacherForKidsViewController::kClassName, [](const json&) {
        return std::make_shared<MVRecommendTeacherForKidsViewController>();
    });
}
