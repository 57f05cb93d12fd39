/*
 * Keeps the JSON state of areas as rows of one SQLite database per folder, so a write touches the
 * records that changed and not the whole state. Changes turns edits into keyed records by the
 * area's layout, and the store applies them in one transaction under its mutex. Loading runs the
 * other way: the rows, in the order first kept, are joined into one object or handed to a visitor
 * one by one. Before either, a JSON state file lying at the area's path is imported and moved
 * aside. Areas of one folder share a store, so writeTogether() can commit several at once.
 */
#include "DemoAreaState.h"

#include "DemoMoneyStore.h"
#include "DemoStateFile.h"

#include "platform/Json.h"
#include "platform/Md5.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>
#include <utility>

namespace demo {

using nlohmann::json;

// Names of their own: the demo service's sources share unity batches.
namespace demo_area_state {

// Compact JSON on one line. Bytes that are not valid UTF-8 become the replacement character; the
// default handler would throw and stop the whole write over one bad string.
std::string recordText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Reads the connection's last error, so it must run before another call on that connection or its
// close replaces the message.
[[noreturn]] void failState(sqlite3* db, const std::string& what) {
    throw std::runtime_error("state database: " + what + ": " + (db ? sqlite3_errmsg(db) : "no connection"));
}

// Where an imported state file is kept: beside it, under a name no earlier import took.
std::filesystem::path asideName(const std::filesystem::path& file) {
    std::filesystem::path aside = file;
    aside += ".imported";
    std::error_code error;
    for (int n = 2; std::filesystem::exists(aside, error); ++n) {
        aside = file;
        aside += ".imported." + std::to_string(n);
    }
    return aside;
}

// Joins an area's rows (shape, member, key, body; in the order first kept) into its state object.
json joinRecords(sqlite3_stmt* stmt) {
    json whole = json::object();
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        const auto shape = static_cast<DemoStateStore::Shape>(sqlite3_column_int(stmt, 0));
        const auto* member = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
        const auto* body = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
        // The text is fetched before its byte count: sqlite3_column_bytes then gives the length of
        // that same UTF-8 text.
        json value =
            platform::parseJson(std::string(body ? body : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 3))));
        if (value.is_discarded())
            throw std::runtime_error("state database: a record cannot be read");
        const std::string name = member ? member : "";
        switch (shape) {
        case DemoStateStore::Shape::Member:
            whole[name] = std::move(value);
            break;
        case DemoStateStore::Shape::Element:
            // operator[] makes a missing member null, so the first element turns it into an array
            // here; a value of another kind under the same name is replaced too.
            if (!whole[name].is_array())
                whole[name] = json::array();
            whole[name].push_back(std::move(value));
            break;
        case DemoStateStore::Shape::Entry:
            if (!whole[name].is_object())
                whole[name] = json::object();
            whole[name][key ? key : ""] = std::move(value);
            break;
        }
    }
    // The loop also ends on a read error, and what was joined by then would look like a complete,
    // shorter state.
    if (step != SQLITE_DONE)
        throw std::runtime_error("state database: the records cannot be read");
    return whole;
}

// An updated record keeps its seq and so its place in a list; one deleted and put again gets a new
// seq after the remaining ones. joinRecords() and forEachRecord() read these columns by position.
constexpr char kLoadRecordsSql[] = "SELECT shape, member, key, body FROM records WHERE area = ? ORDER BY seq";

// Guards openStores. The map holds weak pointers, so it does not keep a database open once the
// last area using it is gone.
std::mutex openMutex;
std::map<std::filesystem::path, std::weak_ptr<DemoStateStore>> openStores;

} // namespace demo_area_state

using namespace demo_area_state;

// Owns one prepared statement. Finalizing null does nothing, so an object whose prepare failed can
// be destroyed as well.
struct DemoStateStore::Statement {
    sqlite3_stmt* stmt = nullptr;
    ~Statement() { sqlite3_finalize(stmt); }
};

