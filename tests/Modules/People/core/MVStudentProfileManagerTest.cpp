// The own profile's shared object by edition, the student form's refresh, status and file, and the rule that one
// account's profile is never shown to the next.

#include "ProfileTest.h"

#include "People/MVProfileManager.h"
#include "People/MVStudentProfileManager.h"
#include "People/MVTeacherProfileManager.h"

#include "support/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <memory>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::NotificationRecorder;

namespace {

class MVStudentProfileManagerTest : public ProfileTest {
protected:
    std::shared_ptr<MVStudentProfileManager> profile() {
        if (!profile_)
            profile_ = MVStudentProfileManager::modelFromDisk();
        return profile_;
    }
    // Refreshes and waits for the reply to be handled.
    void refresh() { finish(profile()->updateProfile()); }
    static json fullReply(int64_t id) {
        return {{"id", id},
                {"balance", 12.34},
                {"order_cnt", 3},
                {"following", 4},
                {"duration", 3600},
                {"photocn", 5},
                {"reserving", 6},
                {"curriculumbuy", 7},
                {"unfincurricn", 8},
                {"notecn", 9},
                {"targetfincn", 10},
                {"sign_rtc_info", {{"uid", id}, {"acccn", 20}, {"cn", 2}, {"reward", 1.5}, {"reward_show", "1.5"}}},
                {"badges", json::array({{{"title", "Early bird"}, {"cn", 2}}, {{"title", "Reader"}, {"cn", 3}}})}};
    }

    std::shared_ptr<MVStudentProfileManager> profile_;
};

} // namespace

TEST_F(MVStudentProfileManagerTest, SharedManagerIsTheEditionsFormWhicheverClassIsAsked) {
    auto shared = MVProfileManager::sharedManager();
    ASSERT_TRUE(shared);
    EXPECT_EQ(MVProfileManager::sharedManager(), shared);
    if (kTestEdition == TestEdition::Teacher) {
        EXPECT_EQ(MVTeacherProfileManager::sharedManager(), shared);
        EXPECT_FALSE(MVStudentProfileManager::sharedManager());
    } else {
        EXPECT_EQ(MVStudentProfileManager::sharedManager(), shared);
        EXPECT_FALSE(MVTeacherProfileManager::sharedManager());
    }
}

TEST_F(MVStudentProfileManagerTest, RefreshForTheSignedInIdSetsEveryFieldSavesAndAnnounces) {
    service->on(apiPath("profile/stu/me"), FakeReply::envelope(fullReply(kUserA)));
    NotificationRecorder posted({kMVProfileManagerUpdatedNotification});
    refresh();

    auto p = profile();
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_DOUBLE_EQ(p->balance, 12.34);
    EXPECT_EQ(p->recordNum, 3);
    EXPECT_EQ(p->followingCount, 4);
    EXPECT_EQ(p->duration, 3600);
    EXPECT_EQ(p->photoCount(), 5);
    EXPECT_EQ(p->reserveCount, 6);
    EXPECT_EQ(p->courseCount, 7);
    EXPECT_EQ(p->unFinishedCourseCount, 8);
    EXPECT_EQ(p->publishNoteCount, 9);
    EXPECT_EQ(p->finishedTargetsCount, 10);
    ASSERT_TRUE(p->clockIn);
    EXPECT_EQ(p->clockIn->totalCount, 20);
    EXPECT_EQ(p->clockIn->rewardString, "1.5");
    EXPECT_EQ(p->badgeCount(), 5);

    // Saved at once, and a fresh object of the same account reads back the same, the balance exactly.
    auto reread = MVStudentProfileManager::modelFromDisk();
    EXPECT_EQ(reread->balance, 12.34);
    EXPECT_EQ(reread->badgeCount(), 5);
    EXPECT_EQ(reread->clockIn->count, 2);

    // A later reply without "following" or "duration": the count falls to 0, the call time stays.
    json partial = fullReply(kUserA);
    partial.erase("following");
    partial.erase("duration");
    partial.erase("badges");
    service->on(apiPath("profile/stu/me"), FakeReply::envelope(partial));
    refresh();
    EXPECT_EQ(p->followingCount, 0);
    EXPECT_EQ(p->duration, 3600);
    EXPECT_EQ(p->badgeCount(), 0);
}

TEST_F(MVStudentProfileManagerTest, RefreshForAnotherIdOrAFailedOneChangesNothing) {
    auto p = profile();
    p->balance = 3;
    p->followingCount = 2;
    const auto before = p->propertyJSONData();
    NotificationRecorder posted({kMVProfileManagerUpdatedNotification});

    service->on(apiPath("profile/stu/me"), FakeReply::envelope(fullReply(kUserB)));
    refresh();
    service->on(apiPath("profile/stu/me"), FakeReply::envelope(json::object(), -5, "later"));
    refresh();
    service->on(apiPath("profile/stu/me"), FakeReply::envelope(json::object()));
    refresh();

    EXPECT_EQ(bodiesTo("profile/stu/me").size(), 3u);
    EXPECT_EQ(p->propertyJSONData(), before);
    EXPECT_TRUE(posted.empty());
    EXPECT_FALSE(storedFile("MVStudentProfileManager"));
}

