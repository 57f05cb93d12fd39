#include "People/MVUserInfoManager.h"

#include "Base/QBPendingSaves.h"
#include "Base/Services/QBAccountService.h"

#include "platform/Dispatch.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/MainLoopChecker.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "platform/WeakCall.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include <spdlog/spdlog.h>

namespace {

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

constexpr std::string_view kUserCacheSave = "MVUserInfoManager.save";
constexpr std::string_view kUsersSeenKey = "usersSeen";

// The cache's file is written on a queue of its own. Each write carries the number it was handed over with, and
// one that a newer write has overtaken before it started is dropped: only the newest bytes are worth the disk.
struct UserCacheFileQueue {
    std::shared_ptr<platform::DispatchQueue> queue = platform::DispatchQueue::serial(std::string(kUserCacheSave));
    std::atomic<uint64_t> newest{0};
};

std::shared_ptr<UserCacheFileQueue> userCacheFileQueue() {
    return platform::Shared<UserCacheFileQueue>::get();
}

} // namespace

void MVUserInfoManager::describeProperties(QBPropertyTable<MVUserInfoManager>& table) {
    MV_CHECK_MAIN_LOOP();
    table.property("usersDic", &MVUserInfoManager::usersDic).property("aliases", &MVUserInfoManager::aliases);
}

void MVUserInfoManager::mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) {
    MV_CHECK_MAIN_LOOP();
    QBModel::mergeValuesFromPropertyJSONDictionary(dictionary);
    auto it = dictionary.find("usersDic");
    if (!dictionary.is_object() || it == dictionary.end() || !it->is_object())
        usersDic.clear();
    seenOnLoad_.clear();
    if (dictionary.is_object())
        if (auto seen = dictionary.find(kUsersSeenKey); seen != dictionary.end() && seen->is_array())
            for (const auto& id : *seen)
                if (id.is_number_integer())
                    seenOnLoad_.push_back(id.get<int64_t>());
    rebuildIndex();
    // An earlier file held every person ever met: past the bound, the next save writes it smaller.
    if (keepToBound())
        saveSoon();
}

void MVUserInfoManager::setDefaultValues() {
    MV_CHECK_MAIN_LOOP();
    QBModel::setDefaultValues();
    rebuildIndex();
}

std::shared_ptr<MVUserInfoManager> MVUserInfoManager::sharedManager() {
    MV_CHECK_MAIN_LOOP();
    return platform::Shared<MVUserInfoManager>::get([] {
        auto manager = modelFromDisk();
        manager->migrateOldFileOfAccount(QBAccountService::shared()->mid());
        return manager;
    });
}

void MVUserInfoManager::rebuildIndex() {
    index_.clear();
    index_.reserve(usersDic.size());
    seenOrder_.clear();
    unorderedCount_ = 0;
    for (auto it = usersDic.begin(); it != usersDic.end(); ++it)
        if (auto userId = userIdOfKey(it->first))
            index_.emplace(*userId, Entry{it, seenOrder_.end(), false});
    // The ids the file ranked go last, in its order; the rest, unranked, before them in id order.
    for (int64_t userId : seenOnLoad_)
        if (auto it = index_.find(userId); it != index_.end() && !it->second.ordered) {
            it->second.seen = seenOrder_.insert(seenOrder_.end(), userId);
            it->second.ordered = true;
        }
    seenOnLoad_.clear();
    std::vector<int64_t> unranked;
    for (const auto& [userId, entry] : index_)
        if (!entry.ordered)
            unranked.push_back(userId);
    std::sort(unranked.begin(), unranked.end());
    const auto firstRanked = seenOrder_.begin();
    for (int64_t userId : unranked)
        index_.at(userId).seen = seenOrder_.insert(firstRanked, userId);
    unorderedCount_ = unranked.size();
}

void MVUserInfoManager::noteMet(Entry& entry) {
    if (!entry.ordered) {
        entry.ordered = true;
        --unorderedCount_;
    }
    seenOrder_.splice(seenOrder_.end(), seenOrder_, entry.seen);
}

