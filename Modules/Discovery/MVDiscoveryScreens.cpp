/*
 * Makes two teacher filter screens available by class name, so that a caller can open them through
 * MVScreenRegistry with nothing but JSON arguments.
 */
#include "Discovery/MVDiscoveryScreens.h"

#include "Discovery/MVFilterTeacherController.h"
#include "Discovery/MVHomeFilterTeacherController.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

using nlohmann::json;

void registerDiscoveryScreens() {
    MVScreenRegistry::registerScreen(
        "MVFilterTeacherController", [](const json& arguments) -> std::shared_ptr<ui::ViewController> {
            auto label = MVUserLabelModel::labelWithAnyForm(dictionaryValueForKey(arguments, "label"));
            // Without a label id there is nothing to filter by, so the factory returns null and
            // whoever asked for the screen must handle that.
            if (!label || !label->labelID)
                return nullptr;
            return std::make_shared<MVFilterTeacherController>(label);
        });
    MVScreenRegistry::registerScreen("MVHomeFilterTeacherController", [](const json& arguments) {
        MVSelectedLabels selection;
        const json given = dictionaryValueForKey(arguments, "selectedLabels");
        // Entries whose value is not a string are skipped: {"a": "7", "b": 7} selects just a.
        for (const auto& [group, id] : given.items())
            if (id.is_string())
                selection[group] = id.get<std::string>();
        return std::make_shared<MVHomeFilterTeacherController>(MVTeacherLabelListModel::modelFromDisk(),
                                                               std::move(selection), nullptr);
    });
}
