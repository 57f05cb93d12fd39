// The teacher form of the own profile: its status and reports, the refresh and its clamps, the service's status
// orders, the price and setting requests, and the missing-information prompt.

#include "ProfileTest.h"

#include "People/MVTeacherProfileManager.h"
#include "PeopleUI/MVPeoplePresenters.h"

#include "Account/MVAccountManager.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Push/PushService/QBPushService.h"

#include "support/FakePushServer.h"
#include "support/NotificationRecorder.h"
#include "support/PhoneWindow.h"

#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using nlohmann::json;
using testing_support::FakeReply;
using testing_support::NotificationRecorder;

namespace {

// Drives a teacher's own profile object against a scripted service and checks its fields, its
// saved file, the update notification and the status reports it sends. A test scripts a reply,
// acts on the one object that profile() hands out, then runs the loop or waits for a number of
// requests before it reads the recorded bodies. Most tables of steps run on that same object, so a
// row starts from the state the row before it left. Status reports are checked only in the teacher
// edition. A derived fixture adds a window and the pages' presenters for the prompt that asks for
// a signature and voice introduction.
class MVTeacherProfileManagerTest : public ProfileTest {
protected:
    // The object is loaded on the first call and kept for the rest of the test. A stored file or
    // an account that should influence loading must therefore be in place before that first call.
    std::shared_ptr<MVTeacherProfileManager> profile() {
        if (!profile_)
            profile_ = MVTeacherProfileManager::modelFromDisk();
        return profile_;
    }
    static bool teacherEdition() { return kTestEdition == TestEdition::Teacher; }
    std::vector<json> reports() const { return bodiesTo("status/setuserstatus"); }
    // The status of each report, with -real_status appended when one was sent.
    std::vector<int64_t> reportedStatuses() const {
        // The result is a flat list, so its length is not the number of reports: the single body
        // {"status": 3, "real_status": 1} becomes the two entries 3, -1.
        std::vector<int64_t> out;
        for (const auto& body : reports()) {
            out.push_back(body.value("status", int64_t{-1}));
            if (body.contains("real_status"))
                out.push_back(-body.value("real_status", int64_t{0}));
        }
        return out;
    }

    std::shared_ptr<MVTeacherProfileManager> profile_;
};

} // namespace

// Offline outranks busy: with both flags set the status is 3, not 2. Each row sets both flags, so
// no row depends on the one before.
TEST_F(MVTeacherProfileManagerTest, StatusAndReportParameters) {
    auto p = profile();
    const struct {
        bool offLine, busy;
        int64_t status;
    } states[] = {{false, false, 1}, {false, true, 2}, {true, false, 3}, {true, true, 3}};
    for (const auto& s : states) {
        p->setIsOffLine(s.offLine);
        p->setIsBusy(s.busy);
        EXPECT_EQ(p->status(), s.status) << s.offLine << s.busy;
    }

    // Only the available status depends on the push connection. Without it, 1 is sent as 3 with
    // real_status 1, while 2 and 3 go out unchanged and without real_status.
    const struct {
        int64_t status;
        bool pushReady;
        json parameters;
    } reports[] = {
        {1, true, {{"status", 1}}},  {1, false, {{"status", 3}, {"real_status", 1}}},
        {2, true, {{"status", 2}}},  {2, false, {{"status", 2}}},
        {3, false, {{"status", 3}}},
    };
    for (const auto& r : reports)
        EXPECT_EQ(MVTeacherProfileManager::statusReportParameters(r.status, r.pushReady), r.parameters)
            << r.status << r.pushReady;
}

