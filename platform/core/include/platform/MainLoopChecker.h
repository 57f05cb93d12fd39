#pragma once

// Debug-build guard for classes that promise "main run loop only": a call from a thread that does not own the
// loop logs where it happened and aborts, so a stray worker call fails where it is made instead of as a
// corrupted heap or a lost notification later. Release builds (NDEBUG) compile the checks to nothing.

namespace platform {

class RunLoop;

class MainLoopChecker {
public:
    // Whether the calling thread owns the loop (the main loop when none is given).
    static bool calledOnLoop(const RunLoop& loop);
    static bool calledOnMainLoop();
    // Logs "where" as called off the loop and aborts.
    [[noreturn]] static void fail(const char* where);
};

} // namespace platform

#ifdef NDEBUG
#define MV_CHECK_LOOP(loop) ((void)0)
#define MV_CHECK_MAIN_LOOP() ((void)0)
#else
// The checked loop's own owner, so a thread that runs a loop of its own may drive that loop.
#define MV_CHECK_LOOP(loop)                                                                                            \
    (::platform::MainLoopChecker::calledOnLoop(loop) ? (void)0 : ::platform::MainLoopChecker::fail(__PRETTY_FUNCTION__))
#define MV_CHECK_MAIN_LOOP()                                                                                           \
    (::platform::MainLoopChecker::calledOnMainLoop() ? (void)0 : ::platform::MainLoopChecker::fail(__PRETTY_FUNCTION__))
#endif
