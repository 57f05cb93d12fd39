/*
 * Runs the resource manager against a fake HTTP service and a sandboxed documents folder. A test
 * scripts the replies, stores a configuration that names the country file by address and MD5
 * digest, and then asks for the shared manager, which queues the download as it is made. That
 * order matters, because the manager reads the configuration and fetches on its own. Results are
 * read from four places: the queue count, the requests the service saw, the files in the folder
 * and the recorded update notifications.
 */
#include "ResourceTest.h"

#include "Resource/MVResourceManager.h"

#include "support/NotificationRecorder.h"

#include "platform/Application.h"
#include "platform/Md5.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

const std::string kTable = R"([{"jack":"j","english":"Iceland","chinese":"冰岛","domain":"IS","area":"354"}])";
const std::string kCountryFilePath = "/files/country.json";

class MVResourceManagerTest : public ResourceTest {
protected:
    // The digest goes in unchecked, so the same helper builds both valid entries and malformed
    // ones such as "../x".
    json resource(const std::string& md5) const {
        return {{"country", {{"url", service->url(kCountryFilePath)}, {"md5", md5}}}};
    }
    std::filesystem::path folder() const { return platform::Sandbox::documents() / "Resource"; }

    // Waits until every download the manager queued has ended and its outcome is handled.
    void waitForDownloads(const std::shared_ptr<MVResourceManager>& manager) {
        // A failed ASSERT here leaves only this helper and the test goes on, so the checks after a
        // call still run.
        ASSERT_TRUE(loop().runUntil([&] { return manager->queuedDownloadCount() == 0; }));
        runUntilIdle();
    }

    void SetUp() override {
        ResourceTest::SetUp();
        recorder.emplace(std::initializer_list<std::string>{kMVResourceManagerUpdatedNotification});
    }
    void TearDown() override {
        // Released before the base teardown, the reverse of the set-up order.
        recorder.reset();
        ResourceTest::TearDown();
    }

    // Made after the fixture has cleared the notification centre.
    std::optional<testing_support::NotificationRecorder> recorder;
};

TEST_F(MVResourceManagerTest, DownloadsTheNamedFileAndMovesItIntoPlace) {
    const auto md5 = platform::md5Hex(kTable);
    service->on(kCountryFilePath, FakeReply::bytes(kTable));
    storeConfig({{"resource", resource(md5)}});

    auto manager = MVResourceManager::sharedManager();
    EXPECT_EQ(manager->countryResource()->md5, md5);
    // The path is known from the digest alone, before any byte has arrived: the file is named by
    // its MD5 inside the folder.
    EXPECT_EQ(manager->countryResource()->loaclPath(), folder() / md5);
    waitForDownloads(manager);

    EXPECT_EQ(platform::readFile(folder() / md5), kTable);
    // Nothing may stay under the temporary name once the file is in place.
    EXPECT_FALSE(std::filesystem::exists(folder() / (md5 + ".tmp")));
    EXPECT_EQ(recorder->count(kMVResourceManagerUpdatedNotification), 1u);
    ASSERT_EQ(service->requestsTo(kCountryFilePath).size(), 1u);
    EXPECT_EQ(service->requestsTo(kCountryFilePath)[0].method, "GET");

    // In place: an activation fetches nothing more.
    platform::Application::shared().resignActive();
    platform::Application::shared().becomeActive();
    EXPECT_EQ(manager->queuedDownloadCount(), 0u);
    EXPECT_EQ(service->requestsTo(kCountryFilePath).size(), 1u);
}

TEST_F(MVResourceManagerTest, ResourcesThatCannotBeFetchedOrNamedAreIgnored) {
    struct Case {
        const char* name;
        json config;
        bool named; // the digest can name a file
    } cases[] = {
        {"no resource", json::object(), false},
        {"no country", {{"resource", json::object()}}, false},
        {"country not an object", {{"resource", {{"country", "x"}}}}, false},
        {"no url", {{"resource", {{"country", {{"md5", std::string(32, 'a')}}}}}}, true},
        {"no md5", {{"resource", {{"country", {{"url", "https://x.test/c"}}}}}}, false},
        {"md5 climbs out", {{"resource", resource("../x")}}, false},
        {"md5 with a path", {{"resource", resource("../../Library/Preferences/abcdefabcdefabcdefabcdefab")}}, false},
        {"31 digits", {{"resource", resource(std::string(31, 'a'))}}, false},
        {"33 digits", {{"resource", resource(std::string(33, 'a'))}}, false},
        {"not hexadecimal", {{"resource", resource(std::string(31, 'a') + "g")}}, false},
        {"md5 a number", {{"resource", resource("0")}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeConfig(c.config);
        // The shared manager of the previous row would otherwise be handed out again, still
        // holding that row's configuration.
        platform::Shared<MVResourceManager>::reset();
        auto manager = MVResourceManager::sharedManager();
        EXPECT_EQ(manager->queuedDownloadCount(), 0u);
        // Only the "no url" row expects a path: its 32 hexadecimal digits name a file, though
        // there is no address to fetch it from.
        EXPECT_EQ(manager->countryResource()->loaclPath().has_value(), c.named);
    }
    // The queue was empty right after each manager was made; letting the loop run dry also catches
    // a request that would start late. The checks below cover all the rows together.
    runUntilIdle();
    EXPECT_EQ(service->requestsTo(kCountryFilePath).size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder()));
    EXPECT_TRUE(recorder->empty());
}

TEST_F(MVResourceManagerTest, BytesThatDoNotMatchTheirDigestAreDroppedAndFetchedAgain) {
    const auto md5 = platform::md5Hex(kTable);
    // Cut short, then altered, then right.
    service->enqueue(kCountryFilePath, FakeReply::bytes(kTable.substr(0, 20)));
    service->enqueue(kCountryFilePath, FakeReply::bytes(kTable + " "));
    // This standing reply serves once the two queued ones are used up, so the third fetch gets the
    // right bytes.
    service->on(kCountryFilePath, FakeReply::bytes(kTable));
    storeConfig({{"resource", resource(md5)}});

    auto manager = MVResourceManager::sharedManager();
    // Each pass waits for one bad download and ends by starting the next. The activation in pass 2
    // therefore starts the good download, which is awaited after the loop.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        waitForDownloads(manager);
        // Exactly one request per activation: a mismatch is not retried until the next check.
        EXPECT_EQ(service->requestsTo(kCountryFilePath).size(), static_cast<size_t>(attempt));
        EXPECT_FALSE(std::filesystem::exists(folder() / md5));
        EXPECT_FALSE(std::filesystem::exists(folder() / (md5 + ".tmp")));
        EXPECT_TRUE(recorder->empty());
        // The next activation is the next check.
        platform::Application::shared().resignActive();
        platform::Application::shared().becomeActive();
    }
    waitForDownloads(manager);
    EXPECT_EQ(platform::readFile(folder() / md5), kTable);
    EXPECT_EQ(recorder->size(), 1u);
}