// A call that starts and ends while the teacher broadcasts (one refused while she is live) leaves her busy; the
// broadcast's end frees her only once no call holds her.
TEST_F(MVTeacherProfileManagerTest, ACallAndABroadcastEachHoldTheBusyStatus) {
    auto p = profile();
    // The rows build on each other and their order matters. When the broadcast stops, the second
    // call is still held, so the status stays 2; it falls to 1 only when that call ends too.
    const struct {
        const char* step;
        std::function<void()> run;
        int64_t status;
    } steps[] = {
        {"broadcast starts", [&] { p->setIsBroadcasting(true); }, 2},
        {"a call arrives", [&] { p->setIsBusy(true); }, 2},
        {"the call is refused", [&] { p->setIsBusy(false); }, 2},
        {"another call arrives", [&] { p->setIsBusy(true); }, 2},
        {"broadcast stops", [&] { p->setIsBroadcasting(false); }, 2},
        {"the call ends", [&] { p->setIsBusy(false); }, 1},
        {"offline wins over a broadcast", [&] { p->setIsOffLine(true), p->setIsBroadcasting(true); }, 3},
    };
    for (const auto& s : steps) {
        s.run();
        EXPECT_EQ(p->status(), s.status) << s.step;
        // In the last row the teacher is offline and broadcasting, so busy is expected along with
        // status 3: going offline hides the busy hold in the status but does not release it.
        EXPECT_EQ(p->isBusy(), s.status != 1) << s.step;
    }
    if (!teacherEdition())
        return;
    // What the service hears follows the same rule: the refused call reports busy, not available.
    service->on(apiPath("profile/teacher/me"), FakeReply::envelope({{"id", kUserA}, {"privilege2", 0}}));
    // These two calls undo the last row, so that the part below starts online and free. Each of
    // them is a change that is reported as well.
    p->setIsOffLine(false);
    p->setIsBroadcasting(false);
    // Each change above was reported once, ten in all; reports travel on parallel connections, so a marker's reply
    // does not say they all arrived: count them.
    const size_t before = 10;
    // The ten are six from the first six rows, two from the pair of setters in the last row and
    // two from the lines just above. Adding or removing a step changes this number.
    waitForRequests("status/setuserstatus", before);
    ASSERT_EQ(reports().size(), before);
    p->setIsBroadcasting(true);
    p->setIsBusy(true);
    p->setIsBusy(false);
    waitForRequests("status/setuserstatus", before + 3);
    const auto statuses = reportedStatuses();
    // The three entries are taken by counting back from the end, which would step outside a
    // shorter list. One entry per report holds here because a busy report carries no real_status.
    ASSERT_GE(statuses.size(), 3u);
    EXPECT_EQ(std::vector<int64_t>(statuses.end() - 3, statuses.end()), (std::vector<int64_t>{2, 2, 2}));
}

TEST_F(MVTeacherProfileManagerTest, EveryTriggerReportsTheStatusOfItsMoment) {
    if (!teacherEdition())
        GTEST_SKIP() << "reports are the teacher edition's";
    // The expectations below rest on the push service not being connected. That is why an
    // available teacher shows up as 3, -1 and not as 1.
    ASSERT_FALSE(QBPushService::sharedInstance()->isReady());
    service->on(apiPath("profile/teacher/me"), FakeReply::envelope({{"id", kUserA}, {"privilege2", 0}}));
    auto p = profile();

    // A heartbeat: available, but the push connection is not up.
    post(kQBPushServiceReceivedHeartbeatNotification);
    waitForRequests("status/setuserstatus", 1);
    EXPECT_EQ(reportedStatuses(), (std::vector<int64_t>{3, -1}));

    // Busy, then offline (offline wins).
    p->setIsBusy(true);
    // Waiting after each change fixes the order in which the reports arrive. Sent together, 2 and
    // 3 could be recorded the other way round and the exact list would not match.
    waitForRequests("status/setuserstatus", 2);
    p->setIsOffLine(true);
    waitForRequests("status/setuserstatus", 3);
    EXPECT_EQ(reportedStatuses(), (std::vector<int64_t>{3, -1, 2, 3}));

    // Signing out reports 3 while the user is still signed in; nothing follows once signed out.
    p->setIsOffLine(false);
    // This fourth report is the busy status again, because the call flag was never cleared while
    // she was offline.
    waitForRequests("status/setuserstatus", 4);
    signOut();
    // Posted after signing out to provoke a report that must not come. The exact count of five
    // below would catch it.
    post(kQBPushServiceReceivedHeartbeatNotification);
    waitForRequests("status/setuserstatus", 5);
    ASSERT_EQ(reports().size(), 5u);
    EXPECT_EQ(reports().back().value("status", 0), 3);
    // A 3 can also mean available without a push connection, and then real_status goes with it.
    // Its absence shows that this is a plain offline report.
    EXPECT_FALSE(reports().back().contains("real_status"));

    // Signing in clears offline and busy with no report of its own; the report that follows the refresh request
    // is the only one.
    p->setIsBusy(true);
    // The busy flag above was set while signed out, so it sent nothing, but it gives signing in
    // something to clear. The count goes from 5 to 6 for the sign-in alone.
    signIn(kUserA);
    EXPECT_FALSE(p->isBusy());
    EXPECT_FALSE(p->isOffLine());
    waitForRequests("status/setuserstatus", 6);
    EXPECT_EQ(reports().size(), 6u);
    // A real_status of 1 shows the report was built after the flags were cleared; a busy teacher
    // would have been reported as 2 without that key.
    EXPECT_EQ(reports().back().value("real_status", 0), 1);
    waitForRequests("profile/teacher/me", 1);
    EXPECT_EQ(bodiesTo("profile/teacher/me").size(), 1u);

    // A token renewal refreshes and reports again.
    post(kNotificationAccountTokenDidUpdate);
    waitForRequests("status/setuserstatus", 7);
    waitForRequests("profile/teacher/me", 2);
    EXPECT_EQ(reports().size(), 7u);

    // A guest reports nothing.
    account->userSignIn = false;
    post(kQBPushServiceReceivedHeartbeatNotification);
    p->setIsBusy(false);
    // No request is expected, so there is no count to wait for. The requests have to settle first,
    // or a late report could arrive after the check and go unnoticed.
    settleRequests();
    EXPECT_EQ(reports().size(), 7u);
}

