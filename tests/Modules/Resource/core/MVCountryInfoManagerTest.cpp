/*
 * Checks which country table gets loaded and how it is searched. Loading is asynchronous and ends
 * with a notification, so a test first puts the configuration and files in place, then asks for
 * the shared manager, and runs the loop until the table or the notification has arrived. A
 * downloaded table takes the place of the bundled one, which serves when there is no usable
 * download.
 */
#include "ResourceTest.h"

#include "Resource/MVCountryInfoManager.h"
#include "Resource/MVResourceManager.h"

#include "Base/QBAdditions/QBJSONAdditions.h"

#include "support/NotificationRecorder.h"

#include "platform/Md5.h"

#include <gtest/gtest.h>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

const std::string kFilePath = "/files/country.json";

class MVCountryInfoManagerTest : public ResourceTest {
protected:
    std::filesystem::path folder() const { return platform::Sandbox::documents() / "Resource"; }

    // Configures a country table with the given bytes, already downloaded.
    void useDownloadedTable(const std::string& bytes) {
        // The file is named after the md5 of its own bytes, and the configuration carries the same
        // value, which is how the manager finds the table as already downloaded.
        const auto md5 = platform::md5Hex(bytes);
        ASSERT_TRUE(platform::writeFileAtomically(folder() / md5, bytes));
        storeConfig({{"resource", {{"country", {{"url", service->url(kFilePath)}, {"md5", md5}}}}}});
    }

    // Uses EXPECT because the fatal ASSERT macros work only in functions returning void; after a
    // timeout the caller still gets a manager, perhaps without a table.
    std::shared_ptr<MVCountryInfoManager> loadedManager(size_t loads = 1) {
        auto manager = MVCountryInfoManager::sharedManager();
        EXPECT_TRUE(
            loop().runUntil([&] { return recorder->count(kMVCountryInfoManagerUpdatedNotification) >= loads; }));
        return manager;
    }

    // Parses the bundled file apart from the manager, to give an independent number to compare
    // with. An unparsable file counts as 0.
    static size_t bundledCount() {
        auto table = arrayWithJsonData(platform::Bundle::main().readResource("country"));
        return table ? table->size() : 0;
    }

    void SetUp() override {
        ResourceTest::SetUp();
        recorder.emplace(std::initializer_list<std::string>{kMVCountryInfoManagerUpdatedNotification});
    }
    // The reverse of SetUp: the recorder goes first, while the base fixture is still up.
    void TearDown() override {
        recorder.reset();
        ResourceTest::TearDown();
    }

    // Made after the fixture has cleared the notification centre.
    std::optional<testing_support::NotificationRecorder> recorder;
};

TEST_F(MVCountryInfoManagerTest, WithoutADownloadTheBundledTableIsUsedAndLookedUpByDomain) {
    storeConfig(json::object());
    auto manager = MVCountryInfoManager::sharedManager();
    EXPECT_FALSE(manager->countryArray()) << "nothing until the first load has finished";
    EXPECT_FALSE(manager->countryInfoWithDomain("CN"));
    ASSERT_TRUE(loop().runUntil([&] { return manager->countryArray().has_value(); }));
    EXPECT_EQ(recorder->size(), 1u);

    // Guards the next comparison, which would also hold for two empty tables.
    ASSERT_GT(bundledCount(), 1u);
    EXPECT_EQ(manager->countryArray()->size(), bundledCount());
    auto china = manager->countryInfoWithDomain("CN");
    ASSERT_TRUE(china);
    EXPECT_EQ(china->area, "86");
    EXPECT_EQ(china->nameCN, "中国");
    EXPECT_EQ(china->nameEN, "China");
    EXPECT_FALSE(china->jackUrl.empty());
    EXPECT_EQ(manager->countryArray()->front(), china) << "file order";
    EXPECT_FALSE(manager->countryInfoWithDomain("cn")) << "exact match";
    EXPECT_FALSE(manager->countryInfoWithDomain("XX"));
    EXPECT_FALSE(manager->countryInfoWithDomain(""));
}

