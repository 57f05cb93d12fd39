/*
 * Takes the application from its command line to an exit code, in a window or headless through a
 * file of scripted steps. Both ways keep one order: options, the main run loop's clock,
 * setup.start, the run itself, then setup.terminate. The clock comes before the start so that
 * whatever the application schedules while starting is already on it. The setup hooks may be
 * empty, but an empty start counts as a failed one.
 */
#include "host/Program.h"

#include "host/WalkRunner.h"
#include "platform/Clock.h"
#include "platform/EngineLibrary.h"
#include "platform/RunLoop.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <ostream>

namespace host {

int runProgram(int argc, const char* const* argv, const ProgramSetup& setup, std::ostream& out, std::ostream& err) {
    const char* program = argc > 0 && argv[0] ? argv[0] : "moravin";
    auto options = parseProgramOptions(argc, argv);
    if (!options.ok()) {
        err << program << ": " << options.error() << "\n" << usage(program);
        return kExitUsage;
    }
    if (options.value().help) {
        out << usage(program);
        return 0;
    }
    const auto& chosen = options.value();
    std::vector<WalkStep> steps;
    if (chosen.headless) {
        // A walk is read before the application starts, so a bad file costs no start-up.
        auto loaded = loadWalk(chosen.walkPath);
        if (!loaded.ok()) {
            err << program << ": " << loaded.error() << "\n";
            return kExitFailure;
        }
        steps = std::move(loaded).value();
        // Waits take no real time, but the walk starts at the present: what it writes is dated today, and a
        // walk run again makes other local ids than the last.
        platform::RunLoop::resetMain(std::make_shared<platform::ManualClock>(platform::SystemClock().now()));
    } else {
        platform::RunLoop::resetMain(std::make_shared<platform::SystemClock>());
    }

    auto window = setup.start ? setup.start(chosen) : nullptr;
    if (!window) {
        err << program << ": the application did not start\n";
        return kExitFailure;
    }

    if (chosen.headless) {
        ui::TestDriver driver(window);
        // Lets the work set off by the start come to rest, so the first step searches a finished
        // screen.
        driver.settle();
        WalkRunner runner(driver, chosen.outputFolder);
        if (setup.openScreen)
            runner.setScreenOpener(setup.openScreen);
        auto shots = runner.run(steps);
        // Comes before the result is looked at, so the application is also shut down after a
        // failed walk.
        if (setup.terminate)
            setup.terminate();
        if (!shots.ok()) {
            err << program << ": " << chosen.walkPath << ": " << shots.error().message << "\n";
            return kExitFailure;
        }
        for (const auto& path : shots.value())
            out << path << "\n";
        return 0;
    }

    WindowHostOptions hostOptions = setup.windowOptions ? setup.windowOptions() : WindowHostOptions{};
    // Set after windowOptions, so the command line's scale wins over the one the hook returned.
    hostOptions.scale = chosen.scale;
    // Asked for on this path alone: a headless run does not need the window library.
    auto library = platform::engineObject<WindowHostLibrary>(WindowHostLibrary::kName, WindowHostLibrary::kEntry);
    if (!library.ok()) {
        err << program << ": the window cannot open: " << library.error() << "\n";
        return kExitFailure;
    }
    auto host = library.value()->create(window, platform::RunLoop::main(), hostOptions);
    if (!host.ok()) {
        err << program << ": " << host.error() << "\n";
        return kExitFailure;
    }
    // The host exists by now but has not begun to run, so the hook can still set it up before
    // run() takes over.
    if (setup.windowOpened)
        setup.windowOpened(*host.value());
    host.value()->run();
    if (setup.terminate)
        setup.terminate();
    return 0;
}

} // namespace host