// A key absent from the reply has one of two effects: the field keeps its present value, or it is
// emptied to 0, false or nullopt. A reply that holds only the id separates the two groups, and a
// full reply then shows which key fills which field.
TEST_F(MVTeacherProfileManagerTest, RefreshReadsKeysWithDefaultsOrBare) {
    auto p = profile();
    // Values unlike every default, so that both kinds of reading show.
    p->balance = 1;
    p->price = 2;
    p->firstPrice = 3;
    p->score = 4;
    p->duration = 5;
    p->evaluateCount = 6;
    p->unEvaluateCount = 7;
    // Zero stands for an approved teacher, while a profile at its defaults holds kVerifyReviewing.
    // A field that was reset by mistake would therefore not read 0.
    p->verifyStatus = 0;
    p->followerCount = 8;
    p->followingCount = 9;
    p->reserveCount = 10;
    p->recordNum = 11;
    p->stuedntNum = 12;
    p->setPhotoCount(13);
    p->setCourseCount(14);
    p->setPodcastCount(15);
    p->chatGroupOwnerCount = 16;
    p->liveCount = 17;
    p->canLive = true;
    p->canEnterTarget = true;
    p->answerUseVideo = true;
    p->title = "Tutor";
    p->titleVerifyStatus = 1;
    p->autoReplyUrl = "http://a/b.aac";
    p->autoReplyDuration = 9;
    p->showOrder = true;
    p->orderCount = 4;

    NotificationRecorder posted({kMVProfileManagerUpdatedNotification});
    // The id has to match the signed-in account for the reply to be applied at all, and the result
    // says whether it was. Even a reply with nothing else in it counts as an update and is
    // announced once.
    ASSERT_TRUE(p->applyProfileReply({{"id", kUserA}}));
    EXPECT_EQ(posted.size(), 1u);
    // With default: kept.
    EXPECT_EQ(p->balance, 1);
    EXPECT_EQ(p->price, 2);
    EXPECT_EQ(p->firstPrice, 3);
    EXPECT_EQ(p->score, 4);
    EXPECT_EQ(p->duration, 5);
    EXPECT_EQ(p->evaluateCount, 6);
    EXPECT_EQ(p->unEvaluateCount, 7);
    EXPECT_EQ(p->verifyStatus, 0);
    EXPECT_EQ(p->followerCount, 8);
    EXPECT_EQ(p->followingCount, 9);
    EXPECT_EQ(p->reserveCount, 10);
    EXPECT_EQ(p->recordNum, 11);
    EXPECT_EQ(p->stuedntNum, 12);
    EXPECT_EQ(p->chatGroupOwnerCount, 16);
    EXPECT_EQ(p->liveCount, 17);
    // Bare: emptied.
    EXPECT_EQ(p->photoCount(), 0);
    EXPECT_EQ(p->courseCount(), 0);
    EXPECT_EQ(p->podcastCount(), 0);
    EXPECT_FALSE(p->canLive);
    EXPECT_FALSE(p->canEnterTarget);
    EXPECT_FALSE(p->answerUseVideo);
    EXPECT_EQ(p->title, std::nullopt);
    EXPECT_EQ(p->titleVerifyStatus, 0);
    EXPECT_EQ(p->autoReplyUrl, std::nullopt);
    EXPECT_EQ(p->autoReplyDuration, 0);
    EXPECT_FALSE(p->showOrder);
    EXPECT_EQ(p->orderCount, 0);
    // The rating detail is emptied to an object without rates, not to a null pointer, so it can be
    // read without a check after a refresh that lacks "sepscores".
    ASSERT_TRUE(p->rateDetail);
    EXPECT_TRUE(p->rateDetail->rates.empty());

    // The counts from 21 to 33 all differ, so a key read into the wrong field shows up. The flags
    // come as the number 1 in some keys and as a boolean in "showtarget"; both forms must be read
    // as true.
    const json full = {{"id", kUserA},
                       {"balance", 10.5},
                       {"price", 1.2},
                       {"trail_price", 0.6},
                       {"score", 4.8},
                       {"duration", 600},
                       {"count", 21},
                       {"evalucn", 22},
                       {"privilege2", 0},
                       {"followers", 23},
                       {"following", 24},
                       {"reservedcn", 25},
                       {"order_cnt", 26},
                       {"talked_std_cnt", 27},
                       {"photocn", 28},
                       {"curriculumcn", 29},
                       {"livecn", 30},
                       {"groupcn", 31},
                       {"livecastcn", 32},
                       {"sepscores", json::array({{{"name", "voice"}, {"score", 5}}})},
                       {"canlive", 1},
                       {"showtarget", true},
                       {"setinfo", {{"openvideo", 1}}},
                       {"usertitle", {{"title", "IELTS"}, {"verify", 2}}},
                       {"autoreply", {{"url", "http://a/r.aac"}, {"duration", 12}}},
                       {"showexternalorder", 1},
                       {"showexternalordercn", 33}};
    ASSERT_TRUE(p->applyProfileReply(full));
    EXPECT_EQ(p->balance, 10.5);
    EXPECT_EQ(p->price, 1.2);
    EXPECT_EQ(p->firstPrice, 0.6);
    EXPECT_EQ(p->score, 4.8);
    EXPECT_EQ(p->evaluateCount, 21);
    EXPECT_EQ(p->unEvaluateCount, 22);
    EXPECT_EQ(p->followerCount, 23);
    EXPECT_EQ(p->stuedntNum, 27);
    EXPECT_EQ(p->photoCount(), 28);
    EXPECT_EQ(p->courseCount(), 29);
    EXPECT_EQ(p->podcastCount(), 30);
    EXPECT_EQ(p->chatGroupOwnerCount, 31);
    EXPECT_EQ(p->liveCount, 32);
    EXPECT_EQ(p->rateDetail->rates.size(), 1u);
    EXPECT_TRUE(p->canLive && p->canEnterTarget && p->answerUseVideo && p->showOrder);
    EXPECT_EQ(p->title, "IELTS");
    EXPECT_EQ(p->titleVerifyStatus, 2);
    EXPECT_EQ(p->autoReplyUrl, "http://a/r.aac");
    EXPECT_EQ(p->autoReplyDuration, 12);
    EXPECT_EQ(p->orderCount, 33);

    // Saved at once: the same account reads it back, prices and the rating detail included.
    auto reread = MVTeacherProfileManager::modelFromDisk();
    EXPECT_EQ(reread->price, 1.2);
    EXPECT_EQ(reread->firstPrice, 0.6);
    EXPECT_TRUE(reread->answerUseVideo);
    EXPECT_EQ(reread->rateDetail->rates.size(), 1u);

    // Another account's reply is dropped whole.
    posted.clear();
    EXPECT_FALSE(p->applyProfileReply({{"id", kUserB}, {"price", 9}}));
    EXPECT_EQ(p->price, 1.2);
    EXPECT_TRUE(posted.empty());
}

