#include "support/PlatformTest.h"

#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"

#include <atomic>
#include <random>
#include <unistd.h>

namespace testing_support {

namespace {
std::filesystem::path uniqueTempPath(const char* prefix) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto name =
        std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd());
    return std::filesystem::temp_directory_path() / name;
}
} // namespace

TempDir::TempDir() : path_(uniqueTempPath("moravin-tmp-")) {
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void PlatformTest::SetUp() {
    root_ = uniqueTempPath("moravin-sandbox-");
    std::filesystem::create_directories(root_);
    platform::Sandbox::setRoot(root_);
    clock_ = std::make_shared<platform::ManualClock>();
    platform::RunLoop::resetMain(clock_);
    platform::NotificationCenter::defaultCenter().reset();
    platform::SharedInstances::resetAll();
    // The interface's own language whatever the machine's locale; tests of another language choose it.
    platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
}

void PlatformTest::TearDown() {
    platform::SharedInstances::resetAll();
    platform::NotificationCenter::defaultCenter().reset();
    platform::RunLoop::resetMain(clock_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

} // namespace testing_support
