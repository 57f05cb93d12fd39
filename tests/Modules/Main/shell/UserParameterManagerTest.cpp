/*
 * Checks how the installation-wide flags and times of MVUserParameterManager reach their JSON file
 * and come back, which setters announce a red-dot change, and how the reply to the challenge query
 * becomes a flag, a stored time and a badge count. The loopback `service` answers the query with
 * scripted replies, and the tests run the event loop until a reply has been handled before they
 * look at the manager. The teacher edition sends no query, so the query tests branch on
 * `kTestEdition`.
 */
#include "TabBarTest.h"

#include "MainStores/MVBadgeManager.h"
#include "MainStores/MVUserParameterManager.h"

#include "Base/QBHttpRequest/QBHttpRequestOperation.h"
#include "Base/QBHttpRequest/QBRequestHandle.h"
#include "Base/Services/QBAccountNotifications.h"

#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::NotificationRecorder;

namespace {

class UserParameterManagerTest : public TabBarStoreTest {
protected:
    // Serves both for scripting the reply and for counting the requests, so the two cannot drift
    // apart.
    const std::string notifyPath = apiPath(MVUserParameterManager::kGetNotifySuffix);

    // Runs the query to its end; false when nothing was sent.
    bool runUpdate() {
        // An empty handle is how update() reports that it sent nothing, and the tests use that to
        // tell a skipped query from an answered one.
        auto handle = MVUserParameterManager::sharedManager()->update();
        if (!handle)
            return false;
        // The handle may not have its operation yet, hence the null check before isFinished().
        EXPECT_TRUE(loop().runUntil([&] { return handle->operation() && handle->operation()->isFinished(); }));
        // A finished operation may still have work queued on the loop; it has to run before a
        // caller checks flags and badge.
        runUntilIdle();
        return true;
    }
};

// Three of the flags start out true, so a plain "false when absent" rule on loading would break a
// fresh installation.
TEST_F(UserParameterManagerTest, FreshInstallationDefaultsAndRoundTripThroughTheFile) {
    auto parameters = MVUserParameterManager::sharedManager();
    EXPECT_EQ(parameters->courseUpdateTime(), 0);
    EXPECT_TRUE(parameters->courseTabHasNew());
    EXPECT_TRUE(parameters->courseCellHasNew());
    EXPECT_EQ(parameters->myChallengeActivityUpdateTime(), 0);
    EXPECT_FALSE(parameters->myChallengeActivityHasNew());
    EXPECT_FALSE(parameters->teacherApplyGuideLineRead());
    EXPECT_TRUE(parameters->teacherDetailCourseTabNew());
    EXPECT_FALSE(parameters->topUpLineRead());

    // Each flag gets the opposite of its default, so a value that was not saved shows up. Both
    // times exceed a signed 32-bit integer, which would expose a narrowing on the way to the file
    // or back.
    parameters->setCourseUpdateTime(1700000000123);
    parameters->setCourseTabHasNew(false);
    parameters->setCourseCellHasNew(false);
    parameters->setMyChallengeActivityUpdateTime(4102444800);
    parameters->setMyChallengeActivityHasNew(true);
    parameters->setTeacherApplyGuideLineRead(true);
    parameters->setTeacherDetailCourseTabNew(false);
    parameters->setTopUpLineRead(true);
    // The file is read only after 1.1 s on the test clock, which gives a delayed save time to run.
    advance(1.1);

    auto stored = storedJson("MVUserParameterManager");
    ASSERT_TRUE(stored);
    // Comparing the whole object also catches a missing, renamed or additional key.
    EXPECT_EQ(*stored, (json{{"courseUpdateTime", 1700000000123},
                             {"courseTabHasNew", false},
                             {"courseCellHasNew", false},
                             {"myChallengeActivityUpdateTime", 4102444800},
                             {"myChallengeActivityHasNew", true},
                             {"teacherApplyGuideLineRead", true},
                             {"teacherDetailCourseTabNew", false},
                             {"topUpLineRead", true}}));

    restartStores();
    // The old pointer still refers to the manager from before the reset, so it must be fetched
    // again to see what was loaded from the file.
    parameters = MVUserParameterManager::sharedManager();
    EXPECT_EQ(parameters->courseUpdateTime(), 1700000000123);
    EXPECT_FALSE(parameters->courseTabHasNew());
    EXPECT_EQ(parameters->myChallengeActivityUpdateTime(), 4102444800);
    EXPECT_TRUE(parameters->myChallengeActivityHasNew());
    EXPECT_TRUE(parameters->topUpLineRead());
}

TEST_F(UserParameterManagerTest, OnlyRedDotInputsPostTheRedDotNotificationEvenWhenUnchanged) {
    struct Case {
        const char* name;
        std::function<void(MVUserParameterManager&)> set;
        bool posts;
    };
    // The four posting cases set the value a fresh installation already has, so their notification
    // cannot depend on a change. The two times do change, from 0 to 1, and still post nothing.
    const Case cases[] = {
        {"course update time", [](auto& p) { p.setCourseUpdateTime(1); }, false},
        {"course tab", [](auto& p) { p.setCourseTabHasNew(true); }, false},
        {"course cell", [](auto& p) { p.setCourseCellHasNew(true); }, false},
        {"challenge time", [](auto& p) { p.setMyChallengeActivityUpdateTime(1); }, false},
        {"challenge news", [](auto& p) { p.setMyChallengeActivityHasNew(false); }, true},
        {"guide line", [](auto& p) { p.setTeacherApplyGuideLineRead(false); }, true},
        {"teacher course tab", [](auto& p) { p.setTeacherDetailCourseTabNew(true); }, true},
        {"top-up line", [](auto& p) { p.setTopUpLineRead(false); }, true},
    };
    auto parameters = MVUserParameterManager::sharedManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case starts counting at zero.
        NotificationRecorder recorder({kMVBadgeManagerMyBadgeChangedNotification});
        c.set(*parameters);
        EXPECT_EQ(recorder.size(), c.posts ? 1u : 0u);
    }

