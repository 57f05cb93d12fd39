#include "Chat/MVSQLite.h"

#include <sqlite3.h>

#include <utility>

MVSQLiteStatement::~MVSQLiteStatement() {
    if (statement_)
        sqlite3_finalize(statement_);
}

MVSQLiteStatement::MVSQLiteStatement(MVSQLiteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)) {}

MVSQLiteStatement& MVSQLiteStatement::operator=(MVSQLiteStatement&& other) noexcept {
    if (this != &other) {
        if (statement_)
            sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
    }
    return *this;
}

bool MVSQLiteStatement::bindInt64(int index, int64_t value) {
    return sqlite3_bind_int64(statement_, index, value) == SQLITE_OK;
}

bool MVSQLiteStatement::bindBlob(int index, std::string_view bytes) {
    // A zero-length blob is still a blob, not NULL: the column is "not null".
    return sqlite3_bind_blob64(statement_, index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool MVSQLiteStatement::bindText(int index, std::string_view text) {
    return sqlite3_bind_text64(statement_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) == SQLITE_OK;
}

MVSQLiteStatement::Step MVSQLiteStatement::step() {
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

void MVSQLiteStatement::reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

int64_t MVSQLiteStatement::columnInt64(int index) const {
    return sqlite3_column_int64(statement_, index);
}

std::string_view MVSQLiteStatement::columnBlob(int index) const {
    const void* data = sqlite3_column_blob(statement_, index);
    const int size = sqlite3_column_bytes(statement_, index);
    if (!data || size <= 0)
        return {};
    return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

MVSQLiteDatabase::~MVSQLiteDatabase() {
    statements_.clear();
    sqlite3_close_v2(db_);
}

std::unique_ptr<MVSQLiteDatabase> MVSQLiteDatabase::open(const std::filesystem::path& path, std::string* errorMessage,
                                                         int* errorCode, int busyTimeoutMs) {
    sqlite3* db = nullptr;
    // One connection used by one serial owner: SQLite's own locking is not needed.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    auto fail = [&](int code) -> std::unique_ptr<MVSQLiteDatabase> {
        if (errorMessage)
            *errorMessage = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
        if (errorCode)
            *errorCode = db ? sqlite3_extended_errcode(db) : code;
        sqlite3_close_v2(db);
        return nullptr;
    };
    if (rc != SQLITE_OK)
        return fail(rc);
    sqlite3_extended_result_codes(db, 1);
    // Another program on the same file (a second copy of the application, a backup) holds its lock briefly:
    // wait for it rather than fail at once.
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(db, busyTimeoutMs);
    // The first read of the schema is what tells a database from any other file.
    if (int code = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, nullptr); code != SQLITE_OK)
        return fail(code);
    // WAL: a batch is all or nothing across a killed process, and readers never block the writer. NORMAL sync
    // keeps that across a crash of the process (only a power loss may drop the last commits).
    if (int code = sqlite3_exec(db, "pragma journal_mode = wal", nullptr, nullptr, nullptr); code != SQLITE_OK)
        return fail(code);
    if (int code = sqlite3_exec(db, "pragma synchronous = normal", nullptr, nullptr, nullptr); code != SQLITE_OK)
        return fail(code);
    return std::unique_ptr<MVSQLiteDatabase>(new MVSQLiteDatabase(db));
}

bool MVSQLiteDatabase::isCorruptionCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

bool MVSQLiteDatabase::execute(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

MVSQLiteStatement* MVSQLiteDatabase::cachedStatement(const char* sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK || !raw) {
            sqlite3_finalize(raw);
            return nullptr;
        }
        it = statements_.emplace(sql, MVSQLiteStatement(raw)).first;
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

bool MVSQLiteDatabase::lastErrorIsCorruption() const {
    return isCorruptionCode(sqlite3_errcode(db_));
}