TEST_F(MVTeacherProfileManagerTest, VerifyAndTitleStatesAreClampedAndUnapprovedTeachersGoOffline) {
    // A privilege2 outside 0 to 3 becomes 3, and a title state outside its range becomes 0. In the
    // first row 7 turns into 3 and 5 into 0, and since 3 is not approved the teacher is put
    // offline. The approved rows show that approval does not bring an offline teacher back online.
    const struct {
        int64_t mid;
        int64_t privilege;
        int64_t titleVerify;
        bool wasOffLine;
        int64_t verifyStatus;
        int64_t titleVerifyStatus;
        bool offLine;
    } cases[] = {
        {kUserA, 7, 5, false, 3, 0, true},   // out of range: rejected; title back under review
        {kUserA, -1, -1, false, 3, 0, true}, //
        {kUserA, 1, 2, false, 1, 2, true},   // under review: offline
        {kUserA, 0, 1, false, 0, 1, false},  // approved: the flag stays as it was
        {kUserA, 0, 1, true, 0, 1, true},    //
        {100018, 2, 0, false, 2, 0, false},  // the test teachers are never put offline
        {100039, 3, 0, false, 3, 0, false},  //
        {100208, 7, 0, false, 3, 0, false},  //
    };
    for (const auto& c : cases) {
        // The signed-in id must equal the id in the reply, otherwise the reply is dropped. A new
        // object for each row keeps the flags and states of the previous row out of the result.
        account->midValue = c.mid;
        auto p = MVTeacherProfileManager::create();
        p->setIsOffLine(c.wasOffLine);
        ASSERT_TRUE(p->applyProfileReply(
            {{"id", c.mid}, {"privilege2", c.privilege}, {"usertitle", {{"verify", c.titleVerify}}}}));
        EXPECT_EQ(p->verifyStatus, c.verifyStatus) << c.mid << " " << c.privilege;
        EXPECT_EQ(p->titleVerifyStatus, c.titleVerifyStatus) << c.titleVerify;
        EXPECT_EQ(p->isOffLine(), c.offLine) << c.mid << " " << c.privilege;
    }
}

