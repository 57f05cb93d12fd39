/*
 * Drives the badge manager's setters, then checks three results: the notifications posted, the
 * values kept in its store, and the sum shown as the profile red dot. The red dot draws on the
 * user parameters, the account and a teacher status callback as well as on the manager's own
 * badge. Tests that load saved values write or save the store first, and only then ask for a fresh
 * shared manager.
 */
#include "TabBarTest.h"

#include "MainStores/MVBadgeManager.h"
#include "MainStores/MVUserParameterManager.h"

#include "AppConfig/MVOnlineConfigManager.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>

using testing_support::NotificationRecorder;

namespace {

using BadgeManagerTest = TabBarStoreTest;

TEST_F(BadgeManagerTest, ChatCountPostsOnlyWhenItChangesAndIsSaved) {
    NotificationRecorder recorder({kMVBadgeManagerChatBadgeChangedNotification});
    auto badges = MVBadgeManager::sharedManager();
    badges->setChatBadge(5);
    badges->setChatBadge(5);
    ASSERT_EQ(recorder.size(), 1u);
    // The notification carries its object untyped and this cast checks nothing, so the type must
    // match what the manager posts. The assertion below catches only a missing object.
    auto count = std::static_pointer_cast<int64_t>(recorder[0].object);
    ASSERT_TRUE(count);
    EXPECT_EQ(*count, 5);

    badges->setChatBadge(0);
    EXPECT_EQ(recorder.size(), 2u);
    EXPECT_EQ(*std::static_pointer_cast<int64_t>(recorder[1].object), 0);

    // Time moves on before the store is read, which gives a delayed save the chance to run. The
    // fallback of -1 tells a missing key from a saved 0.
    advance(1.1);
    auto stored = storedJson("MVBadgeManager");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("chatBadge", -1), 0);
}

TEST_F(BadgeManagerTest, SettingBadgePostsTheRedDotNotificationOnlyWhenItChanges) {
    NotificationRecorder recorder({kMVBadgeManagerMyBadgeChangedNotification});
    auto badges = MVBadgeManager::sharedManager();
    // Zero is already the default, so this counts as no change and must post nothing.
    badges->setMySettingBadge(0);
    EXPECT_TRUE(recorder.empty());
    badges->setMySettingBadge(1);
    badges->setMySettingBadge(1);
    EXPECT_EQ(recorder.size(), 1u);

    advance(1.1);
    restartStores();
    EXPECT_EQ(MVBadgeManager::sharedManager()->mySettingBadge(), 1);
}

TEST_F(BadgeManagerTest, ProfileChangesAreAnsweredWithTheRedDotNotification) {
    // The manager has to exist before the profile notification goes out, or nothing would answer
    // it. The recorder comes second, so it counts only the answer, which is due even though no
    // badge value was set.
    MVBadgeManager::sharedManager();
    NotificationRecorder recorder({kMVBadgeManagerMyBadgeChangedNotification});
    platform::NotificationCenter::defaultCenter().post(kMVProfileManagerUpdatedNotification);
    EXPECT_EQ(recorder.size(), 1u);
}

TEST_F(BadgeManagerTest, BadStoredValuesKeepTheDefaults) {
    // The number loads, while the string "1" is dropped for its type without spoiling its
    // neighbour.
    writeStore("MVBadgeManager", R"({"chatBadge": 7, "mySettingBadge": "1"})");
    auto badges = MVBadgeManager::sharedManager();
    EXPECT_EQ(badges->chatBadge(), 7);
    EXPECT_EQ(badges->mySettingBadge(), 0);

    restartStores();
    // Cut-off JSON loses the whole store, so the count is 0 and not the 7 loaded before.
    writeStore("MVBadgeManager", "{\"chatBadge\": [");
    EXPECT_EQ(MVBadgeManager::sharedManager()->chatBadge(), 0);
}

// The profile red dot: the settings badge, the teacher's unapproved application while its guide line is
// unread, and in the student editions the unread top-up line (not in review mode) and challenge news.
TEST_F(BadgeManagerTest, RedDotSumsItsInputsByEdition) {
    struct Case {
        int64_t settingBadge;
        int64_t verifyStatus;
        bool guideLineRead;
        bool reviewMode;
        bool topUpLineRead;
        bool challengeHasNew;
        int64_t teacher;
        int64_t student; // both student editions
    };
    // With settings 1, top-up unread outside review and challenge news, the student sum is 1 + 1 +
    // 1 = 3. In the last row review mode drops the top-up line, leaving 2 + 1 = 3, and the teacher
    // gets 2 plus 1 for the application.
    const Case cases[] = {
        {0, 0, false, false, false, false, 0, 1}, {0, 1, false, false, true, false, 1, 0},
        {0, 1, true, false, true, false, 0, 0},   {0, 2, false, true, false, false, 1, 0},
        {0, 0, false, true, true, false, 0, 0},   {0, 0, true, false, true, true, 0, 1},
        {1, 0, true, false, false, true, 1, 3},   {2, 1, false, true, false, true, 3, 3},
    };
    useStoreChannel();
    int64_t verifyStatus = 0;
    auto badges = MVBadgeManager::sharedManager();
    // The callback captures the variable by reference, so each case changes the status without
    // registering a new source.
    badges->setTeacherVerifyStatusSource([&verifyStatus] { return verifyStatus; });
    auto parameters = MVUserParameterManager::sharedManager();
    // The cases share the same managers, so every pass sets all six inputs; one left out would
    // carry over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "setting " << c.settingBadge << ", verify " << c.verifyStatus << ", guide "
                                        << c.guideLineRead << ", review " << c.reviewMode << ", top-up "
                                        << c.topUpLineRead << ", challenge " << c.challengeHasNew);
        account->midValue = c.reviewMode ? kReviewAccount : kPlainAccount;
        ASSERT_EQ(MVOnlineConfigManager::sharedManager()->isAppStoreReviewVersion(), c.reviewMode);
        verifyStatus = c.verifyStatus;
        badges->setMySettingBadge(c.settingBadge);
        parameters->setTeacherApplyGuideLineRead(c.guideLineRead);
        parameters->setTopUpLineRead(c.topUpLineRead);
        parameters->setMyChallengeActivityHasNew(c.challengeHasNew);
        EXPECT_EQ(badges->myBadge(), forEdition(c.teacher, c.student, c.student));
    }
}

TEST_F(BadgeManagerTest, TeacherWithoutProfileSourceCountsAsApproved) {
    auto parameters = MVUserParameterManager::sharedManager();
    parameters->setTopUpLineRead(true);
    EXPECT_EQ(MVBadgeManager::sharedManager()->myBadge(), 0);
}

} // namespace
