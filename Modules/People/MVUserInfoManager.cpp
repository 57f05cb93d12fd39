/*
 * Caches persons by id as JSON text in usersDic, with remarks kept apart in aliases, keyed first
 * by account and then by person. Lookups go through index_, which maps a numeric id to an iterator
 * into usersDic, so code that clears or bulk-changes usersDic must call rebuildIndex afterwards.
 * Updates write the entry, file the remark under the signed-in account and save. The shared
 * instance is read from disk and then takes in the account's old file before anyone uses it.
 */
#include "People/MVUserInfoManager.h"

#include "Base/Services/QBAccountService.h"

#include "platform/Json.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

namespace {

// The whole key must be a number in range: "12" gives 12, while "12a" and an empty key give
// nothing.
std::optional<int64_t> userIdOfKey(const std::string& key) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    if (error != std::errc() || end != key.data() + key.size())
        return std::nullopt;
    return value;
}

std::string currentAccountKey() {
    return std::to_string(QBAccountService::shared()->mid());
}

void runStepHook(std::string_view step) {
    if (MVUserInfoManager::migrationStepHook)
        MVUserInfoManager::migrationStepHook(step);
}

} // namespace

// index_ is not listed because it is derived; it is rebuilt whenever these properties are loaded
// or reset.
void MVUserInfoManager::describeProperties(QBPropertyTable<MVUserInfoManager>& table) {
    table.property("usersDic", &MVUserInfoManager::usersDic).property("aliases", &MVUserInfoManager::aliases);
}

void MVUserInfoManager::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    auto it = dictionary.find("usersDic");
    // A dictionary without a usable usersDic empties the cache instead of leaving earlier entries
    // behind. The index is rebuilt in both cases, since its iterators may point at entries that
    // are gone.
    if (!dictionary.is_object() || it == dictionary.end() || !it->is_object())
        usersDic.clear();
    rebuildIndex();
}

void MVUserInfoManager::setDefaultValues() {
    QBModel::setDefaultValues();
    rebuildIndex();
}

std::shared_ptr<MVUserInfoManager> MVUserInfoManager::sharedManager() {
    return platform::Shared<MVUserInfoManager>::get([] {
        auto manager = modelFromDisk();
        manager->migrateOldFileOfAccount(QBAccountService::shared()->mid());
        return manager;
    });
}

void MVUserInfoManager::rebuildIndex() {
    index_.clear();
    index_.reserve(usersDic.size());
    // Keys that are not numbers stay in usersDic but cannot be found by id. If two keys read as
    // the same number, such as "7" and "07", emplace keeps the first one met.
    for (auto it = usersDic.begin(); it != usersDic.end(); ++it)
        if (auto userId = userIdOfKey(it->first))
            index_.emplace(*userId, it);
}

// The pointer leads into usersDic itself, so it must not be held across an update or a rebuild.
const std::string* MVUserInfoManager::entryForUserId(int64_t userId) const {
    auto it = index_.find(userId);
    return it == index_.end() ? nullptr : &it->second->second.text;
}

std::string MVUserInfoManager::aliasOfUser(int64_t userId) const {
    auto account = aliases.find(currentAccountKey());
    if (account == aliases.end())
        return {};
    auto alias = account->second.find(std::to_string(userId));
    return alias == account->second.end() ? std::string() : alias->second;
}

// Never returns null: an unknown person, or an entry that is not a JSON object, gives a model with
// just the id and any remark. The id is set last so that the stored text cannot change it.
std::shared_ptr<MVUserModel> MVUserInfoManager::userWithUserId(int64_t userId) const {
    auto user = MVUserModel::create();
    if (const auto* entry = entryForUserId(userId))
        if (const auto stored = platform::parseJson(*entry); stored.is_object())
            user->mergeValuesFromPropertyJSONDictionary(stored);
    // Whatever remark an entry carries came from some account; only this account's own counts.
    user->alias.reset();
    if (auto alias = aliasOfUser(userId); !alias.empty())
        user->alias = std::move(alias);
    user->mid = userId;
    return user;
}

void MVUserInfoManager::updateUser(const MVUserModel& user) {
    if (storeUser(user, currentAccountKey()))
        saveToDisk();
}

