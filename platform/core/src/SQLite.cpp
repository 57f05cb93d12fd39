/*
 * Wraps an SQLite connection, its prepared statements and its transactions in owning objects, and
 * turns result codes into returned errors. A database either keeps a statement under its SQL text
 * for reuse or gives the caller one to own. A statement is bound, then stepped, and its columns
 * are read while it stands on a row. A transaction only points at its database, which must outlive
 * it, and rolls back unless it was committed.
 */
#include "platform/SQLite.h"

#include <sqlite3.h>

#include <climits>
#include <utility>

namespace platform {

void SQLiteStatement::Finalizer::operator()(sqlite3_stmt* statement) const {
    sqlite3_finalize(statement);
}

bool SQLiteStatement::bindInt64(int index, int64_t value) {
    return sqlite3_bind_int64(handle(), index, value) == SQLITE_OK;
}

// SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the view need not outlive it.
// Parameters count from 1, columns from 0.
bool SQLiteStatement::bindBlob(int index, std::string_view bytes) {
    // A zero-length blob is still a blob, not NULL: the columns are "not null".
    return sqlite3_bind_blob64(handle(), index, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

bool SQLiteStatement::bindText(int index, std::string_view text) {
    return sqlite3_bind_text64(handle(), index, text.empty() ? "" : text.data(), text.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8) == SQLITE_OK;
}

SQLiteStatement::Step SQLiteStatement::step() {
    switch (sqlite3_step(handle())) {
    case SQLITE_ROW:
        return Step::Row;
    case SQLITE_DONE:
        return Step::Done;
    default:
        return Step::Error;
    }
}

void SQLiteStatement::reset() {
    sqlite3_reset(handle());
    // Resetting alone keeps the bindings, so a parameter left unbound next time would still hold
    // its old value.
    sqlite3_clear_bindings(handle());
}

bool SQLiteStatement::readOnly() const {
    return sqlite3_stmt_readonly(handle()) != 0;
}

int SQLiteStatement::columnCount() const {
    return sqlite3_column_count(handle());
}

// Ask before reading the column as another type: after a conversion SQLite leaves the reported
// type undefined.
bool SQLiteStatement::columnIsInteger(int index) const {
    return sqlite3_column_type(handle(), index) == SQLITE_INTEGER;
}

int64_t SQLiteStatement::columnInt64(int index) const {
    return sqlite3_column_int64(handle(), index);
}

// The view points into SQLite's memory and ends with the next step, reset or finalize. NULL and a
// zero-length blob both come back empty.
std::string_view SQLiteStatement::columnBlob(int index) const {
    const void* data = sqlite3_column_blob(handle(), index);
    const int size = sqlite3_column_bytes(handle(), index);
    if (!data || size <= 0)
        return {};
    return {static_cast<const char*>(data), static_cast<size_t>(size)};
}

std::string_view SQLiteStatement::columnText(int index) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(handle(), index));
    // Asked after the text, since fetching it may convert the value and change its length in
    // bytes.
    const int size = sqlite3_column_bytes(handle(), index);
    if (!text || size <= 0)
        return {};
    return {text, static_cast<size_t>(size)};
}

SQLiteDatabase::~SQLiteDatabase() {
    // Finalized before the close: sqlite3_close_v2 keeps a connection alive until its last
    // statement is gone, as happens with one a caller still owns.
    statements_.clear();
    sqlite3_close_v2(db_);
}

// Names of their own: the core's sources share unity batches.
namespace sqlite_connection {

// The given code counts only when there is no connection to ask; otherwise the code and message
// are those of the connection's latest failure.
SQLiteError errorOf(sqlite3* db, int code) {
    if (!db)
        return {code, sqlite3_errstr(code)};
    return {sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}

// Closes a connection that never made it into an SQLiteDatabase.
struct ConnectionCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using ConnectionHandle = std::unique_ptr<sqlite3, ConnectionCloser>;

// A statement of the text, owned; SQLITE_PREPARE_PERSISTENT for one kept for the connection's life.
SQLiteResult<SQLiteStatement> prepareStatement(sqlite3* db, std::string_view sql, unsigned flags) {
    if (sql.size() > static_cast<size_t>(INT_MAX))
        return failure(SQLiteError{SQLITE_TOOBIG, "statement too long"});
    sqlite3_stmt* raw = nullptr;
    const int code = sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr);
    // Owned at once, so each return below finalizes it.
    SQLiteStatement statement(raw);
    // An empty text prepares to no statement at all.
    if (code != SQLITE_OK || !raw)
        return failure(code != SQLITE_OK ? errorOf(db, code) : SQLiteError{SQLITE_MISUSE, "empty statement"});
    return statement;
}

// The text may hold several statements; the first failure stops the rest, and those before it keep
// their effect unless a transaction encloses them.
SQLiteResult<void> run(sqlite3* db, const char* sql) {
    if (int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); code != SQLITE_OK)
        return failure(errorOf(db, code));
    return {};
}

} // namespace sqlite_connection

