#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {
class SQLiteDatabase;
class SQLiteStatement;
} // namespace platform

namespace demo {

// One movement of an account's money.
struct DemoLedgerLine {
    // "opening" (the balance before the first movement kept here), "recharge", "reward" (a top-up tier's bonus),
    // "transfer_in", "transfer_paid", "transfer_out", "course", "coupon", "live", "call" (a
    // per-minute call's charge), "call_income" (a teacher's earnings from a call).
    std::string kind;
    int64_t cents = 0; // signed: money in is positive
    int64_t time = 0;  // seconds since 1970
    int64_t orderId = 0;
    int64_t counterpart = 0; // the other account of a transfer or a purchase; 0 for none
};

// The bill's names of a line's kind: Chinese and English.
const char* ledgerMemoOf(const std::string& kind);
const char* ledgerEnglishNameOf(const std::string& kind);
// The remark of a ledger line for a client that reads English.
const char* ledgerEnglishMemoOf(const std::string& kind);

// Every write the money store (and each state file) makes is a point a test may kill the service at: with
// MORAVIN_DEMO_KILL_AFTER_WRITE=n the program arms this once it answers, and the n-th write after that ends it
// with SIGKILL, as a crash between two writes would.
void armKillAfterWrites(int64_t n);
void passWritePoint();

// The service's money in one SQLite database (WAL): balances, ledger lines, deposit orders, course purchases and
// the operations already done (coupons, enrolments, settlements), so each movement of money is one transaction,
// and an operation's key makes a retry a no-op; the tutoring records of settled calls and the partner orders
// answered are kept with them. Thread-safe: one connection behind one lock.
class DemoMoneyStore {
public:
    using Value = std::variant<int64_t, std::string>;
    using Row = std::vector<Value>;

    // What one transaction may do. Statements are prepared with their values bound, never spliced in.
    class Transaction {
    public:
        // Cents; an account not yet moved has its opening balance.
        int64_t balance(int64_t mid);
        // Adds the line and moves the balance by its cents, writing the opening line before an account's first;
        // false (nothing written) when the balance would fall below zero or past what cents can hold.
        bool move(int64_t mid, const DemoLedgerLine& line);
        // Takes back the account's newest line of the kind and order and what it moved, as if it had never been:
        // a charge made ahead of what it pays for, which was then refused. False when there is none.
        bool withdraw(int64_t mid, const std::string& kind, int64_t orderId);
        void exec(const char* sql, const std::vector<Value>& values = {});
        std::vector<Row> query(const char* sql, const std::vector<Value>& values = {});
        // The named counter's next value, at least `first`; kept with the transaction.
        int64_t nextId(const char* name, int64_t first);

    private:
        friend class DemoMoneyStore;
        explicit Transaction(DemoMoneyStore& store) : store_(store) {}
        DemoMoneyStore& store_;
    };

    enum class Outcome { Done, AlreadyDone, Refused };
    struct Result {
        Outcome outcome = Outcome::Refused;
        // What the body answered, or what it answered the first time for a key already done.
        nlohmann::json answer;
        explicit operator bool() const { return outcome != Outcome::Refused; }
    };
    // Answers what to keep, or nothing to refuse (everything it wrote is rolled back).
    using Body = std::function<std::optional<nlohmann::json>(Transaction&)>;

    // Opens the database, making it when there is none: an earlier run's JSON state in the same folder (the
    // ledger, the courses' balances and purchases, the deposit orders, the coupons redeemed) is imported into a
    // new one in its making's transaction. A database that cannot be read, or one missing from a state that was
    // moved into it, throws std::runtime_error and the files are left as they are. An empty path keeps the money
    // in memory.
    explicit DemoMoneyStore(std::filesystem::path file = {});
    ~DemoMoneyStore();
    DemoMoneyStore(const DemoMoneyStore&) = delete;
    DemoMoneyStore& operator=(const DemoMoneyStore&) = delete;

    // The balance of an account nothing has moved yet (its own-profile fixture's for a demo account); set once,
    // before the first request.
    void setOpeningBalance(std::function<int64_t(int64_t mid)> opening);
    // Told of each account a transaction moved, with its balance, once it is kept (in the store's order).
    void setMovedListener(std::function<void(int64_t mid, int64_t cents)> moved);

    // Runs the body as one transaction, once per key: the key is kept with what the body wrote, and a key already
    // kept runs nothing and answers the first answer. kind names the operation for listing (operations()).
    Result once(const std::string& key, const std::string& kind, const Body& body);
    // A transaction that may run any number of times. A failure to write throws std::runtime_error, rolled back.
    Result run(const Body& body);
    // A read-only look (no write may be made in it).
    void read(const std::function<void(Transaction&)>& look);

    int64_t balance(int64_t mid);
    std::vector<DemoLedgerLine> lines(int64_t mid);
    std::map<int64_t, std::vector<DemoLedgerLine>> allLines();
    std::map<int64_t, int64_t> balances();
    // The answers of the operations of a kind, oldest first.
    std::vector<nlohmann::json> operations(const std::string& kind);

    // The identity of the state folder the database belongs to (DemoStateFolder.h); nothing before it has one.
    std::optional<std::string> folderIdentity();
    // Kept with a mark that the folder's state database is still to be given the same identity; the mark goes with
    // finishFolderIdentity(), once it has it. A start that finds the mark finishes the stamping.
    void setFolderIdentity(const std::string& identity);
    void finishFolderIdentity();

    const std::filesystem::path& path() const { return file_; }

    static constexpr char kFileName[] = "money.db";

private:
    platform::SQLiteStatement& prepare(const char* sql);
    void execRaw(const char* sql);
    void makeSchema();
    void importEarlierState(const std::filesystem::path& folder);
    Result transact(const std::optional<std::string>& key, const std::string& kind, const Body& body);

    std::filesystem::path file_;
    std::recursive_mutex mutex_;
    std::unique_ptr<platform::SQLiteDatabase> db_;
    std::function<int64_t(int64_t)> opening_;
    std::function<void(int64_t, int64_t)> movedListener_;
    std::map<int64_t, int64_t> moved_;
    bool inTransaction_ = false;
};

} // namespace demo
