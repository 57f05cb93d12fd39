// Timers beside a bare binary heap doing the same job (same fire dates, same order for equal dates), so each
// figure reads as a ratio taken in one run; sizes up to 10,000 show how the cost grows.
#include "platform/Clock.h"
#include "platform/RunLoop.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <memory>
#include <queue>
#include <vector>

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

// Many timers share a fire date, so the order among equals is exercised too.
double delayOf(int i) {
    return 0.001 * (i % 97 + 1);
}

// The bare heap: (date, sequence, action), earliest first, equal dates in scheduling order.
struct HeapTimer {
    double date;
    uint64_t sequence;
    std::function<void()> action;
    std::shared_ptr<bool> cancelled;
    bool operator>(const HeapTimer& other) const {
        return date != other.date ? date > other.date : sequence > other.sequence;
    }
};
using BareHeap = std::priority_queue<HeapTimer, std::vector<HeapTimer>, std::greater<>>;

// Schedules n timers and fires them all.
void BM_TimerFiring(benchmark::State& state) {
    platform::RunLoop loop(std::make_shared<platform::ManualClock>());
    int64_t fired = 0;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            loop.scheduleTimer(delayOf(i), false, [&fired](platform::Timer&) { ++fired; });
        loop.advance(1.0);
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BaselineHeapFiring(benchmark::State& state) {
    double now = 0;
    uint64_t sequence = 0;
    int64_t fired = 0;
    BareHeap heap;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i)
            heap.push({now + delayOf(i), sequence++, [&fired] { ++fired; }, nullptr});
        const double target = now + 1.0;
        while (!heap.empty() && heap.top().date <= target) {
            auto action = std::move(const_cast<HeapTimer&>(heap.top()).action);
            now = heap.top().date;
            heap.pop();
            action();
        }
        now = target;
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The bare heap handing out what the run loop hands out: a shared handle per timer that can cancel it. The
// gap to the plain heap above is the price of the handle (one allocation and its reference counts).
struct HandleTimer {
    double date;
    uint64_t sequence;
    std::function<void()> action;
    bool cancelled = false;
};
struct HandleEntry {
    double date;
    uint64_t sequence;
    std::shared_ptr<HandleTimer> timer;
    bool operator>(const HandleEntry& other) const {
        return date != other.date ? date > other.date : sequence > other.sequence;
    }
};

void BM_BaselineHeapFiringWithHandles(benchmark::State& state) {
    double now = 0;
    uint64_t sequence = 0;
    int64_t fired = 0;
    std::priority_queue<HandleEntry, std::vector<HandleEntry>, std::greater<>> heap;
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) {
            auto timer =
                std::make_shared<HandleTimer>(HandleTimer{now + delayOf(i), sequence++, [&fired] { ++fired; }});
            heap.push({timer->date, timer->sequence, timer});
            benchmark::DoNotOptimize(timer);
        }
        const double target = now + 1.0;
        while (!heap.empty() && heap.top().date <= target) {
            auto timer = std::move(const_cast<HandleEntry&>(heap.top()).timer);
            heap.pop();
            if (timer->cancelled)
                continue;
            now = timer->date;
            timer->action();
        }
        now = target;
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Schedules n timers, invalidates every other one before it is due, fires the rest.
void BM_TimerCancelling(benchmark::State& state) {
    platform::RunLoop loop(std::make_shared<platform::ManualClock>());
    int64_t fired = 0;
    std::vector<platform::TimerRef> timers;
    for (auto _ : state) {
        timers.clear();
        for (int i = 0; i < state.range(0); ++i)
            timers.push_back(loop.scheduleTimer(delayOf(i), false, [&fired](platform::Timer&) { ++fired; }));
        for (size_t i = 0; i < timers.size(); i += 2)
            timers[i]->invalidate();
        loop.advance(1.0);
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The bare heap cancels lazily: a flag the pop skips.
void BM_BaselineHeapCancelling(benchmark::State& state) {
    double now = 0;
    uint64_t sequence = 0;
    int64_t fired = 0;
    BareHeap heap;
    std::vector<std::shared_ptr<bool>> flags;
    for (auto _ : state) {
        flags.clear();
        for (int i = 0; i < state.range(0); ++i) {
            flags.push_back(std::make_shared<bool>(false));
            heap.push({now + delayOf(i), sequence++, [&fired] { ++fired; }, flags.back()});
        }
        for (size_t i = 0; i < flags.size(); i += 2)
            *flags[i] = true;
        const double target = now + 1.0;
        while (!heap.empty() && heap.top().date <= target) {
            auto top = std::move(const_cast<HeapTimer&>(heap.top()));
            heap.pop();
            if (*top.cancelled)
                continue;
            now = top.date;
            top.action();
        }
        now = target;
    }
    benchmark::DoNotOptimize(fired);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_TimerFiring)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BaselineHeapFiring)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BaselineHeapFiringWithHandles)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TimerCancelling)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_BaselineHeapCancelling)->Arg(10)->Arg(100)->Arg(1000)->Arg(10000);

} // namespace