TEST_F(MVTeacherProfileManagerTest, TheServicesStatusOrderGoesThroughTheOfflineSetter) {
    auto p = profile();
    NotificationRecorder posted({kMVProfileManagerUpdatedNotification});
    // The posts are a running total over one object. Order 3 takes the teacher offline and makes
    // it 1, orders 2 and 0 are ignored and leave it at 1, and order 1 brings her online and makes
    // it 2.
    const struct {
        int64_t status;
        bool offLine;
        size_t posts;
    } orders[] = {{3, true, 1}, {2, true, 1}, {0, true, 1}, {1, false, 2}};
    for (const auto& o : orders) {
        p->handlePushMessageSetStatus({{"status", o.status}});
        EXPECT_EQ(p->isOffLine(), o.offLine) << o.status;
        EXPECT_EQ(posted.size(), o.posts) << o.status;
    }
    // Saved at once: the file says online again.
    EXPECT_FALSE(MVTeacherProfileManager::modelFromDisk()->isOffLine());
    if (teacherEdition()) {
        // Four orders arrive but only 3 and 1 reach the setter, so there are two reports, not
        // four.
        waitForRequests("status/setuserstatus", 2);
        EXPECT_EQ(reports().size(), 2u);
    }
}

TEST_F(MVTeacherProfileManagerTest, PriceAndSettingRequestsChangeTheProfileOnlyOnSuccess) {
    auto p = profile();
    p->price = 1;
    p->firstPrice = 0.5;
    NotificationRecorder posted({kMVProfileManagerUpdatedNotification});
    // Starts a request and runs the loop until one of the two callbacks has fired. The result is
    // nullopt on success and the message on failure; an error without a message gives an empty
    // text, which still counts as a failure.
    auto run = [&](const std::function<void(std::function<void()>, MVErrorFailure)>& start) {
        std::optional<std::string> failure;
        bool success = false;
        start([&] { success = true; }, [&](const QBError& error) { failure = error.errMessage.value_or(""); });
        EXPECT_TRUE(loop().runUntil([&] { return success || failure; }));
        return failure;
    };

    service->on(apiPath("price/updateuserprice"), FakeReply::envelope({}, -2, "价格超出范围"));
    EXPECT_EQ(run([&](auto ok, auto fail) { p->updatePrice(99, ok, fail); }), "价格超出范围");
    EXPECT_EQ(p->price, 1);
    service->on(apiPath("price/updateuserprice"), FakeReply::envelope());
    EXPECT_EQ(run([&](auto ok, auto fail) { p->updatePrice(1.5, ok, fail); }), std::nullopt);
    EXPECT_EQ(p->price, 1.5);
    EXPECT_EQ(bodiesTo("price/updateuserprice").back().at("price"), 1.5);

    service->on(apiPath("price/update/trail/price"), FakeReply::envelope());
    EXPECT_EQ(run([&](auto ok, auto fail) { p->updateFirstPrice(0.8, ok, fail); }), std::nullopt);
    EXPECT_EQ(p->firstPrice, 0.8);
    EXPECT_EQ(bodiesTo("price/update/trail/price").back().at("fprice"), 0.8);
    // Three price requests have been made so far, and the refused one announced nothing, which
    // leaves two.
    EXPECT_EQ(posted.size(), 2u);

    // One student's price leaves the profile alone and announces nothing.
    service->on(apiPath("price/updateuserspecprice"), FakeReply::envelope());
    // The overload with a number in the middle sets the price for a single student. Here 777 is
    // sent as student_id to its own endpoint, and 0.3 must not end up in the teacher's general
    // price of 1.5.
    EXPECT_EQ(run([&](auto ok, auto fail) { p->updatePrice(0.3, 777, ok, fail); }), std::nullopt);
    EXPECT_EQ(bodiesTo("price/updateuserspecprice").back().at("student_id"), 777);
    EXPECT_EQ(p->price, 1.5);
    EXPECT_EQ(p->firstPrice, 0.8);
    EXPECT_EQ(posted.size(), 2u);

    service->on(apiPath("appconfig/set_user_config"), FakeReply::envelope({}, -1, "稍后再试"));
    EXPECT_EQ(run([&](auto ok, auto fail) { p->setAnswerUseVideo(true, ok, fail); }), "稍后再试");
    EXPECT_FALSE(p->answerUseVideo);
    service->on(apiPath("appconfig/set_user_config"), FakeReply::envelope());
    EXPECT_EQ(run([&](auto ok, auto fail) { p->setAnswerUseVideo(true, ok, fail); }), std::nullopt);
    EXPECT_TRUE(p->answerUseVideo);
    // The switch travels inside "setinfo", the same nesting in which a profile refresh delivers
    // it.
    EXPECT_EQ(bodiesTo("appconfig/set_user_config").back().at("setinfo").at("openvideo"), true);
    EXPECT_TRUE(MVTeacherProfileManager::modelFromDisk()->answerUseVideo);
    // The video setting is saved to the file but not announced, unlike the two prices, so the
    // total is still 2.
    EXPECT_EQ(posted.size(), 2u);
}