TEST_F(MVCountryInfoManagerTest, ADownloadedTableIsPreferredAndItsFirstMatchWins) {
    // Two entries share the domain "IS", so the lookup must stop at the first and give area 354,
    // not 999. The entry with numbers for texts is kept and found as "7".
    useDownloadedTable(json::array({{{"domain", ""}, {"area", "0"}},
                                    {{"domain", "IS"}, {"area", "354"}, {"english", "Iceland"}, {"jack", "f"}},
                                    {{"domain", "IS"}, {"area", "999"}},
                                    {{"domain", 7}, {"area", 1}}})
                           .dump());
    auto manager = loadedManager();
    ASSERT_TRUE(manager->countryArray());
    ASSERT_EQ(manager->countryArray()->size(), 4u);
    EXPECT_EQ(manager->countryInfoWithDomain("IS")->area, "354");
    EXPECT_EQ(manager->countryInfoWithDomain("IS")->jackUrl, "f");
    EXPECT_EQ(manager->countryInfoWithDomain("7")->area, "1") << "numbers are read as texts";
    EXPECT_FALSE(manager->countryInfoWithDomain("")) << "an empty text matches nothing, not even an empty domain";
    // The bundled table does have "CN", so finding none shows that the download replaces that
    // table and is not merged with it.
    EXPECT_FALSE(manager->countryInfoWithDomain("CN"));
}

TEST_F(MVCountryInfoManagerTest, AnUnusableDownloadedTableFallsBackToTheBundledOne) {
    // In turn: no JSON, an object instead of an array, an empty array, no objects inside, one bad
    // element after a good one, and 2000 unclosed brackets. A single bad element rejects the whole
    // table.
    const std::string tables[] = {"not json", "{\"domain\":\"IS\"}",      "[]",
                                  "[1, 2]",   "[{\"domain\":\"IS\"}, 3]", std::string(2000, '[')};
    for (const auto& bytes : tables) {
        SCOPED_TRACE(bytes.substr(0, 30));
        restart();
        useDownloadedTable(bytes);
        auto manager = loadedManager();
        ASSERT_TRUE(manager->countryArray());
        EXPECT_EQ(manager->countryArray()->size(), bundledCount());
        EXPECT_TRUE(manager->countryInfoWithDomain("CN"));
    }
}

TEST_F(MVCountryInfoManagerTest, AnUnreadableBundledTableGivesAnEmptyTable) {
    storeConfig(json::object());
    useInfo({{"CFBundleIdentifier", "com.moravin.app"}});
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the manager starts to load.
    std::ofstream(platform::Bundle::main().resourceFolder() / "country") << "<html>";
    auto manager = loadedManager();
    // The array must be set yet empty: unset would mean that no load has finished.
    ASSERT_TRUE(manager->countryArray());
    EXPECT_TRUE(manager->countryArray()->empty());
    EXPECT_FALSE(manager->countryInfoWithDomain("CN"));
}

TEST_F(MVCountryInfoManagerTest, ANewlyDownloadedTableIsLoadedAgain) {
    const std::string table = R"([{"domain":"IS","area":"354"}])";
    // The table is only served, not yet on disk, so the first load has to do without it.
    service->on(kFilePath, FakeReply::bytes(table));
    storeConfig({{"resource", {{"country", {{"url", service->url(kFilePath)}, {"md5", platform::md5Hex(table)}}}}}});

    auto manager = MVCountryInfoManager::sharedManager();
    // Two notifications are due: one for the first load and one for the load after the download.
    ASSERT_TRUE(loop().runUntil([&] { return recorder->size() == 2; }));
    // One entry means the second load replaced the bundled table, which has more than one.
    EXPECT_EQ(manager->countryArray()->size(), 1u);
    EXPECT_EQ(manager->countryInfoWithDomain("IS")->area, "354");
    EXPECT_FALSE(manager->countryInfoWithDomain("CN"));
}

} // namespace
