// Cold start of one edition (the program this file is built into names it) to its first rendered frame. Goal:
// under 300 ms on the development machine, both in one process (launch, lay out, draw) and as a whole program
// run (process start, launch, one picture written, exit). Each is repeated and reported as median and p95; the
// program's run also gives its processor time and counts the shared objects mapped at its first frame (a load on the
// machine stretches the times, never that count). MORAVIN_BENCH_PROGRAM times another build's program of the same
// edition (the run preset builds no benchmarks).

#include "AppLaunch.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Nothing leaves the machine: the service's hosts are a closed loopback port.
void pointAtNowhere() {
    setenv("MORAVIN_SETTING_API_HOST", "127.0.0.1:9", 1);
    setenv("MORAVIN_SETTING_API_SCHEME", "http", 1);
    setenv("MORAVIN_SETTING_ALLOW_PLAIN_HTTP", "true", 1);
    setenv("MORAVIN_SETTING_WEB_HOST", "127.0.0.1:9", 1);
    setenv("MORAVIN_SETTING_PUSH_HOST", "127.0.0.1", 1);
    setenv("MORAVIN_RESOURCES", MORAVIN_APP_RESOURCES, 0);
}

// The 95th percentile of the repetitions' times.
double p95(const std::vector<double>& values) {
    if (values.empty())
        return 0;
    auto sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<size_t>(std::ceil(0.95 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

const char* program() {
    const char* other = std::getenv("MORAVIN_BENCH_PROGRAM");
    return other && *other ? other : MORAVIN_APP_PROGRAM;
}

std::filesystem::path freshFolder(const std::string& name) {
    auto folder = std::filesystem::temp_directory_path() / ("moravin-bench-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// A fresh process state and an empty sandbox each time: what a first launch after installing finds.
void BM_LaunchToFirstFrame(benchmark::State& state) {
    pointAtNowhere();
    auto sandbox = freshFolder("sandbox");
    std::ostringstream err;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(sandbox);
        platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
        platform::NotificationCenter::defaultCenter().reset();
        platform::SharedInstances::resetAll();
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        host::ProgramOptions options;
        options.sandbox = sandbox.string();
        state.ResumeTiming();

        auto window = moravin_app::launch(options, err);
        if (!window) {
            state.SkipWithError(("the application did not start: " + err.str()).c_str());
            break;
        }
        platform::RunLoop::main().runUntilIdle();
        window->layoutIfNeeded();
        auto frame = ui::renderScreen(ui::Screen::main().bounds());
        benchmark::DoNotOptimize(frame.get());

        state.PauseTiming();
        frame.reset();
        window.reset();
        moravin_app::shutDown();
        platform::SharedInstances::resetAll();
        state.ResumeTiming();
    }
    std::filesystem::remove_all(sandbox);
}
BENCHMARK(BM_LaunchToFirstFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true);

// The whole program: start, launch, the first picture written, the shared objects then mapped listed, exit.
void BM_ProgramToFirstPicture(benchmark::State& state) {
    pointAtNowhere();
    auto folder = freshFolder("program");
    auto out = (folder / "out").string();
    auto sandbox = (folder / "sandbox").string();
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder / "sandbox");
        state.ResumeTiming();
        pid_t child = fork();
        if (child == 0) {
            const char* argv[] = {program(), "--headless", "--walk",    MORAVIN_APP_FIRST_FRAME_WALK,
                                  "--out",   out.c_str(),  "--sandbox", sandbox.c_str(),
                                  nullptr};
            if (!std::getenv("MORAVIN_BENCH_SHOW_OUTPUT")) {
                if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                    _exit(126);
            }
            execv(argv[0], const_cast<char* const*>(argv));
            _exit(127);
        }
        int status = 0;
        struct rusage usage {};
        if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed (run with MORAVIN_BENCH_SHOW_OUTPUT=1 to see why)");
            break;
        }
        state.PauseTiming();
        std::ifstream list(std::filesystem::path(out) / "first-libraries.txt");
        int objects = 0;
        for (std::string line; std::getline(list, line);)
            ++objects;
        state.counters["objects"] = objects;
        // The program's own processor time beside the wall time: user and system, all its threads.
        auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        state.counters["program_cpu_ms"] = (seconds(usage.ru_utime) + seconds(usage.ru_stime)) * 1e3;
        state.ResumeTiming();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProgramToFirstPicture)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(20)
    ->UseRealTime()
    ->ComputeStatistics("p95", p95)
    ->ReportAggregatesOnly(true);

} // namespace