TEST_F(MVResourceManagerTest, ADigestUpperCaseStillMatches) {
    auto md5 = platform::md5Hex(kTable);
    // The cast through unsigned char keeps std::toupper within its defined range, since a plain
    // char may be negative.
    std::ranges::transform(md5, md5.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    service->on(kCountryFilePath, FakeReply::bytes(kTable));
    storeConfig({{"resource", resource(md5)}});
    auto manager = MVResourceManager::sharedManager();
    waitForDownloads(manager);
    // The file keeps the upper-case spelling of the configuration as its name; only the comparison
    // with the bytes ignores case.
    EXPECT_EQ(platform::readFile(folder() / md5), kTable);
}

TEST_F(MVResourceManagerTest, ANewConfigurationCancelsTheRunningDownloadEvenWhenItsFileIsInPlace) {
    const std::string other = R"([{"domain":"NO"}])";
    const auto oldMd5 = platform::md5Hex(kTable);
    const auto newMd5 = platform::md5Hex(other);
    // With the new file already there, the second configuration has nothing to download, so
    // cancelling the old download is the only work left for it.
    ASSERT_TRUE(platform::writeFileAtomically(folder() / newMd5, other));
    // A held reply keeps the first download running while the configuration changes.
    service->on(kCountryFilePath, FakeReply::bytes(kTable).heldUntilReleased());
    storeConfig({{"resource", resource(oldMd5)}});

    auto manager = MVResourceManager::sharedManager();
    // Waiting for the request to reach the service makes sure that a running download is
    // cancelled, not one that has yet to start.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestsTo(kCountryFilePath).size() == 1; }));
    ASSERT_EQ(manager->queuedDownloadCount(), 1u);

    // The next fetch of the configuration names the digest already in place.
    service->on(apiPath("appconfig/get"), FakeReply::envelope({{"version", 2}, {"resource", resource(newMd5)}}));
    MVAppConfigManager::sharedManager()->updateConfig();
    ASSERT_TRUE(loop().runUntil([&] { return manager->countryResource()->md5 == newMd5; }));
    waitForDownloads(manager);
    // Let go only after the queue is empty: if the cancelled download still handled its bytes, the
    // old file or a notification would turn up in the next idle run.
    service->releaseHeld();
    runUntilIdle();

    EXPECT_FALSE(std::filesystem::exists(folder() / oldMd5));
    EXPECT_EQ(platform::readFile(folder() / newMd5), other);
    EXPECT_TRUE(recorder->empty());
    // The single request is the cancelled one; the new digest caused none.
    EXPECT_EQ(service->requestsTo(kCountryFilePath).size(), 1u);
}

TEST_F(MVResourceManagerTest, AFailedDownloadLeavesNothingAndIsTriedAgain) {
    const auto md5 = platform::md5Hex(kTable);
    service->enqueue(kCountryFilePath, FakeReply::text("gone").withStatus(404));
    service->enqueue(kCountryFilePath, FakeReply::text("busy").withStatus(503));
    service->on(kCountryFilePath, FakeReply::bytes(kTable));
    storeConfig({{"resource", resource(md5)}});

    auto manager = MVResourceManager::sharedManager();
    waitForDownloads(manager);
    // Asks for a check directly instead of going through an activation. The first wait consumed
    // the 404, this call meets the 503, and the last one gets the file, which makes three
    // requests.
    manager->downloadResourceIfNeeded();
    waitForDownloads(manager);
    EXPECT_FALSE(std::filesystem::exists(folder() / md5));
    EXPECT_TRUE(recorder->empty());
    manager->downloadResourceIfNeeded();
    waitForDownloads(manager);
    EXPECT_EQ(platform::readFile(folder() / md5), kTable);
    EXPECT_EQ(service->requestsTo(kCountryFilePath).size(), 3u);
}

} // namespace
