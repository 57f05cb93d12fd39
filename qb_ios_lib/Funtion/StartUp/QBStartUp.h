#pragma once

// The library's part of the application's launch and activation handling.
struct QBStartUp {
    // At launch, first of all: the crash reporter, then the hot-patch service.
    static void applicationDidFinishLaunching();
    // On every activation: the rating prompt's count.
    static void applicationDidBecomeActive();
};
