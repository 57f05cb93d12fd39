#include <gmock/gmock.h>
#include <spdlog/spdlog.h>

// Process-lifetime caches of the font stack are kept until exit by design; the leak checker is told so.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libharfbuzz.so\n";
}

extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    // Tests read log lines through their own sinks; the console stays quiet unless asked.
    if (!std::getenv("MORAVIN_TEST_LOG"))
        spdlog::set_level(spdlog::level::off);
    return RUN_ALL_TESTS();
}
