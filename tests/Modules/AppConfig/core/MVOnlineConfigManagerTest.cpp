/*
 * Checks what the app takes from its bundle's property list: the channel that helps decide review
 * mode, the version facts, and the settings-page defaults written from them. Each test writes an
 * Info.json, makes it the shared bundle and then asks the managers. The static getters keep the
 * facts they have read, while setSettingInfo() reads the list again at each call, so a test that
 * wants the getters to see another channel resets the shared instances first.
 */
#include "Modules/ShellTest.h"

#include "AppConfig/MVOnlineConfigManager.h"
#include "AppConfig/QBAppSettingInfoManager.h"

#include "platform/Bundle.h"
#include "platform/SharedInstances.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

using nlohmann::json;

namespace {

class BuildFactsTest : public ShellTest {
protected:
    // A bundle whose property list holds the given facts.
    void useInfo(const json& info) {
        // A new numbered folder for each call, 0, 1, 2 and so on, so a later list does not
        // overwrite the file of an earlier bundle.
        auto folder = bundleRoot.path() / std::to_string(bundles++);
        std::filesystem::create_directories(folder);
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the bundle is made from its folder.
        std::ofstream(folder / "Info.json") << info.dump();
        platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(folder));
    }

    testing_support::TempDir bundleRoot;
    int bundles = 0;
};

TEST_F(BuildFactsTest, ReviewModeNeedsTheStoreChannelAndAReviewAccount) {
    const std::optional<std::string> channels[] = {"appstore", "AppStore", "appstore ", "dev", std::nullopt};
    const int64_t accounts[] = {236518, 264835, 236519, 0};
    for (const auto& channel : channels) {
        for (int64_t mid : accounts) {
            SCOPED_TRACE(channel.value_or("(none)") + " / " + std::to_string(mid));
            // A channel once read is kept, so without this reset the next round would still see
            // the channel of the first one.
            platform::SharedInstances::resetAll();
            testing_support::FakeAccountService::install(mid);
            useInfo(channel ? json{{"ChannelId", *channel}} : json::object());
            // The match is exact: of the twenty pairs only "appstore" with 236518 or 264835 gives
            // true, and an empty optional equals no text.
            const bool expected = channel == "appstore" && (mid == 236518 || mid == 264835);
            EXPECT_EQ(MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion(), expected);
        }
    }
}

TEST_F(BuildFactsTest, ReviewModeFollowsTheAccountAtOnce) {
    useInfo({{"ChannelId", "appstore"}});
    auto review = MVOnlineConfigManager::sharedManager();
    EXPECT_FALSE(review->isAppStoreReviewVersion());
    account->switchTo(264835);
    EXPECT_TRUE(review->isAppStoreReviewVersion());
    account->switchTo(0, false);
    EXPECT_FALSE(review->isAppStoreReviewVersion());
}

TEST_F(BuildFactsTest, FactsAreReadOncePerProcess) {
    useInfo({{"CFBundleShortVersionString", "2.1"},
             {"CFBundleVersion", "40"},
             {"GitHash", "abc"},
             {"ChannelId", "appstore"}});
    EXPECT_EQ(QBAppSettingInfoManager::version(), "2.1");
    EXPECT_EQ(QBAppSettingInfoManager::buildVersion(), "40");
    EXPECT_EQ(QBAppSettingInfoManager::gitVersion(), "abc");
    EXPECT_EQ(QBAppSettingInfoManager::channelId(), "appstore");

    // The second list has no version at all, yet "2.1" is still expected below.
    useInfo({{"ChannelId", "dev"}});
    EXPECT_EQ(QBAppSettingInfoManager::channelId(), "appstore");
    EXPECT_EQ(QBAppSettingInfoManager::version(), "2.1");
}

TEST_F(BuildFactsTest, SettingsPageDefaultsMirrorThePropertyList) {
    auto& defaults = platform::UserDefaults::standard();
    // Old values are planted so that both outcomes show: this one is replaced, the next one
    // removed.
    defaults.setString("hg_preference", "old");
    defaults.setString("build_preference", "old");
    useInfo({{"CFBundleShortVersionString", "2.1"},
             {"GitHash", "abc"},
             {"ChannelId", "appstore"},
             {"CFBundleVersion", 40}});
    QBAppSettingInfoManager::setSettingInfo();
    EXPECT_EQ(defaults.stringForKey("version_preference"), "2.1");
    EXPECT_EQ(defaults.stringForKey("hg_preference"), "abc");
    EXPECT_EQ(defaults.stringForKey("channelId_preference"), "appstore");
    // A missing (or not textual) fact removes its key.
    EXPECT_FALSE(defaults.objectForKey("build_preference"));

    // Each call reads the property list afresh.
    useInfo({{"GitHash", "def"}});
    QBAppSettingInfoManager::setSettingInfo();
    EXPECT_EQ(defaults.stringForKey("hg_preference"), "def");
    EXPECT_FALSE(defaults.objectForKey("version_preference"));
}

} // namespace
