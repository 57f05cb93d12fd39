/*
 * Keeps the demo service's money in one SQLite database: balances, the ledger behind them, and the
 * answers of operations that must happen only once. Changes go through transact(), which runs the
 * caller's body on a Transaction and commits its rows together with the operation's key and
 * answer, or rolls everything back. A Transaction's query() is the single road to prepared
 * statements and refuses writes while inTransaction_ is down, which is how read() can lend out the
 * same type. The constructor checks the database, makes the tables and, the first time, imports
 * the JSON files of an earlier run. mutex_ is held through each transaction and read.
 */
#include "DemoMoneyStore.h"
#include "DemoJson.h"

#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/SQLite.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <limits>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace demo {

using nlohmann::json;
using platform::SQLiteDatabase;
using platform::SQLiteStatement;
using platform::SQLiteTransaction;

// Names of their own: the demo service's sources share unity batches.
namespace demo_money {

// Write points left before the process kills itself; 0 means the count is off.
std::atomic<int64_t> writesLeft{0};

// Turns a JSON object key into an account id, with 0 for anything that is not a positive whole
// number. For "12a" stoll reads two of three characters, so the result is 0; an empty or
// overflowing key makes it throw, which gives 0 as well.
int64_t midOf(const std::string& key) {
    try {
        size_t used = 0;
        const int64_t mid = std::stoll(key, &used);
        return used == key.size() && mid > 0 ? mid : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

// An earlier run's state file; nothing when there is none. One that cannot be read stops the start.
std::optional<json> earlierFile(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return std::nullopt;
    auto bytes = platform::readFile(file);
    // An unreadable file becomes a discarded value, so the one is_object check below catches it
    // along with content that is no object.
    json state = bytes ? platform::parseJson(*bytes) : json(json::value_t::discarded);
    if (!state.is_object())
        throw std::runtime_error("state file " + file.string() +
                                 " cannot be read to move its money; put back a readable copy of it");
    return state;
}

// Gives a reference into the state, or to a shared empty object when the key is missing or of
// another type, so callers can loop without checks. The state has to outlive the reference.
const json& objectIn(const json& state, const char* key) {
    static const json empty = json::object();
    auto it = state.find(key);
    return it != state.end() && it->is_object() ? *it : empty;
}

// The same for arrays, with the same rule on lifetime.
const json& arrayIn(const json& state, const char* key) {
    static const json empty = json::array();
    auto it = state.find(key);
    return it != state.end() && it->is_array() ? *it : empty;
}

} // namespace demo_money

using namespace demo_money;

// A negative count is taken as 0, which leaves the count off.
void armKillAfterWrites(int64_t n) {
    writesLeft = std::max<int64_t>(n, 0);
}

// With 3 armed, the first two calls count down to 1 and the third reaches 0 and kills the process.
// SIGKILL cannot be caught, so no destructor runs and no buffer is flushed, as in a real crash.
// The test for more than 0 comes first so that an unarmed count never goes below 0.
void passWritePoint() {
    if (writesLeft.load() > 0 && --writesLeft == 0) {
        ::raise(SIGKILL);
        ::_exit(137);
    }
}

// The returned text is a string literal and stays valid for the whole run. A new kind belongs in
// this table and in the two English ones below; a kind missing from a table gets that table's
// "other" text.
const char* ledgerMemoOf(const std::string& kind) {
    static const std::map<std::string, const char*> kMemos = {
        {"recharge", "账户充值"}, {"reward", "充值奖励"},        {"transfer_in", "转账收入"},
        {"course", "购买课程"},   {"transfer_paid", "转账支付"}, {"transfer_out", "转账支出"},
        {"coupon", "优惠码"},     {"call", "通话支出"},          {"call_income", "通话收入"},
        {"live", "购买直播"},     {"opening", "期初余额"}};
    auto it = kMemos.find(kind);
    return it == kMemos.end() ? "其他" : it->second;
}

// The short English title of a ledger line, keyed by the same kinds as ledgerMemoOf.
const char* ledgerEnglishNameOf(const std::string& kind) {
    static const std::map<std::string, const char*> kNames = {{"recharge", "Top-up"},
                                                              {"reward", "Top-up bonus"},
                                                              {"transfer_in", "Transfer received"},
                                                              {"course", "Course purchase"},
                                                              {"transfer_paid", "Transfer paid"},
                                                              {"transfer_out", "Transfer sent"},
                                                              {"coupon", "Coupon"},
                                                              {"call", "Call"},
                                                              {"call_income", "Call income"},
                                                              {"live", "Live purchase"},
                                                              {"opening", "Opening balance"}};
    auto it = kNames.find(kind);
    return it == kNames.end() ? "Other" : it->second;
}

// The longer English description that goes with the title above.
const char* ledgerEnglishMemoOf(const std::string& kind) {
    static const std::map<std::string, const char*> kMemos = {{"recharge", "Money added to the account"},
                                                              {"reward", "Bonus for a top-up"},
                                                              {"transfer_in", "Money transferred to you"},
                                                              {"course", "Paid for a course"},
                                                              {"transfer_paid", "Paid by transfer"},
                                                              {"transfer_out", "Money you transferred"},
                                                              {"coupon", "Coupon code"},
                                                              {"call", "Paid for a call"},
                                                              {"call_income", "Earned from a call"},
                                                              {"live", "Paid for a live"},
                                                              {"opening", "Balance brought forward"}};
    auto it = kMemos.find(kind);
    return it == kMemos.end() ? "Other" : it->second;
}

namespace {

// Being noreturn, it lets callers use a result right after the check that would have failed.
[[noreturn]] void fail(const std::string& why, const std::string& what) {
    throw std::runtime_error("money database: " + what + ": " + why);
}

// A transaction begun, or a throw.
SQLiteTransaction begun(SQLiteDatabase& db) {
    auto transaction = SQLiteTransaction::begin(db);
    if (!transaction)
        throw std::runtime_error("money database: " + transaction.error().message);
    return std::move(transaction).value();
}

// A transaction's end that did not happen throws.
void ended(const platform::SQLiteResult<void>& result) {
    if (!result)
        throw std::runtime_error("money database: " + result.error().message);
}

} // namespace

// The order matters: the missing-database check comes before the open, because opening creates the
// file and would hide that it was gone. The health check then comes before the first change to the
// database.
DemoMoneyStore::DemoMoneyStore(std::filesystem::path file) : file_(std::move(file)) {
    std::error_code error;
    const bool existed = !file_.empty() && std::filesystem::exists(file_, error);
    if (!file_.empty() && !existed) {
        // A state whose money was moved here once has no money in its JSON any more: without the database it
        // would start over from the fixtures' balances, losing every movement silently.
        auto courses = earlierFile(file_.parent_path() / "courses.json");
        // A courses.json that still holds "purchases" is a state not yet moved, so a missing
        // database is normal there and makeSchema() will import it.
        if (courses && !courses->contains("purchases"))
            throw std::runtime_error("money database " + file_.string() +
                                     " is missing from a state that keeps its money there; put back this folder's "
                                     "money.db, with its -wal file");
    }
    // Without a path the store lives in memory and ends with this object.
    const std::string name = file_.empty() ? std::string(":memory:") : file_.string();
    auto opened = SQLiteDatabase::open(name, SQLiteDatabase::Access::ReadWriteCreate, 5000);
    if (!opened)
        throw std::runtime_error("money database " + name + " cannot be opened: " + opened.error().message);
    db_ = std::move(opened).value();
    // Only the owner may read and write the file, which holds balances and deposit tokens.
    if (!file_.empty())
        std::filesystem::permissions(file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     error);
    try {
        // A database that is not one, or a damaged one, stops the start here rather than at a purchase.
        std::string check;
        {
            auto stmt = db_->prepare("PRAGMA quick_check");
            if (!stmt)
                fail(stmt.error().message, "cannot be read");
            if (stmt.value().step() == SQLiteStatement::Step::Row)
                check = stmt.value().columnText(0);
        }
        // The text stays empty when the check returned no row, so a check that failed to run stops
        // the start as well.
        if (check != "ok")
            throw std::runtime_error("money database is damaged (" + check + ")");
        // In WAL mode a commit goes to the -wal file first, which is why the messages ask for that
        // file along with money.db. With synchronous=FULL the log is synced at each commit, so a
        // purchase reported as done survives a power cut.
        execRaw("PRAGMA journal_mode=WAL");
        execRaw("PRAGMA synchronous=FULL");
        makeSchema();
    } catch (const std::exception& e) {
        // The database is closed before the error goes out, and the message then tells the user
        // which file it was about and what to do.
        db_.reset();
        throw std::runtime_error(std::string(e.what()) + " (" + name +
                                 "; put back an undamaged copy of this folder's money.db, with its -wal file, or start "
                                 "the service on another state folder)");
    }
}

DemoMoneyStore::~DemoMoneyStore() = default;

// For fixed SQL without values. It goes round Transaction::query, so it neither needs
// inTransaction_ nor counts as a write point.
void DemoMoneyStore::execRaw(const char* sql) {
    if (auto done = db_->execute(sql); !done)
        throw std::runtime_error(std::string("money database: ") + done.error().message);
}

void DemoMoneyStore::makeSchema() {
    // Made and filled from an earlier run's files in one transaction: a kill while making it leaves none.
    auto transaction = begun(*db_);
    try {
        // IF NOT EXISTS lets this run at every start. Ledger ids only grow, so ordering by id is
        // the order of writing. The UNIQUE key of operations backs the once-only rule, and the
        // UNIQUE token keeps two deposit orders from sharing one.
        execRaw("CREATE TABLE IF NOT EXISTS balances (mid INTEGER PRIMARY KEY, cents INTEGER NOT NULL);"
                "CREATE TABLE IF NOT EXISTS ledger (id INTEGER PRIMARY KEY AUTOINCREMENT, mid INTEGER NOT NULL,"
                " kind TEXT NOT NULL, cents INTEGER NOT NULL, time INTEGER NOT NULL, order_id INTEGER NOT NULL,"
                " counterpart INTEGER NOT NULL);"
                "CREATE INDEX IF NOT EXISTS ledger_mid ON ledger (mid, id);"
                "CREATE TABLE IF NOT EXISTS operations (seq INTEGER PRIMARY KEY AUTOINCREMENT, key TEXT NOT NULL"
                " UNIQUE, kind TEXT NOT NULL, answer TEXT NOT NULL);"
                "CREATE TABLE IF NOT EXISTS counters (name TEXT PRIMARY KEY, next INTEGER NOT NULL);"
                "CREATE TABLE IF NOT EXISTS deposit_orders (id INTEGER PRIMARY KEY, mid INTEGER NOT NULL,"
                " amount INTEGER NOT NULL, method INTEGER NOT NULL, payee INTEGER NOT NULL, token TEXT NOT NULL"
                " UNIQUE, state TEXT NOT NULL, credited INTEGER NOT NULL, time INTEGER NOT NULL);"
                "CREATE TABLE IF NOT EXISTS purchases (sid INTEGER PRIMARY KEY, buyer INTEGER NOT NULL,"
                " body TEXT NOT NULL);"
                "CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);"
                "CREATE TABLE IF NOT EXISTS records (order_id INTEGER PRIMARY KEY, body TEXT NOT NULL);"
                "CREATE TABLE IF NOT EXISTS partner_orders (id TEXT PRIMARY KEY, finished INTEGER NOT NULL);");
        // The 'made' row is committed together with the imported rows. A later start finds it and
        // skips the import, which would otherwise add the old ledger lines a second time.
        bool made = false;
        if (auto stmt = db_->prepare("SELECT value FROM meta WHERE name = 'made'"))
            made = stmt.value().step() == SQLiteStatement::Step::Row;
        if (!made) {
            // This transaction is not opened by transact(), so the flag is raised by hand; without
            // it the first INSERT of the import would throw.
            inTransaction_ = true;
            if (!file_.empty())
                importEarlierState(file_.parent_path());
            Transaction(*this).exec("INSERT INTO meta (name, value) VALUES ('made', '1')");
            inTransaction_ = false;
        }
        ended(transaction.commit());
    } catch (...) {
        // The transaction is rolled back as it goes.
        inTransaction_ = false;
        throw;
    }
}

// Copies up to four JSON files into the tables, and has to run inside makeSchema()'s transaction.
// Each file may be absent. A single malformed entry is skipped, while a file that cannot be read
// throws and undoes the whole import. The files themselves are only read here.
void DemoMoneyStore::importEarlierState(const std::filesystem::path& folder) {
    Transaction t(*this);
    bool imported = false;
    if (auto ledger = earlierFile(folder / "ledger.json")) {
        for (const auto& [key, list] : objectIn(*ledger, "accounts").items()) {
            const int64_t mid = midOf(key);
            if (mid <= 0 || !list.is_array())
                continue;
            // Lines are inserted directly and not through move(): the balances come ready-made
            // from courses.json, and moving the money again would count it twice. File order
            // becomes id order.
            for (const auto& line : list)
                if (line.is_object() && line.contains("kind") && line["kind"].is_string())
                    t.exec(
                        "INSERT INTO ledger (mid, kind, cents, time, order_id, counterpart) VALUES (?, ?, ?, ?, ?, ?)",
                        {mid, line["kind"].get<std::string>(), demoInteger(line, "amount", kDemoWholeNumbers, 0),
                         demoInteger(line, "time", kDemoWholeNumbers, 0),
                         demoInteger(line, "order_id", kDemoWholeNumbers, 0),
                         demoInteger(line, "with", kDemoWholeNumbers, 0)});
        }
        imported = true;
    }
    if (auto courses = earlierFile(folder / "courses.json")) {
        for (const auto& [key, cents] : objectIn(*courses, "balances").items())
            if (midOf(key) > 0 && cents.is_number_integer())
                t.exec("INSERT OR REPLACE INTO balances (mid, cents) VALUES (?, ?)",
                       {midOf(key), cents.get<int64_t>()});
        // The next id has to lie above every imported one, whatever the file says. With next_sid 5
        // and a purchase of sid 7, the counter ends at 8. If neither gives a number, no counter is
        // written and nextId() starts from its caller's first id.
        int64_t next = demoInteger(*courses, "next_sid", kDemoWholeNumbers, 0);
        for (const auto& purchase : arrayIn(*courses, "purchases"))
            if (purchase.is_object() && demoInteger(purchase, "sid", kDemoWholeNumbers, 0) > 0) {
                t.exec("INSERT OR REPLACE INTO purchases (sid, buyer, body) VALUES (?, ?, ?)",
                       {demoInteger(purchase, "sid", kDemoWholeNumbers, 0),
                        demoInteger(purchase, "buyer", kDemoWholeNumbers, 0), purchase.dump()});
                next = std::max(next, demoInteger(purchase, "sid", kDemoWholeNumbers, 0) + 1);
            }
        if (next > 0)
            t.exec("INSERT OR REPLACE INTO counters (name, next) VALUES ('purchase', ?)", {next});
        // The purchases were seeded in that run already.
        if (courses->contains("purchases"))
            t.exec("INSERT OR IGNORE INTO operations (key, kind, answer) VALUES ('seed:purchases', 'seed', '{}')");
        imported = true;
    }
    if (auto wallet = earlierFile(folder / "wallet.json")) {
        int64_t next = demoInteger(*wallet, "next_order_id", kDemoWholeNumbers, 0);
        for (const auto& o : arrayIn(*wallet, "orders")) {
            // An entry that is no object gets id 0 and an empty token and is skipped before
            // o.value() is called on it below, which would throw.
            const int64_t id = o.is_object() ? demoInteger(o, "order_id", kDemoWholeNumbers, 0) : 0;
            const std::string token = o.is_object() ? o.value("token", std::string()) : std::string();
            if (id <= 0 || token.empty())
                continue;
            // OR IGNORE keeps the first order when an id or a token appears twice.
            t.exec("INSERT OR IGNORE INTO deposit_orders (id, mid, amount, method, payee, token, state, credited, time)"
                   " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   {id, demoInteger(o, "mid", kDemoWholeNumbers, 0), demoInteger(o, "amount", kDemoWholeNumbers, 0),
                    demoInteger(o, "pay_method", kDemoWholeNumbers, 0), demoInteger(o, "payee", kDemoWholeNumbers, 0),
                    token, o.value("state", std::string("created")), int64_t{o.value("credited", false) ? 1 : 0},
                    demoInteger(o, "time", kDemoWholeNumbers, 0)});
            next = std::max(next, id + 1);
        }
        if (next > 0)
            t.exec("INSERT OR REPLACE INTO counters (name, next) VALUES ('deposit_order', ?)", {next});
        imported = true;
    }
    if (auto transfers = earlierFile(folder / "transfers.json")) {
        // Each code an account has used becomes a finished operation with a key such as
        // "coupon:42:ABC", so once() with that key answers AlreadyDone instead of running its
        // body.
        for (const auto& [key, codes] : objectIn(*transfers, "redeemed").items())
            if (midOf(key) > 0 && codes.is_array())
                for (const auto& code : codes)
                    if (code.is_string())
                        t.exec("INSERT OR IGNORE INTO operations (key, kind, answer) VALUES (?, 'coupon', '{}')",
                               {"coupon:" + key + ":" + code.get<std::string>()});
        imported = true;
    }
    if (imported)
        spdlog::info("demo money: the earlier run's state in {} was moved into {}", folder.string(), file_.string());
}

// The statement belongs to the database's cache and is shared by later calls with the same SQL, so
// its user has to reset it when finished, as query() does.
SQLiteStatement& DemoMoneyStore::prepare(const char* sql) {
    auto statement = db_->cachedStatement(sql);
    if (!statement)
        fail(statement.error().message, std::string("cannot prepare ") + sql);
    return *statement.value();
}

// Runs one statement to its end and returns all rows as copies, so nothing returned depends on the
// shared statement. The values fill the question marks in order, and SQLite counts those from 1.
std::vector<DemoMoneyStore::Row> DemoMoneyStore::Transaction::query(const char* sql, const std::vector<Value>& values) {
    auto& store = store_;
    auto& stmt = store.prepare(sql);
    for (size_t i = 0; i < values.size(); ++i) {
        const int at = static_cast<int>(i + 1);
        if (const auto* number = std::get_if<int64_t>(&values[i]))
            stmt.bindInt64(at, *number);
        else
            stmt.bindText(at, std::get<std::string>(values[i]));
    }
    // SQLite itself tells whether the statement writes, so the rule does not hang on the SQL's
    // wording. The check stands before the first step, when nothing has been changed yet.
    const bool writes = !stmt.readOnly();
    if (writes && !store.inTransaction_)
        throw std::logic_error("money database: a write outside a transaction");
    std::vector<Row> rows;
    for (;;) {
        const auto step = stmt.step();
        if (step == SQLiteStatement::Step::Done)
            break;
        if (step == SQLiteStatement::Step::Error) {
            // The message is copied before the reset, which may replace it. The reset leaves the
            // cached statement usable for the next caller.
            const std::string why = store.db_->lastErrorMessage();
            stmt.reset();
            throw std::runtime_error("money database: " + why);
        }
        Row row;
        for (int c = 0; c < stmt.columnCount(); ++c) {
            // The stored type of each cell picks the variant's alternative. A caller's std::get
            // has to match it, or it throws std::bad_variant_access.
            if (stmt.columnIsInteger(c))
                row.emplace_back(stmt.columnInt64(c));
            else
                row.emplace_back(std::string(stmt.columnText(c)));
        }
        rows.push_back(std::move(row));
    }
    // An unfinished statement would keep its hold on the database, so it is reset before the
    // caller goes on to commit.
    stmt.reset();
    // Counted after the statement has run, so an armed kill can fall between two writes of one
    // transaction and leave it uncommitted.
    if (writes)
        passWritePoint();
    return rows;
}

void DemoMoneyStore::Transaction::exec(const char* sql, const std::vector<Value>& values) {
    query(sql, values);
}

// An account without a stored row has its opening balance, asked for anew each time and not saved
// here; move() writes the row at the first movement. Without an opening function, or for an id
// that is not positive, the result is 0.
int64_t DemoMoneyStore::Transaction::balance(int64_t mid) {
    auto rows = query("SELECT cents FROM balances WHERE mid = ?", {mid});
    if (!rows.empty())
        return std::get<int64_t>(rows[0][0]);
    return store_.opening_ && mid > 0 ? store_.opening_(mid) : 0;
}

// Adds a signed amount to an account and writes its ledger line. It returns false with nothing
// written when the id is not positive, the sum overflows or the balance would fall below zero: 500
// with a line of -600 is refused. Refusing does not undo the body's earlier writes; for that the
// body has to return nothing.
bool DemoMoneyStore::Transaction::move(int64_t mid, const DemoLedgerLine& line) {
    if (mid <= 0)
        return false;
    // Whether a row exists is kept apart from its value, because a stored balance of 0 must not
    // bring the opening balance back.
    const auto kept = query("SELECT cents FROM balances WHERE mid = ?", {mid});
    const int64_t before = kept.empty() ? balance(mid) : std::get<int64_t>(kept[0][0]);
    int64_t after = 0;
    if (__builtin_add_overflow(before, line.cents, &after) || after < 0)
        return false;
    // An account's first line comes after its opening balance, so its lines always add up to its balance.
    if (kept.empty() && before != 0 && query("SELECT 1 FROM ledger WHERE mid = ? LIMIT 1", {mid}).empty())
        exec("INSERT INTO ledger (mid, kind, cents, time, order_id, counterpart) VALUES (?, 'opening', ?, ?, 0, 0)",
             {mid, before, line.time});
    // For an opening balance of 1000 and a first line of -300, the ledger now holds 1000 and -300,
    // and the balance stored below is 700.
    exec("INSERT INTO ledger (mid, kind, cents, time, order_id, counterpart) VALUES (?, ?, ?, ?, ?, ?)",
         {mid, line.kind, line.cents, line.time, line.orderId, line.counterpart});
    exec("INSERT INTO balances (mid, cents) VALUES (?, ?) ON CONFLICT (mid) DO UPDATE SET cents = excluded.cents",
         {mid, after});
    // Each later move in the same transaction overwrites the entry, so the listener hears one
    // final balance per account.
    store_.moved_[mid] = after;
    return true;
}

// Takes back the newest line of this kind and order as if it had not happened. A line of -300 on a
// balance of 700 gives 1000 again. A line of +500 on a balance of 200 would give -300, so it is
// refused and the line stays.
bool DemoMoneyStore::Transaction::withdraw(int64_t mid, const std::string& kind, int64_t orderId) {
    auto line =
        query("SELECT id, cents FROM ledger WHERE mid = ? AND kind = ? AND order_id = ? ORDER BY id DESC LIMIT 1",
              {mid, kind, orderId});
    // Only a stored balance can be corrected; an account still on its opening balance gives false.
    auto kept = query("SELECT cents FROM balances WHERE mid = ?", {mid});
    if (line.empty() || kept.empty())
        return false;
    int64_t after = 0;
    if (__builtin_sub_overflow(std::get<int64_t>(kept[0][0]), std::get<int64_t>(line[0][1]), &after) || after < 0)
        return false;
    exec("DELETE FROM ledger WHERE id = ?", {std::get<int64_t>(line[0][0])});
    exec("UPDATE balances SET cents = ? WHERE mid = ?", {after, mid});
    store_.moved_[mid] = after;
    return true;
}

// Hands out the counter's next id, never below first. With first 1000 and no counter yet, it
// returns 1000 and stores 1001. The counter is part of the transaction, so an id taken in one that
// is rolled back is handed out again.
int64_t DemoMoneyStore::Transaction::nextId(const char* name, int64_t first) {
    auto rows = query("SELECT next FROM counters WHERE name = ?", {std::string(name)});
    const int64_t id = std::max(first, rows.empty() ? first : std::get<int64_t>(rows[0][0]));
    // The last id there is: handing it out would leave no next one to keep.
    if (id == std::numeric_limits<int64_t>::max())
        throw std::runtime_error(std::string("money database: no ") + name + " id is left");
    exec("INSERT INTO counters (name, next) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET next = excluded.next",
         {std::string(name), id + 1});
    return id;
}

// The function is called with mutex_ held, from whichever thread asks for a balance.
void DemoMoneyStore::setOpeningBalance(std::function<int64_t(int64_t mid)> opening) {
    std::lock_guard lock(mutex_);
    opening_ = std::move(opening);
}

void DemoMoneyStore::setMovedListener(std::function<void(int64_t mid, int64_t cents)> moved) {
    std::lock_guard lock(mutex_);
    movedListener_ = std::move(moved);
}

// The common path of once() and run(): look for the key, run the body, store its answer, commit,
// then tell the listener. An exception from the body rolls everything back and goes on to the
// caller.
DemoMoneyStore::Result DemoMoneyStore::transact(const std::optional<std::string>& key, const std::string& kind,
                                                const Body& body) {
    std::lock_guard lock(mutex_);
    // Catches a body that calls back into once() or run(): its writes could not be committed or
    // rolled back apart from the outer ones.
    if (inTransaction_)
        throw std::logic_error("money database: a transaction inside a transaction");
    auto transaction = begun(*db_);
    inTransaction_ = true;
    // A refused or failed transaction leaves its entries behind, and they must not be reported
    // with this one.
    moved_.clear();
    Transaction t(*this);
    try {
        // The look-up shares the lock and the transaction with the body, so two calls with one key
        // cannot both run it. The second gets the first one's stored answer.
        if (key) {
            auto done = t.query("SELECT answer FROM operations WHERE key = ?", {*key});
            if (!done.empty()) {
                inTransaction_ = false;
                ended(transaction.rollback());
                return {Outcome::AlreadyDone, platform::parseJson(std::get<std::string>(done[0][0]))};
            }
        }
        auto answer = body(t);
        // Returning nothing undoes all the body wrote. The key is not stored either, so the same
        // operation may be tried again later.
        if (!answer) {
            inTransaction_ = false;
            ended(transaction.rollback());
            return {Outcome::Refused, json()};
        }
        // The key is committed with the money it stands for, so neither can exist without the
        // other. The replace handler swaps invalid UTF-8 for a substitute character, where the
        // default would throw and undo the operation.
        if (key)
            t.exec("INSERT INTO operations (key, kind, answer) VALUES (?, ?, ?)",
                   {*key, kind, answer->dump(-1, ' ', false, json::error_handler_t::replace)});
        inTransaction_ = false;
        ended(transaction.commit());
        // One more write point after the commit: a kill here leaves the work done and its caller
        // without an answer. Repeating the call with the same key then gives AlreadyDone.
        passWritePoint();
        // Taken out of the member before the listener is called, so the loop does not walk a list
        // that belongs to the store. The listener hears only of committed balances, and mutex_ is
        // still held while it runs.
        const auto moved = std::exchange(moved_, {});
        if (movedListener_)
            for (const auto& [mid, cents] : moved)
                movedListener_(mid, cents);
        return {Outcome::Done, std::move(*answer)};
    } catch (...) {
        // The transaction is rolled back as it goes.
        inTransaction_ = false;
        throw;
    }
}

// Repeating a call with the same key returns the stored answer and moves no money again. The key
// has to name the one operation, as kind plays no part in the look-up.
DemoMoneyStore::Result DemoMoneyStore::once(const std::string& key, const std::string& kind, const Body& body) {
    return transact(key, kind, body);
}

// Without a key nothing is remembered, so calling it twice does the work twice.
DemoMoneyStore::Result DemoMoneyStore::run(const Body& body) {
    return transact(std::nullopt, {}, body);
}

// No transaction is begun, so a write tried by look throws in query(). The lock keeps transact()
// from changing rows between two queries of one look.
void DemoMoneyStore::read(const std::function<void(Transaction&)>& look) {
    std::lock_guard lock(mutex_);
    Transaction t(*this);
    look(t);
}

int64_t DemoMoneyStore::balance(int64_t mid) {
    int64_t cents = 0;
    read([&](Transaction& t) { cents = t.balance(mid); });
    return cents;
}

namespace {

// Reads five columns in the order kind, cents, time, order_id, counterpart, starting at from. The
// SELECTs of lines() and allLines() have to keep that order, which is also the order of the
// struct's fields.
DemoLedgerLine lineOf(const DemoMoneyStore::Row& row, size_t from) {
    return {std::get<std::string>(row[from]), std::get<int64_t>(row[from + 1]), std::get<int64_t>(row[from + 2]),
            std::get<int64_t>(row[from + 3]), std::get<int64_t>(row[from + 4])};
}

} // namespace

// Oldest first. An account that has never moved money has no lines, even if balance() reports an
// opening balance for it.
std::vector<DemoLedgerLine> DemoMoneyStore::lines(int64_t mid) {
    std::vector<DemoLedgerLine> out;
    read([&](Transaction& t) {
        for (const auto& row : t.query("SELECT kind, cents, time, order_id, counterpart FROM ledger WHERE mid = ?"
                                       " ORDER BY id",
                                       {mid}))
            out.push_back(lineOf(row, 0));
    });
    return out;
}

std::map<int64_t, std::vector<DemoLedgerLine>> DemoMoneyStore::allLines() {
    std::map<int64_t, std::vector<DemoLedgerLine>> out;
    read([&](Transaction& t) {
        // One pass in id order keeps each account's lines oldest first. The mid comes first in the
        // row, so the line's own columns start at 1.
        for (const auto& row : t.query("SELECT mid, kind, cents, time, order_id, counterpart FROM ledger ORDER BY id"))
            out[std::get<int64_t>(row[0])].push_back(lineOf(row, 1));
    });
    return out;
}

// Holds only accounts with a stored row; those still on their opening balance are absent.
std::map<int64_t, int64_t> DemoMoneyStore::balances() {
    std::map<int64_t, int64_t> out;
    read([&](Transaction& t) {
        for (const auto& row : t.query("SELECT mid, cents FROM balances"))
            out[std::get<int64_t>(row[0])] = std::get<int64_t>(row[1]);
    });
    return out;
}

// Nothing until setFolderIdentity() has been called on this database.
std::optional<std::string> DemoMoneyStore::folderIdentity() {
    std::optional<std::string> identity;
    read([&](Transaction& t) {
        auto rows = t.query("SELECT value FROM meta WHERE name = 'folder'");
        if (!rows.empty())
            identity = std::get<std::string>(rows[0][0]);
    });
    return identity;
}

// Stores the identity and the 'stamping' mark in one commit. The mark stays until
// finishFolderIdentity() removes it, so finding it later means that second step was not reached.
void DemoMoneyStore::setFolderIdentity(const std::string& identity) {
    run([&](Transaction& t) -> std::optional<json> {
        t.exec("INSERT INTO meta (name, value) VALUES ('folder', ?) ON CONFLICT (name) DO UPDATE SET value ="
               " excluded.value",
               {identity});
        t.exec("INSERT OR REPLACE INTO meta (name, value) VALUES ('stamping', '1')");
        return json::object();
    });
}

void DemoMoneyStore::finishFolderIdentity() {
    run([](Transaction& t) -> std::optional<json> {
        t.exec("DELETE FROM meta WHERE name = 'stamping'");
        // The empty object only says that the body succeeded; returning nothing would roll the
        // deletion back.
        return json::object();
    });
}

// The stored answers of one kind, in the order the operations were done. Coupons imported from an
// earlier run appear as empty objects.
std::vector<json> DemoMoneyStore::operations(const std::string& kind) {
    std::vector<json> out;
    read([&](Transaction& t) {
        for (const auto& row : t.query("SELECT answer FROM operations WHERE kind = ? ORDER BY seq", {kind}))
            out.push_back(platform::parseJson(std::get<std::string>(row[0])));
    });
    return out;
}

} // namespace demo
