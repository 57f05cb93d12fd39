// The SQLite layer: opening by access, statements with bound values read back as they went in, cached statements,
// transactions that end once, and failures as values with SQLite's code and reason.

#include "platform/SQLite.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using platform::SQLiteDatabase;
using platform::SQLiteStatement;
using platform::SQLiteTransaction;

namespace {

// SQLite's primary result codes the tests name.
constexpr int kBusy = 5;
constexpr int kReadOnly = 8;
// SQLite's extended codes keep the primary code in their low byte, so the tests mask with 0xff
// before comparing. A broken foreign key, for example, is 787, and 787 & 0xff is 19.
constexpr int kConstraint = 19;

// A failed open is recorded with EXPECT, since gtest's ASSERT macros return nothing and cannot be
// used in a function that returns a value. The caller gets null then, and must check it before
// using the database.
std::unique_ptr<SQLiteDatabase> openOrFail(const std::filesystem::path& path,
                                           SQLiteDatabase::Access access = SQLiteDatabase::Access::ReadWriteCreate) {
    auto opened = SQLiteDatabase::open(path, access);
    EXPECT_TRUE(opened) << path << ": " << (opened ? "" : opened.error().message);
    return opened ? std::move(opened).value() : nullptr;
}

// Values arrive as text, so the integer 1 compares equal to "1". A failed query is recorded and
// gives an empty list, which the caller's comparison then rejects as well.
std::vector<std::string> column(SQLiteDatabase& db, const char* sql) {
    auto rows = db.column(sql);
    EXPECT_TRUE(rows) << sql << ": " << (rows ? "" : rows.error().message);
    return rows ? rows.value() : std::vector<std::string>{};
}

} // namespace

TEST(SQLiteTest, OpeningFollowsTheAccessAsked) {
    testing_support::TempDir folder;
    const auto file = folder.path() / "a.db";

    // Read-only never makes the file.
    auto missing = SQLiteDatabase::open(file, SQLiteDatabase::Access::ReadOnly);
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().code, 0);
    EXPECT_FALSE(missing.error().message.empty());
    EXPECT_FALSE(std::filesystem::exists(file));

    {
        // The inner scope destroys the writing database before the same file is opened read-only.
        auto db = openOrFail(file);
        ASSERT_TRUE(db);
        ASSERT_TRUE(db->execute("create table t(x); insert into t values(1)"));
    }
    auto reader = openOrFail(file, SQLiteDatabase::Access::ReadOnly);
    ASSERT_TRUE(reader);
    EXPECT_EQ(column(*reader, "select x from t"), (std::vector<std::string>{"1"}));
    auto write = reader->execute("insert into t values(2)");
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error().code & 0xff, kReadOnly) << write.error().message;
    EXPECT_FALSE(write.error().isCorruption());

    // A folder is no database; a file of other bytes opens, and its first statement says it is none.
    EXPECT_FALSE(SQLiteDatabase::open(folder.path()));
    { std::ofstream(folder.path() / "other.db", std::ios::binary) << std::string(4096, 'x'); }
    // The open succeeds because SQLite reads the file header only when a statement first needs it.
    // The braces around the stream above close the file, so all 4096 bytes are written by now.
    auto other = openOrFail(folder.path() / "other.db");
    ASSERT_TRUE(other);
    auto read = other->column("select count(*) from sqlite_master");
    ASSERT_FALSE(read);
    EXPECT_TRUE(read.error().isCorruption()) << read.error().message;
    // The connection reports its latest failure, so this has to be asked before another call is
    // made on it.
    EXPECT_TRUE(other->lastErrorIsCorruption());

    auto memory = openOrFail(":memory:");
    ASSERT_TRUE(memory);
    EXPECT_EQ(column(*memory, "select 1 + 1"), (std::vector<std::string>{"2"}));
}

TEST(SQLiteTest, BoundValuesComeBackAsTheyWentIn) {
    auto db = openOrFail(":memory:");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("create table t(n integer, s text not null, b blob not null)"));
    struct Case {
        int64_t number;
        std::string text;
        std::string bytes;
    };
    // Lengths are given where the data holds a zero byte: without them "a\0b" would end after one
    // character. The empty strings matter too, since both columns are not null: an empty value
    // bound as NULL would make the insert fail.
    const std::vector<Case> cases = {
        {std::numeric_limits<int64_t>::max(), "", ""},
        {std::numeric_limits<int64_t>::min(), std::string("a\0b", 3), std::string("\xff\xfe\0\x80", 4)},
        {-1, "汉字 \xc3\x28 not UTF-8", std::string(100000, '\x01')},
    };
    for (const auto& c : cases) {
        // Each round asks for the same SQL, so the statement that just finished must be ready to
        // take new values.
        auto insert = db->cachedStatement("insert into t values(?, ?, ?)");
        ASSERT_TRUE(insert) << insert.error().message;
        // Parameters count from 1, while the columns read back below count from 0.
        ASSERT_TRUE(insert.value()->bindInt64(1, c.number));
        ASSERT_TRUE(insert.value()->bindText(2, c.text));
        ASSERT_TRUE(insert.value()->bindBlob(3, c.bytes));
        EXPECT_EQ(insert.value()->step(), SQLiteStatement::Step::Done) << db->lastErrorMessage();
        // Counts the rows of the latest insert, not a running total, so it stays 1 in the third
        // round.
        EXPECT_EQ(db->changes(), 1);
    }
    // Ordering by rowid returns the rows as they were inserted, which lets the loop below pair
    // each one with its case.
    auto select = db->prepare("select n, s, b from t order by rowid");
    ASSERT_TRUE(select) << select.error().message;
    // Only a reference: the statement still belongs to the result in select, which must outlive
    // it.
    auto& rows = select.value();
    EXPECT_TRUE(rows.readOnly());
    EXPECT_EQ(rows.columnCount(), 3);
    for (const auto& c : cases) {
        ASSERT_EQ(rows.step(), SQLiteStatement::Step::Row);
        EXPECT_TRUE(rows.columnIsInteger(0));
        EXPECT_FALSE(rows.columnIsInteger(1));
        EXPECT_EQ(rows.columnInt64(0), c.number);
        EXPECT_EQ(rows.columnText(1), c.text);
        EXPECT_EQ(rows.columnBlob(2), c.bytes);
    }
    EXPECT_EQ(rows.step(), SQLiteStatement::Step::Done);

    // A cached statement comes back reset, its bindings cleared: an unbound value is NULL, which the table refuses.
    auto first = db->cachedStatement("insert into t values(?, ?, ?)");
    ASSERT_TRUE(first);
    // A step returns only its outcome, so the code and message are read from the database
    // afterwards.
    EXPECT_EQ(first.value()->step(), SQLiteStatement::Step::Error);
    EXPECT_EQ(db->lastErrorCode() & 0xff, kConstraint) << db->lastErrorMessage();
    auto again = db->cachedStatement("insert into t values(?, ?, ?)");
    ASSERT_TRUE(again);
    // The same SQL gives the same statement object, even after a failed step. Two holders of one
    // text therefore share its bindings and position.
    EXPECT_EQ(again.value(), first.value());
}

