#include <gmock/gmock.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

// A program may narrow or watch its cases once GoogleTest has read the command line (the shell programs:
// tests/Modules/Editions/ShellEditionCases.cpp); the others leave it undefined.
extern "C" void moravin_adjust_tests() __attribute__((weak));

extern "C" int moravin_run_all_tests(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // Tests read log lines through their own sinks; the console stays quiet unless asked.
    if (!std::getenv("MORAVIN_TEST_LOG"))
        spdlog::set_level(spdlog::level::off);
    if (moravin_adjust_tests)
        moravin_adjust_tests();
    return RUN_ALL_TESTS();
}
