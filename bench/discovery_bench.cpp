// The teacher grid's paging on the main run loop: the time the main thread spends on one page of 24 teachers when
// the list already holds 24, 2,400 or 4,800 of them, and on paging from nothing to 5,000 teachers, against the
// loopback fake service. The list file is written as the model writes it; only the main thread's CPU time counts.

#include "Discovery/MVRecommendUserListModel.h"

#include "Base/QBPendingSaves.h"
#include "Base/Services/QBAccountService.h"
#include "support/FakeService.h"

#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::FakeService;

constexpr int64_t kPage = MVRecommendUserListModel::kPageLimit;

class BenchAccount : public QBAccountService {
public:
    int64_t mid() const override { return 7; }
    std::optional<std::string> name() const override { return std::nullopt; }
    std::optional<std::string> token() const override { return std::nullopt; }
    bool isUserSignIn() const override { return true; }
};

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A teacher as the service lists it.
json teacher(int64_t mid) {
    return {{"user_info",
             {{"id", mid},
              {"name", "Teacher " + std::to_string(mid)},
              {"avatar", "https://img.example/t/" + std::to_string(mid) + "_t.jpg"},
              {"sign", "Phonics and stories for little ones"},
              {"country", "US"},
              {"cate", 2}}},
            {"status", 1},
            {"price", 1.5},
            {"duration", 5400},
            {"label", {{"label", "1"}, {"name", "发音标准"}}}};
}

json pageOf(int64_t from, int64_t count) {
    json items = json::array();
    for (int64_t mid = from; mid < from + count; ++mid)
        items.push_back(teacher(mid));
    return {{"ent", {{"offset", from + count - 1}, {"more", true}, {"items", items}}}};
}

struct Bench {
    Bench() {
        root = std::filesystem::temp_directory_path() / "moravin-discovery-bench";
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        platform::Sandbox::setRoot(root);
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        QBAccountService::install(std::make_shared<BenchAccount>());
        auto& settings = platform::Settings::shared();
        settings.set("api_host", "127.0.0.1:" + std::to_string(service.port()));
        settings.set("api_scheme", "http");
        settings.set("allow_plain_http", true);
        settings.set("sign_salt", "abcdefghij0123456789");
        // Every request gets the next 24 teachers after the offset it sent.
        service.on("/mrapi/" + std::string(MVRecommendUserListModel::kPath), [](const auto& request) {
            const int64_t offset = request.json ? request.json->value("offset", int64_t(0)) : 0;
            return FakeReply::envelope(pageOf(offset + 1, kPage));
        });
    }
    ~Bench() {
        QBPendingSaves::flushAll();
        platform::SharedInstances::resetAll();
        std::filesystem::remove_all(root);
    }

    // The main thread's seconds for one page: the request, its reply applied and the file handed on.
    double page(const std::shared_ptr<MVRecommendUserListModel>& model, bool first) {
        bool done = false;
        const double start = threadSeconds();
        model->getListAtFirst(
            first, [&] { done = true; }, [&](const QBError&) { done = true; });
        platform::RunLoop::main().runUntil([&] { return done; }, 30);
        return threadSeconds() - start;
    }

    // A home tab's model paged until it holds `count` teachers.
    std::shared_ptr<MVRecommendUserListModel> modelHolding(int64_t count) {
        auto model = MVRecommendUserListModel::modelFromDiskForKids(false);
        page(model, true);
        while (static_cast<int64_t>(model->list().size()) < count)
            page(model, false);
        return model;
    }

    std::filesystem::path root;
    FakeService service;
};

void BM_TeacherGridNextPageMainThread(benchmark::State& state) {
    Bench bench;
    const int64_t count = state.range(0);
    auto model = bench.modelHolding(count);
    for (auto _ : state) {
        state.SetIterationTime(bench.page(model, false));
        state.PauseTiming();
        QBPendingSaves::flushAll();
        state.ResumeTiming();
    }
    state.counters["teachers"] = static_cast<double>(model->list().size());
}
BENCHMARK(BM_TeacherGridNextPageMainThread)
    ->Arg(24)
    ->Arg(2400)
    ->Arg(4800)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_TeacherGridPagingTo5000MainThread(benchmark::State& state) {
    for (auto _ : state) {
        Bench bench;
        auto model = MVRecommendUserListModel::modelFromDiskForKids(false);
        double seconds = bench.page(model, true);
        while (model->list().size() < 5000)
            seconds += bench.page(model, false);
        state.SetIterationTime(seconds);
        state.PauseTiming();
        QBPendingSaves::flushAll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TeacherGridPagingTo5000MainThread)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
