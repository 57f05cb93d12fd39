/*
 * Decides, before the databases are opened for use, whether a state folder's money.db and state.db
 * belong together, and afterwards writes the identity that ties them. look() sums up each file
 * through a read-only connection; checkDemoStateFolder() compares the two summaries and either
 * throws through refuse() or returns a plan. stampDemoStateFolder() then carries out that plan on
 * the opened stores. Its write order matters, because the check recognises an interrupted start by
 * the mark left in money.db.
 */
#include "DemoStateFolder.h"

#include "DemoAccounts.h"
#include "DemoAreaState.h"
#include "DemoMoneyStore.h"

#include "platform/SQLite.h"

#include <spdlog/spdlog.h>

#include <optional>
#include <set>
#include <stdexcept>

namespace demo {

// Names of their own: the demo service's sources share unity batches.
namespace demo_state_folder {

namespace fs = std::filesystem;

// What one database of the folder is, read without changing it.
struct Look {
    // Missing is no file, Empty a file of no bytes or a database without tables, Other a database
    // whose tables fit neither store.
    enum class Kind { Missing, Empty, Money, State, Other, Unreadable };
    Kind kind = Kind::Missing;
    // Nothing for a database without a "folder" row in its meta table, which is how the layout
    // before identities looks.
    std::optional<std::string> identity;
    // money.db: the mark that state.db is still to be given the identity.
    bool stamping = false;
    // Whether it keeps anything at all: money moved or operations done; areas kept.
    bool holds = false;
    // state.db: whether the accounts are kept in it.
    bool accounts = false;
    // Filled only for Unreadable, for the message of the refusal.
    std::string why;
};

// A connection that reports failure by value: a failed open does not throw here, it makes column()
// return nothing and leaves the reason in why().
class ReadOnly {
public:
    explicit ReadOnly(const fs::path& file) {
        // Read-only: no checkpoint and no recovery write into a file that may be refused.
        auto opened = platform::SQLiteDatabase::open(file, platform::SQLiteDatabase::Access::ReadOnly, 5000);
        if (opened)
            db_ = std::move(opened).value();
        else
            why_ = opened.error().message;
    }

    // The first column of each row; nothing when the statement fails.
    std::optional<std::vector<std::string>> column(const char* sql) {
        // Returns before why_ is touched, so the message of the failed open is the one reported.
        if (!db_)
            return std::nullopt;
        auto values = db_->column(sql);
        if (!values) {
            why_ = values.error().message;
            return std::nullopt;
        }
        return std::move(values).value();
    }
    // A failing statement counts as no rows, so a table that a database lacks reads the same as an
    // empty one.
    bool any(const char* sql) {
        auto rows = column(sql);
        return rows && !rows->empty();
    }
    const std::string& why() const { return why_; }

private:
    std::unique_ptr<platform::SQLiteDatabase> db_;
    std::string why_;
};

Look look(const fs::path& file) {
    Look l;
    std::error_code error;
    if (!fs::exists(file, error))
        return l;
    // Settled by size alone, without opening the file.
    if (fs::is_regular_file(file, error) && fs::file_size(file, error) == 0 && !error) {
        l.kind = Look::Kind::Empty;
        return l;
    }
    ReadOnly db(file);
    // SQLite can open a file without reading it, so a file that is no database may show itself
    // only at this first query; both failures end as Unreadable.
    const auto tables = db.column("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!tables) {
        l.kind = Look::Kind::Unreadable;
        l.why = db.why();
        return l;
    }
    const std::set<std::string> names(tables->begin(), tables->end());
    if (names.empty()) {
        l.kind = Look::Kind::Empty;
        return l;
    }
    // The table names decide the kind, not the file name: a copy of state.db put in place of
    // money.db has "records" and "areas" and comes out as State.
    if (names.count("balances") && names.count("ledger")) {
        l.kind = Look::Kind::Money;
        l.holds = db.any("SELECT 1 FROM ledger LIMIT 1") || db.any("SELECT 1 FROM balances LIMIT 1") ||
                  db.any("SELECT 1 FROM operations LIMIT 1") || db.any("SELECT 1 FROM deposit_orders LIMIT 1") ||
                  db.any("SELECT 1 FROM purchases LIMIT 1");
    } else if (names.count("records") && names.count("areas")) {
        l.kind = Look::Kind::State;
        l.holds = db.any("SELECT 1 FROM areas LIMIT 1");
        // The accounts are the area named "state"; the takeover of an earlier layout depends on
        // this when there is no state.json.
        l.accounts = db.any("SELECT 1 FROM areas WHERE area = 'state'");
    } else {
        l.kind = Look::Kind::Other;
        return l;
    }
    if (names.count("meta")) {
        if (auto identity = db.column("SELECT value FROM meta WHERE name = 'folder'"); identity && !identity->empty())
            l.identity = identity->front();
        l.stamping = db.any("SELECT 1 FROM meta WHERE name = 'stamping'");
    }
    return l;
}

// Tables without rows still count as blank, so a start that ended after creating them does not
// make the folder look used. Other and Unreadable are not blank.
bool blank(const Look& l) {
    return l.kind == Look::Kind::Missing || l.kind == Look::Kind::Empty ||
           ((l.kind == Look::Kind::Money || l.kind == Look::Kind::State) && !l.holds);
}

// An earlier run's files besides the databases: the areas' JSON files, imported or not.
bool earlierFiles(const fs::path& folder) {
    std::error_code error;
    // Looks at the folder's top level only; a folder that cannot be listed gives no entries and so
    // false.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) &&
            (name.ends_with(".json") || name.find(".json.imported") != std::string::npos))
            return true;
    }
    return false;
}

