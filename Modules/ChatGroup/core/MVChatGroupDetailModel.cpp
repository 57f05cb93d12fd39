/*
 * Maps a group's detail to and from the service's form and copies one detail into another. Members
 * pass through a pair of converters that drop what cannot be used.
 */
#include "ChatGroup/MVChatGroupDetailModel.h"

#include <optional>

namespace {

using Members = std::vector<std::shared_ptr<MVUserModel>>;

// A member the service describes badly is left out; the others still show.
std::optional<Members> membersFromServer(const nlohmann::json& value) {
    Members members;
    // Anything but an array gives an empty list, not a failed conversion.
    if (!value.is_array())
        return members;
    for (const auto& element : value)
        if (auto person = MVUserModel::modelFromResponseJSONDictionary(element))
            members.push_back(std::move(person));
    return members;
}

std::optional<nlohmann::json> membersToServer(const Members& members) {
    auto array = nlohmann::json::array();
    for (const auto& person : members)
        if (person)
            array.push_back(person->responseJSONDictionary().value_or(nlohmann::json::object()));
    return array;
}

} // namespace

void MVChatGroupDetailModel::describeProperties(QBPropertyTable<MVChatGroupDetailModel>& table) {
    describeBaseProperties(table, "info.");
    table
        .property("members", &MVChatGroupDetailModel::members,
                  QBPropertyOptions<MVChatGroupDetailModel, Members>{
                      .server = {"members"}, .transformer = {.forward = membersFromServer, .reverse = membersToServer}})
        .property("quiet", &MVChatGroupDetailModel::quiet, {.server = {"quiet"}});
}

void MVChatGroupDetailModel::mergeValuesFromDetail(const MVChatGroupDetailModel& from) {
    if (&from == this)
        return;
    // Goes through the property table, so a field described there is copied without a change here.
    for (const auto& property : modelClass().properties())
        property.copy(*this, from);
}
