#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {
class SQLiteDatabase;
class SQLiteStatement;
} // namespace platform

namespace demo {

// The areas' records in one SQLite database of the state folder (WAL), one row per record: a change writes the
// records it touched in one transaction, never the whole state again. Opened once per folder and shared by its
// areas; thread-safe: one connection behind one lock.
class DemoStateStore {
public:
    // How a record sits in its area's state object: a member of its own, an element of an array member, or a
    // member of an object member.
    enum class Shape { Member = 0, Element = 1, Entry = 2 };

    struct Change {
        Shape shape = Shape::Member;
        std::string member;
        std::string key;
        // Nothing deletes.
        std::optional<std::string> body;
    };

    // The folder's store, opened (and made) on first use. Throws std::runtime_error when it cannot be read.
    static std::shared_ptr<DemoStateStore> at(const std::filesystem::path& folder);
    // The area's state object as its state file held it, joined from its records (arrays in the order their
    // elements were first kept); nothing when the area has none. Opens the folder's database read-only, so a test
    // or a person can look at a running service's state.
    static std::optional<nlohmann::json> readArea(const std::filesystem::path& folder, const std::string& area);

    explicit DemoStateStore(std::filesystem::path file);
    ~DemoStateStore();
    DemoStateStore(const DemoStateStore&) = delete;
    DemoStateStore& operator=(const DemoStateStore&) = delete;

    // Whether the area was ever kept here: the MD5 of the state file it was imported from ("" for none).
    std::optional<std::string> known(const std::string& area);
    std::optional<nlohmann::json> load(const std::string& area);
    // One transaction; marks the area known, made from the state file of that MD5 when it is new. A failure throws
    // std::runtime_error, rolled back.
    void write(const std::string& area, const std::vector<Change>& changes, const std::string& source = {});
    // The changes of several areas in one transaction: what belongs together is kept together or not at all.
    void write(const std::vector<std::pair<std::string, const std::vector<Change>*>>& areas);
    // The area's records one at a time, in the order first kept, without joining them into one object: for an area
    // too large to hold twice. Nothing when the area was never kept here.
    using RecordVisitor =
        std::function<void(Shape shape, const std::string& member, const std::string& key, std::string_view body)>;
    bool forEachRecord(const std::string& area, const RecordVisitor& visit);

    // The identity of the state folder the database belongs to (DemoStateFolder.h); nothing before it has one.
    std::optional<std::string> folderIdentity();
    void setFolderIdentity(const std::string& identity);

    const std::filesystem::path& path() const { return file_; }

    static constexpr char kFileName[] = "state.db";

private:
    platform::SQLiteStatement& prepare(const char* sql);
    void execRaw(const char* sql);
    void writeLocked(const std::string& area, const std::vector<Change>& changes, const std::string& source);

    std::filesystem::path file_;
    std::mutex mutex_;
    std::unique_ptr<platform::SQLiteDatabase> db_;
};

// How an area's state object is split into records: each member named in `lists` is an array whose elements are
// records keyed by the function (an element it gives no key is not kept); each member named in `maps` is an object
// whose members are records; any other member is one record.
struct DemoAreaLayout {
    std::map<std::string, std::function<std::optional<std::string>(const nlohmann::json&)>> lists;
    std::set<std::string> maps;

    // The key of an array's elements as their number field's decimal text.
    static std::function<std::optional<std::string>(const nlohmann::json&)> byNumber(std::string field);
};

// One area's state in the folder's store, in place of its state file: the area reads its whole object once at start
// and then writes only what a request changed. An earlier run's state file is imported on first use and renamed
// aside ("NAME.json.imported"), never deleted.
class DemoAreaState {
public:
    // The changes of one request, kept together.
    class Changes {
    public:
        // A member of its own (a counter, a small list).
        Changes& set(const std::string& member, const nlohmann::json& value);
        // An element of a listed array member, keyed by the layout; or a member of a mapped object member.
        Changes& put(const std::string& member, const nlohmann::json& element);
        Changes& put(const std::string& member, const std::string& key, const nlohmann::json& value);
        // The element or entry of that key; a member of its own when key is empty.
        Changes& erase(const std::string& member, const std::string& key = {});
        bool empty() const { return changes_.empty(); }

    private:
        friend class DemoAreaState;
        explicit Changes(const DemoAreaLayout& layout) : layout_(layout) {}
        const DemoAreaLayout& layout_;
        std::vector<DemoStateStore::Change> changes_;
    };

    // file: where the area's state file is (or was) kept; the area is named by its stem and its records are kept in
    // the folder's store. An empty path keeps nothing: the state lives as long as the service.
    DemoAreaState(std::filesystem::path file, DemoAreaLayout layout);

    // The object as the state file held it; nothing when there is none yet. A state file that cannot be read
    // throws (and is left as it is), and so does a store missing from a folder whose files were imported into one.
    std::optional<nlohmann::json> load();
    Changes changes() const { return Changes(layout_); }
    // One transaction; false (logged, nothing kept) when it cannot be written: the service goes on with what it
    // has in memory.
    bool write(const Changes& changes) const;
    // The changes of several areas of one folder in one transaction, as write() does for one.
    static bool writeTogether(const std::vector<std::pair<const DemoAreaState*, const Changes*>>& parts);
    // The area's records one at a time (DemoStateStore::forEachRecord), after an earlier run's file was imported;
    // false when there is no state yet. Throws as load() does.
    bool loadEach(const DemoStateStore::RecordVisitor& visit);

    const std::filesystem::path& path() const { return file_; }
    const std::string& area() const { return area_; }

private:
    void importEarlierFile();
    DemoStateStore& store() const;

    std::filesystem::path file_;
    std::string area_;
    DemoAreaLayout layout_;
    mutable std::shared_ptr<DemoStateStore> store_;
};

} // namespace demo
