#include <gmock/gmock.h>
#include <spdlog/spdlog.h>

#include <cstdlib>

extern "C" int moravin_run_all_tests(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // Tests read log lines through their own sinks; the console stays quiet unless asked.
    if (!std::getenv("MORAVIN_TEST_LOG"))
        spdlog::set_level(spdlog::level::off);
    return RUN_ALL_TESTS();
}
