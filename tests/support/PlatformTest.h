#pragma once

#include "platform/Clock.h"
#include "platform/RunLoop.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

namespace testing_support {

// Base fixture: a fresh sandbox root, a manual clock on the main run loop, and a clean process state
// (shared instances, observers) before and after each test, with the interface in Chinese.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    platform::RunLoop& loop() { return platform::RunLoop::main(); }
    platform::ManualClock& clock() { return *clock_; }
    void advance(double seconds) { loop().advance(seconds); }
    void runUntilIdle() { loop().runUntilIdle(); }
    const std::filesystem::path& sandboxRoot() const { return root_; }

private:
    std::shared_ptr<platform::ManualClock> clock_;
    std::filesystem::path root_;
};

// A fresh empty folder removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace testing_support
