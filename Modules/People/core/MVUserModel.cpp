/*
 * Derives what the interface shows of a person (name, badges, flag) from the stored fields, and
 * finds persons in the JSON arrays that replies carry. Badge texts and images start from the
 * one-byte codes packed in specialType; images and flags are then looked up in shared managers.
 * Identity is the exact class plus mid, and the array look-ups match on mid too.
 */
#include "People/MVUserModel.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Resource/MVCountryInfoManager.h"
#include "Resource/MVCountryInfoModel.h"

#include "platform/SharedFrom.h"
#include "platform/StringTable.h"

#include <functional>
#include <unordered_map>

void MVUserModel::describeProperties(QBPropertyTable<MVUserModel>& table) {
    describePersonProperties(table, "", true);
}

std::string MVUserModel::nickname() const {
    if (alias && !alias->empty())
        return *alias;
    return name.value_or("");
}

std::string MVUserModel::authTypeImageUrl() const {
    return MVAppConfigManager::sharedManager()->userAuthTypeImageUrlWithType(authType());
}

std::string MVUserModel::hatTypeImageUrl() const {
    return MVAppConfigManager::sharedManager()->userHatTypeImageUrlWithType(hatType());
}

// The Chinese text is itself the key for the string table. For example, a specialType of 0x010201
// has auth 1, hat 2 and signed 1, so this gives the text of case 1 and signedTypeText gives its
// own.
std::string MVUserModel::authTypeText() const {
    switch (authType()) {
    case 1:
        return platform::StringTable::shared().localizedString("官方客服");
    case 2:
        return platform::StringTable::shared().localizedString("小团长");
    default:
        return "";
    }
}

std::string MVUserModel::signedTypeText() const {
    if (signedType() != 1)
        return "";
    return platform::StringTable::shared().localizedString("禾鸥签约教师");
}

std::optional<std::string> MVUserModel::jackUrl() const {
    if (!country)
        return std::nullopt;
    auto info = MVCountryInfoManager::sharedManager()->countryInfoWithDomain(*country);
    if (!info)
        return std::nullopt;
    return info->jackUrl;
}

bool MVUserModel::isEqual(const QBModel& other) const {
    if (this == &other)
        return true;
    // Comparing the exact class keeps the answer the same from both sides and makes the cast below
    // valid.
    if (&other.objectClass() != &objectClass())
        return false;
    return mid == static_cast<const MVUserModel&>(other).mid;
}

size_t MVUserModel::hash() const {
    return std::hash<int64_t>{}(mid);
}

nlohmann::json MVUserModel::chatContent() const {
    // Going through a plain person drops a subclass's own fields and any key prefix of its table,
    // so the card has the same flat keys whoever is sent.
    auto plain = userWithuser<MVUserModel>(sharedFrom(this));
    return plain->responseJSONDictionary().value_or(nlohmann::json::object());
}

std::shared_ptr<MVUserModel> MVUserModel::userWithId(int64_t userId, const nlohmann::json& userJsonArray) {
    // An element without an id keeps mid at its default 0, so looking for 0 would match a person
    // nobody asked for.
    if (userId == 0 || !userJsonArray.is_array())
        return nullptr;
    for (const auto& element : userJsonArray) {
        if (!element.is_object())
            continue;
        auto user = modelFromResponseJSONDictionary(element);
        if (user && user->mid == userId)
            return user;
    }
    return nullptr;
}

std::vector<std::shared_ptr<MVUserModel>> MVUserModel::usersWithIds(const std::vector<int64_t>& userIds,
                                                                    const nlohmann::json& userJsonArray) {
    // One pass over the array: the first person of each id, as userWithId would find it.
    std::unordered_map<int64_t, std::shared_ptr<MVUserModel>> byId;
    if (userJsonArray.is_array()) {
        for (const auto& element : userJsonArray) {
            if (!element.is_object())
                continue;
            auto user = modelFromResponseJSONDictionary(element);
            // emplace leaves an entry already there untouched, which is what makes the first of
            // two persons with one id win.
            if (user && user->mid != 0)
                byId.emplace(user->mid, std::move(user));
        }
    }
    std::vector<std::shared_ptr<MVUserModel>> users;
    // A repeated id gives the same object again: ids 5, 9, 5 with only 5 in the array give two
    // pointers to one person.
    for (int64_t userId : userIds) {
        auto it = byId.find(userId);
        if (it != byId.end())
            users.push_back(it->second);
    }
    return users;
}
