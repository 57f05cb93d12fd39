/*
 * Keeps each area's JSON state as rows in one SQLite database per folder, so a change writes just
 * the records it touches. DemoAreaState gathers changes as whole members, list elements or map
 * entries, and DemoStateStore applies them in one transaction under its mutex; loading joins the
 * rows back together. Before an area is read, its earlier JSON file, if there is one, is imported
 * and moved aside, and the areas table remembers the digest of that file. Areas of one folder
 * share one store, which lets writeTogether commit several at once. State that cannot be read
 * throws on loading, while a failed database write is logged and reported as false.
 */
#include "DemoAreaState.h"

#include "DemoMoneyStore.h"
#include "DemoStateFile.h"

#include "platform/Json.h"
#include "platform/Md5.h"
#include "platform/SQLite.h"

#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace demo {

using nlohmann::json;
using platform::SQLiteDatabase;
using platform::SQLiteStatement;
using platform::SQLiteTransaction;

// Names of their own: the demo service's sources share unity batches.
namespace demo_area_state {

// Compact text on one line. Invalid UTF-8 is replaced, where dump's default handling would throw
// and lose the whole write.
std::string recordText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Does not return, so callers use the checked value right after the call without another branch.
[[noreturn]] void failState(const std::string& why, const std::string& what) {
    throw std::runtime_error("state database: " + what + ": " + why);
}

[[noreturn]] void failState(const std::unique_ptr<SQLiteDatabase>& db, const std::string& what) {
    failState(db ? db->lastErrorMessage() : "no connection", what);
}

// Where an imported state file is kept: beside it, under a name no earlier import took.
std::filesystem::path asideName(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    aside += ".imported";
    std::error_code error;
    // For chat.json the names tried are chat.json.imported, then chat.json.imported.2,
    // chat.json.imported.3 and so on, so an earlier import is not overwritten.
    for (int n = 2; std::filesystem::exists(aside, error); ++n) {
        aside = file;
        aside += ".imported." + std::to_string(n);
    }
    return aside;
}

// Joins an area's rows (shape, member, key, body; in the order first kept) into its state object.
json joinRecords(SQLiteStatement& stmt) {
    // An area with no rows comes back as an empty object, not as nothing.
    json whole = json::object();
    SQLiteStatement::Step step;
    while ((step = stmt.step()) == SQLiteStatement::Step::Row) {
        const auto shape = static_cast<DemoStateStore::Shape>(stmt.columnInt64(0));
        const std::string name(stmt.columnText(1));
        const std::string key(stmt.columnText(2));
        json value = platform::parseJson(stmt.columnText(3));
        // One unreadable record fails the whole load; skipping it would pass off a partial state
        // as the full one.
        if (value.is_discarded())
            throw std::runtime_error("state database: a record cannot be read");
        // For example, the rows (Element, "list", "4", {"id":4}) and (Entry, "map", "a", 1) give
        // {"list":[{"id":4}],"map":{"a":1}}. An entry's key becomes its name in the object; an
        // element's key is not put back, so the body has to carry whatever the reader needs.
        switch (shape) {
        case DemoStateStore::Shape::Member:
            whole[name] = std::move(value);
            break;
        case DemoStateStore::Shape::Element:
            if (!whole[name].is_array())
                whole[name] = json::array();
            whole[name].push_back(std::move(value));
            break;
        case DemoStateStore::Shape::Entry:
            if (!whole[name].is_object())
                whole[name] = json::object();
            whole[name][key] = std::move(value);
            break;
        }
    }
    // The loop ends on an error as well as at the end of the rows, and only Done means that every
    // record was seen.
    if (step != SQLiteStatement::Step::Done)
        throw std::runtime_error("state database: the records cannot be read");
    return whole;
}

// seq is given at insertion and an update leaves it alone, so a changed record keeps its place,
// while one erased and put again goes to the end.
constexpr char kLoadRecordsSql[] = "SELECT shape, member, key, body FROM records WHERE area = ? ORDER BY seq";

// One transaction, rolled back when the work throws.
void inTransaction(SQLiteDatabase& db, const std::function<void()>& work) {
    auto transaction = SQLiteTransaction::begin(db);
    if (!transaction)
        throw std::runtime_error("state database: " + transaction.error().message);
    work();
    if (auto committed = transaction.value().commit(); !committed)
        throw std::runtime_error("state database: " + committed.error().message);
}

// Guards openStores. It is held while a store is being made too, so two callers cannot open the
// same folder twice.
std::mutex openMutex;
// Weak, so the table keeps no database open: a store closes with its last user, and the next call
// to at() opens it afresh.
std::map<std::filesystem::path, std::weak_ptr<DemoStateStore>> openStores;

} // namespace demo_area_state

