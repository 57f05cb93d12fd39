#pragma once

// A thin owner of a SQLite connection and its prepared statements. Every statement text is a constant of the
// caller's; values only ever reach SQL through bindings. Failures are values: a step answers Error and the
// connection keeps the last result code and message.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class MVSQLiteStatement {
public:
    enum class Step { Row, Done, Error };

    MVSQLiteStatement() = default;
    explicit MVSQLiteStatement(sqlite3_stmt* statement) : statement_(statement) {}
    ~MVSQLiteStatement();
    MVSQLiteStatement(MVSQLiteStatement&& other) noexcept;
    MVSQLiteStatement& operator=(MVSQLiteStatement&& other) noexcept;
    MVSQLiteStatement(const MVSQLiteStatement&) = delete;
    MVSQLiteStatement& operator=(const MVSQLiteStatement&) = delete;

    bool valid() const { return statement_ != nullptr; }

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
    sqlite3_stmt* statement_ = nullptr;
};

class MVSQLiteDatabase {
public:
    ~MVSQLiteDatabase();
    MVSQLiteDatabase(const MVSQLiteDatabase&) = delete;
    MVSQLiteDatabase& operator=(const MVSQLiteDatabase&) = delete;

    // Opens (creating) the file and checks that it reads as a database; nothing when it cannot be opened or
    // is not one, with the reason in errorMessage and SQLite's result code in errorCode. A lock another
    // connection holds is waited for up to busyTimeoutMs, here and by every later statement.
    static std::unique_ptr<MVSQLiteDatabase> open(const std::filesystem::path& path, std::string* errorMessage,
                                                  int* errorCode = nullptr, int busyTimeoutMs = 0);
    // The result code says the file is damaged or not a database (not merely locked, unreadable or full).
    static bool isCorruptionCode(int code);

    // Runs a constant statement (schema, pragmas, transaction control).
    bool execute(const char* sql);
    // A prepared statement kept for the life of the connection, reset and with its bindings cleared; nothing
    // when the text does not prepare. The reference is valid until the connection closes.
    MVSQLiteStatement* cachedStatement(const char* sql);

    int64_t lastInsertRowId() const;
    int changes() const;
    int lastErrorCode() const;
    std::string lastErrorMessage() const;
    // The file is damaged or not a database: the last failure said so.
    bool lastErrorIsCorruption() const;

    sqlite3* handle() const { return db_; }

private:
    explicit MVSQLiteDatabase(sqlite3* db) : db_(db) {}

    sqlite3* db_;
    // Statements must go before the connection: declared after it, destroyed first.
    std::map<const char*, MVSQLiteStatement> statements_;
};