// Always throws, and the checks below rely on it: they go on after a refuse() without a return of
// their own.
[[noreturn]] void refuse(const fs::path& folder, const std::string& what) {
    throw std::runtime_error("state folder " + folder.string() + ": " + what +
                             "; the service changed nothing in it (to start anew instead, give it another state "
                             "folder)");
}

// Completes a sentence of the refusal, such as "money.db is a state database (a copy of
// state.db?), not this folder's money".
const char* kindName(Look::Kind kind) {
    switch (kind) {
    case Look::Kind::Money:
        return "a money database (a copy of money.db?)";
    case Look::Kind::State:
        return "a state database (a copy of state.db?)";
    case Look::Kind::Empty:
        return "empty";
    default:
        return "no database of this service";
    }
}

} // namespace demo_state_folder

using namespace demo_state_folder;

DemoStateFolderPlan checkDemoStateFolder(const std::filesystem::path& folder) {
    const std::string moneyName = DemoMoneyStore::kFileName;
    const std::string stateName = DemoStateStore::kFileName;
    const Look money = look(folder / moneyName);
    const Look state = look(folder / stateName);
    const std::string putMoneyBack = "put back this folder's " + moneyName + ", with its -wal file";
    const std::string putStateBack = "put back this folder's " + stateName + ", with its -wal file";

    // Unreadable files and wrong kinds are refused first, so from the identity checks on each file
    // is missing, empty or of its own kind.
    if (money.kind == Look::Kind::Unreadable)
        refuse(folder, moneyName + " cannot be read (" + money.why + "); " + putMoneyBack + " as it was");
    if (state.kind == Look::Kind::Unreadable)
        refuse(folder, stateName + " cannot be read (" + state.why + "); " + putStateBack + " as it was");
    if (money.kind == Look::Kind::State || money.kind == Look::Kind::Other)
        refuse(folder, moneyName + " is " + kindName(money.kind) + ", not this folder's money; " + putMoneyBack);
    if (state.kind == Look::Kind::Money || state.kind == Look::Kind::Other)
        refuse(folder, stateName + " is " + kindName(state.kind) + ", not this folder's records; " + putStateBack);

    if (money.identity && state.identity) {
        if (*money.identity != *state.identity)
            refuse(folder, moneyName + " and " + stateName +
                               " belong to different state folders; put back the two that were made together, each "
                               "with its -wal file");
        // Equal identities with the mark still set mean a start ended before clearing it: the plan
        // then has state.db stamped again with the same value and the mark removed.
        return {*money.identity, false, money.stamping};
    }
    if (money.identity) {
        // A start that stamped money.db and was killed before state.db had the identity too.
        if (money.stamping && (state.kind != Look::Kind::State || !state.identity))
            return {*money.identity, false, true};
        if (state.kind == Look::Kind::Missing)
            refuse(folder, stateName + " is missing beside this folder's " + moneyName + "; " + putStateBack);
        if (state.kind == Look::Kind::Empty)
            refuse(folder,
                   stateName + " is empty, not the records of this folder's " + moneyName + "; " + putStateBack);
        refuse(folder, stateName +
                           " belongs to no state folder (it is of an earlier run's layout), not to this "
                           "folder's " +
                           moneyName + "; " + putStateBack);
    }
    // Stamping writes money.db first, so an identity in state.db alone is not taken for an
    // interrupted start, and each case here is refused.
    if (state.identity) {
        if (money.kind == Look::Kind::Missing)
            refuse(folder, moneyName + " is missing beside this folder's " + stateName + "; " + putMoneyBack);
        if (money.kind == Look::Kind::Empty)
            refuse(folder, moneyName + " is empty, not the money of this folder's " + stateName + "; " + putMoneyBack);
        refuse(folder, moneyName +
                           " belongs to no state folder (it is of an earlier run's layout), not to this "
                           "folder's " +
                           stateName + "; " + putMoneyBack);
    }

    // Neither has an identity: a new folder, or one of the layout before identities.
    std::error_code error;
    const bool accountsFile = fs::exists(folder / "state.json", error);
    // One leftover file is enough to rule out a new folder: with only "chat.json" in it, this test
    // fails and the next one refuses the folder for its missing accounts.
    if (blank(money) && blank(state) && !accountsFile && !earlierFiles(folder))
        return {randomHex(16), true, true};
    // An earlier layout is taken over once, with its accounts: without them the next registration would get an id
    // the money and the records already know.
    if (!accountsFile && !state.accounts)
        refuse(folder, "the accounts of this earlier run's folder (state.json) are missing; put back its state.json");
    // Only this direction is refused. Money beside a blank state.db passes when state.json is
    // there, since the records can still come from the JSON files.
    if (!blank(state) && (money.kind == Look::Kind::Missing || money.kind == Look::Kind::Empty))
        refuse(folder, moneyName + " is " + (money.kind == Look::Kind::Empty ? "empty" : "missing") +
                           " beside this earlier run's records; " + putMoneyBack);
    spdlog::info("demo state: the earlier run's state folder {} is taken over", folder.string());
    return {randomHex(16), true, true};
}

void stampDemoStateFolder(const DemoStateFolderPlan& plan, DemoMoneyStore& money, DemoStateStore& state) {
    if (plan.stampMoney)
        money.setFolderIdentity(plan.identity);
    // A new money identity always brings state.db along. A plan with both flags false, the usual
    // restart, writes nothing. The mark goes last: cleared earlier, a kill before state.db had its
    // identity would leave a folder that the next check refuses.
    if (plan.stampMoney || plan.stampState) {
        state.setFolderIdentity(plan.identity);
        money.finishFolderIdentity();
    }
}

} // namespace demo