TEST_F(MVStudentProfileManagerTest, TheAccountsDataSignalRefreshes) {
    if (kTestEdition == TestEdition::Teacher)
        GTEST_SKIP() << "the student form";
    service->on(apiPath("profile/stu/me"), FakeReply::envelope(fullReply(kUserA)));
    auto p = MVStudentProfileManager::sharedManager();
    post(kNotificationAccountCanUpdateData);
    ASSERT_TRUE(loop().runUntil([&] { return p->followingCount == 4; }));
}

TEST_F(MVStudentProfileManagerTest, StatusIsBusyOrAvailableNeverOffline) {
    auto p = profile();
    EXPECT_EQ(p->status(), 1);
    p->setIsBusy(true);
    EXPECT_EQ(p->status(), 2);
    p->setIsBusy(false);
    EXPECT_EQ(p->status(), 1);
    // A call that ends during a broadcast leaves the broadcast's busy status.
    p->setIsBroadcasting(true);
    p->setIsBusy(true);
    p->setIsBusy(false);
    EXPECT_EQ(p->status(), 2);
    EXPECT_TRUE(p->isBusy());
    p->setIsBroadcasting(false);
    EXPECT_EQ(p->status(), 1);
}

TEST_F(MVStudentProfileManagerTest, FileWithoutCheckInOrBadgesLoadsDefaultsNotNone) {
    writeFile("MVStudentProfileManager", {{"ownerId", kUserA}, {"balance", 7.5}, {"isShareAfterEvaluate", false}});
    auto p = profile();
    EXPECT_EQ(p->balance, 7.5);
    EXPECT_FALSE(p->isShareAfterEvaluate());
    ASSERT_TRUE(p->clockIn);
    EXPECT_EQ(p->clockIn->rewardString, "0");
    EXPECT_TRUE(p->badges.empty());
}

TEST_F(MVStudentProfileManagerTest, BalanceUpdateStoresAnnouncesOrHandsOnTheMessage) {
    auto p = profile();
    NotificationRecorder posted({kMVProfileManagerUpdatedNotification});
    std::optional<std::string> failed;
    bool succeeded = false;

    MVStudentProfileManager::setBalanceRequest([](auto, auto failure) { failure(QBError{.errMessage = "网络错误"}); });
    p->uploadBalanceWithSuccess([&] { succeeded = true; },
                                [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    EXPECT_EQ(failed, "网络错误");
    EXPECT_EQ(p->balance, 0);
    EXPECT_TRUE(posted.empty());

    MVStudentProfileManager::setBalanceRequest([](auto success, auto) { success(88.8); });
    p->uploadBalanceWithSuccess([&] { succeeded = true; },
                                [&](const QBError& error) { failed = error.errMessage.value_or(""); });
    EXPECT_TRUE(succeeded);
    EXPECT_EQ(p->balance, 88.8);
    EXPECT_EQ(posted.size(), 1u);
    EXPECT_EQ(MVStudentProfileManager::modelFromDisk()->balance, 88.8);
}

// The file has one name for every account on the phone: one account's balance and counts never reach the next.
TEST_F(MVStudentProfileManagerTest, TwoAccountsOneAfterTheOtherNeverSeeEachOthersProfile) {
    service->on(apiPath("profile/stu/me"), FakeReply::envelope(fullReply(kUserA)));
    refresh();
    auto p = profile();
    ASSERT_EQ(p->balance, 12.34);

    // A signs out: the profile is back to its defaults at once.
    signOut();
    EXPECT_EQ(p->balance, 0);
    EXPECT_EQ(p->badgeCount(), 0);

    // B signs in; A's reply, late or repeated, is not B's.
    signIn(kUserB);
    refresh();
    EXPECT_EQ(p->balance, 0);
    EXPECT_EQ(p->followingCount, 0);
    EXPECT_FALSE(p->clockIn && p->clockIn->totalCount == 20);

    // A restart while B is signed in does not bring A's file back either.
    EXPECT_EQ(MVStudentProfileManager::modelFromDisk()->balance, 0);

    // B's own refresh applies, and none of it reaches A signing in again.
    service->on(apiPath("profile/stu/me"), FakeReply::envelope({{"id", kUserB}, {"balance", 1.25}}));
    refresh();
    EXPECT_EQ(p->balance, 1.25);
    signOut();
    signIn(kUserA);
    refresh();
    EXPECT_EQ(p->balance, 0);
}