using namespace demo_area_state;

std::shared_ptr<DemoStateStore> DemoStateStore::at(const std::filesystem::path& folder) {
    std::error_code error;
    // Spellings such as "state" and "./state" become one key, and so share one store.
    auto key = std::filesystem::absolute(folder, error).lexically_normal();
    std::lock_guard lock(openMutex);
    if (auto open = openStores[key].lock())
        return open;
    auto store = std::make_shared<DemoStateStore>(key / kFileName);
    openStores[key] = store;
    return store;
}

// Reads an area without making a store: the database is opened read-only, nothing is created and
// no earlier file is imported. A missing database, an area never kept and unreadable records all
// give nothing.
std::optional<json> DemoStateStore::readArea(const std::filesystem::path& folder, const std::string& area) {
    auto db = SQLiteDatabase::open(folder / kFileName, SQLiteDatabase::Access::ReadOnly, 5000);
    if (!db)
        return std::nullopt;
    std::optional<json> whole;
    // The areas row tells an area that was kept but is empty, which reads as {}, from one never
    // kept.
    if (auto known = db.value()->prepare("SELECT 1 FROM areas WHERE area = ?")) {
        known.value().bindText(1, area);
        if (known.value().step() != SQLiteStatement::Step::Row)
            return std::nullopt;
        if (auto records = db.value()->prepare(kLoadRecordsSql)) {
            records.value().bindText(1, area);
            try {
                whole = joinRecords(records.value());
            } catch (const std::exception&) {
                whole.reset();
            }
        }
    }
    return whole;
}

