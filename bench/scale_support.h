#pragma once

// What the screen-at-scale benchmarks share: a fresh process state per round (sandbox, manual clock, shared
// instances, the API on the loopback fake, a signed-in account, Chinese texts), a phone window with a navigation
// stack, and the frame loop that scrolls a list and draws the window into a surface kept from frame to frame.
//
// Each benchmark runs at ×1, ×10 and ×100 of its base size. The benchmark's time is the load (from the screen's
// first request, or the first line delivered, to the data laid out on screen), by the wall clock; the counters
// give the main thread's CPU time of the load, the cost per item, and the drawn frames' median and 95th
// percentile (wall and CPU) while the list scrolls. The goal is 8 ms a frame at every size.

#include "support/FakeService.h"
#include "support/FakeServices.h"
#include "support/PhotoFixtures.h"

#include "Base/Services/QBAccountService.h"
#include "Funtion/Cache/WZDiskCache.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "platform/RunLoop.h"
#include "platform/Sandbox.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "ui/Screen.h"
#include "ui/ScrollView.h"
#include "ui/Window.h"
#include "ui/render/Renderer.h"
#include "ui/render/TestDriver.h"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scale {

inline double threadCpuMillis() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

inline double wallMillis() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(fraction * static_cast<double>(values.size())))];
}

// The ×1, ×10 and ×100 steps of a benchmark.
// The mean of the last `count` values (0 when there are none): a page's or a sync's cost as the list has grown.
inline double meanOfLast(const std::vector<double>& values, size_t count) {
    const size_t tail = std::min(values.size(), count);
    double sum = 0;
    for (size_t i = values.size() - tail; i < values.size(); ++i)
        sum += values[i];
    return tail ? sum / static_cast<double>(tail) : 0;
}

// The mean of the first `count` values (0 when there are none): a page's cost while the list was short.
inline double meanOfFirst(const std::vector<double>& values, size_t count) {
    const size_t head = std::min(values.size(), count);
    double sum = 0;
    for (size_t i = 0; i < head; ++i)
        sum += values[i];
    return head ? sum / static_cast<double>(head) : 0;
}

inline void multiples(benchmark::internal::Benchmark* bench) {
    bench->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
}

// One round's process: what a screen test's fixture makes, made again for every round so that no round sees
// another's lists, caches or timers.
class Round {
public:
    static constexpr int64_t kMe = 2001;

    explicit Round(double width = 375, double height = 667) {
        root_ = std::filesystem::temp_directory_path() / ("moravin-scale-bench-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        platform::Sandbox::setRoot(root_);
        clock_ = std::make_shared<platform::ManualClock>();
        platform::RunLoop::resetMain(clock_);
        platform::NotificationCenter::defaultCenter().reset();
        platform::SharedInstances::resetAll();
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        account = testing_support::FakeAccountService::install(kMe);
        account->nameValue = "Me";
        account->userSignIn = true;
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        service = std::make_unique<testing_support::FakeService>();
        auto& settings = platform::Settings::shared();
        settings.set("api_host", "127.0.0.1:" + std::to_string(service->port()));
        settings.set("api_scheme", "http");
        settings.set("allow_plain_http", true);
        // One picture for every avatar and photo: fetched and decoded once, then drawn from the cache.
        const auto picture = testing_support::quarteredImage(120, 120)->pngData();
        service->on("/img/picture.png", testing_support::FakeReply::bytes(picture.value_or(""), "image/png"));
        ui::Window::setStatusBarHidden(false);
        ui::Screen::main().setSize({width, height});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, width, height});
        window->setBackgroundColor(ui::Color::whiteColor());
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    ~Round() {
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        service.reset();
        platform::Settings::shared().clearOverrides();
        platform::SharedInstances::resetAll();
        platform::NotificationCenter::defaultCenter().reset();
        platform::RunLoop::resetMain(clock_);
        WZDiskCache::sharedQueue()->sync([] {});
        WZDiskCache::sharedTrashQueue()->sync([] {});
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;

    platform::ManualClock& clock() { return *clock_; }
    std::string pictureUrl() const { return service->url("/img/picture.png"); }

    static platform::RunLoop& loop() { return platform::RunLoop::main(); }
    static std::string apiPath(const std::string& suffix) { return "/mrapi/" + suffix; }

    void settle() {
        for (int i = 0; i < 5; ++i)
            driver->runUntilIdle();
        window->layoutIfNeeded();
    }

    std::shared_ptr<testing_support::FakeAccountService> account;
    std::unique_ptr<testing_support::FakeService> service;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;

private:
    std::filesystem::path root_;
    std::shared_ptr<platform::ManualClock> clock_;
};

// The load's figures, kept over the rounds of one size.
struct Load {
    std::vector<double> wall, cpu;

