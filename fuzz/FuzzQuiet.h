#pragma once

#include <google/protobuf/stubs/logging.h>
#include <spdlog/spdlog.h>

// Fuzz inputs are bad on purpose: a log line for each would bury the findings and fill the disk.
inline void silenceLogs() {
    spdlog::set_level(spdlog::level::off);
    google::protobuf::SetLogHandler([](google::protobuf::LogLevel, const char*, int, const std::string&) {});
}

// libFuzzer calls this once before the first input.
#define FUZZ_QUIET_LOGS()                                                                                              \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                                               \
        silenceLogs();                                                                                                 \
        return 0;                                                                                                      \
    }
