// The ground floor's two hottest paths, each set against its bare baseline in pairs within one run: run-loop
// timers against a bare binary heap of the same deadlines, and request signing against a bare MD5 of the same
// text. Each pair times both sides on this thread's own CPU clock, in turns (project first, then bare first), so a
// busy machine slows both alike; `vs_bare` is the median of the pairs' ratios and `goal` the ratio to stay under.
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBHttpRequestManagerProvider.h"

#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <queue>
#include <string>
#include <vector>

namespace {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs project() and bare() once each, in the order the turn asks, and keeps each one's CPU time.
struct Pairs {
    std::vector<double> project, bare;

    template <class Project, class Bare> void run(Project&& projectSide, Bare&& bareSide) {
        const bool projectFirst = project.size() % 2 == 0;
        double p = 0, b = 0;
        for (int side = 0; side < 2; ++side) {
            const bool isProject = (side == 0) == projectFirst;
            const double start = threadCpuSeconds();
            if (isProject)
                projectSide();
            else
                bareSide();
            (isProject ? p : b) = threadCpuSeconds() - start;
        }
        project.push_back(p);
        bare.push_back(b);
    }

    static double median(std::vector<double> values) {
        if (values.empty())
            return 0;
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }

    void report(benchmark::State& state, double goal, double perRound) const {
        std::vector<double> ratios;
        for (size_t i = 0; i < project.size(); ++i)
            if (bare[i] > 0)
                ratios.push_back(project[i] / bare[i]);
        state.counters["project_us"] = median(project) / perRound * 1e6;
        state.counters["bare_us"] = median(bare) / perRound * 1e6;
        state.counters["vs_bare"] = median(ratios);
        state.counters["goal"] = goal;
    }
};

// Many timers share a fire date, so the order among equals is exercised too (as in the run-loop benchmark).
double delayOf(int i) {
    return 0.001 * (i % 97 + 1);
}

// The bare heap: (date, sequence, action), earliest first, equal dates in scheduling order.
struct HeapTimer {
    double date;
    uint64_t sequence;
    std::function<void()> action;
    bool operator>(const HeapTimer& other) const {
        return date != other.date ? date > other.date : sequence > other.sequence;
    }
};

// Schedules n timers on a run loop and fires them all by moving its manual clock, beside the same n deadlines
// pushed on a bare heap and popped in order.
void BM_TimersVsBareHeap(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    platform::RunLoop loop(std::make_shared<platform::ManualClock>());
    std::priority_queue<HeapTimer, std::vector<HeapTimer>, std::greater<>> heap;
    double now = 0;
    uint64_t sequence = 0;
    int64_t fired = 0, bareFired = 0;
    Pairs pairs;
    for (auto _ : state) {
        pairs.run(
            [&] {
                for (int i = 0; i < n; ++i)
                    loop.scheduleTimer(delayOf(i), false, [&fired](platform::Timer&) { ++fired; });
                loop.advance(1.0);
            },
            [&] {
                for (int i = 0; i < n; ++i)
                    heap.push({now + delayOf(i), sequence++, [&bareFired] { ++bareFired; }});
                const double target = now + 1.0;
                while (!heap.empty() && heap.top().date <= target) {
                    auto action = std::move(const_cast<HeapTimer&>(heap.top()).action);
                    now = heap.top().date;
                    heap.pop();
                    action();
                }
                now = target;
            });
    }
    if (fired != bareFired)
        state.SkipWithError("the two sides fired different counts");
    pairs.report(state, 1.5, 1);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TimersVsBareHeap)->Arg(1000)->Arg(10000);

// A signed body with n chat-like entries of mixed ASCII and Chinese text (as in the request benchmark).
nlohmann::json bodyWithEntries(int64_t n) {
    nlohmann::json parameters = {{"offset", 120}, {"touid", 123456789}, {"text", "今天的课程很有意思, thank you!"}};
    auto entries = nlohmann::json::array();
    for (int64_t i = 0; i < n; ++i)
        entries.push_back({{"id", 1700000000000LL + i}, {"text", "老师好, lesson " + std::to_string(i) + " 明天见"}});
    parameters["entries"] = std::move(entries);
    return MVHttpRequest::signedBody(parameters);
}

// The body written to the text that is sent and that text signed, beside MD5 alone of the same text already
// written, by the crypto library alone (its method fetched once, one context reused, no code of ours); rounds of
// 64 so each side's turn is long against the clock's own cost.
void BM_SignVsBareMd5(benchmark::State& state) {
    // The device id is written to user defaults on first use: keep it out of the user's own sandbox.
    platform::Sandbox::setRoot(std::filesystem::temp_directory_path() / "moravin-ground-bench");
    platform::Settings::shared().set("sign_salt", "abcdefghij0123456789");
    const auto body = bodyWithEntries(state.range(0));
    const std::string text = QBHttpRequestManager::jsonText(body);
    constexpr int kRound = 64;
    size_t sink = 0;
    EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    Pairs pairs;
    for (auto _ : state) {
        pairs.run(
            [&] {
                for (int i = 0; i < kRound; ++i)
                    sink += MVHttpRequest::signBody(body).signature.size();
            },
            [&] {
                for (int i = 0; i < kRound; ++i) {
                    EVP_DigestInit_ex2(context, md5, nullptr);
                    EVP_DigestUpdate(context, text.data(), text.size());
                    EVP_DigestFinal_ex(context, digest, &size);
                    sink += size + digest[0];
                }
            });
    }
    EVP_MD_CTX_free(context);
    EVP_MD_free(md5);
    benchmark::DoNotOptimize(sink);
    pairs.report(state, 2.0, kRound);
    state.counters["text_bytes"] = static_cast<double>(text.size());
    state.SetItemsProcessed(state.iterations() * kRound);
}
BENCHMARK(BM_SignVsBareMd5)->Arg(0)->Arg(10);

} // namespace
