/*
 * Watches a real temporary folder and counts callbacks while the main run loop turns until a
 * counter is reached. A monitor opens its descriptor in start() and gives it back in stop();
 * without a watch the descriptor reads -1. To show that something is not reported, most tests let
 * a second, live monitor see a later change first, then run the loop idle and read the other
 * counter.
 */
#include "Funtion/Kit/Categories/M80FolderMonitor.h"

#include "platform/Files.h"
#include "support/PlatformTest.h"

#include <fstream>

namespace {

class M80FolderMonitorTest : public testing_support::PlatformTest {
protected:
    testing_support::TempDir dir;

    // Waits for real file-system events to reach the main run loop.
    bool waitFor(const int& counter, int atLeast) {
        // A lower bound, since one change such as an atomic write may call the block more than
        // once.
        return loop().runUntil([&] { return counter >= atLeast; });
    }
};

} // namespace

TEST_F(M80FolderMonitorTest, ReportsEntriesAddedRenamedAndRemoved) {
    int fired = 0;
    auto monitor = M80FolderMonitor::monitor(dir.path(), [&] { ++fired; });
    EXPECT_EQ(monitor->fileDescriptor(), -1);
    monitor->start();
    ASSERT_GE(monitor->fileDescriptor(), 0);

    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "a.txt", "1"));
    ASSERT_TRUE(waitFor(fired, 1));

    int before = fired;
    std::filesystem::rename(dir.path() / "a.txt", dir.path() / "b.txt");
    ASSERT_TRUE(waitFor(fired, before + 1));

    before = fired;
    std::filesystem::remove(dir.path() / "b.txt");
    ASSERT_TRUE(waitFor(fired, before + 1));
    monitor->stop();
    EXPECT_EQ(monitor->fileDescriptor(), -1);
}

TEST_F(M80FolderMonitorTest, ChangesInsideAFileAreNotEntryChanges) {
    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "a.txt", "1"));
    int contentChanges = 0;
    int entryChanges = 0;
    // Started after a.txt was written, so that creation is not counted; the stream below closes at
    // the end of its block, which flushes the append before the new folder is made.
    auto contents = M80FolderMonitor::monitor(dir.path(), [&] { ++contentChanges; });
    contents->start();
    {
        std::ofstream out(dir.path() / "a.txt", std::ios::app);
        out << "more";
    }
    // A second monitor on the same folder sees the later entry change; events of one folder arrive in order.
    auto entries = M80FolderMonitor::monitor(dir.path(), [&] { ++entryChanges; });
    entries->start();
    std::filesystem::create_directory(dir.path() / "sub");
    ASSERT_TRUE(waitFor(entryChanges, 1));
    runUntilIdle();
    EXPECT_EQ(contentChanges, 1); // the new folder only
}

TEST_F(M80FolderMonitorTest, StoppedMonitorStaysSilent) {
    int stoppedFired = 0;
    int liveFired = 0;
    auto stopped = M80FolderMonitor::monitor(dir.path(), [&] { ++stoppedFired; });
    stopped->start();
    stopped->stop();
    auto live = M80FolderMonitor::monitor(dir.path(), [&] { ++liveFired; });
    live->start();

    ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "x", "1"));
    ASSERT_TRUE(waitFor(liveFired, 1));
    runUntilIdle();
    EXPECT_EQ(stoppedFired, 0);

    // A monitor may start again after stop.
    stopped->start();
    std::filesystem::remove(dir.path() / "x");
    ASSERT_TRUE(waitFor(stoppedFired, 1));
}

TEST_F(M80FolderMonitorTest, MissingFolderWatchesNothing) {
    int fired = 0;
    auto monitor = M80FolderMonitor::monitor(dir.path() / "missing", [&] { ++fired; });
    monitor->start();
    EXPECT_EQ(monitor->fileDescriptor(), -1);
    // A start() that found no folder does not wait for one, so creating it later must not bring
    // the monitor to life.
    std::filesystem::create_directory(dir.path() / "missing");
    runUntilIdle();
    EXPECT_EQ(fired, 0);
    monitor->stop(); // harmless without a watch
}

TEST_F(M80FolderMonitorTest, EventsPendingAtTeardownAreDropped) {
    int fired = 0;
    {
        auto monitor = M80FolderMonitor::monitor(dir.path(), [&] { ++fired; });
        monitor->start();
        // The loop does not run inside this block, so the event is still undelivered when the
        // monitor is destroyed.
        ASSERT_TRUE(platform::writeFileAtomically(dir.path() / "a", "1"));
        // Gone before the loop turns: its teardown stops it.
    }
    int liveFired = 0;
    // Started after the file was written, so the removal is the change it reports.
    auto live = M80FolderMonitor::monitor(dir.path(), [&] { ++liveFired; });
    live->start();
    std::filesystem::remove(dir.path() / "a");
    ASSERT_TRUE(waitFor(liveFired, 1));
    runUntilIdle();
    EXPECT_EQ(fired, 0);
}
