#pragma once

// A thin owner of a SQLite connection, its prepared statements and its transactions. Every statement text is a
// constant of the caller's; values only ever reach SQL through bindings. Failures are values: opening, running and
// preparing answer a Result carrying SQLite's result code and message; a step answers Error and the connection
// keeps the last result code and message. A connection is used by one thread at a time (its owner's lock or queue).

#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

// Why a connection or a statement failed: SQLite's extended result code and its message.
struct SQLiteError {
    int code = 0;
    std::string message;

    // The file is damaged or not a database (not merely locked, unreadable or full).
    bool isCorruption() const;
};

template <class T> using SQLiteResult = Result<T, SQLiteError>;

class SQLiteStatement {
public:
    enum class Step { Row, Done, Error };

    SQLiteStatement() = default;
    explicit SQLiteStatement(sqlite3_stmt* statement) : statement_(statement) {}

    bool valid() const { return statement_ != nullptr; }
    sqlite3_stmt* handle() const { return statement_.get(); }

    // Parameters count from 1. Texts and blobs are copied by SQLite; an empty one is still a value, not NULL.
    bool bindInt64(int index, int64_t value);
    bool bindBlob(int index, std::string_view bytes);
    bool bindText(int index, std::string_view text);

    Step step();
    // Ready to run again with new bindings.
    void reset();
    // Whether running it leaves the database as it is.
    bool readOnly() const;

    int columnCount() const;
    bool columnIsInteger(int index) const;
    int64_t columnInt64(int index) const;
    // Valid until the next step or reset.
    std::string_view columnBlob(int index) const;
    std::string_view columnText(int index) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

class SQLiteDatabase {
public:
    enum class Access { ReadWriteCreate, ReadOnly };

    ~SQLiteDatabase();
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // Opens the file (":memory:" for a database in memory); ReadWriteCreate makes it when there is none, ReadOnly
    // never writes to it (no recovery, no checkpoint). A lock another connection holds is waited for up to
    // busyTimeoutMs, here and by every later statement. Whether the file reads as a database is for the first
    // statement to say.
    static SQLiteResult<std::unique_ptr<SQLiteDatabase>>
    open(const std::filesystem::path& path, Access access = Access::ReadWriteCreate, int busyTimeoutMs = 0);
    // The result code says the file is damaged or not a database (not merely locked, unreadable or full).
    static bool isCorruptionCode(int code);

    // Runs a constant statement, or several separated by ";" (schema, pragmas, transaction control).
    SQLiteResult<void> execute(const char* sql);
    // A prepared statement kept for the life of the connection (one per text), reset and with its bindings cleared;
    // a failure when the text does not prepare. The pointer is valid until the connection closes.
    SQLiteResult<SQLiteStatement*> cachedStatement(std::string_view sql);
    // A statement of the caller's, for one use.
    SQLiteResult<SQLiteStatement> prepare(std::string_view sql);
    // The first column of every row of a constant query, as text.
    SQLiteResult<std::vector<std::string>> column(const char* sql);

    int64_t lastInsertRowId() const;
    int changes() const;
    int lastErrorCode() const;
    std::string lastErrorMessage() const;
    // The last failure as a value.
    SQLiteError lastError() const;
    // The file is damaged or not a database: the last failure said so.
    bool lastErrorIsCorruption() const;

    sqlite3* handle() const { return db_; }

private:
    explicit SQLiteDatabase(sqlite3* db) : db_(db) {}

    sqlite3* db_;
    // Statements must go before the connection: declared after it, destroyed first.
    std::map<std::string, SQLiteStatement, std::less<>> statements_;
};

// One transaction ("begin immediate": the write lock is taken at the start, so two writers never deadlock half
// way). Rolled back when it ends without commit(), as when an exception leaves the scope.
class SQLiteTransaction {
public:
    static SQLiteResult<SQLiteTransaction> begin(SQLiteDatabase& database);

    SQLiteTransaction(SQLiteTransaction&& other) noexcept : database_(std::exchange(other.database_, nullptr)) {}
    SQLiteTransaction& operator=(SQLiteTransaction&&) = delete;
    ~SQLiteTransaction();

    // Ends it, kept; after a failed commit it is still open, and rolled back at the end of the scope.
    SQLiteResult<void> commit();
    // Ends it, undone. A failed rollback is still the end: SQLite has ended the transaction itself.
    SQLiteResult<void> rollback();
    bool active() const { return database_ != nullptr; }

private:
    explicit SQLiteTransaction(SQLiteDatabase& database) : database_(&database) {}
    SQLiteDatabase* database_;
};

} // namespace platform
