#pragma once

#include "People/MVUserModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

// Every person the phone has met in chat, by id, so that rows can show a name and an avatar for a bare id
// without asking the service. One file for every account that signs in on the phone. Remark names are the
// exception: a remark belongs to the account that gave it, so the cache keeps them per account and never hands
// one account's remarks to another. Main run loop only.
//
// The cache keeps the kMaxUsers persons met most recently (stored by an update; a lookup does not count): past
// that, the one met longest ago goes, with its remarks. The file lists the ids in the order they were met
// ("usersSeen", least recent first) after the entries; a file without the list (an earlier one) ranks its
// entries before any person met since, in id order. Saves wait a second after the last change and are written
// on a queue of their own; a save that a newer one overtakes before it starts is dropped.
class MVUserInfoManager : public QBModelOf<MVUserInfoManager, QBModel, "MVUserInfoManager"> {
public:
    // User id in decimal → the person's stored form, remark left out, kept as its text: a reply's persons are
    // stored and the whole cache written far more often than an entry is read back.
    std::map<std::string, QBJsonText> usersDic;
    // Account id in decimal → (user id in decimal → the remark that account gave).
    std::map<std::string, std::map<std::string, std::string>> aliases;

    // A person in a conversation entry, a message row, a group's member list or the share list: a busy phone
    // meets a few hundred; the bound leaves room for many times that, while the whole file stays near 2 MB and
    // its write a few milliseconds off the main run loop.
    static constexpr size_t kMaxUsers = 5000;
    static constexpr double kSaveDelay = 1.0;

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

    // The ids in the order they were met, least recent first; those whose order is unknown (from a file that
    // kept none) come first.
    std::vector<int64_t> idsBySeen() const;
    // What a save writes: the stored form with the order the persons were met.
    std::string fileText() const;
    // Writes a save still waiting at once and waits for the file: the application's end, and tests.
    void flushSave();
    // Waits until every save handed to the save queue is on disk.
    static void waitForSaves();

    // Folds in the per-account file of an account ("MVUserInfoManager<id>" in the documents folder): its
    // entries win, the cache is written at once, and only a written cache lets the old file go, so a crash at
    // any point loses nothing. Run once by sharedManager for the account signed in then.
    void migrateOldFileOfAccount(int64_t accountId);
    // Called after each step of the fold ("merged", "saved", "deleted"); tests stop the process there.
    static inline std::function<void(std::string_view step)> migrationStepHook;
    // Called on the save queue just before a write; tests hold the queue there.
    static inline std::function<void()> saveQueueHook;

protected:
    // The cache's form is its table's: a save writes it entry by entry, never copying the whole cache first.
    bool savesPropertyFormFromTable() const override { return true; }

private:
    struct Entry {
        std::map<std::string, QBJsonText>::iterator stored;
        std::list<int64_t>::iterator seen;
        // Met since the order was kept: its place in seenOrder_ is known.
        bool ordered = false;
    };

    // Stores the entry, remark under the account given, without scheduling a save; false for nobody.
    bool storeUser(const MVUserModel& user, const std::string& account);
    // The entry becomes the one met most recently.
    void noteMet(Entry& entry);
    // Drops the persons met longest ago until the bound holds; true when any went.
    bool keepToBound();
    void rebuildIndex();
    std::string aliasOfUser(int64_t userId) const;
    void saveSoon();
    void writeInBackground();

    std::unordered_map<int64_t, Entry> index_;
    // Least recently met first; the first unorderedCount_ ids came from a file that kept no order.
    std::list<int64_t> seenOrder_;
    size_t unorderedCount_ = 0;
    // The order a file gave, until the entries it ranks are indexed.
    std::vector<int64_t> seenOnLoad_;
    bool saveWaiting_ = false;
};