// Saves once for the whole batch, and not at all if nobody in it could be stored. The account is
// read once, so all remarks of a batch go under the same one.
void MVUserInfoManager::updateUsers(const std::vector<std::shared_ptr<MVUserModel>>& users) {
    bool stored = false;
    const auto account = currentAccountKey();
    // Rehashed once for the whole reply rather than step by step as the persons come in.
    index_.reserve(index_.size() + users.size());
    for (const auto& user : users)
        if (user && storeUser(*user, account))
            stored = true;
    if (stored)
        saveToDisk();
}

bool MVUserInfoManager::storeUser(const MVUserModel& user, const std::string& account) {
    if (user.mid <= 0)
        return false;
    auto key = std::to_string(user.mid);
    // The entry is the person's stored form written once, here, straight from the fields, remark left out. It is
    // written into a buffer kept for the next person and copied out at its length: a text grown in place would
    // be moved several times on the way.
    thread_local std::string written;
    written.clear();
    bool mended = false;
    // When writing fails the buffer may hold half an object, so it is replaced by an empty one
    // that still parses.
    if (!user.appendPropertyJSONText(written, mended, "alias"))
        written = "{}";
    noteMendedText(mended);
    QBJsonText entry{std::string(written)};
    // An empty remark reads as none: it is removed rather than kept, so most persons store no alias at all.
    if (user.alias && !user.alias->empty()) {
        // Only a real remark may create the account's map; the removal below uses find so that
        // clearing a remark does not add an empty map.
        aliases[account][key] = *user.alias;
    } else if (auto accountAliases = aliases.find(account); accountAliases != aliases.end()) {
        accountAliases->second.erase(key);
    }
    // A known person's text is swapped in place through the iterator, which leaves both key and
    // index as they are. Only a newly inserted key needs an index entry.
    if (auto known = index_.find(user.mid); known != index_.end()) {
        known->second->second = std::move(entry);
        return true;
    }
    auto [it, inserted] = usersDic.insert_or_assign(std::move(key), std::move(entry));
    if (inserted)
        index_.emplace(user.mid, it);
    return true;
}

void MVUserInfoManager::setUsersDic(const std::map<std::string, nlohmann::json>& users) {
    usersDic.clear();
    bool mended = false;
    // The source map is already sorted by key, so the end is the right hint for each insertion.
    for (const auto& [key, entry] : users)
        usersDic.emplace_hint(usersDic.end(), key, QBJsonText::of(entry, mended));
    noteMendedText(mended);
    rebuildIndex();
}

// The order protects the data: merge in memory, save the new file, and only then delete the old
// one. If it stops before the deletion, the old file is still there and the next creation merges
// it again.
void MVUserInfoManager::migrateOldFileOfAccount(int64_t accountId) {
    const auto accountKey = std::to_string(accountId);
    const auto oldPath = platform::Sandbox::documents() / (objectClass().name() + accountKey);
    std::error_code error;
    if (!std::filesystem::is_regular_file(oldPath, error))
        return;
    std::ifstream in(oldPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // With exceptions turned off, unreadable text gives a discarded value, which is not an object,
    // so the merge is skipped.
    const auto old = nlohmann::json::parse(bytes.str(), nullptr, false);
    if (old.is_object()) {
        if (auto users = old.find("usersDic"); users != old.end() && users->is_object()) {
            bool mended = false;
            for (auto it = users->begin(); it != users->end(); ++it) {
                auto entry = it.value().is_object() ? it.value() : nlohmann::json::object();
                // The old file was this account's own: its remarks are this account's.
                if (auto alias = entry.find("alias"); alias != entry.end()) {
                    // For account 5, an entry "7" with the alias "Bo" becomes aliases["5"]["7"] =
                    // "Bo". The alias is then erased from the entry, as is one that is not a
                    // string, so shared entries carry no remark.
                    if (alias->is_string())
                        aliases[accountKey][it.key()] = alias->get<std::string>();
                    entry.erase(alias);
                }
                usersDic.insert_or_assign(it.key(), QBJsonText::of(entry, mended));
            }
            noteMendedText(mended);
            // The entries above were inserted without touching index_, so they can be found by id
            // only after this.
            rebuildIndex();
        }
    }
    runStepHook("merged");
    const auto path = objectClass().savePath();
    if (!path || !savePropertyFormToPath(*path)) {
        spdlog::warn("user cache: the merged cache could not be written; the old file {} stays", oldPath.string());
        return;
    }
    runStepHook("saved");
    // The error code keeps a failed removal from throwing; the file then simply remains.
    std::filesystem::remove(oldPath, error);
    runStepHook("deleted");
}
