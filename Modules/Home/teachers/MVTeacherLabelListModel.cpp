/*
 * Fetches the teacher tags, arranges them in groups and keeps the groups as a stored property. A
 * reply passes through rebuildWithData, is saved to disk and only then reported to the caller, so
 * the success block already sees the new groups. The stored form is an array of arrays, one inner
 * array for each group, with the synthetic first label stored like the others.
 */
#include "Discovery/MVTeacherLabelListModel.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/SharedFrom.h"
#include "platform/StringTable.h"

using nlohmann::json;

namespace {

// Makes a new label on each call, because rebuildWithData writes the group's name into it; one
// shared label would end up with the name of the last group.
std::shared_ptr<MVUserLabelModel> noLimitLabel() {
    auto label = MVUserLabelModel::create();
    label->name = platform::StringTable::shared().localizedString("不限");
    return label;
}

} // namespace

void MVTeacherLabelListModel::describeProperties(QBPropertyTable<MVTeacherLabelListModel>& table) {
    QBStoredForm<MVTeacherLabelListModel> form{[](const MVTeacherLabelListModel& model) -> std::optional<json> {
                                                   json groups = json::array();
                                                   for (const auto& group : model.groups)
                                                       groups.push_back(propertyJSONDictionaryArrayWithModels(group));
                                                   return groups;
                                               },
                                               [](MVTeacherLabelListModel& model, const json& value) {
                                                   // A stored value of the wrong kind leaves the
                                                   // current groups as they are; inside a proper array,
                                                   // entries that are not arrays are skipped.
                                                   if (!value.is_array())
                                                       return;
                                                   model.groups.clear();
                                                   for (const auto& group : value)
                                                       if (group.is_array())
                                                           model.groups.push_back(
                                                               MVUserLabelModel::modelsFromPropertyJSONArray(group));
                                               }};
    table.property("groups", &MVTeacherLabelListModel::groups, {.storedForm = std::move(form)});
}

std::shared_ptr<QBRequestHandle> MVTeacherLabelListModel::uploadLabelsWithSuccess(Success success,
                                                                                  MVErrorFailure failure) {
    // The reply block holds this pointer, so the model stays alive until the request lets go of
    // the block, even if the caller has dropped it.
    auto self = sharedFrom(this);
    return MVHttpRequest::postWithSuffix(
        kLabelsPath, json::object(),
        [self, success](const json& data, const std::optional<std::string>&) {
            self->rebuildWithData(data);
            self->saveToDiskImmediately();
            if (success)
                success();
        },
        std::move(failure));
}

void MVTeacherLabelListModel::rebuildWithData(const json& data) {
    // Filled aside and moved in at the end, so the old groups stay whole while the reply is read.
    std::vector<Group> rebuilt;
    for (const auto& element : arrayValueForKey(data, "ulabels")) {
        if (!element.is_array())
            continue;
        Group group{noLimitLabel()};
        for (const auto& item : element)
            if (auto label = MVUserLabelModel::modelFromResponseJSONDictionary(item))
                group.push_back(std::move(label));
        // An element with two usable tags gives a group of three, and the first label takes its
        // name from index 1. With no usable tag the group holds one label, and there is no name to
        // copy.
        if (group.size() > 1)
            group.front()->groupName = group[1]->groupName;
        rebuilt.push_back(std::move(group));
    }
    groups = std::move(rebuilt);
}

std::string MVTeacherLabelListModel::labelGroupNameWithIndex(size_t index) const {
    // The size checks come first, because index 1 exists only in a group of two or more; the
    // pointer check covers an empty entry in the public groups.
    if (index >= groups.size() || groups[index].size() < 2 || !groups[index][1])
        return "";
    return groups[index][1]->groupName.value_or("");
}
