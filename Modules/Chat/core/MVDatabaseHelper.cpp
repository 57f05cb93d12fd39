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

platform::SQLiteDatabase* MVDatabaseHelper::database() {
    const int64_t current = QBAccountService::shared()->mid();
    if (current != mid_) {
        close();
        mid_ = current;
        openFailureReported_ = false;
    }
    if (damaged_) {
        close();
        damaged_ = false;
        spdlog::warn("chat store: the file of account {} is damaged; it is moved aside and a fresh one made", mid_);
        moveAside(databasePathWithMid(mid_));
    }
    if (!database_)
        open();
    return database_.get();
}

platform::SQLiteResult<std::unique_ptr<platform::SQLiteDatabase>>
MVDatabaseHelper::openConnection(const std::filesystem::path& path) {
    MV_TRY_ASSIGN(auto database, platform::SQLiteDatabase::open(path, platform::SQLiteDatabase::Access::ReadWriteCreate,
                                                                busyTimeoutMs));
    // The first read of the schema is what tells a database from any other file.
    MV_TRY(database->execute("select count(*) from sqlite_master"));
    // WAL: a batch is all or nothing across a killed process, and readers never block the writer. NORMAL sync
    // keeps that across a crash of the process (only a power loss may drop the last commits).
    MV_TRY(database->execute("pragma journal_mode = wal"));
    // Room for a large sync's index pages (the default holds 2 MB): once they no longer fit, each is written out
    // and read back again and again within the batch, and a message costs more the more come at once.
    MV_TRY(database->execute("pragma cache_size = -8192"));
    MV_TRY(database->execute("pragma synchronous = normal"));
    return database;
}

namespace {

// A connection to a store whose tables are in place: a fresh file gets them before anything is written to it.
platform::SQLiteResult<std::unique_ptr<platform::SQLiteDatabase>> openWithTables(const std::filesystem::path& path) {
    MV_TRY_ASSIGN(auto database, MVDatabaseHelper::openConnection(path));
    MV_TRY(MVChatTableHelper::createTablesInDatabase(database.get()));
    return database;
}

} // namespace

platform::SQLiteResult<std::unique_ptr<platform::SQLiteDatabase>>
MVDatabaseHelper::openStore(const std::filesystem::path& path, int64_t mid) {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    auto opened = openWithTables(path);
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
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const std::filesystem::path from = path.string() + suffix;
        std::error_code ec;
        if (!std::filesystem::exists(std::filesystem::symlink_status(from, ec)))
            continue;
        auto to = std::filesystem::path(path.string() + ".broken-" + stamp + suffix);
        for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(to, ec)); ++n)
            to = path.string() + ".broken-" + stamp + "-" + std::to_string(n) + suffix;
        std::filesystem::rename(from, to, ec);
        // Never deleted: without a fresh file the store answers empty pages until the file can move.
        if (ec)
            spdlog::warn("chat store: {} cannot be moved aside ({})", from.string(), ec.message());
    }
}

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
        auto transaction = platform::SQLiteTransaction::begin(*db);
        if (!transaction) {
            if (db->lastErrorIsCorruption())
                helper->markDamaged();
            block(nullptr);
            return;
        }
        if (block(db) && transaction.value().commit()) {
            committed = true;
            return;
        }
        if (db->lastErrorIsCorruption())
            helper->markDamaged();
        static_cast<void>(transaction.value().rollback());
    });
    return committed;
}
