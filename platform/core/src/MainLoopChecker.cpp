#include "platform/MainLoopChecker.h"

#include "platform/RunLoop.h"

#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>

namespace platform {

bool MainLoopChecker::calledOnLoop(const RunLoop& loop) {
    return loop.isCurrent();
}

bool MainLoopChecker::calledOnMainLoop() {
    return RunLoop::main().isCurrent();
}

void MainLoopChecker::fail(const char* where) {
    // stderr as well: the logger may be a file sink that a crash never flushes.
    std::fprintf(stderr, "called off its run loop's thread: %s\n", where);
    spdlog::critical("called off its run loop's thread: {}", where);
    spdlog::default_logger()->flush();
    std::abort();
}

} // namespace platform
