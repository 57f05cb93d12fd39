#include "support/PlatformTest.h"

#include "Funtion/Cache/WZDiskCache.h"
#include "platform/NotificationCenter.h"
#include "platform/Sandbox.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"

#include <atomic>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

namespace testing_support {

namespace {
constexpr char kSandboxPrefix[] = "moravin-sandbox-";

std::filesystem::path uniqueTempPath(const char* prefix) {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto name =
        std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd());
    return std::filesystem::temp_directory_path() / name;
}

// A death test's child (run as a new process of the test program) dies before its TearDown, so its sandbox
// goes inside the one of the test that started it, which that test removes. Nothing when this process is no
// such child, or the parent's sandbox is not the one folder of its name.
std::optional<std::filesystem::path> deathTestParentSandbox() {
    if (GTEST_FLAG_GET(internal_run_death_test).empty())
        return std::nullopt;
    const std::string parentPrefix = kSandboxPrefix + std::to_string(::getppid()) + "-";
    std::optional<std::filesystem::path> found;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(std::filesystem::temp_directory_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->path().filename().string().rfind(parentPrefix, 0) != 0)
            continue;
        if (found)
            return std::nullopt;
        found = it->path();
    }
    return found;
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
    if (auto parent = deathTestParentSandbox())
        root_ = *parent / ("death-test-" + std::to_string(::getpid()));
    else
        root_ = uniqueTempPath(kSandboxPrefix);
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
    // Disk caches write on their own queues, and a write still queued (an image fetched at the end of a test)
    // would make the sandbox again after it is removed. Their trash is emptied last, as their work may add to it.
    WZDiskCache::sharedQueue()->sync([] {});
    WZDiskCache::sharedTrashQueue()->sync([] {});
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

} // namespace testing_support