bool MVUserInfoManager::keepToBound() {
    bool dropped = false;
    while (index_.size() > kMaxUsers && !seenOrder_.empty()) {
        const int64_t userId = seenOrder_.front();
        auto it = index_.find(userId);
        if (it != index_.end()) {
            if (!it->second.ordered)
                --unorderedCount_;
            usersDic.erase(it->second.stored);
            index_.erase(it);
        }
        seenOrder_.pop_front();
        const auto key = std::to_string(userId);
        for (auto& [account, remarks] : aliases)
            remarks.erase(key);
        dropped = true;
    }
    return dropped;
}

std::vector<int64_t> MVUserInfoManager::idsBySeen() const {
    MV_CHECK_MAIN_LOOP();
    return {seenOrder_.begin(), seenOrder_.end()};
}

const std::string* MVUserInfoManager::entryForUserId(int64_t userId) const {
    MV_CHECK_MAIN_LOOP();
    auto it = index_.find(userId);
    return it == index_.end() ? nullptr : &it->second.stored->second.text;
}

std::string MVUserInfoManager::aliasOfUser(int64_t userId) const {
    auto account = aliases.find(currentAccountKey());
    if (account == aliases.end())
        return {};
    auto alias = account->second.find(std::to_string(userId));
    return alias == account->second.end() ? std::string() : alias->second;
}

std::shared_ptr<MVUserModel> MVUserInfoManager::userWithUserId(int64_t userId) const {
    MV_CHECK_MAIN_LOOP();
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
    MV_CHECK_MAIN_LOOP();
    if (!storeUser(user, currentAccountKey()))
        return;
    keepToBound();
    saveSoon();
}

void MVUserInfoManager::updateUsers(const std::vector<std::shared_ptr<MVUserModel>>& users) {
    MV_CHECK_MAIN_LOOP();
    bool stored = false;
    const auto account = currentAccountKey();
    // Rehashed once for the whole reply rather than step by step as the persons come in.
    index_.reserve(index_.size() + users.size());
    for (const auto& user : users)
        if (user && storeUser(*user, account))
            stored = true;
    if (!stored)
        return;
    keepToBound();
    saveSoon();
}

void MVUserInfoManager::saveSoon() {
    // Not yet owned (a cache being made from its file): its maker saves it if it must.
    std::weak_ptr<MVUserInfoManager> weak = std::static_pointer_cast<MVUserInfoManager>(weak_from_this().lock());
    if (weak.expired())
        return;
    saveWaiting_ = true;
    auto& loop = platform::RunLoop::main();
    loop.cancelPreviousPerformRequests(this, kUserCacheSave);
    loop.performAfterDelay(this, kUserCacheSave, kSaveDelay,
                           platform::weakCall(weak, &MVUserInfoManager::writeInBackground));
    // Written at once should the process end first.
    QBPendingSaves::note(this, std::string(kUserCacheSave), [weak] {
        if (auto self = weak.lock())
            self->flushSave();
        else
            waitForSaves();
    });
}

void MVUserInfoManager::writeInBackground() {
    saveWaiting_ = false;
    platform::RunLoop::main().cancelPreviousPerformRequests(this, kUserCacheSave);
    const auto path = objectClass().savePath();
    if (!path)
        return;
    // The text is made here, where the cache lives; the worker only writes it.
    auto writes = userCacheFileQueue();
    const uint64_t number = ++writes->newest;
    writes->queue->async([writes, number, path = *path, text = fileText()] {
        if (writes->newest.load() != number)
            return;
        if (saveQueueHook)
            saveQueueHook();
        platform::writeFileAtomically(path, text);
    });
    // A write on its way still counts as a save to finish before the process ends.
    QBPendingSaves::note(this, std::string(kUserCacheSave), [] { waitForSaves(); });
}

void MVUserInfoManager::flushSave() {
    MV_CHECK_MAIN_LOOP();
    if (saveWaiting_)
        writeInBackground();
    QBPendingSaves::forget(this, std::string(kUserCacheSave));
    waitForSaves();
}

void MVUserInfoManager::waitForSaves() {
    MV_CHECK_MAIN_LOOP();
    userCacheFileQueue()->queue->sync([] {});
}