    NotificationRecorder status({kRecommendCourseStatusChangedNotification});
    parameters->postStatusChangedNotification();
    EXPECT_EQ(status.size(), 1u);
}

TEST_F(UserParameterManagerTest, ChallengeQueryLightsTheRedDotOnlyForANewerTime) {
    account->userSignIn = true;
    account->midValue = kPlainAccount;
    auto parameters = MVUserParameterManager::sharedManager();
    // Time and top-up line are set before the recorder exists, because setTopUpLineRead() posts
    // the very notification it counts. The line is marked read so that it cannot add to the badge
    // expected to be 0.
    parameters->setMyChallengeActivityUpdateTime(1000);
    parameters->setTopUpLineRead(true);

    service->on(notifyPath, FakeReply::envelope({{"ent", {{"challnofity", 1000}}}}));
    NotificationRecorder recorder({kMVBadgeManagerMyBadgeChangedNotification});
    const bool sent = runUpdate();
    if (kTestEdition == TestEdition::Teacher) {
        // Teachers have no challenge activity: nothing is asked.
        EXPECT_FALSE(sent);
        EXPECT_TRUE(service->requestsTo(notifyPath).empty());
        return;
    }
    ASSERT_TRUE(sent);
    ASSERT_EQ(service->requestsTo(notifyPath).size(), 1u);
    EXPECT_TRUE(recorder.empty());
    EXPECT_FALSE(parameters->myChallengeActivityHasNew());
    EXPECT_EQ(MVBadgeManager::sharedManager()->myBadge(), 0);

    // 1001 is newer than the stored 1000, whereas the equal time above changed nothing. Storing
    // the time posts nothing and raising the flag posts once, which gives exactly one
    // notification.
    service->on(notifyPath, FakeReply::envelope({{"ent", {{"challnofity", 1001}}}}));
    ASSERT_TRUE(runUpdate());
    EXPECT_EQ(recorder.size(), 1u);
    EXPECT_TRUE(parameters->myChallengeActivityHasNew());
    EXPECT_EQ(parameters->myChallengeActivityUpdateTime(), 1001);
    EXPECT_EQ(MVBadgeManager::sharedManager()->myBadge(), 1);
}

TEST_F(UserParameterManagerTest, ChallengeQueryIgnoresFailuresAndOddReplies) {
    if (kTestEdition == TestEdition::Teacher)
        GTEST_SKIP() << "teachers send no challenge query";
    account->userSignIn = true;
    auto parameters = MVUserParameterManager::sharedManager();
    // The replies are a failed envelope, a body that is no JSON, an `ent` of the wrong type, a
    // time given as a string and an empty object. The string "99" is not converted: the stored
    // time stays 0.
    const FakeReply replies[] = {
        FakeReply::envelope({}, 0, "busy"),     FakeReply::text("not json"),
        FakeReply::envelope({{"ent", "soon"}}), FakeReply::envelope({{"ent", {{"challnofity", "99"}}}}),
        FakeReply::envelope(json::object()),
    };
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply.body);
        service->on(notifyPath, reply);
        ASSERT_TRUE(runUpdate());
        EXPECT_FALSE(parameters->myChallengeActivityHasNew());
        EXPECT_EQ(parameters->myChallengeActivityUpdateTime(), 0);
    }
}

TEST_F(UserParameterManagerTest, ChallengeQueryRunsOnUpdateDataForSignedInUsersOnly) {
    service->on(notifyPath, FakeReply::envelope({{"ent", {{"challnofity", 5}}}}));
    // Creates the manager before the post, so that it exists to react to the notification.
    MVUserParameterManager::sharedManager();

    // A guest asks nothing.
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountCanUpdateData);
    runUntilIdle();
    EXPECT_TRUE(service->requestsTo(notifyPath).empty());

    account->userSignIn = true;
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountCanUpdateData);
    if (kTestEdition == TestEdition::Teacher) {
        runUntilIdle();
        EXPECT_TRUE(service->requestsTo(notifyPath).empty());
        return;
    }
    auto parameters = MVUserParameterManager::sharedManager();
    // The notification hands out no handle to wait for, so the flag itself marks the end of the
    // query. The time 5 counts as news because a fresh installation holds 0.
    ASSERT_TRUE(loop().runUntil([&] { return parameters->myChallengeActivityHasNew(); }));
    EXPECT_EQ(parameters->myChallengeActivityUpdateTime(), 5);
}

} // namespace
