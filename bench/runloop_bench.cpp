#include "platform/Clock.h"
#include "platform/RunLoop.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

void BM_PostAndDrain(benchmark::State& state) {
    platform::RunLoop loop(std::make_shared<platform::ManualClock>());
    int64_t ran = 0;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            loop.post([&ran] { ++ran; });
        loop.runUntilIdle();
    }
    benchmark::DoNotOptimize(ran);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PostAndDrain)->Arg(1000);

void BM_TimerFiring(benchmark::State& state) {
    platform::RunLoop loop(std::make_shared<platform::ManualClock>());
    int64_t fired = 0;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            loop.scheduleTimer(0.001 * (i % 97 + 1), false, [&fired](platform::Timer&) { ++fired; });
        loop.advance(1.0);
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TimerFiring)->Arg(100)->Arg(1000);

} // namespace