std::string MVUserInfoManager::fileText() const {
    MV_CHECK_MAIN_LOOP();
    std::string text = propertyJSONDataForSaving();
    if (seenOrder_.size() <= unorderedCount_ || text.size() < 2 || text.back() != '}')
        return text;
    // After the entries, in key order as the rest of the form: the ids of the persons in the order they were met.
    text.pop_back();
    if (text.size() > 1)
        text.push_back(',');
    text += "\"";
    text += kUsersSeenKey;
    text += "\":[";
    bool first = true;
    for (auto it = std::next(seenOrder_.begin(), static_cast<long>(unorderedCount_)); it != seenOrder_.end(); ++it) {
        if (!first)
            text.push_back(',');
        first = false;
        text += std::to_string(*it);
    }
    text += "]}";
    return text;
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
    if (!user.appendPropertyJSONText(written, mended, "alias"))
        written = "{}";
    noteMendedText(mended);
    QBJsonText entry{std::string(written)};
    // An empty remark reads as none: it is removed rather than kept, so most persons store no alias at all.
    if (user.alias && !user.alias->empty()) {
        aliases[account][key] = *user.alias;
    } else if (auto accountAliases = aliases.find(account); accountAliases != aliases.end()) {
        accountAliases->second.erase(key);
    }
    if (auto known = index_.find(user.mid); known != index_.end()) {
        known->second.stored->second = std::move(entry);
        noteMet(known->second);
        return true;
    }
    auto [it, inserted] = usersDic.insert_or_assign(std::move(key), std::move(entry));
    if (inserted)
        index_.emplace(user.mid, Entry{it, seenOrder_.insert(seenOrder_.end(), user.mid), true});
    return true;
}

void MVUserInfoManager::setUsersDic(const std::map<std::string, nlohmann::json>& users) {
    MV_CHECK_MAIN_LOOP();
    usersDic.clear();
    bool mended = false;
    for (const auto& [key, entry] : users)
        usersDic.emplace_hint(usersDic.end(), key, QBJsonText::of(entry, mended));
    noteMendedText(mended);
    rebuildIndex();
}

void MVUserInfoManager::migrateOldFileOfAccount(int64_t accountId) {
    MV_CHECK_MAIN_LOOP();
    const auto accountKey = std::to_string(accountId);
    const auto oldPath = platform::Sandbox::documents() / (objectClass().name() + accountKey);
    std::error_code error;
    if (!std::filesystem::is_regular_file(oldPath, error))
        return;
    std::ifstream in(oldPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto old = platform::parseJson(bytes.str());
    if (old.is_object()) {
        if (auto users = old.find("usersDic"); users != old.end() && users->is_object()) {
            bool mended = false;
            for (auto it = users->begin(); it != users->end(); ++it) {
                auto entry = it.value().is_object() ? it.value() : nlohmann::json::object();
                // The old file was this account's own: its remarks are this account's.
                if (auto alias = entry.find("alias"); alias != entry.end()) {
                    if (alias->is_string())
                        aliases[accountKey][it.key()] = alias->get<std::string>();
                    entry.erase(alias);
                }
                auto [stored, inserted] = usersDic.insert_or_assign(it.key(), QBJsonText::of(entry, mended));
                // Met as the fold runs: they rank after what the shared file held.
                if (auto userId = userIdOfKey(it.key())) {
                    if (auto known = index_.find(*userId); known != index_.end())
                        noteMet(known->second);
                    else
                        index_.emplace(*userId, Entry{stored, seenOrder_.insert(seenOrder_.end(), *userId), true});
                }
            }
            noteMendedText(mended);
            keepToBound();
        }
    }
    runStepHook("merged");
    const auto path = objectClass().savePath();
    // Written here, at once: no older write may land after it, and the old file goes only once it is on disk.
    if (path) {
        ++userCacheFileQueue()->newest;
        waitForSaves();
    }
    if (!path || !platform::writeFileAtomically(*path, fileText())) {
        spdlog::warn("user cache: the merged cache could not be written; the old file {} stays", oldPath.string());
        return;
    }
    runStepHook("saved");
    std::filesystem::remove(oldPath, error);
    runStepHook("deleted");
}
