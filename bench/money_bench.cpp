// The demo service's money store: what one more ledger line costs (one kept operation, as a request makes it:
// its key, the line and the balance in one synchronous WAL transaction) when the ledger already holds 100 or
// 100,000 lines, beside a bare SQLite insert with the same journal settings, in the same run. The line's cost
// should not grow with the ledger.
#include "DemoMoneyStore.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int64_t kAccounts = 100;

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("moravin-money-bench-" + std::to_string(getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

demo::DemoLedgerLine rechargeLine(int64_t order) {
    return demo::DemoLedgerLine{"recharge", 100, 1700000000 + order, order, 0};
}

// A store whose ledger holds `lines` lines spread over kAccounts accounts, filled in large transactions.
std::unique_ptr<demo::DemoMoneyStore> filledStore(const fs::path& folder, int64_t lines) {
    auto store = std::make_unique<demo::DemoMoneyStore>(folder / demo::DemoMoneyStore::kFileName);
    store->setOpeningBalance([](int64_t) { return int64_t{0}; });
    for (int64_t done = 0; done < lines;) {
        const int64_t batch = std::min<int64_t>(10000, lines - done);
        store->run([&](demo::DemoMoneyStore::Transaction& t) -> std::optional<nlohmann::json> {
            for (int64_t i = done; i < done + batch; ++i)
                t.move(1 + i % kAccounts, rechargeLine(i));
            return nlohmann::json::object();
        });
        done += batch;
    }
    return store;
}

void BM_MoneyOneMoreLine(benchmark::State& state) {
    const int64_t lines = state.range(0);
    const fs::path folder = freshFolder("store-" + std::to_string(lines));
    auto store = filledStore(folder, lines);
    int64_t order = lines;
    for (auto _ : state) {
        ++order;
        auto result = store->once("recharge-" + std::to_string(order), "recharge",
                                  [&](demo::DemoMoneyStore::Transaction& t) -> std::optional<nlohmann::json> {
                                      if (!t.move(1 + order % kAccounts, rechargeLine(order)))
                                          return std::nullopt;
                                      return nlohmann::json{{"order", order}};
                                  });
        if (!result)
            state.SkipWithError("the line was refused");
    }
    state.counters["lines_after"] = static_cast<double>(order);
    store.reset();
    fs::remove_all(folder);
}

// Baseline: one prepared insert of the same line in its own transaction, same journal mode and sync level.
void BM_MoneyBaselineInsert(benchmark::State& state) {
    const int64_t lines = state.range(0);
    const fs::path folder = freshFolder("bare-" + std::to_string(lines));
    sqlite3* db = nullptr;
    if (sqlite3_open((folder / "bare.db").c_str(), &db) != SQLITE_OK) {
        state.SkipWithError("cannot open");
        return;
    }
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE ledger (id INTEGER PRIMARY KEY, mid INTEGER, kind TEXT, cents INTEGER, time INTEGER, "
                 "order_id INTEGER, counterpart INTEGER); CREATE INDEX ledger_mid ON ledger (mid);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO ledger (mid, kind, cents, time, order_id, counterpart) VALUES (?, ?, ?, ?, ?, 0)",
                       -1, &insert, nullptr);
    auto add = [&](int64_t i) {
        sqlite3_bind_int64(insert, 1, 1 + i % kAccounts);
        sqlite3_bind_text(insert, 2, "recharge", -1, SQLITE_STATIC);
        sqlite3_bind_int64(insert, 3, 100);
        sqlite3_bind_int64(insert, 4, 1700000000 + i);
        sqlite3_bind_int64(insert, 5, i);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    };
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int64_t i = 0; i < lines; ++i)
        add(i);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    int64_t order = lines;
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        add(++order);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
    fs::remove_all(folder);
}

// A fixed count of lines, so the ledger stays near its size while it is measured.
BENCHMARK(BM_MoneyOneMoreLine)->Arg(100)->Arg(100000)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MoneyBaselineInsert)->Arg(100)->Arg(100000)->Iterations(300)->Unit(benchmark::kMicrosecond);

} // namespace