using namespace sqlite_connection;

bool SQLiteError::isCorruption() const {
    return SQLiteDatabase::isCorruptionCode(code);
}

SQLiteResult<std::unique_ptr<SQLiteDatabase>> SQLiteDatabase::open(const std::filesystem::path& path, Access access,
                                                                   int busyTimeoutMs) {
    sqlite3* raw = nullptr;
    // One connection used by one owner at a time: SQLite's own locking is not needed.
    const int flags = (access == Access::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                      SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    // SQLite hands back a connection to close even when opening failed.
    ConnectionHandle db(raw);
    if (rc != SQLITE_OK)
        return failure(errorOf(db.get(), rc));
    sqlite3_extended_result_codes(db.get(), 1);
    // Another program on the same file (a second copy of the application, a backup, a person with the sqlite3
    // tool) holds its lock briefly: wait for it rather than fail at once.
    if (busyTimeoutMs > 0)
        sqlite3_busy_timeout(db.get(), busyTimeoutMs);
    return std::unique_ptr<SQLiteDatabase>(new SQLiteDatabase(db.release()));
}

// Extended codes keep the primary one in their low byte: 267 (SQLITE_CORRUPT_VTAB) & 0xff is 11,
// SQLITE_CORRUPT.
bool SQLiteDatabase::isCorruptionCode(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

SQLiteResult<void> SQLiteDatabase::execute(const char* sql) {
    return run(db_, sql);
}

// The database keeps ownership. Asking again for the same text resets that same statement, ending
// any rows still being read from it, so two users of one text must not overlap.
SQLiteResult<SQLiteStatement*> SQLiteDatabase::cachedStatement(std::string_view sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        MV_TRY_ASSIGN(auto statement, prepareStatement(db_, sql, SQLITE_PREPARE_PERSISTENT));
        it = statements_.emplace(std::string(sql), std::move(statement)).first;
    } else {
        it->second.reset();
    }
    return &it->second;
}

SQLiteResult<SQLiteStatement> SQLiteDatabase::prepare(std::string_view sql) {
    return prepareStatement(db_, sql, 0);
}

// Takes the first column of each row, with NULL as an empty string; an error partway discards the
// values already read.
SQLiteResult<std::vector<std::string>> SQLiteDatabase::column(const char* sql) {
    MV_TRY_ASSIGN(auto statement, prepare(sql));
    std::vector<std::string> values;
    SQLiteStatement::Step step;
    while ((step = statement.step()) == SQLiteStatement::Step::Row)
        values.emplace_back(statement.columnText(0));
    if (step == SQLiteStatement::Step::Error)
        return failure(lastError());
    return values;
}

int64_t SQLiteDatabase::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db_);
}

int SQLiteDatabase::changes() const {
    return sqlite3_changes(db_);
}

int SQLiteDatabase::lastErrorCode() const {
    return sqlite3_extended_errcode(db_);
}

std::string SQLiteDatabase::lastErrorMessage() const {
    return sqlite3_errmsg(db_);
}

// Call it before anything else uses the connection, as a later call may replace the error.
SQLiteError SQLiteDatabase::lastError() const {
    return errorOf(db_, SQLITE_ERROR);
}

bool SQLiteDatabase::lastErrorIsCorruption() const {
    return isCorruptionCode(sqlite3_errcode(db_));
}

SQLiteResult<SQLiteTransaction> SQLiteTransaction::begin(SQLiteDatabase& database) {
    // Takes the write lock now, so a competing writer shows up here, after the busy timeout, and
    // not at the first write inside.
    MV_TRY(database.execute("begin immediate"));
    return SQLiteTransaction(database);
}

SQLiteTransaction::~SQLiteTransaction() {
    static_cast<void>(rollback());
}

SQLiteResult<void> SQLiteTransaction::commit() {
    if (!database_)
        return failure(SQLiteError{SQLITE_MISUSE, "no transaction"});
    // A failed commit, a busy one for instance, leaves database_ set, so the caller can try again
    // or let the destructor roll back.
    MV_TRY(database_->execute("commit"));
    database_ = nullptr;
    return {};
}

SQLiteResult<void> SQLiteTransaction::rollback() {
    if (!database_)
        return {};
    // Cleared before the rollback runs, so it is tried once even if it fails, and the destructor
    // then does nothing.
    return std::exchange(database_, nullptr)->execute("rollback");
}

} // namespace platform
