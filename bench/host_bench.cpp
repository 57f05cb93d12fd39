#include "host/WindowHost.h"

#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

namespace {

using namespace ui;

// A phone screen: a title, a button and a list of 40 rows, in a window host drawing to memory unless a video
// driver was chosen.
struct HostedScreen {
    explicit HostedScreen(double scale, std::shared_ptr<platform::Clock> clock) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        platform::RunLoop::resetMain(std::move(clock));
        Screen::main().setSize({375, 667});
        window = View::create<Window>(Screen::main().bounds());
        window->setBackgroundColor(Color::whiteColor());
        title = View::create<Label>(Rect{16, 30, 343, 30});
        title->setText("Teachers online");
        window->addSubview(title);
        auto button = View::create<Button>(Rect{16, 70, 343, 44});
        button->setTitle("Find a teacher", ControlStateNormal);
        button->setBackgroundColor(Color::fromHex(0xE8F0FF));
        window->addSubview(button);
        auto list = View::create<ScrollView>(Rect{0, 120, 375, 547});
        for (int i = 0; i < 40; ++i) {
            auto row = View::create<Label>(Rect{16, i * 44.0, 343, 44});
            row->setText(i % 2 ? "老师 " + std::to_string(i) : "Lesson " + std::to_string(i));
            list->addSubview(row);
        }
        list->setContentSize({375, 40 * 44.0});
        window->addSubview(list);
        window->makeKeyAndVisible();
        auto made = host::WindowHost::create(window, platform::RunLoop::main(), {.scale = scale});
        if (made.ok())
            host = std::move(made).value();
        else
            error = made.error();
    }

    std::shared_ptr<Window> window;
    std::shared_ptr<Label> title;
    std::unique_ptr<host::WindowHost> host;
    std::string error;
};

// One frame after a change: the host notices it, draws the screen and hands it to SDL.
void BM_WindowHostFrame(benchmark::State& state) {
    HostedScreen screen(static_cast<double>(state.range(0)), std::make_shared<platform::ManualClock>());
    if (!screen.host) {
        state.SkipWithError(screen.error.c_str());
        return;
    }
    int turn = 0;
    for (auto _ : state) {
        screen.title->setText("Teachers online: " + std::to_string(++turn));
        screen.host->runOnce(0);
    }
    state.counters["frames"] = static_cast<double>(screen.host->framesDrawn());
}
BENCHMARK(BM_WindowHostFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A turn with nothing to do: the host only checks whether the screen changed.
void BM_WindowHostIdleTurn(benchmark::State& state) {
    HostedScreen screen(1, std::make_shared<platform::ManualClock>());
    if (!screen.host) {
        state.SkipWithError(screen.error.c_str());
        return;
    }
    screen.host->runOnce(0);
    auto frames = screen.host->framesDrawn();
    for (auto _ : state)
        screen.host->runOnce(0);
    if (screen.host->framesDrawn() != frames)
        state.SkipWithError("an idle turn drew a frame");
}
BENCHMARK(BM_WindowHostIdleTurn)->Unit(benchmark::kMicrosecond);

double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The host left alone for 5 s of real time with a 1 s repeating timer (a countdown) on the loop: the share of
// one core it uses (target under 2 %) and how often it wakes.
void BM_WindowHostIdleCpu(benchmark::State& state) {
    HostedScreen screen(1, std::make_shared<platform::SystemClock>());
    if (!screen.host) {
        state.SkipWithError(screen.error.c_str());
        return;
    }
    int ticks = 0;
    auto countdown = platform::RunLoop::main().scheduleTimer(1, true, [&](platform::Timer&) { ++ticks; });
    screen.host->runOnce(0);
    constexpr double kSeconds = 5;
    double cpu = 0;
    double wakeUps = 0;
    for (auto _ : state) {
        auto wakeUpsBefore = screen.host->wakeUps();
        double cpuBefore = processCpuSeconds();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSeconds);
        while (std::chrono::steady_clock::now() < end)
            screen.host->runOnce(1);
        cpu = processCpuSeconds() - cpuBefore;
        wakeUps = static_cast<double>(screen.host->wakeUps() - wakeUpsBefore);
    }
    countdown->invalidate();
    state.counters["cpu_percent"] = cpu / kSeconds * 100;
    state.counters["wakeups_per_s"] = wakeUps / kSeconds;
    state.counters["timer_ticks"] = ticks;
}
BENCHMARK(BM_WindowHostIdleCpu)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