    // Times the work and gives the round's wall time to the benchmark.
    void time(benchmark::State& state, const std::function<void()>& work) {
        const double wallStart = wallMillis(), cpuStart = threadCpuMillis();
        work();
        const double cpuEnd = threadCpuMillis();
        const double wallTime = wallMillis() - wallStart;
        wall.push_back(wallTime);
        cpu.push_back(cpuEnd - cpuStart);
        state.SetIterationTime(wallTime / 1e3);
    }

    void report(benchmark::State& state, double items) const {
        const double cpuMedian = percentile(cpu, 0.5);
        state.counters["items"] = items;
        state.counters["load_cpu_ms"] = cpuMedian;
        state.counters["load_cpu_us/item"] = items > 0 ? cpuMedian * 1e3 / items : 0;
    }
};

// The drawn frames of one size, kept over its rounds.
struct Frames {
    std::vector<double> wall, cpu;

    // A fast fling: 40 points a frame at 60 frames a second.
    static constexpr double kFling = 40;

    // Scrolls the list a step a frame from the middle of its content towards its end (and on from its top), so
    // that a cost growing with the rows above shows.
    void scroll(Round& round, ui::ScrollView& list, double step, int count) {
        auto middle = list.contentOffset();
        middle.y = (list.minimumContentOffset().y + list.maximumContentOffset().y) / 2;
        list.setContentOffset(middle);
        round.window->layoutIfNeeded();
        Round::loop().runUntilIdle();
        run(round, count, [&] {
            auto offset = list.contentOffset();
            const double end = list.maximumContentOffset().y;
            offset.y = offset.y + step > end + 0.5 ? list.minimumContentOffset().y : std::min(end, offset.y + step);
            list.setContentOffset(offset);
        });
    }

    // Makes the frame's change, lets the posted layout work run as it would between frames, and draws the window at
    // scale 2 into a surface kept from frame to frame. The manual clock moves one sixtieth of a second a frame, so
    // the screen's own timers and animations run as they would.
    void run(Round& round, int count, const std::function<void()>& change) {
        constexpr double kScale = 2;
        const auto bounds = round.window->bounds();
        cairo_surface_t* surface = cairo_image_surface_create(
            CAIRO_FORMAT_ARGB32, static_cast<int>(bounds.width() * kScale), static_cast<int>(bounds.height() * kScale));
        cairo_t* cr = cairo_create(surface);
        for (int frame = 0; frame < count; ++frame) {
            const double wallStart = wallMillis(), cpuStart = threadCpuMillis();
            change();
            round.window->layoutIfNeeded();
            Round::loop().advance(1.0 / 60);
            Round::loop().runUntilIdle();
            round.window->layoutIfNeeded();
            cairo_save(cr);
            cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_save(cr);
            cairo_scale(cr, kScale, kScale);
            ui::drawViewHierarchy(cr, *round.window);
            cairo_restore(cr);
            cairo_surface_flush(surface);
            cpu.push_back(threadCpuMillis() - cpuStart);
            wall.push_back(wallMillis() - wallStart);
        }
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    void report(benchmark::State& state, const std::string& name = "frame") const {
        state.counters[name + "_ms_p50"] = percentile(wall, 0.5);
        state.counters[name + "_ms_p95"] = percentile(wall, 0.95);
        state.counters[name + "_cpu_ms_p50"] = percentile(cpu, 0.5);
        state.counters[name + "_cpu_ms_p95"] = percentile(cpu, 0.95);
    }
};

} // namespace scale
