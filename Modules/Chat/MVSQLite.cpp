#include "Chat/MVSQLite.h"

#include <sqlite3.h>

#include <utility>

void MVSQLiteStatement::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

bool MVSQLiteStatement::bindInt64(int index, int64_t value) {
    return sqlite3_bind_int64(handle(), index, value) == SQLITE_OK;
}

bool MVSQLiteStatement::bindBlob(int index, std::string_view bytes) {
    // A zero-length blob is still a blob, not NULL: the column is "not null".
    return sqlite3_bind_blob64(handle(), index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool MVSQLiteStatement::bindText(int index, std::string_view text) {
    return sqlite3_bind_text64(handle(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

MVSQLiteStatement::Step MVSQLiteStatement::step() {
    switch (sqlite3_step(handle())) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

void MVSQLiteStatement::reset() {
    sqlite3_reset(handle());
    sqlite3_clear_bindings(handle());
}

int64_t MVSQLiteStatement::columnInt64(int index) const {
    return sqlite3_column_int64(handle(), index);
}

std::string_view MVSQLiteStatement::columnBlob(int index) const {
    const void* data = sqlite3_column_blob(handle(), index);
    const int size = sqlite3_column_bytes(handle(), index);
    if (!data || size <= 0)
        return {};
    return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

MVSQLiteDatabase::~MVSQLiteDatabase() {
    statements_.clear();
    sqlite3_close_v2(db_);
}

namespace {

MVSQLiteError errorOf(sqlite3* db, int code) {
    if (!db)
        return {code, sqlite3_errstr(code)};
    return {sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

// Closes a connection that never made it into an MVSQLiteDatabase.
struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;

MVSQLiteResult<void> run(sqlite3* db, const char* sql) {
    if (int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); code != SQLITE_OK)
        return platform::failure(errorOf(db, code));
    return {};
}

MVSQLiteResult<void> prepareConnection(sqlite3* db, int busyTimeoutMs) {
    sqlite3_extended_result_codes(db, 1);
    // Another program on the same file (a second copy of the application, a backup) holds its lock briefly:
    // wait for it rather than fail at once.
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(db, busyTimeoutMs);
    // The first read of the schema is what tells a database from any other file.
    MV_TRY(run(db, "select count(*) from sqlite_master"));
    // WAL: a batch is all or nothing across a killed process, and readers never block the writer. NORMAL sync
    // keeps that across a crash of the process (only a power loss may drop the last commits).
    MV_TRY(run(db, "pragma journal_mode = wal"));
    // Room for a large sync's index pages (the default holds 2 MB): once they no longer fit, each is written out
    // and read back again and again within the batch, and a message costs more the more come at once.
    MV_TRY(run(db, "pragma cache_size = -8192"));
    return run(db, "pragma synchronous = normal");
}

} // namespace

bool MVSQLiteError::isCorruption() const {
    return MVSQLiteDatabase::isCorruptionCode(code);
}

MVSQLiteResult<std::unique_ptr<MVSQLiteDatabase>> MVSQLiteDatabase::open(const std::filesystem::path& path,
                                                                         int busyTimeoutMs) {
    sqlite3* raw = nullptr;
    // One connection used by one serial owner: SQLite's own locking is not needed.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite hands back a connection to close even when opening failed.
    ConnectionHandle db(raw);
    if (rc != SQLITE_OK)
        return platform::failure(errorOf(db.get(), rc));
    MV_TRY(prepareConnection(db.get(), busyTimeoutMs));
    return std::unique_ptr<MVSQLiteDatabase>(new MVSQLiteDatabase(db.release()));
}

bool MVSQLiteDatabase::isCorruptionCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

MVSQLiteResult<void> MVSQLiteDatabase::execute(const char* sql) {
    return run(db_, sql);
}

MVSQLiteResult<MVSQLiteStatement*> MVSQLiteDatabase::cachedStatement(const char* sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        sqlite3_stmt* raw = nullptr;
        const int code = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
        MVSQLiteStatement statement(raw);
        // An empty text prepares to no statement at all.
        if (code != SQLITE_OK || !raw)
            return platform::failure(code != SQLITE_OK ? errorOf(db_, code)
                                                       : MVSQLiteError{SQLITE_MISUSE, "empty statement"});
        it = statements_.emplace(sql, std::move(statement)).first;
    } else {
        it->second.reset();
    }
    return &it->second;
}

int64_t MVSQLiteDatabase::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

int MVSQLiteDatabase::changes() const {
    return sqlite3_changes(db_);
}

int MVSQLiteDatabase::lastErrorCode() const {
    return sqlite3_extended_errcode(db_);
}

std::string MVSQLiteDatabase::lastErrorMessage() const {
    return sqlite3_errmsg(db_);
}

MVSQLiteError MVSQLiteDatabase::lastError() const {
    return errorOf(db_, SQLITE_ERROR);
}

bool MVSQLiteDatabase::lastErrorIsCorruption() const {
    return isCorruptionCode(sqlite3_errcode(db_));
}