// Answers the one store of a folder. The path is made absolute and normalized first, so "state"
// and "./state" find the same store. The lock is held while the store is constructed, which keeps
// two threads from opening the same database twice.
std::shared_ptr<DemoStateStore> DemoStateStore::at(const std::filesystem::path& folder) {
    std::error_code error;
    auto key = std::filesystem::absolute(folder, error).lexically_normal();
    std::lock_guard lock(openMutex);
    if (auto open = openStores[key].lock())
        return open;
    auto store = std::make_shared<DemoStateStore>(key / kFileName);
    openStores[key] = store;
    return store;
}

// Reads an area over a read-only connection of its own, without creating the database or going
// through the shared store. A missing file, an unknown area and a failed read all answer nullopt,
// so a caller cannot tell them apart.
std::optional<json> DemoStateStore::readArea(const std::filesystem::path& folder, const std::string& area) {
    const auto file = folder / kFileName;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that has to be closed; closing null does nothing.
        sqlite3_close(db);
        return std::nullopt;
    }
    sqlite3_busy_timeout(db, 5000);
    std::optional<json> whole;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM areas WHERE area = ?", -1, &stmt, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(stmt, 1, area.data(), static_cast<int>(area.size()), SQLITE_TRANSIENT);
        const bool known = sqlite3_step(stmt) == SQLITE_ROW;
        sqlite3_finalize(stmt);
        stmt = nullptr;
        // The areas table is asked first because an area can be known and hold no records: that
        // answers an empty object, not nullopt.
        if (known && sqlite3_prepare_v2(db, kLoadRecordsSql, -1, &stmt, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, area.data(), static_cast<int>(area.size()), SQLITE_TRANSIENT);
            try {
                whole = joinRecords(stmt);
            } catch (const std::exception&) {
                whole.reset();
            }
        }
    }
    // The statement goes before the connection: sqlite3_close refuses to close while a statement
    // is still alive.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return whole;
}

DemoStateStore::DemoStateStore(std::filesystem::path file) : file_(std::move(file)) {
    // Made owner-only from the start; SQLite gives its -wal and -shm files the same mode.
    if (const int fd = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    // NOMUTEX leaves the connection without SQLite's own locking, so the methods that use it after
    // construction hold mutex_.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file_.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
        std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("state database " + file_.string() + " cannot be opened: " + why);
    }
    // A constructor that throws does not run the destructor, so the catch below has to release the
    // statements and the connection itself.
    try {
        sqlite3_busy_timeout(db_, 5000);
        std::string check;
        {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &stmt, nullptr) != SQLITE_OK)
                failState(db_, "cannot be read");
            // An intact database gives the single row "ok". A step that gives no row leaves check
            // empty, which is refused as damage as well.
            if (sqlite3_step(stmt) == SQLITE_ROW)
                check = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            sqlite3_finalize(stmt);
        }
        if (check != "ok")
            throw std::runtime_error("state database is damaged (" + check + ")");
        execRaw("PRAGMA journal_mode=WAL");
        // As durable as the money: the accounts and the rooms the money is keyed by are kept here, and a power cut
        // that took their last transactions would hand their ids out again.
        execRaw("PRAGMA synchronous=FULL");
        // UNIQUE (area, member, key) is what the upsert in writeLocked() conflicts on. Shape is
        // not part of it, so a record can change its shape and be deleted without naming it.
        execRaw("CREATE TABLE IF NOT EXISTS areas (area TEXT PRIMARY KEY, source TEXT NOT NULL);"
                "CREATE TABLE IF NOT EXISTS records (seq INTEGER PRIMARY KEY, area TEXT NOT NULL,"
                " shape INTEGER NOT NULL, member TEXT NOT NULL, key TEXT NOT NULL, body TEXT NOT NULL,"
                " UNIQUE (area, member, key));"
                "CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);");
    } catch (const std::exception& e) {
        statements_.clear();
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error(std::string(e.what()) + " (" + file_.string() +
                                 "; put back an undamaged copy of this folder's state.db, with its -wal file, or "
                                 "start the service on another state folder)");
    }
}

// The cached statements must be finalized before the close, or SQLite refuses it and the
// connection stays open.
DemoStateStore::~DemoStateStore() {
    statements_.clear();
    if (db_)
        sqlite3_close(db_);
}

void DemoStateStore::execRaw(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::string why = message ? message : "";
        sqlite3_free(message);
        throw std::runtime_error(std::string("state database: ") + why);
    }
}

