// Cold start of one edition (the program this file is built into names it) to its first rendered frame. Goal:
// under 300 ms on the development machine, both in one process (launch, lay out, draw) and as a whole program
// run (process start, launch, one picture written, exit).

#include "AppLaunch.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/SharedInstances.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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
BENCHMARK(BM_LaunchToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(10);

// The whole program: start, launch, the first picture written, exit.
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
            const char* argv[] = {
                MORAVIN_APP_PROGRAM, "--headless",    "--walk", MORAVIN_APP_FIRST_SHOT_WALK, "--out", out.c_str(),
                "--sandbox",         sandbox.c_str(), nullptr};
            if (!std::getenv("MORAVIN_BENCH_SHOW_OUTPUT")) {
                if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr))
                    _exit(126);
            }
            execv(argv[0], const_cast<char* const*>(argv));
            _exit(127);
        }
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed (run with MORAVIN_BENCH_SHOW_OUTPUT=1 to see why)");
            break;
        }
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ProgramToFirstPicture)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
