// The chat store against the bare sqlite3 C API doing the same work in the same program: a sync's batch of
// 10,000 messages stored (each looked up by its service number, then written, in one transaction), one page
// of 30 read back as messages from a chat of 100,000, opening a store of 100,000 rows, and the memory held
// while paging through all of it.

#include "Base/Services/QBAccountService.h"
#include "Chat/MVChatMessage.h"
#include "Chat/MVChatTableHelper.h"
#include "Chat/MVDatabaseHelper.h"

#include "platform/Json.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

using Messages = std::vector<std::shared_ptr<MVChatMessage>>;

// The sender of every odd-numbered generated message, and the account id that BenchAccount starts
// with until useAccount puts a store's id in its place.
constexpr int64_t kMe = 500;
constexpr int64_t kPeer = 42;
constexpr int kBatch = 10000;
// Has to be a multiple of kBatch, because ensureLargeChat adds whole batches: here ten of 10,000.
constexpr int kLargeChat = 100000;

// Always signed in, with no name or token. Only the id varies, and it selects the store file.
class BenchAccount : public QBAccountService {
public:
    int64_t mid() const override { return midValue; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return std::nullopt; }
    bool isUserSignIn() const override { return true; }
    int64_t midValue = kMe;
};

// The account is made and installed once, on the first call. Later calls return that same object,
// so a change to midValue reaches whoever asks the installed service.
std::shared_ptr<BenchAccount> benchAccount() {
    static auto account = [] {
        auto made = std::make_shared<BenchAccount>();
        QBAccountService::install(made);
        return made;
    }();
    return account;
}

// A sandbox of its own, removed when the program ends; each account id below names one store file in it.
struct BenchRoot {
    // The process id keeps two runs at the same time out of each other's files. A directory left
    // under a reused id is cleared before the sandbox is pointed at it.
    BenchRoot() : path(std::filesystem::temp_directory_path() / ("moravin_chat_bench_" + std::to_string(getpid()))) {
        std::filesystem::remove_all(path);
        platform::Sandbox::setRoot(path);
    }
    ~BenchRoot() {
        std::error_code ec;
        // The error_code form reports failure without throwing; an exception leaving a destructor
        // would end the program.
        std::filesystem::remove_all(path, ec);
    }
    // A copy's destructor would delete the directory while the original is still using it.
    BenchRoot(const BenchRoot&) = delete;
    BenchRoot& operator=(const BenchRoot&) = delete;
    std::filesystem::path path;
};

// Every benchmark calls this first, since any of them may be run alone. The static root is set up
// by the first call only.
void setUpSandbox() {
    static const BenchRoot root;
    benchAccount();
}

// The id changes before the shared helper is dropped, so a helper made afterwards finds the new
// id. Calling it with the current id still forces the store to be opened again.
void useAccount(int64_t mid) {
    benchAccount()->midValue = mid;
    platform::Shared<MVDatabaseHelper>::reset();
}

// The shared helper goes first, so that no open connection is left on deleted files. Files that do
// not exist are no error, which lets the first round call this too.
void removeStore(int64_t mid) {
    platform::Shared<MVDatabaseHelper>::reset();
    const auto path = MVDatabaseHelper::databasePathWithMid(mid);
    // SQLite keeps the write-ahead log and its shared-memory index beside the database. A log left
    // behind must not meet a new database of the same name.
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path.string() + suffix);
}

Messages makeMessages(int count, int64_t firstMessageId, int64_t firstTime) {
    Messages messages;
    messages.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto m = MVChatMessage::create();
        m->chatType = MVChatTypeSingle;
        m->messageType = MVChatMessageTypeText;
        m->senderId = i % 2 ? kMe : kPeer;
        m->peerId = kPeer;
        m->messageId = firstMessageId + i;
        // Starts over at each call, so across batches it is messageId that tells messages apart.
        m->localId = 1700000000000 + i;
        // Three messages share each second: i = 0, 1, 2 get firstTime and i = 3 gets firstTime +
        // 1. Time alone therefore does not order a chat, and paging needs the row id as well.
        m->createTime = firstTime + i / 3;
        m->content = "Message " + std::to_string(i) + ": shall we practise the past tense tomorrow at six?";
        auto peer = MVUserModel::create();
        peer->mid = kPeer;
        peer->name = "Teacher Ann";
        peer->avatarThumbUrl = "https://img.example/a/42_t.jpg";
        m->peerUser = peer;
        messages.push_back(std::move(m));
    }
    return messages;
}

// The caller owns the handle. NOMUTEX leaves out SQLite's own locking, so the connection must stay
// on one thread at a time.
sqlite3* bareOpen(const std::filesystem::path& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "pragma journal_mode = wal", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "pragma synchronous = normal", nullptr, nullptr, nullptr);
    return db;
}

