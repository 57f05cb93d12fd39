/*
 * Reads teacher tags whose keys may come in either of two forms, and compares them by id alone.
 * The property table pairs each field with its server key, while labelWithAnyForm looks the keys
 * up itself.
 */
#include "People/MVUserLabelModel.h"

#include <functional>

void MVUserLabelModel::describeProperties(QBPropertyTable<MVUserLabelModel>& table) {
    table.property("groupName", &MVUserLabelModel::groupName, {.server = {"group"}})
        .property("labelID", &MVUserLabelModel::labelID, {.server = {"label"}})
        .property("name", &MVUserLabelModel::name, {.server = {"name"}});
}

std::shared_ptr<MVUserLabelModel> MVUserLabelModel::labelWithAnyForm(const nlohmann::json& dictionary) {
    if (!dictionary.is_object())
        return nullptr;
    auto label = create();
    // A value that is not a string counts as missing, so {"label": 7, "labelID": "7"} gives "7";
    // an empty string under the server key still wins.
    auto text = [&](const char* serverKey, const char* storedKey) -> std::optional<std::string> {
        for (const char* key : {serverKey, storedKey}) {
            auto it = dictionary.find(key);
            if (it != dictionary.end() && it->is_string())
                return it->get<std::string>();
        }
        return std::nullopt;
    };
    label->groupName = text("group", "groupName");
    label->labelID = text("label", "labelID");
    label->name = text("name", "name");
    return label;
}

std::shared_ptr<MVUserLabelModel> MVUserLabelModel::moreLabel() {
    auto label = create();
    label->name = " \u00b7\u00b7\u00b7 ";
    label->labelID = "";
    return label;
}

bool MVUserLabelModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    if (&other.objectClass() != &objectClass())
        return false;
    return labelID == static_cast<const MVUserLabelModel&>(other).labelID;
}

// A missing id and an empty one hash alike though isEqual tells them apart: a mere collision, as
// equal tags still share a hash.
size_t MVUserLabelModel::hash() const {
    return std::hash<std::string>{}(labelID.value_or(""));
}
