#include "Chat/MVDatabaseHelper.h"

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

void MVDatabaseHelper::open() {
    const auto path = databasePathWithMid(mid_);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::string error;
    database_ = MVSQLiteDatabase::open(path, &error);
    if (database_)
        return;
    // A file that will not open or is not a database: keep it aside for a look later, start a fresh store.
    spdlog::warn("chat store: the file of account {} cannot be opened ({}); it is moved aside and a fresh one made",
                 mid_, error);
    moveAside(path);
    database_ = MVSQLiteDatabase::open(path, &error);
    if (!database_)
        spdlog::error("chat store: no store for account {} ({})", mid_, error);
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

void MVDatabaseHelper::DBAsyncTransactionExecute(const TransactionBlock& block) {
    DBSyncTransactionExecute(block);
}

void MVDatabaseHelper::DBSyncExecute(const Block& block) {
    auto helper = sharedManager();
    helper->queue_->sync([&] {
        if (block)
            block(helper->database());
    });
}

void MVDatabaseHelper::DBSyncTransactionExecute(const TransactionBlock& block) {
    auto helper = sharedManager();
    helper->queue_->sync([&] {
        auto* db = helper->database();
        if (!db || !block) {
            if (block)
                block(nullptr);
            return;
        }
        if (!db->execute("begin immediate")) {
            if (db->lastErrorIsCorruption())
                helper->markDamaged();
            block(nullptr);
            return;
        }
        if (block(db) && db->execute("commit"))
            return;
        db->execute("rollback");
    });
}
