#include "AppLaunch.h"

#include <iostream>
#include <string_view>

// The font stack keeps its caches until the process ends by design; under the sanitizers the leak checker is
// told so, as the test programs tell it. OpenSSL's per-thread error records of the network threads, which the
// program leaves running at exit, are the same kind, and so are what SDL's video and the desktop bus it talks
// to keep once a window has been open.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libcrypto.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libSDL2\n"
           "leak:libdbus-1.so\n";
}

// The null and alignment checks trap; AddressSanitizer then reports where, with the stack.
extern "C" const char* __asan_default_options() {
    return "handle_sigill=1";
}

// One source for the three edition programs; the edition object each links fixes which one it is.
int main(int argc, char** argv) {
    // What the screen check compares with the classes the code opens.
    if (argc == 2 && std::string_view(argv[1]) == "--list-screens") {
        const int status = moravin_app::listScreens(std::cin, std::cout, std::cerr);
        moravin_app::shutDown();
        return status;
    }
    auto setup = moravin_app::programSetup(std::cerr);
    const int status = host::runProgram(argc, argv, setup, std::cout, std::cerr);
    // The application goes while the shared services its screens reach on the way out still live; left to the
    // exit handlers, a chat screen still open would reach a player already gone.
    moravin_app::shutDown();
    return status;
}