// Statements are cached by their SQL text and come back reset, with no bindings left from the last
// use. The same statement is shared by all calls with that text, so the caller must hold mutex_
// until it is done with it.
DemoStateStore::Statement& DemoStateStore::prepare(const char* sql) {
    auto& slot = statements_[sql];
    if (!slot) {
        auto statement = std::make_unique<Statement>();
        if (sqlite3_prepare_v2(db_, sql, -1, &statement->stmt, nullptr) != SQLITE_OK)
            failState(db_, std::string("cannot prepare ") + sql);
        slot = std::move(statement);
    }
    sqlite3_reset(slot->stmt);
    sqlite3_clear_bindings(slot->stmt);
    return *slot;
}

// Three answers: nullopt for an area the database does not have, an empty text for one that began
// in the database, and otherwise the mark of the file it was imported from.
std::optional<std::string> DemoStateStore::known(const std::string& area) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = prepare("SELECT source FROM areas WHERE area = ?").stmt;
    sqlite3_bind_text(stmt, 1, area.data(), static_cast<int>(area.size()), SQLITE_TRANSIENT);
    const int step = sqlite3_step(stmt);
    std::optional<std::string> source;
    if (step == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        source = text ? text : "";
    }
    sqlite3_reset(stmt);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        failState(db_, "cannot read the areas");
    return source;
}

std::optional<json> DemoStateStore::load(const std::string& area) {
    // known() takes mutex_ itself, so it must be called before the lock below.
    if (!known(area))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = prepare(kLoadRecordsSql).stmt;
    sqlite3_bind_text(stmt, 1, area.data(), static_cast<int>(area.size()), SQLITE_TRANSIENT);
    try {
        json whole = joinRecords(stmt);
        sqlite3_reset(stmt);
        return whole;
    } catch (...) {
        // A cached statement left in the middle of its rows would keep its read transaction open,
        // so it is reset on failure too.
        sqlite3_reset(stmt);
        throw;
    }
}

void DemoStateStore::write(const std::string& area, const std::vector<Change>& changes, const std::string& source) {
    std::lock_guard lock(mutex_);
    // IMMEDIATE takes the write lock at once, waiting up to the 5 seconds of the busy timeout, so
    // a rival writer is met here and not halfway through the changes. It stands outside the try
    // because a failed BEGIN leaves nothing to roll back.
    execRaw("BEGIN IMMEDIATE");
    try {
        writeLocked(area, changes, source);
        execRaw("COMMIT");
    } catch (...) {
        // Called directly and its result ignored, so that a failing rollback does not hide the
        // first error.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    passWritePoint();
}

// Either all the areas' changes are kept or none of them: an error in one rolls back those written
// before it.
void DemoStateStore::write(const std::vector<std::pair<std::string, const std::vector<Change>*>>& areas) {
    std::lock_guard lock(mutex_);
    execRaw("BEGIN IMMEDIATE");
    try {
        for (const auto& [area, changes] : areas)
            if (changes)
                writeLocked(area, *changes, {});
        execRaw("COMMIT");
    } catch (...) {
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    passWritePoint();
}

// The caller holds mutex_ and has begun the transaction. Changes are applied in order, so a record
// put and then erased in one request ends up gone.
void DemoStateStore::writeLocked(const std::string& area, const std::vector<Change>& changes,
                                 const std::string& source) {
    auto step = [&](sqlite3_stmt* stmt) {
        const int done = sqlite3_step(stmt);
        // Reset comes before the check, so that a failed statement is no longer active when the
        // caller rolls back.
        sqlite3_reset(stmt);
        if (done != SQLITE_DONE)
            failState(db_, "cannot write");
        passWritePoint();
    };
    auto bind = [](sqlite3_stmt* stmt, int at, const std::string& value) {
        sqlite3_bind_text(stmt, at, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    };
    // Marks the area as known even when there are no changes, as for an empty imported file.
    // IGNORE keeps the first source: a later write with an empty one does not wipe the hash of the
    // imported file.
    sqlite3_stmt* mark = prepare("INSERT OR IGNORE INTO areas (area, source) VALUES (?, ?)").stmt;
    bind(mark, 1, area);
    bind(mark, 2, source);
    step(mark);
    for (const auto& change : changes) {
        sqlite3_stmt* stmt = nullptr;
        if (change.body) {
            stmt = prepare("INSERT INTO records (area, member, key, shape, body) VALUES (?, ?, ?, ?, ?)"
                           " ON CONFLICT (area, member, key) DO UPDATE SET shape = excluded.shape,"
                           " body = excluded.body")
                       .stmt;
            // Area, member and key are parameters 1 to 3 in both statements, so they are bound
            // once below; only the insert has 4 and 5.
            sqlite3_bind_int(stmt, 4, static_cast<int>(change.shape));
            bind(stmt, 5, *change.body);
        } else {
            // Deleting a record that does not exist changes nothing and still succeeds.
            stmt = prepare("DELETE FROM records WHERE area = ? AND member = ? AND key = ?").stmt;
        }
        bind(stmt, 1, area);
        bind(stmt, 2, change.member);
        bind(stmt, 3, change.key);
        step(stmt);
    }
}

// Hands over the records one at a time, without building the whole state in memory. The visitor
// runs with mutex_ held, so it must not call back into the store, and its view of the body is
// valid only until it returns. It may have seen some records before an error is thrown.
bool DemoStateStore::forEachRecord(const std::string& area, const RecordVisitor& visit) {
    if (!known(area))
        return false;
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = prepare(kLoadRecordsSql).stmt;
    sqlite3_bind_text(stmt, 1, area.data(), static_cast<int>(area.size()), SQLITE_TRANSIENT);
    int step = SQLITE_ROW;
    try {
        while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* member = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
            const auto* body = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3));
            visit(static_cast<Shape>(sqlite3_column_int(stmt, 0)), member ? member : "", key ? key : "",
                  std::string_view(body ? body : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 3))));
        }
    } catch (...) {
        sqlite3_reset(stmt);
        throw;
    }
    sqlite3_reset(stmt);
    if (step != SQLITE_DONE)
        failState(db_, "the records cannot be read");
    return true;
}