// The file keeps its name for every account: another account starts from the defaults, and a count changed just
// before the account changed is written for the account it belongs to.
TEST_F(MVTeacherProfileManagerTest, AnotherAccountStartsFromDefaultsAndThePendingSaveIsTheOldAccounts) {
    auto p = profile();
    ASSERT_TRUE(p->applyProfileReply({{"id", kUserA}, {"privilege2", 0}, {"price", 2.5}, {"balance", 40}}));
    // This count only schedules a save for a second later. Signing out comes before that is due,
    // so finding 6 in the file proves that signing out writes the old account's state first.
    p->setCourseCount(6);

    signOut();
    // The same object is reset in place, so code that holds a pointer to it sees the defaults
    // without fetching it again.
    EXPECT_EQ(p->price, 0);
    EXPECT_EQ(p->courseCount(), 0);
    EXPECT_EQ(p->verifyStatus, MVTeacherProfileManager::kVerifyReviewing);
    auto stored = storedFile("MVTeacherProfileManager");
    ASSERT_TRUE(stored);
    // The stored ownerId names the account the values belong to. The file has to be written before
    // the fields are reset, or A's entry would hold the defaults.
    EXPECT_EQ(stored->value("ownerId", 0), kUserA);
    EXPECT_EQ(stored->value("courseCount", 0), 6);

    // The debounced save still due writes the state of its moment, which is no longer A's.
    advance(2);
    // Two seconds is longer than the save delay, so the pending save has run before B signs in.
    runUntilIdle();
    signIn(kUserB);
    EXPECT_EQ(p->balance, 0);
    // Loading from the file while B is signed in must not return the 40 that belonged to A.
    EXPECT_EQ(MVTeacherProfileManager::modelFromDisk()->balance, 0);
    settleRequests();
}

TEST_F(MVTeacherProfileManagerTest, CourseAndPodcastCountsAreSavedASecondLater) {
    auto p = profile();
    p->setCourseCount(3);
    p->setPodcastCount(4);
    // Checked before the clock moves: neither setter may write at once. One step of 1.1 seconds
    // then brings both counts to the file.
    EXPECT_FALSE(storedFile("MVTeacherProfileManager"));
    advance(1.1);
    runUntilIdle();
    auto stored = storedFile("MVTeacherProfileManager");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->value("courseCount", 0), 3);
    EXPECT_EQ(stored->value("podcastCount", 0), 4);
}

// ---- the missing-information prompt

