#pragma once

// A thin owner of a SQLite connection and its prepared statements. Every statement text is a constant of the
// caller's; values only ever reach SQL through bindings. Failures are values: opening, running and preparing
// answer a Result carrying SQLite's result code and message; a step answers Error and the connection keeps the
// last result code and message.

#include "platform/Result.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// Why a connection or a statement failed: SQLite's extended result code and its message.
struct MVSQLiteError {
    int code = 0;
    std::string message;

    // The file is damaged or not a database (not merely locked, unreadable or full).
    bool isCorruption() const;
};

template <class T> using MVSQLiteResult = platform::Result<T, MVSQLiteError>;

class MVSQLiteStatement {
public:
    enum class Step { Row, Done, Error };

    MVSQLiteStatement() = default;
    explicit MVSQLiteStatement(sqlite3_stmt* statement) : statement_(statement) {}

    bool valid() const { return statement_ != nullptr; }
    sqlite3_stmt* handle() const { return statement_.get(); }

    // Parameters count from 1. The bytes of a blob are copied by SQLite.
    bool bindInt64(int index, int64_t value);
    bool bindBlob(int index, std::string_view bytes);
    bool bindText(int index, std::string_view text);

    Step step();
    // Ready to run again with new bindings.
    void reset();

    int64_t columnInt64(int index) const;
    // Valid until the next step or reset.
    std::string_view columnBlob(int index) const;

private:
    struct Finalizer {
        void operator()(sqlite3_stmt* statement) const;
    };
    std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

class MVSQLiteDatabase {
public:
    ~MVSQLiteDatabase();
    MVSQLiteDatabase(const MVSQLiteDatabase&) = delete;
    MVSQLiteDatabase& operator=(const MVSQLiteDatabase&) = delete;

    // Opens (creating) the file and checks that it reads as a database; the failure says why it cannot be
    // opened or is not one. A lock another connection holds is waited for up to busyTimeoutMs, here and by
    // every later statement.
    static MVSQLiteResult<std::unique_ptr<MVSQLiteDatabase>> open(const std::filesystem::path& path,
                                                                  int busyTimeoutMs = 0);
    // The result code says the file is damaged or not a database (not merely locked, unreadable or full).
    static bool isCorruptionCode(int code);

    // Runs a constant statement (schema, pragmas, transaction control).
    MVSQLiteResult<void> execute(const char* sql);
    // A prepared statement kept for the life of the connection, reset and with its bindings cleared; a failure
    // when the text does not prepare. The pointer is valid until the connection closes.
    MVSQLiteResult<MVSQLiteStatement*> cachedStatement(const char* sql);

    int64_t lastInsertRowId() const;
    int changes() const;
    int lastErrorCode() const;
    std::string lastErrorMessage() const;
    // The last failure as a value.
    MVSQLiteError lastError() const;
    // The file is damaged or not a database: the last failure said so.
    bool lastErrorIsCorruption() const;

    sqlite3* handle() const { return db_; }

private:
    explicit MVSQLiteDatabase(sqlite3* db) : db_(db) {}

    sqlite3* db_;
    // Statements must go before the connection: declared after it, destroyed first.
    std::map<const char*, MVSQLiteStatement> statements_;
};