// Opens the database, checks it and makes its tables. Any failure throws, so a store that exists
// has a working connection.
DemoStateStore::DemoStateStore(std::filesystem::path file) : file_(std::move(file)) {
    // Made owner-only from the start; SQLite gives its -wal and -shm files the same mode.
    if (const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    auto opened = SQLiteDatabase::open(file_, SQLiteDatabase::Access::ReadWriteCreate, 5000);
    if (!opened)
        throw std::runtime_error("state database " + file_.string() + " cannot be opened: " + opened.error().message);
    db_ = std::move(opened).value();
    try {
        std::string check;
        {
            auto stmt = db_->prepare("PRAGMA quick_check");
            if (!stmt)
                failState(stmt.error().message, "cannot be read");
            if (stmt.value().step() == SQLiteStatement::Step::Row)
                check = stmt.value().columnText(0);
        }
        if (check != "ok")
            throw std::runtime_error("state database is damaged (" + check + ")");
        execRaw("PRAGMA journal_mode=WAL");
        // As durable as the money: the accounts and the rooms the money is keyed by are kept here, and a power cut
        // that took their last transactions would hand their ids out again.
        execRaw("PRAGMA synchronous=FULL");
        // UNIQUE (area, member, key) is the conflict target of the upsert in writeLocked and must
        // stay in step with it. A whole member is kept under the empty key. The source is empty
        // for an area that did not come from a file.
        execRaw("CREATE TABLE IF NOT EXISTS areas (area TEXT PRIMARY KEY, source TEXT NOT NULL);"
                "CREATE TABLE IF NOT EXISTS records (seq INTEGER PRIMARY KEY, area TEXT NOT NULL,"
                " shape INTEGER NOT NULL, member TEXT NOT NULL, key TEXT NOT NULL, body TEXT NOT NULL,"
                " UNIQUE (area, member, key));"
                "CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);");
    } catch (const std::exception& e) {
        db_.reset();
        throw std::runtime_error(std::string(e.what()) + " (" + file_.string() +
                                 "; put back an undamaged copy of this folder's state.db, with its -wal file, or "
                                 "start the service on another state folder)");
    }
}

DemoStateStore::~DemoStateStore() = default;

void DemoStateStore::execRaw(const char* sql) {
    if (auto done = db_->execute(sql); !done)
        throw std::runtime_error(std::string("state database: ") + done.error().message);
}

// The statement is cached and shared by later calls with the same text. Callers hold mutex_ while
// they use it and reset it on every way out, or it would keep its read open and its next user
// would find it mid-run.
SQLiteStatement& DemoStateStore::prepare(const char* sql) {
    auto statement = db_->cachedStatement(sql);
    if (!statement)
        failState(statement.error().message, std::string("cannot prepare ") + sql);
    return *statement.value();
}

// Nothing means the area was never kept, an empty text that it began in the database, and any
// other text is what was noted of the imported file.
std::optional<std::string> DemoStateStore::known(const std::string& area) {
    std::lock_guard lock(mutex_);
    auto& stmt = prepare("SELECT source FROM areas WHERE area = ?");
    stmt.bindText(1, area);
    const auto step = stmt.step();
    std::optional<std::string> source;
    if (step == SQLiteStatement::Step::Row)
        source = std::string(stmt.columnText(0));
    // The text was copied out above because a reset ends the row it belongs to. Resetting before
    // the error check leaves the statement ready even when this throws.
    stmt.reset();
    if (step == SQLiteStatement::Step::Error)
        failState(db_, "cannot read the areas");
    return source;
}

std::optional<json> DemoStateStore::load(const std::string& area) {
    // known takes the mutex itself, so it is called before the lock below.
    if (!known(area))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    auto& stmt = prepare(kLoadRecordsSql);
    stmt.bindText(1, area);
    try {
        json whole = joinRecords(stmt);
        stmt.reset();
        return whole;
    } catch (...) {
        stmt.reset();
        throw;
    }
}

// Marks the area as known even when there are no changes, so importing a file that holds {} still
// counts as an import.
void DemoStateStore::write(const std::string& area, const std::vector<Change>& changes, const std::string& source) {
    std::lock_guard lock(mutex_);
    inTransaction(*db_, [&] { writeLocked(area, changes, source); });
    passWritePoint();
}

// Either all the areas are kept or none: a failure in a later one also rolls back those before it.
// No source is passed, as these are never imports.
void DemoStateStore::write(const std::vector<std::pair<std::string, const std::vector<Change>*>>& areas) {
    std::lock_guard lock(mutex_);
    inTransaction(*db_, [&] {
        for (const auto& [area, changes] : areas)
            if (changes)
                writeLocked(area, *changes, {});
    });
    passWritePoint();
}

// Needs mutex_ held and a transaction open. A failing step throws, and the caller's transaction
// then undoes the steps before it.
void DemoStateStore::writeLocked(const std::string& area, const std::vector<Change>& changes,
                                 const std::string& source) {
    auto step = [&](SQLiteStatement& stmt) {
        const auto done = stmt.step();
        stmt.reset();
        if (done != SQLiteStatement::Step::Done)
            failState(db_, "cannot write");
        passWritePoint();
    };
    // OR IGNORE keeps the first source: ordinary writes pass an empty one, which must not wipe the
    // digest noted at import.
    auto& mark = prepare("INSERT OR IGNORE INTO areas (area, source) VALUES (?, ?)");
    mark.bindText(1, area);
    mark.bindText(2, source);
    step(mark);
    for (const auto& change : changes) {
        SQLiteStatement* stmt = nullptr;
        if (change.body) {
            // Area, member and key are parameters 1 to 3 here and in the DELETE, so the binding
            // below serves both; shape and body follow as 4 and 5. Updating in place, not
            // replacing the row, is what keeps its seq.
            stmt = &prepare("INSERT INTO records (area, member, key, shape, body) VALUES (?, ?, ?, ?, ?)"
                            " ON CONFLICT (area, member, key) DO UPDATE SET shape = excluded.shape,"
                            " body = excluded.body");
            stmt->bindInt64(4, static_cast<int>(change.shape));
            stmt->bindText(5, *change.body);
        } else {
            // Erasing a record that is not there changes nothing and is no error.
            stmt = &prepare("DELETE FROM records WHERE area = ? AND member = ? AND key = ?");
        }
        stmt->bindText(1, area);
        stmt->bindText(2, change.member);
        stmt->bindText(3, change.key);
        step(*stmt);
    }
}

// Hands over the records one at a time, in the order first kept, without building the whole
// object. False means the area was never kept; a known but empty area gives true with no visits.
// The visitor runs with mutex_ held, so it must not call back into this store, and it should copy
// the body if it keeps it. If reading fails midway this throws after some records were already
// visited.
bool DemoStateStore::forEachRecord(const std::string& area, const RecordVisitor& visit) {
    if (!known(area))
        return false;
    std::lock_guard lock(mutex_);
    auto& stmt = prepare(kLoadRecordsSql);
    stmt.bindText(1, area);
    SQLiteStatement::Step step;
    try {
        while ((step = stmt.step()) == SQLiteStatement::Step::Row)
            visit(static_cast<Shape>(stmt.columnInt64(0)), std::string(stmt.columnText(1)),
                  std::string(stmt.columnText(2)), stmt.columnText(3));
    } catch (...) {
        stmt.reset();
        throw;
    }
    stmt.reset();
    if (step != SQLiteStatement::Step::Done)
        failState(db_, "the records cannot be read");
    return true;
}

// Nothing until setFolderIdentity has been called for this database.
std::optional<std::string> DemoStateStore::folderIdentity() {
    std::lock_guard lock(mutex_);
    auto& stmt = prepare("SELECT value FROM meta WHERE name = 'folder'");
    std::optional<std::string> identity;
    const auto step = stmt.step();
    if (step == SQLiteStatement::Step::Row)
        identity = std::string(stmt.columnText(0));
    stmt.reset();
    if (step == SQLiteStatement::Step::Error)
        failState(db_, "cannot read the folder's identity");
    return identity;
}

// Replaces any identity kept before. The single statement is a transaction of its own, so none is
// opened here.
void DemoStateStore::setFolderIdentity(const std::string& identity) {
    std::lock_guard lock(mutex_);
    auto& stmt = prepare("INSERT INTO meta (name, value) VALUES ('folder', ?)"
                         " ON CONFLICT (name) DO UPDATE SET value = excluded.value");
    stmt.bindText(1, identity);
    const auto done = stmt.step();
    stmt.reset();
    if (done != SQLiteStatement::Step::Done)
        failState(db_, "cannot keep the folder's identity");
    passWritePoint();
}

// Makes the key function for a list whose elements carry a whole number. With the field "id",
// {"id":42} gives "42", while {"id":"42"}, an element without the field and one that is no object
// give nothing, and Changes::put then leaves the element out.
std::function<std::optional<std::string>(const json&)> DemoAreaLayout::byNumber(std::string field) {
    return [field = std::move(field)](const json& element) -> std::optional<std::string> {
        if (!element.is_object())
            return std::nullopt;
        auto it = element.find(field);
        if (it == element.end() || !it->is_number_integer())
            return std::nullopt;
        return std::to_string(it->get<int64_t>());
    };
}

// Keeps the value as one record under the empty key, so any later change to it rewrites all of it.
DemoAreaState::Changes& DemoAreaState::Changes::set(const std::string& member, const json& value) {
    changes_.push_back({DemoStateStore::Shape::Member, member, "", recordText(value)});
    return *this;
}

// Takes the key from the element itself through the layout. An element without a key, or a member
// the layout does not name as a list, is logged and skipped; the other changes still stand.
DemoAreaState::Changes& DemoAreaState::Changes::put(const std::string& member, const json& element) {
    auto list = layout_.lists.find(member);
    auto key = list == layout_.lists.end() ? std::nullopt : list->second(element);
    if (!key) {
        spdlog::error("demo state: an element of {} without its key is not kept", member);
        return *this;
    }
    changes_.push_back({DemoStateStore::Shape::Element, member, *key, recordText(element)});
    return *this;
}

// The caller names the key. A member that the layout does not list among its maps is kept as list
// elements.
DemoAreaState::Changes& DemoAreaState::Changes::put(const std::string& member, const std::string& key,
                                                    const json& value) {
    const auto shape = layout_.maps.count(member) ? DemoStateStore::Shape::Entry : DemoStateStore::Shape::Element;
    changes_.push_back({shape, member, key, recordText(value)});
    return *this;
}

// The shape plays no part in a deletion, which goes by member and key alone: erase("list", "7")
// drops one element, and an empty key drops a value kept with set.
DemoAreaState::Changes& DemoAreaState::Changes::erase(const std::string& member, const std::string& key) {
    changes_.push_back({DemoStateStore::Shape::Member, member, key, std::nullopt});
    return *this;
}

// The area is named after the file without its extension: /state/chat.json becomes "chat". Two
// files of one folder that differ only in extension would therefore share their rows. Members are
// initialised in the order of their declaration, so file_ has to be declared before area_, which
// reads it.
DemoAreaState::DemoAreaState(std::filesystem::path file, DemoAreaLayout layout)
    : file_(std::move(file)), area_(file_.stem().string()), layout_(std::move(layout)) {}

std::optional<json> DemoAreaState::load() {
    // An empty path means a state that is not kept: there is nothing to load, and write reports
    // success without writing.
    if (file_.empty())
        return std::nullopt;
    // Called for its effect: it fills store_, which importEarlierFile and the line after it use
    // directly.
    store();
    importEarlierFile();
    return store_->load(area_);
}

// Settles which state counts before anything is read. A known area goes by the database, and an
// unknown one takes its earlier file if there is one. Where the two disagree, or an imported state
// has gone missing, it throws and does not choose. Needs store_ to be set.
void DemoAreaState::importEarlierFile() {
    std::error_code error;
    const bool earlier = std::filesystem::exists(file_, error);
    // An area begun in the database has an empty source, which matches no file, so a JSON file
    // that turns up beside it later is refused below.
    if (const auto source = store_->known(area_)) {
        if (!earlier)
            return;
        // The file imported, still there after a kill before its rename: moved aside now.
        if (!source->empty() && platform::md5HexOfFile(file_) == *source) {
            std::filesystem::rename(file_, asideName(file_), error);
            return;
        }
        // Another file where the area's was: which state is meant is not for the service to guess.
        throw std::runtime_error("state file " + file_.string() + " is not the one the " + area_ + " state in " +
                                 store_->path().string() +
                                 " was made from; the kept state is in the database, so rename that file (nothing of "
                                 "it is read) to go on with the kept state");
    }
    if (!earlier) {
        auto imported = file_;
        imported += ".imported";
        // Without the store that took it, the area would start over empty, losing every change silently.
        if (std::filesystem::exists(imported, error))
            throw std::runtime_error("state database " + store_->path().string() + " is missing the " + area_ +
                                     " state imported from " + file_.string() +
                                     "; put back this folder's state.db, with its -wal file");
        return;
    }
    // Unreadable, or not of the area's shape: throws, and the file stays as it is.
    const json whole = DemoStateFile(file_).load().value_or(json::object());
    // The shapes are checked before anything is written, so a refused file leaves the database as
    // it was. Members the layout does not name may hold any value.
    for (const auto& [member, value] : whole.items())
        if ((layout_.lists.count(member) && !value.is_array()) || (layout_.maps.count(member) && !value.is_object()))
            throw std::runtime_error("state file " + file_.string() + " holds no list of " + member +
                                     "; put back the state file this folder had");
    // Everything goes into one set of changes, so that the import is a single transaction.
    Changes all = changes();
    for (const auto& [member, value] : whole.items()) {
        // Each element gets its own record. Two elements with the same key end as one: the later
        // body, in the earlier one's place. An empty list makes no record, so after loading its
        // member is absent and not [].
        if (layout_.lists.count(member) && value.is_array()) {
            for (const auto& element : value)
                all.put(member, element);
        } else if (layout_.maps.count(member) && value.is_object()) {
            for (const auto& [key, entry] : value.items())
                all.put(member, key, entry);
        } else {
            all.set(member, value);
        }
    }
    // The digest is committed together with the records and before the rename. After a kill
    // between the two, the next load finds the area known and the file's digest equal, and just
    // moves the file aside. The "?" stands in when the file cannot be digested and equals no real
    // digest.
    store_->write(area_, all.changes_, platform::md5HexOfFile(file_).value_or("?"));
    const auto aside = asideName(file_);
    std::filesystem::rename(file_, aside, error);
    spdlog::info("demo state: {} was imported into {} and moved aside to {}", file_.string(), store_->path().string(),
                 aside.string());
}

// Opens the store at first use and holds it from then on. The path must not be empty, and opening
// can throw.
DemoStateStore& DemoAreaState::store() const {
    if (!store_)
        store_ = DemoStateStore::at(file_.parent_path());
    return *store_;
}

// Prepares the area as load does, but passes the records on one by one. False means there is
// nothing kept to visit.
bool DemoAreaState::loadEach(const DemoStateStore::RecordVisitor& visit) {
    if (file_.empty())
        return false;
    store();
    importEarlierFile();
    return store_->forEachRecord(area_, visit);
}

// Nothing to write counts as success. If an earlier file may exist, load or loadEach has to run
// first: a write marks the area known with an empty source, and the import would then refuse that
// file.
bool DemoAreaState::write(const Changes& changes) const {
    if (file_.empty() || changes.empty())
        return true;
    try {
        store().write(area_, changes.changes_);
        return true;
    } catch (const std::exception& e) {
        spdlog::warn("demo service: cannot keep the {} state: {}", area_, e.what());
        return false;
    }
}

// Commits the changes of several areas in one transaction, so related states cannot end up half
// written. Parts that are null, have no path or hold no changes are left out.
bool DemoAreaState::writeTogether(const std::vector<std::pair<const DemoAreaState*, const Changes*>>& parts) {
    std::vector<std::pair<std::string, const std::vector<DemoStateStore::Change>*>> areas;
    DemoStateStore* shared = nullptr;
    for (const auto& [area, changes] : parts) {
        if (!area || area->file_.empty() || !changes || changes->empty())
            continue;
        // Comparing addresses is enough, because DemoStateStore::at gives every area of a folder
        // the same store while it is open.
        DemoStateStore& store = area->store();
        // One transaction needs one database: the areas of one folder share it.
        if (shared && shared != &store)
            throw std::logic_error("demo state: areas of different folders written together");
        shared = &store;
        areas.emplace_back(area->area_, &changes->changes_);
    }
    // No part had anything to keep, which is a success. Past this point areas holds at least one
    // entry, so front() in the warning below is valid.
    if (!shared)
        return true;
    try {
        shared->write(areas);
        return true;
    } catch (const std::exception& e) {
        spdlog::warn("demo service: cannot keep the {} state: {}", areas.front().first, e.what());
        return false;
    }
}

} // namespace demo