// _id is an alias of SQLite's rowid, so inserts that leave it out get one assigned. One index
// serves the lookup by messageId, the other the page query by chat and time.
void bareCreate(sqlite3* db) {
    sqlite3_exec(db,
                 "create table if not exists chatTable(_id integer primary key not null, messageId integer, "
                 "createTime integer, chatId integer, jsonData text not null);"
                 "create index if not exists idx_chatTable_messageId on chatTable(messageId);"
                 "create index if not exists idx_chatTable_chatId_createTime on chatTable(chatId, createTime);",
                 nullptr, nullptr, nullptr);
}

// ---- a batch of 10,000

void BM_StoreBatchInsert(benchmark::State& state) {
    setUpSandbox();
    const auto messages = makeMessages(kBatch, 1, 1700000000);
    for (auto _ : state) {
        // Deleting the old file and creating the tables are kept out of the time; only addMessages
        // is measured.
        state.PauseTiming();
        removeStore(1001);
        useAccount(1001);
        MVChatTableHelper::createTable();
        // The same message objects are stored in every round, so a row id from an earlier round
        // must not remain on them.
        for (const auto& m : messages)
            m->dbId = 0;
        state.ResumeTiming();
        auto inserted = MVChatTableHelper::addMessages(messages);
        benchmark::DoNotOptimize(inserted.size());
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_StoreBatchInsert)->Unit(benchmark::kMillisecond);

void BM_BareBatchInsert(benchmark::State& state) {
    setUpSandbox();
    const auto messages = makeMessages(kBatch, 1, 1700000000);
    const auto path = MVDatabaseHelper::databasePathWithMid(1002);
    for (auto _ : state) {
        state.PauseTiming();
        removeStore(1002);
        // SQLite creates a missing database file but not its directories.
        std::filesystem::create_directories(path.parent_path());
        sqlite3* db = bareOpen(path);
        bareCreate(db);
        sqlite3_stmt* select = nullptr;
        sqlite3_stmt* insert = nullptr;
        // Both statements are compiled once, outside the time, and reused for all 10,000 messages.
        sqlite3_prepare_v2(db, "select _id, jsonData from chatTable where messageId = ? order by _id desc limit 1", -1,
                           &select, nullptr);
        sqlite3_prepare_v2(db, "insert into chatTable(messageId, createTime, chatId, jsonData) values(?, ?, ?, ?)", -1,
                           &insert, nullptr);
        state.ResumeTiming();
        // Takes the write lock at the start, and one transaction means one commit for the batch
        // instead of one per row.
        sqlite3_exec(db, "begin immediate", nullptr, nullptr, nullptr);
        for (const auto& m : messages) {
            sqlite3_bind_int64(select, 1, m->messageId);
            const bool exists = sqlite3_step(select) == SQLITE_ROW;
            // A statement must be reset before it can be bound again. In this fresh file the ids 1
            // to 10,000 are never found, but the cost of looking is part of the comparison.
            sqlite3_reset(select);
            if (exists)
                continue;
            const std::string bytes = platform::jsonText(*m->propertyJSONDictionary());
            sqlite3_bind_int64(insert, 1, m->messageId);
            sqlite3_bind_int64(insert, 2, m->createTime);
            sqlite3_bind_int64(insert, 3, m->chatId());
            // TRANSIENT makes SQLite take its own copy, as the binding outlasts the string. A blob
            // stays a blob in a text column, and the page benchmark reads it back as one.
            sqlite3_bind_blob64(insert, 4, bytes.data(), bytes.size(), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
        // Closing the last connection to a WAL database can run a checkpoint, which is left out of
        // the time. The timer is resumed afterwards because the next round begins by pausing it.
        state.PauseTiming();
        sqlite3_finalize(select);
        sqlite3_finalize(insert);
        // sqlite3_close refuses while statements are unfinalized, hence the order.
        sqlite3_close(db);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BareBatchInsert)->Unit(benchmark::kMillisecond);

// ---- a chat of 100,000

constexpr int64_t kLargeMid = 2001;

// Built once per process by whichever benchmark needs it first, then shared, so its users must
// only read it.
void ensureLargeChat() {
    static const bool made = [] {
        removeStore(kLargeMid);
        useAccount(kLargeMid);
        MVChatTableHelper::createTable();
        // Ids and times carry on from batch to batch: start = 10,000 gives ids from 10,001 and
        // times from 1700003333, the second in which the first batch ended.
        for (int start = 0; start < kLargeChat; start += kBatch)
            MVChatTableHelper::addMessages(makeMessages(kBatch, 1 + start, 1700000000 + start / 3));
        platform::Shared<MVDatabaseHelper>::reset();
        return true;
    }();
    (void)made;
}

// A page from the middle of the chat, so neither form reads only the hottest pages.
constexpr int64_t kMiddleTime = 1700000000 + kLargeChat / 6;

void BM_StorePageOf30(benchmark::State& state) {
    setUpSandbox();
    ensureLargeChat();
    useAccount(kLargeMid);
    MVChatTableHelper chat(kPeer, MVChatTypeSingle);
    bool hasMore = false;
    // An untimed load first, so that opening the store is not counted in the first round.
    chat.loadMessagesWithLastTime(kMiddleTime, hasMore);
    for (auto _ : state) {
        auto page = chat.loadMessagesWithLastTime(kMiddleTime, hasMore);
        benchmark::DoNotOptimize(page.data());
    }
}
BENCHMARK(BM_StorePageOf30)->Unit(benchmark::kMicrosecond);

// The same rows made into the same sorted messages with the bare API.
void BM_BarePageOf30(benchmark::State& state) {
    setUpSandbox();
    ensureLargeChat();
    sqlite3* db = bareOpen(MVDatabaseHelper::databasePathWithMid(kLargeMid));
    sqlite3_stmt* page = nullptr;
    // Asks for 31 rows, one more than a page; the extra row is how a reader learns that older
    // messages exist.
    sqlite3_prepare_v2(db,
                       "select _id, jsonData from chatTable where chatId = ? and createTime <= ? "
                       "order by createTime desc, _id desc limit 31",
                       -1, &page, nullptr);
    for (auto _ : state) {
        Messages messages;
        messages.reserve(31);
        sqlite3_bind_int64(page, 1, kPeer);
        sqlite3_bind_int64(page, 2, kMiddleTime);
        while (sqlite3_step(page) == SQLITE_ROW) {
            // The view points into SQLite's memory and holds only until the next step or reset, so
            // the row is parsed at once.
            std::string_view bytes(static_cast<const char*>(sqlite3_column_blob(page, 1)),
                                   static_cast<size_t>(sqlite3_column_bytes(page, 1)));
            auto m = MVChatMessage::modelFromPropertyJSONDictionary(platform::parseJson(bytes));
            m->dbId = sqlite3_column_int64(page, 0);
            messages.push_back(std::move(m));
        }
        sqlite3_reset(page);
        // Rows come newest first, so the last is the extra one and must go before sorting. About
        // 50,000 rows lie at or before kMiddleTime, so the list is never empty here.
        messages.pop_back();
        MVChatMessage::sortMessages(messages);
        benchmark::DoNotOptimize(messages.data());
    }
    sqlite3_finalize(page);
    sqlite3_close(db);
}
BENCHMARK(BM_BarePageOf30)->Unit(benchmark::kMicrosecond);

// Opening the store as the chat manager does at start: the file, its check, WAL and the tables.
void BM_StoreOpen100k(benchmark::State& state) {
    setUpSandbox();
    ensureLargeChat();
    for (auto _ : state) {
        // Inside the time on purpose: without dropping the helper the store would stay open.
        // Closing the previous round's connection is therefore measured too.
        useAccount(kLargeMid);
        benchmark::DoNotOptimize(MVChatTableHelper::createTable());
    }
}
BENCHMARK(BM_StoreOpen100k)->Unit(benchmark::kMillisecond);

// Linux gives these figures in pages: 2,560 resident pages of 4,096 bytes make 10,485,760 bytes.
// If the file cannot be read the result is 0.
int64_t residentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return static_cast<int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

// Pages through all 100,000 messages by the cursor; the counter is the resident memory gained on the way,
// which stays flat (one page at a time) however long the chat.
void BM_StorePageThroughAll(benchmark::State& state) {
    setUpSandbox();
    ensureLargeChat();
    useAccount(kLargeMid);
    MVChatTableHelper chat(kPeer, MVChatTypeSingle);
    int64_t grown = 0;
    int64_t rows = 0;
    for (auto _ : state) {
        const int64_t before = residentBytes();
        bool hasMore = false;
        auto page = chat.loadMessagesWithLastTime(0, hasMore);
        rows = static_cast<int64_t>(page.size());
        // An empty page must end the walk, as it would leave the cursor at its maximum and start
        // again from the newest message.
        while (hasMore && !page.empty()) {
            // The cursor is the page's smallest pair of time and row id, found whatever the page's
            // order. If the oldest rows are 17 and 18 of one second, row 16 of that second is
            // still fetched next; time alone would skip or repeat rows.
            int64_t time = INT64_MAX, row = INT64_MAX;
            for (const auto& m : page)
                if (m->createTime < time || (m->createTime == time && m->dbId < row))
                    time = m->createTime, row = m->dbId;
            page = chat.loadMessagesBeforeTime(time, row, hasMore);
            rows += static_cast<int64_t>(page.size());
        }
        // Keeps the largest growth of the rounds; a round that shrinks counts as 0.
        grown = std::max(grown, residentBytes() - before);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rss_growth_kb"] = static_cast<double>(grown) / 1024.0;
}
BENCHMARK(BM_StorePageThroughAll)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