// Answers nullopt until setFolderIdentity() has kept one; a later call to that replaces the value.
std::optional<std::string> DemoStateStore::folderIdentity() {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = prepare("SELECT value FROM meta WHERE name = 'folder'").stmt;
    std::optional<std::string> identity;
    const int step = sqlite3_step(stmt);
    if (step == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        identity = text ? text : "";
    }
    sqlite3_reset(stmt);
    if (step != SQLITE_ROW && step != SQLITE_DONE)
        failState(db_, "cannot read the folder's identity");
    return identity;
}

void DemoStateStore::setFolderIdentity(const std::string& identity) {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* stmt = prepare("INSERT INTO meta (name, value) VALUES ('folder', ?)"
                                 " ON CONFLICT (name) DO UPDATE SET value = excluded.value")
                             .stmt;
    sqlite3_bind_text(stmt, 1, identity.data(), static_cast<int>(identity.size()), SQLITE_TRANSIENT);
    const int done = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (done != SQLITE_DONE)
        failState(db_, "cannot keep the folder's identity");
    passWritePoint();
}

// Makes a list's key from an integer field: with "msgid", {"msgid":100001} gets "100001". A
// missing field, a text or a fraction gives no key, and put() then drops the element.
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

// Keeps the member's whole value as one record under an empty key, so setting it again replaces
// it.
DemoAreaState::Changes& DemoAreaState::Changes::set(const std::string& member, const json& value) {
    changes_.push_back({DemoStateStore::Shape::Member, member, "", recordText(value)});
    return *this;
}

// The key comes from the layout. An element whose key is already kept replaces that one in its
// place; one of a member that is not a declared list is logged and dropped.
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

DemoAreaState::Changes& DemoAreaState::Changes::put(const std::string& member, const std::string& key,
                                                    const json& value) {
    // A member that is not a declared map is taken as a list, with the caller's key used as given.
    const auto shape = layout_.maps.count(member) ? DemoStateStore::Shape::Entry : DemoStateStore::Shape::Element;
    changes_.push_back({shape, member, key, recordText(value)});
    return *this;
}

