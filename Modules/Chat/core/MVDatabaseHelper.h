#pragma once

#include "platform/SQLite.h"

#include "platform/Dispatch.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

// The owner of the signed-in account's chat database, one file per account ("Documents/user_<mid>.db"). The
// connection follows the account lazily: the next use after an account change closes the old file and opens
// the new one. All work on it runs through one serial queue, synchronously, on the caller's thread, so every
// operation has finished when it returns: thread-safe.
class MVDatabaseHelper {
public:
    // A block gets the open connection, or nothing when no store could be opened.
    using Block = std::function<void(platform::SQLiteDatabase* database)>;
    // Commits when the block answers true, rolls back otherwise.
    using TransactionBlock = std::function<bool(platform::SQLiteDatabase* database)>;

    MVDatabaseHelper();
    ~MVDatabaseHelper();
    MVDatabaseHelper(const MVDatabaseHelper&) = delete;
    MVDatabaseHelper& operator=(const MVDatabaseHelper&) = delete;

    static std::shared_ptr<MVDatabaseHelper> sharedManager();

    // The current account's connection; call only inside a block (the queue owns it).
    platform::SQLiteDatabase* database();
    int64_t mid() const { return mid_; }

    static std::filesystem::path databasePathWithMid(int64_t mid);

    // Both forms run the block at once and return after it; the names are kept for their callers. The
    // transaction forms answer whether the block's work was committed.
    static void DBAsyncExecute(const Block& block);
    static bool DBAsyncTransactionExecute(const TransactionBlock& block);
    static void DBSyncExecute(const Block& block);
    static bool DBSyncTransactionExecute(const TransactionBlock& block);

    // A statement found the file damaged: the next use moves it aside and starts a fresh store.
    void markDamaged() { damaged_ = true; }

    // A connection to the file as the store keeps it, without its tables: checked that it reads as a database,
    // WAL, and a lock another program holds waited for (busyTimeoutMs). The failure says why it cannot be opened or
    // is not a database.
    static platform::SQLiteResult<std::unique_ptr<platform::SQLiteDatabase>>
    openConnection(const std::filesystem::path& path);

    // How long a statement waits for a lock another program holds on the file. The store runs on the main
    // run loop, so the wait is short; a write that still finds the file locked fails and is tried again later.
    static inline int busyTimeoutMs = 2000;

private:
    void open();
    void close();
    // Opens the file with its tables in place; a file that is damaged or not a database is moved aside and a
    // fresh one made in its place.
    static platform::SQLiteResult<std::unique_ptr<platform::SQLiteDatabase>>
    openStore(const std::filesystem::path& path, int64_t mid);
    // Renames the file (and its journal files) beside itself with a time stamp, so nothing is lost for good.
    static void moveAside(const std::filesystem::path& path);

    platform::DispatchQueueRef queue_;
    std::unique_ptr<platform::SQLiteDatabase> database_;
    int64_t mid_ = 0;
    bool damaged_ = false;
    // A file that will not open is tried again at every use; it is reported once until it opens.
    bool openFailureReported_ = false;
};