TEST(SQLiteTest, StatementsThatDoNotPrepareSayWhy) {
    auto db = openOrFail(":memory:");
    ASSERT_TRUE(db);
    // SQLite itself accepts empty or blank text and hands back no statement, so for those two the
    // error has to come from the layer above it.
    for (const char* sql : {"select x from no_such_table", "", "   ", "not sql at all"}) {
        auto cached = db->cachedStatement(sql);
        ASSERT_FALSE(cached) << sql;
        EXPECT_NE(cached.error().code, 0) << sql;
        EXPECT_FALSE(cached.error().message.empty()) << sql;
        EXPECT_FALSE(db->prepare(sql)) << sql;
        EXPECT_FALSE(db->column(sql)) << sql;
    }
    auto missing = db->execute("insert into no_such_table values(1)");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("no_such_table"), std::string::npos) << missing.error().message;
}

TEST(SQLiteTest, ATransactionKeepsItsWorkOnlyWhenCommitted) {
    testing_support::TempDir folder;
    auto db = openOrFail(folder.path() / "t.db");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->execute("pragma foreign_keys = on; create table p(id integer primary key);"
                            "create table c(pid integer references p(id) deferrable initially deferred)"));
    // This reads through the connection that writes, which would also see uncommitted rows, so it
    // is called only after each transaction's scope has ended.
    auto count = [&] { return column(*db, "select count(*) from c"); };
    using Rows = std::vector<std::string>;

    {
        auto kept = SQLiteTransaction::begin(*db);
        ASSERT_TRUE(kept) << kept.error().message;
        ASSERT_TRUE(db->execute("insert into p values(1); insert into c values(1)"));
        EXPECT_TRUE(kept.value().commit());
        EXPECT_FALSE(kept.value().active());
        // Ended once: nothing left to roll back, and no second commit.
        EXPECT_TRUE(kept.value().rollback());
        EXPECT_FALSE(kept.value().commit());
    }
    EXPECT_EQ(count(), Rows{"1"});

    {
        auto dropped = SQLiteTransaction::begin(*db);
        ASSERT_TRUE(dropped);
        // Parent 1 exists by now, so the row is valid and only the missing commit can make it
        // vanish.
        ASSERT_TRUE(db->execute("insert into c values(1)"));
    }
    EXPECT_EQ(count(), Rows{"1"});

    // A commit the database refuses leaves the transaction open, and the end of the scope undoes it.
    {
        auto refused = SQLiteTransaction::begin(*db);
        ASSERT_TRUE(refused);
        // There is no parent 2, yet the insert succeeds because the check waits for the commit.
        ASSERT_TRUE(db->execute("insert into c values(2)"));
        auto committed = refused.value().commit();
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.error().code & 0xff, kConstraint) << committed.error().message;
        EXPECT_TRUE(refused.value().active());
    }
    EXPECT_EQ(count(), Rows{"1"});
    // SQLite refuses a begin inside an open transaction, so success shows the refused one is gone.
    // The temporary made here ends with the statement.
    EXPECT_TRUE(SQLiteTransaction::begin(*db)) << "no transaction was left open";

    // Thrown through: rolled back on the way out.
    try {
        auto thrown = SQLiteTransaction::begin(*db);
        ASSERT_TRUE(thrown);
        ASSERT_TRUE(db->execute("insert into c values(1)"));
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(count(), Rows{"1"});
}

TEST(SQLiteTest, AWriterWaitsForNoOneWithoutABusyTimeout) {
    testing_support::TempDir folder;
    // Two separate connections to one file, since the lock being tested lies between connections.
    auto first = openOrFail(folder.path() / "w.db");
    auto second = openOrFail(folder.path() / "w.db");
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->execute("pragma journal_mode = wal; create table t(x)"));
    auto holding = SQLiteTransaction::begin(*first);
    ASSERT_TRUE(holding);
    // Nothing has been written in the first transaction yet, so being refused here shows that
    // begin itself takes the write lock, not the first insert.
    auto blocked = SQLiteTransaction::begin(*second);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code & 0xff, kBusy) << blocked.error().message;
    EXPECT_FALSE(blocked.error().isCorruption());
    ASSERT_TRUE(holding.value().commit());
    // The commit released the lock, so the same call on the second connection now succeeds.
    EXPECT_TRUE(SQLiteTransaction::begin(*second));
}