DemoAreaState::Changes& DemoAreaState::Changes::erase(const std::string& member, const std::string& key) {
    // The missing body is what makes this a deletion; the shape is a filler that writeLocked()
    // does not read. A value kept with set() is erased with an empty key.
    changes_.push_back({DemoStateStore::Shape::Member, member, key, std::nullopt});
    return *this;
}

// The file's stem names the area: "state/chat.json" is area "chat" of the database in "state". An
// empty path makes a state that loads nothing and keeps nothing.
DemoAreaState::DemoAreaState(std::filesystem::path file, DemoAreaLayout layout)
    : file_(std::move(file)), area_(file_.stem().string()), layout_(std::move(layout)) {}

std::optional<json> DemoAreaState::load() {
    if (file_.empty())
        return std::nullopt;
    // Opens store_, which importEarlierFile() uses without checking it.
    store();
    importEarlierFile();
    return store_->load(area_);
}

// Decides by two facts, whether the database knows the area and whether a file lies at its path.
// Known without a file: nothing to do. Known with a file: it is moved aside if its hash matches
// the source, else refused. Unknown without a file: a new area, unless an imported copy lies
// there. Unknown with a file: it is imported.
void DemoAreaState::importEarlierFile() {
    std::error_code error;
    const bool earlier = std::filesystem::exists(file_, error);
    if (const auto source = store_->known(area_)) {
        if (!earlier)
            return;
        // The file imported, still there after a kill before its rename: moved aside now.
        if (!source->empty() && platform::md5HexOfFile(file_) == *source) {
            // A failed rename is left for the next load, which finds the same hash and tries
            // again.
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
    // All members are checked before anything is written, so a file of the wrong shape is refused
    // whole. Members the layout does not name may hold any value.
    for (const auto& [member, value] : whole.items())
        if ((layout_.lists.count(member) && !value.is_array()) || (layout_.maps.count(member) && !value.is_object()))
            throw std::runtime_error("state file " + file_.string() + " holds no list of " + member +
                                     "; put back the state file this folder had");
    Changes all = changes();
    // With "messages" a list and "hidden" a map,
    // {"messages":[{"msgid":7}],"hidden":{"12":[3]},"next_id":8} becomes three records: an element
    // keyed 7, an entry keyed 12 and a plain member.
    for (const auto& [member, value] : whole.items()) {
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
    // Committed before the rename: a stop in between leaves a file whose hash the database knows,
    // while the other order would leave an imported copy and no area. The "?" of a file that could
    // not be hashed matches no hash, so such a file left behind is refused later.
    store_->write(area_, all.changes_, platform::md5HexOfFile(file_).value_or("?"));
    const auto aside = asideName(file_);
    std::filesystem::rename(file_, aside, error);
    spdlog::info("demo state: {} was imported into {} and moved aside to {}", file_.string(), store_->path().string(),
                 aside.string());
}

// Opened on first use and then held, which keeps the folder's store alive as long as this area.
DemoStateStore& DemoAreaState::store() const {
    if (!store_)
        store_ = DemoStateStore::at(file_.parent_path());
    return *store_;
}

// False means there is no state to visit: no path, or an area not yet known. An area that is known
// but empty answers true without a visit.
bool DemoAreaState::loadEach(const DemoStateStore::RecordVisitor& visit) {
    if (file_.empty())
        return false;
    store();
    importEarlierFile();
    return store_->forEachRecord(area_, visit);
}

// True when there was nothing to write as well. A failure is logged and answered as false; the
// transaction was rolled back, so the database still holds the state from before.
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

// Parts without an area, a path or changes are skipped, and true is the answer when none are left.
// The changes are passed on by pointer and must outlive the call.
bool DemoAreaState::writeTogether(const std::vector<std::pair<const DemoAreaState*, const Changes*>>& parts) {
    std::vector<std::pair<std::string, const std::vector<DemoStateStore::Change>*>> areas;
    DemoStateStore* shared = nullptr;
    for (const auto& [area, changes] : parts) {
        if (!area || area->file_.empty() || !changes || changes->empty())
            continue;
        DemoStateStore& store = area->store();
        // One transaction needs one database: the areas of one folder share it.
        if (shared && shared != &store)
            throw std::logic_error("demo state: areas of different folders written together");
        shared = &store;
        areas.emplace_back(area->area_, &changes->changes_);
    }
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
