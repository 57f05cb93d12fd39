#pragma once

#include "host/ProgramOptions.h"
#include "host/WindowHost.h"
#include "platform/Result.h"

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

namespace ui {
class Window;
}

namespace host {

// What an edition program hands to runProgram.
struct ProgramSetup {
    // Builds the application on the main run loop (whose clock is already chosen) and answers its key
    // window, or nothing when it could not start.
    std::function<std::shared_ptr<ui::Window>(const ProgramOptions&)> start;
    // The window's title and place when it opens.
    std::function<WindowHostOptions()> windowOptions;
    // The window is open: the place to set the host's back, background and quit handlers.
    std::function<void(WindowHost&)> windowOpened;
    // The program is ending after the application started: the walk has run (well or not) or the window was
    // closed. The run loop will not turn again, so whatever still waits on a timer must be written here.
    std::function<void()> terminate;
    // Opens a screen by class name where the user is, for a walk's "open" steps.
    std::function<platform::Result<void>(const std::string& className)> openScreen;
};

// Exit codes: 0 done, 1 the run failed (a walk step, a file, the window), 2 the command line was wrong.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// The main() of an edition program: reads the options; headless, runs the walk on a manual clock (waits
// take no real time) through a test driver and writes its shots; otherwise shows the window on the system
// clock until it is closed. Messages go to out and err, never a hang on bad input.
int runProgram(int argc, const char* const* argv, const ProgramSetup& setup, std::ostream& out, std::ostream& err);

} // namespace host
