/*
 * Gives callers the SQLite store of the current account, one file per account, and runs their work
 * on one serial queue so that blocks do not overlap. Each use compares the current account with
 * the one last used, switches files if they differ, and opens the store if it is not open. A block
 * receives null when the store cannot be opened, and it must not keep the connection after it
 * ends, since a later use may close it. Damaged files are renamed, and a fresh store takes their
 * place.
 */
#include "Chat/MVDatabaseHelper.h"

#include "Chat/MVChatTableHelper.h"

#include "Base/Device/QBApplication.h"
#include "Base/Services/QBAccountService.h"

#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <string>
#include <system_error>

MVDatabaseHelper::MVDatabaseHelper() : queue_(platform::DispatchQueue::serial("MVDatabaseHelper")) {}

MVDatabaseHelper::~MVDatabaseHelper() = default;

std::shared_ptr<MVDatabaseHelper> MVDatabaseHelper::sharedManager() {
    return platform::Shared<MVDatabaseHelper>::get();
}

std::filesystem::path MVDatabaseHelper::databasePathWithMid(int64_t mid) {
    return std::filesystem::path(QBApplication::documentPath()) / ("user_" + std::to_string(mid) + ".db");
}

MVSQLiteDatabase* MVDatabaseHelper::database() {
    const int64_t current = QBAccountService::shared()->mid();
    if (current != mid_) {
        close();
        mid_ = current;
        openFailureReported_ = false;
    }
    if (damaged_) {
        // Closed before the file is renamed, so that no open connection goes on using it under its
        // new name.
        close();
        damaged_ = false;
        spdlog::warn("chat store: the file of account {} is damaged; it is moved aside and a fresh one made", mid_);
        moveAside(databasePathWithMid(mid_));
    }
    if (!database_)
        open();
    return database_.get();
}

namespace {

// A connection to a store whose tables are in place: a fresh file gets them before anything is written to it.
MVSQLiteResult<std::unique_ptr<MVSQLiteDatabase>> openWithTables(const std::filesystem::path& path) {
    MV_TRY_ASSIGN(auto database, MVSQLiteDatabase::open(path, MVDatabaseHelper::busyTimeoutMs));
    MV_TRY(MVChatTableHelper::createTablesInDatabase(database.get()));
    return database;
}

} // namespace

MVSQLiteResult<std::unique_ptr<MVSQLiteDatabase>> MVDatabaseHelper::openStore(const std::filesystem::path& path,
                                                                              int64_t mid) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    auto opened = openWithTables(path);
    // Only corruption leads to a second attempt, and just one; any other error goes back with the
    // file left in place.
    if (opened || !opened.error().isCorruption())
        return opened;
    // Damaged or not a database: keep it aside for a look later, start a fresh store.
    spdlog::warn("chat store: the file of account {} is not a readable store ({}); it is moved aside and a "
                 "fresh one made",
                 mid, opened.error().message);
    moveAside(path);
    return openWithTables(path);
}

void MVDatabaseHelper::open() {
    auto opened = openStore(databasePathWithMid(mid_), mid_);
    if (!opened) {
        // Locked by another program, unreadable, a folder in its place: the file is the user's messages and
        // stays where it is; the next use tries again.
        if (!openFailureReported_)
            spdlog::error("chat store: the file of account {} cannot be opened ({}, code {}); nothing is stored "
                          "until it can",
                          mid_, opened.error().message, opened.error().code);
        openFailureReported_ = true;
        return;
    }
    openFailureReported_ = false;
    database_ = std::move(opened).value();
}

void MVDatabaseHelper::close() {
    database_.reset();
}

void MVDatabaseHelper::moveAside(const std::filesystem::path& path) {
    const auto stamp = std::to_string(static_cast<int64_t>(std::floor(platform::RunLoop::main().now())));
    // SQLite's write-ahead log and shared memory files belong to the database, so they move with
    // it; a log left behind would sit beside the fresh file under the name SQLite looks for.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::filesystem::path from = path.string() + suffix;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(from, ec)))
            continue;
        auto to = std::filesystem::path(path.string() + ".broken-" + stamp + suffix);
        // A taken name gets a number before the suffix: with stamp 1700, user_7.db-wal goes to
        // user_7.db.broken-1700-wal, or else to user_7.db.broken-1700-1-wal.
        for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(to, ec)); ++n)
            to = path.string() + ".broken-" + stamp + "-" + std::to_string(n) + suffix;
        std::filesystem::rename(from, to, ec);
        // Never deleted: without a fresh file the store answers empty pages until the file can move.
        if (ec)
            spdlog::warn("chat store: {} cannot be moved aside ({})", from.string(), ec.message());
    }
}

// Goes through the synchronous version, so the block has finished when this returns, as with the
// transaction below.
void MVDatabaseHelper::DBAsyncExecute(const Block& block) {
    DBSyncExecute(block);
}

bool MVDatabaseHelper::DBAsyncTransactionExecute(const TransactionBlock& block) {
    return DBSyncTransactionExecute(block);
}

void MVDatabaseHelper::DBSyncExecute(const Block& block) {
    auto helper = sharedManager();
    helper->queue_->sync([&] {
        if (block)
            block(helper->database());
    });
}

// Returns true only after a successful commit. A block that returns false, or a failing commit,
// leads to the rollback; a block called with null has no store to write to, and its result is
// ignored.
bool MVDatabaseHelper::DBSyncTransactionExecute(const TransactionBlock& block) {
    auto helper = sharedManager();
    bool committed = false;
    helper->queue_->sync([&] {
        auto* db = helper->database();
        if (!db || !block) {
            if (block)
                block(nullptr);
            return;
        }
        // Taking the write lock at the start makes a busy store show up here, before the block has
        // done any work.
        if (!db->execute("begin immediate")) {
            if (db->lastErrorIsCorruption())
                helper->markDamaged();
            block(nullptr);
            return;
        }
        if (block(db) && db->execute("commit")) {
            committed = true;
            return;
        }
        // Read before the rollback, whose own result would replace the last error.
        if (db->lastErrorIsCorruption())
            helper->markDamaged();
        // When the rollback itself fails SQLite has already ended the transaction.
        static_cast<void>(db->execute("rollback"));
    });
    return committed;
}
