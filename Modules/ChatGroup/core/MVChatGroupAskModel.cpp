/*
 * Reads a join request from the service or from disk, and compares requests by value. Defaults,
 * merges and server reads end in fillMissing, so callers can follow user and chatGroupBase without
 * a null check.
 */
#include "ChatGroup/MVChatGroupAskModel.h"

#include <functional>

void MVChatGroupAskModel::describeProperties(QBPropertyTable<MVChatGroupAskModel>& table) {
    using Person = std::shared_ptr<MVUserModel>;
    using Group = std::shared_ptr<MVChatGroupBaseModel>;
    table.property("askTime", &MVChatGroupAskModel::askTime, {.server = {"ut"}})
        .property("user", &MVChatGroupAskModel::user,
                  QBPropertyOptions<MVChatGroupAskModel, Person>{
                      .server = {"user"},
                      .transformer = {.forward = [](const nlohmann::json& value) -> std::optional<Person> {
                          // A person that cannot be read becomes an empty one, so the request
                          // itself is kept.
                          auto person = MVUserModel::modelFromResponseJSONDictionary(value);
                          return person ? person : MVUserModel::create();
                      }}})
        .property("chatGroupBase", &MVChatGroupAskModel::chatGroupBase,
                  QBPropertyOptions<MVChatGroupAskModel, Group>{
                      .server = {"group"},
                      .transformer = {.forward = [](const nlohmann::json& value) -> std::optional<Group> {
                          auto group = MVChatGroupBaseModel::modelFromResponseJSONDictionary(value);
                          return group ? group : MVChatGroupBaseModel::create();
                      }}});
}

void MVChatGroupAskModel::setDefaultValues() {
    QBModel::setDefaultValues();
    // Each request its own empty person and group: a shared default would be changed through every request.
    fillMissing();
}

// Filled after the base merge, because the merge may leave either pointer null.
void MVChatGroupAskModel::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    fillMissing();
}

void MVChatGroupAskModel::fillMissing() {
    if (!user)
        user = MVUserModel::create();
    if (!chatGroupBase)
        chatGroupBase = MVChatGroupBaseModel::create();
}

bool MVChatGroupAskModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // The exact class is checked first, which makes the cast below valid.
    if (&objectClass() != &other.objectClass())
        return false;
    const auto& ask = static_cast<const MVChatGroupAskModel&>(other);
    // A null person or group compares as id 0, the same as an empty one.
    const auto mid = [](const std::shared_ptr<MVUserModel>& person) { return person ? person->mid : 0; };
    const auto dialog = [](const std::shared_ptr<MVChatGroupBaseModel>& group) { return group ? group->dialogId : 0; };
    return askTime == ask.askTime && mid(user) == mid(ask.user) && dialog(chatGroupBase) == dialog(ask.chatGroupBase);
}

// The group's dialog id is left out, which keeps equal requests on equal hashes. One person asking
// for two groups in the same second collides, and isEqual tells the two apart.
size_t MVChatGroupAskModel::hash() const {
    return std::hash<int64_t>()(askTime) ^ std::hash<int64_t>()(user ? user->mid : 0);
}

std::shared_ptr<MVChatGroupAskModel> MVChatGroupAskModel::askFromServer(const nlohmann::json& dictionary) {
    auto ask = modelFromResponseJSONDictionary(dictionary);
    if (ask)
        ask->fillMissing();
    return ask;
}
