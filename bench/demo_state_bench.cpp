// The demo service's JSON state areas (bookings, lives, courses, notes and the others kept in a state file) write
// their whole state on every change that is kept: the object built, written to a temporary file, synced and
// renamed, on the request's own worker. This times one such write as the state grows from 1,000 to 100,000
// entries (booking-like rows), beside the bare cost of keeping one change durably: one line appended to a file and
// synced. A flat curve for the bare side and a growing one for the rewrite say what an append log would save.
// Beside them, the change as the areas now keep it: the one record written to the state folder's database in one
// transaction, whatever the number already kept.
#include "DemoAreaState.h"
#include "DemoStateFile.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

fs::path freshFolder(const std::string& name) {
    const fs::path folder = fs::temp_directory_path() / ("moravin-state-bench-" + std::to_string(getpid())) / name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

nlohmann::json bookingRow(int64_t i) {
    return {{"owner", 100000 + i % 50}, {"stamp", 1700000000 + i * 1800}, {"occupy", i % 3 == 0}, {"reason", ""}};
}

nlohmann::json stateOf(int64_t rows) {
    nlohmann::json list = nlohmann::json::array();
    for (int64_t i = 0; i < rows; ++i)
        list.push_back(bookingRow(i));
    return {{"bookings", std::move(list)}, {"open", nlohmann::json::array()}};
}

// One kept change as the areas keep it: a row added, the whole state written again.
void BM_StateRewrite(benchmark::State& state) {
    const int64_t rows = state.range(0);
    const fs::path folder = freshFolder("rewrite-" + std::to_string(rows));
    const demo::DemoStateFile file(folder / "bookings.json");
    nlohmann::json whole = stateOf(rows);
    auto& list = whole["bookings"];
    int64_t next = rows;
    for (auto _ : state) {
        list.push_back(bookingRow(next++));
        file.save(whole);
        list.erase(list.end() - 1);
    }
    state.counters["file_kb"] = static_cast<double>(fs::file_size(file.path())) / 1024;
    fs::remove_all(folder);
}

// Baseline: the same change kept as one line appended and synced.
void BM_StateBaselineAppend(benchmark::State& state) {
    const int64_t rows = state.range(0);
    const fs::path folder = freshFolder("append-" + std::to_string(rows));
    const fs::path path = folder / "bookings.log";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        state.SkipWithError("cannot open");
        return;
    }
    // The log already holds the state, so only the append's own cost is measured at each size.
    const std::string existing = stateOf(rows).dump();
    if (::write(fd, existing.data(), existing.size()) != static_cast<ssize_t>(existing.size()))
        state.SkipWithError("cannot write");
    int64_t next = rows;
    for (auto _ : state) {
        const std::string line = bookingRow(next++).dump() + "\n";
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0)
            state.SkipWithError("cannot append");
    }
    ::close(fd);
    fs::remove_all(folder);
}

// One kept change as the areas keep it now: the changed row alone, upserted in one transaction beside the rows kept.
void BM_StateRecordChange(benchmark::State& state) {
    const int64_t rows = state.range(0);
    const fs::path folder = freshFolder("records-" + std::to_string(rows));
    const demo::DemoAreaLayout layout{{{"bookings", demo::DemoAreaLayout::byNumber("stamp")}}, {}};
    {
        demo::DemoAreaState area(folder / "bookings.json", layout);
        area.load();
        auto all = area.changes();
        for (int64_t i = 0; i < rows; ++i)
            all.put("bookings", bookingRow(i));
        if (!area.write(all))
            state.SkipWithError("cannot seed");
    }
    demo::DemoAreaState area(folder / "bookings.json", layout);
    if (!area.load())
        state.SkipWithError("cannot load");
    int64_t next = rows;
    for (auto _ : state) {
        if (!area.write(area.changes().put("bookings", bookingRow(next++))))
            state.SkipWithError("cannot write");
    }
    state.counters["db_kb"] = static_cast<double>(fs::file_size(folder / demo::DemoStateStore::kFileName)) / 1024;
    fs::remove_all(folder);
}

BENCHMARK(BM_StateRewrite)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateBaselineAppend)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StateRecordChange)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace
