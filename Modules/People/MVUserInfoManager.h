#pragma once

#include "People/MVUserModel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

// Every person the phone has met in chat, by id, so that rows can show a name and an avatar for a bare id
// without asking the service. One file for every account that signs in on the phone; entries are never
// removed. Remark names are the exception: a remark belongs to the account that gave it, so the cache keeps
// them per account and never hands one account's remarks to another. Main run loop only.
class MVUserInfoManager : public QBModelOf<MVUserInfoManager, QBModel, "MVUserInfoManager"> {
public:
    // User id in decimal → the person's stored form, remark left out, kept as its text: a reply's persons are
    // stored and the whole cache written far more often than an entry is read back.
    std::map<std::string, QBJsonText> usersDic;
    // Account id in decimal → (user id in decimal → the remark that account gave).
    std::map<std::string, std::map<std::string, std::string>> aliases;

    static void describeProperties(QBPropertyTable<MVUserInfoManager>& table);
    // A file without "usersDic" (or with another kind under it) gives an empty cache.
    void mergeValuesFromPropertyJSONDictionary(const nlohmann::json& dictionary) override;
    void setDefaultValues() override;

    // Created from its file on the first call, which also folds in an older per-account file.
    static std::shared_ptr<MVUserInfoManager> sharedManager();

    // Always a new plain person: the stored fields and the signed-in account's remark, or a bare person
    // with the id and the defaults when nothing is stored.
    std::shared_ptr<MVUserModel> userWithUserId(int64_t userId) const;
    // Replaces the whole entry with the person's stored form and schedules a save; ids of 0 or below are
    // ignored.
    void updateUser(const MVUserModel& user);
    // The persons of one reply, with one save for all.
    void updateUsers(const std::vector<std::shared_ptr<MVUserModel>>& users);
    void setUsersDic(const std::map<std::string, nlohmann::json>& users);

    // The stored entry of an id, as its compact text; null when there is none.
    const std::string* entryForUserId(int64_t userId) const;

    // Folds in the per-account file of an account ("MVUserInfoManager<id>" in the documents folder): its
    // entries win, the cache is written at once, and only a written cache lets the old file go, so a crash at
    // any point loses nothing. Run once by sharedManager for the account signed in then.
    void migrateOldFileOfAccount(int64_t accountId);
    // Called after each step of the fold ("merged", "saved", "deleted"); tests stop the process there.
    static inline std::function<void(std::string_view step)> migrationStepHook;

protected:
    // The cache's form is its table's: a save writes it entry by entry, never copying the whole cache first.
    bool savesPropertyFormFromTable() const override { return true; }

private:
    // Stores the entry, remark under the account given, without scheduling a save; false for nobody.
    bool storeUser(const MVUserModel& user, const std::string& account);
    void rebuildIndex();
    std::string aliasOfUser(int64_t userId) const;

    std::unordered_map<int64_t, std::map<std::string, QBJsonText>::iterator> index_;
};