namespace {

// Puts the prompt on a real window with a navigation, so that its view can be found and its button
// tapped. The alert is found by walking the view tree, not by asking the profile.
class TeacherInfoPromptTest : public MVTeacherProfileManagerTest {
protected:
    // The base fixture goes first. The presenters must be installed before a test calls
    // checkInfo(), which shows nothing without them.
    void SetUp() override {
        MVTeacherProfileManagerTest::SetUp();
        installPeoplePresenters();
        window = testing_support::makePhoneWindow();
        root = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    // Taken down in the reverse order of SetUp: the driver works on the window, so it goes before
    // the window, and the base fixture goes last.
    void TearDown() override {
        driver.reset();
        window.reset();
        MVTeacherProfileManagerTest::TearDown();
    }

    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        // The lambda calls itself for the subviews, which is why it is a std::function captured by
        // reference. An alert that is already hiding is left out, so a dismissed prompt does not
        // count while it is still in the tree.
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> root;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(TeacherInfoPromptTest, ShowsHalfASecondLaterOnceUntilItsButtonIsTapped) {
    auto p = profile();
    p->checkInfo();
    p->checkInfo(); // a sign-in and a token renewal together ask once
    // The delay is half a second: nothing shows at 0.4, and the further 0.2 takes the clock to
    // 0.6. The flag is still false in between, so it marks a prompt that is shown, not one that is
    // waiting.
    advance(0.4);
    EXPECT_TRUE(alerts().empty());
    EXPECT_FALSE(p->hasShowHintInfo);
    advance(0.2);
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(p->hasShowHintInfo);
    EXPECT_EQ(shown[0]->titleLabel()->text(), "完善信息");
    EXPECT_EQ(shown[0]->contentLabel()->text(), "欢迎来到禾鸥，添加录音和个人简介后才能通过审核哦");

    // While it is up nothing more comes.
    p->checkInfo();
    // A full second is twice the delay, so a second prompt would have appeared by now.
    advance(1);
    EXPECT_EQ(alerts().size(), 1u);

    // Its button opens the personal-information editor in its own navigation, and the prompt may come again.
    ASSERT_TRUE(driver->tap(shown[0]->middleButton())) << driver->lastError();
    driver->settle();
    EXPECT_FALSE(p->hasShowHintInfo);
    // The editor is presented over the present screen and not pushed onto its navigation, so it
    // has to be looked up through presentedViewController().
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    auto editor = std::dynamic_pointer_cast<MVPlaceholderViewController>(presented->topViewController());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->className(), "MVMyInfoController");

    // Over that editor it never shows.
    p->checkInfo();
    // The flag was cleared by the tap, so it is the editor on top that holds the prompt back here.
    advance(1);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(TeacherInfoPromptTest, NothingOverTheEditorsForAGuestOrWithTheInformationPresent) {
    auto p = profile();
    for (const char* editor : {"MVMyInfoController", "MVChangeSignViewController", "MVChangeRecordingController"}) {
        // Each of the three screens edits something the prompt asks for. It is popped again at the
        // end of the pass, so the next one is tested on top of the root screen.
        navigation->pushViewController(MVScreenRegistry::makeScreen(editor), false);
        driver->settle();
        p->checkInfo();
        advance(1);
        EXPECT_TRUE(alerts().empty()) << editor;
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }

    account->userSignIn = false;
    p->checkInfo();
    advance(1);
    EXPECT_TRUE(alerts().empty());

    // A signed-in teacher with a signature and a voice introduction is not asked; without either, is.
    writeFile("MVAccountManager", {{"mid", kUserA},
                                   {"token", "user-token"},
                                   {"signInStatus", 2},
                                   {"signInType", 0},
                                   {"sign", "Hello"},
                                   {"audioBriefUrl", "http://127.0.0.1/a.aac"}});
    auto real = MVAccountManager::sharedManager();
    // A guest is not asked either, so without this check an empty list of alerts could come from a
    // failed sign-in and not from the complete information.
    ASSERT_TRUE(real->isUserSignIn());
    p->checkInfo();
    advance(1);
    EXPECT_TRUE(alerts().empty());
    // Only the voice introduction is taken away; the signature is still "Hello". One absent item
    // is enough for the prompt.
    real->setAudioBriefUrl(std::string());
    p->checkInfo();
    advance(1);
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(MVTeacherProfileManagerTest, TheAutoReplyVoiceIsUploadedThenSetAndKeptOnlyOnSuccess) {
    const auto clip = platform::Sandbox::tmp() / "reply.aac";
    // The length 7 counts two leading bytes, a space and four letters. The space also ends the hex
    // escape, which would otherwise take in the c of "clip".
    ASSERT_TRUE(platform::writeFileAtomically(clip, std::string("\xff\xf1 clip", 7)));
    // The upload answers with a duration of 99 while the caller passes 8, so the checks below can
    // tell which of the two is used.
    service->on(apiPath("upload/liveaudio"),
                FakeReply::envelope({{"url", "http://cdn.example/r.aac"}, {"uri", "r/1.aac"}, {"duration", 99}}));
    auto p = profile();
    auto run = [&](const std::string& path) {
        std::optional<std::string> failure;
        bool success = false;
        p->uploadAutoReplyWithUrl(
            path, 8, [&] { success = true; }, [&](const QBError& error) { failure = error.errMessage.value_or(""); });
        EXPECT_TRUE(loop().runUntil([&] { return success || failure; }));
        return failure;
    };

    service->on(apiPath("im/set/autoreply"), FakeReply::envelope({}, -1, "设置失败"));
    EXPECT_EQ(run(clip.string()), "设置失败");
    // The upload itself worked and only the setting was refused. The new voice must not be kept,
    // or the profile would show a reply the service does not use.
    EXPECT_EQ(p->autoReplyUrl, std::nullopt);

    service->on(apiPath("im/set/autoreply"), FakeReply::envelope());
    EXPECT_EQ(run(clip.string()), std::nullopt);
    // The two addresses from the upload go separate ways: the url is kept in the profile for
    // playing, and the uri is what the setting request carries. The duration is the caller's 8 in
    // both places.
    EXPECT_EQ(p->autoReplyUrl, "http://cdn.example/r.aac");
    EXPECT_EQ(p->autoReplyDuration, 8);
    const auto set = bodiesTo("im/set/autoreply");
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set.back().at("uri"), "r/1.aac");
    EXPECT_EQ(set.back().at("duration"), 8);
    EXPECT_EQ(MVTeacherProfileManager::modelFromDisk()->autoReplyUrl, "http://cdn.example/r.aac");

    // A file that cannot be read never reaches the setting.
    EXPECT_TRUE(run((platform::Sandbox::tmp() / "missing.aac").string()).has_value());
    // The count is still two, one refused and one accepted, so the failure came before the setting
    // request was made.
    EXPECT_EQ(bodiesTo("im/set/autoreply").size(), 2u);
}

TEST_F(MVTeacherProfileManagerTest, AHeartbeatOnAConnectedPushServiceReportsAvailableAsItIs) {
    if (!teacherEdition())
        GTEST_SKIP() << "reports are the teacher edition's";
    testing_support::FakePushServer push;
    platform::Settings::shared().set("allow_plain_push", true);
    // The route reply sends the push client to the local server, whose port is known only once it
    // is running.
    service->on(apiPath("route/route"), FakeReply::json({{"heart", 240},
                                                         {"ip", testing_support::FakePushServer::host()},
                                                         {"port", push.port()},
                                                         {"connect", "bare"}}));
    // The profile must exist before the push service starts, because it is this object that turns
    // the heartbeat into a report.
    auto p = profile();
    auto pushService = QBPushService::sharedInstance();
    pushService->start();
    ASSERT_TRUE(loop().runUntil([&] { return pushService->isReady(); }));
    // The connection's first heartbeat answer is the trigger.
    waitForRequests("status/setuserstatus", 1);
    ASSERT_FALSE(reports().empty());
    // With the connection up, available is sent as a plain 1. The same state without it gives 3
    // with real_status 1.
    EXPECT_EQ(reports()[0].value("status", 0), 1);
    EXPECT_FALSE(reports()[0].contains("real_status"));
    // The connection is closed and the loop drained while the local push server still exists,
    // since it is destroyed when the test ends.
    pushService->close();
    runUntilIdle();
}

// The prompt goes through what the pages installed: without it nothing is asked; with it the screen on top is
// read, the alert shown once, and its button presents the editor by its class name.
TEST_F(MVTeacherProfileManagerTest, TheInfoPromptShowsThroughItsPresenterOnly) {
    // The pages' own presenters come back even when a check below fails.
    struct Reinstall {
        // The presenter is shared by all profiles and outlives this test, while the callbacks
        // installed below refer to local variables. A destructor also runs when an ASSERT leaves
        // the test early.
        ~Reinstall() { installPeoplePresenters(); }
    } reinstall;
    auto p = profile();
    // An empty set of callbacks counts as having no presenter. checkInfo() then does nothing, and
    // the shown flag stays false so that a later prompt is not blocked.
    MVTeacherProfileManager::setInfoHintPresenter({});
    EXPECT_FALSE(MVTeacherProfileManager::hasInfoHintPresenter());
    p->checkInfo();
    advance(1);
    EXPECT_FALSE(p->hasShowHintInfo);

    // The callback reads this variable by reference, so assigning to it changes the screen on top
    // without a window.
    std::string top = "MVChangeSignViewController";
    std::vector<std::string> alerts, presented;
    std::function<void()> button;
    MVTeacherProfileManager::setInfoHintPresenter(
        {.currentScreen = [&] { return top; },
         .showAlert =
             [&](const std::string& title, const std::string& text, const std::string& label,
                 std::function<void()> onButton) {
                 alerts.push_back(title + "|" + text + "|" + label);
                 // The button's action is kept and run by hand later, which makes it possible to
                 // check the flag before and after the tap.
                 button = std::move(onButton);
             },
         .presentScreen = [&](const std::string& screen) { presented.push_back(screen); }});
    p->checkInfo(); // over an editor of what is missing
    advance(1);
    EXPECT_TRUE(alerts.empty());
    top = "MVViewController";
    p->checkInfo();
    p->checkInfo();
    advance(1);
    // This has to stop the test on failure: if no alert was shown, button is an empty
    // std::function and calling it would throw. The single entry also shows that two requests in a
    // row are merged into one prompt.
    ASSERT_EQ(alerts, (std::vector<std::string>{"完善信息|欢迎来到禾鸥，添加录音和个人简介后才能通过审核哦|立即添加"}));
    EXPECT_TRUE(p->hasShowHintInfo);
    button();
    EXPECT_FALSE(p->hasShowHintInfo);
    EXPECT_EQ(presented, (std::vector<std::string>{"MVMyInfoController"}));
}
