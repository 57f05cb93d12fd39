// The profile requests, the teacher notifications and the teacher's share content.

#include "Modules/ShellTest.h"

#include "People/MVStudentModel.h"
#include "People/MVTeacherModel.h"
#include "People/MVUserLookup.h"
#include "People/MVUserModel.h"

#include "AppConfig/MVAppConfigManager.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Adds one helper to the shell fixture. Each test first registers a canned reply on the fake
// service, then starts the request or sends the notification and compares the model's fields.
class PeopleRequestsTest : public ShellTest {
protected:
    // Runs the loop until one of the callbacks came; answers the failure message, if any.
    template <class Start> std::optional<std::string> settle(Start&& start) {
        // The callbacks hold these locals by reference, so the loop has to see one of them fire
        // before the function returns.
        bool succeeded = false;
        std::optional<std::string> message;
        // A failure without a message becomes an empty string, not nullopt, so callers can still
        // tell it from success.
        start([&] { succeeded = true; }, [&](const QBError& error) { message = error.errMessage.value_or(""); });
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(loop().runUntil([&] { return succeeded || message.has_value(); }));
        return message;
    }
};

// The fields are filled with values a sparse reply would not produce by itself: gender 2 where the
// default turns out to be 1, a deal price of 2 where it is 0. After a request each field therefore
// shows whether it was kept, reset or replaced.
std::shared_ptr<MVTeacherModel> knownTeacher() {
    auto teacher = MVTeacherModel::create();
    teacher->mid = 12;
    teacher->name = "Ann";
    teacher->sign = "hello";
    teacher->colorBarText = "Sale";
    teacher->label = MVUserLabelModel::labelWithAnyForm({{"label", "1"}, {"name", "Kids"}});
    // The same label object sits in both places. That lets the profile test show the two fields
    // are treated differently when the reply mentions neither.
    teacher->labels = {teacher->label};
    teacher->gender = 2;
    teacher->followerCount = 50;
    teacher->isFollowed = true;
    teacher->dealPrice = 2;
    return teacher;
}

} // namespace

TEST_F(PeopleRequestsTest, TeacherProfileKeepsTextsResetsNumbersReplacesTags) {
    // Name and id come nested in user_info, the follower count beside it. Sign, gender, labels,
    // follow state and deal price are left out on purpose.
    service->on(apiPath("profile/teacher/other"),
                FakeReply::envelope({{"user_info", {{"id", 12}, {"name", "Anna"}}}, {"followers", 51}}));
    auto teacher = knownTeacher();
    EXPECT_EQ(settle([&](auto ok, auto fail) { teacher->getProfileSuccess(ok, fail); }), std::nullopt);

    // The size is asserted before indexing, so a request that was not sent ends the test here
    // instead of reading past the end.
    ASSERT_EQ(service->requestsTo(apiPath("profile/teacher/other")).size(), 1u);
    EXPECT_EQ(service->requestsTo(apiPath("profile/teacher/other"))[0].json->at("user_id"), 12);
    EXPECT_EQ(teacher->name, "Anna");
    EXPECT_EQ(teacher->sign, "hello");
    EXPECT_EQ(teacher->colorBarText, "Sale");
    ASSERT_TRUE(teacher->label);
    EXPECT_EQ(teacher->label->name, "Kids");
    // The list is emptied when the reply has no tags, while the single label above survives.
    EXPECT_TRUE(teacher->labels.empty());
    EXPECT_EQ(teacher->followerCount, 51);
    // A missing gender falls back to 1, not to 0 as the deal price does.
    EXPECT_EQ(teacher->gender, 1);
    EXPECT_FALSE(teacher->isFollowed);
    EXPECT_EQ(teacher->dealPrice, 0);
}

TEST_F(PeopleRequestsTest, FailedProfileHandsOnTheMessageAndChangesNothing) {
    // The code -3 makes the reply a failure, and its text is what the failure callback receives as
    // errMessage.
    service->on(apiPath("profile/teacher/other"), FakeReply::envelope({}, -3, "busy"));
    service->on(apiPath("profile/stu/other"), FakeReply::envelope({}, -3, "gone"));
    auto teacher = knownTeacher();
    // Comparing the whole serialized model also catches a field that was half applied before the
    // failure was noticed.
    const auto before = teacher->propertyJSONData();
    EXPECT_EQ(settle([&](auto ok, auto fail) { teacher->getProfileSuccess(ok, fail); }), "busy");
    EXPECT_EQ(teacher->propertyJSONData(), before);

    auto student = MVStudentModel::create();
    student->mid = 3;
    const auto studentBefore = student->propertyJSONData();
    EXPECT_EQ(settle([&](auto ok, auto fail) { student->getProfileSuccess(ok, fail); }), "gone");
    EXPECT_EQ(student->propertyJSONData(), studentBefore);
}

TEST_F(PeopleRequestsTest, StudentProfileKeepsItsIdAndHeadline) {
    // This user_info has no id, unlike the teacher's reply, so an id read blindly from it would
    // wipe the 77 the request was made with.
    service->on(apiPath("profile/stu/other"),
                FakeReply::envelope({{"user_info", {{"name", "Bo"}}},
                                     {"notecn", 4},
                                     {"badges", json::array({{{"cn", 0}}, {{"cn", 1}}, {{"cn", 3}}})}}));
    auto student = MVStudentModel::create();
    student->mid = 77;
    student->title = "From the list";
    // Set to a value other than zero so that the reset of an absent number shows: 9 becomes 0,
    // while the absent title stays.
    student->photoCount = 9;
    student->gender = 2;
    EXPECT_EQ(settle([&](auto ok, auto fail) { student->getProfileSuccess(ok, fail); }), std::nullopt);

    EXPECT_EQ(service->requestsTo(apiPath("profile/stu/other"))[0].json->at("user_id"), 77);
    EXPECT_EQ(student->mid, 77);
    EXPECT_EQ(student->title, "From the list");
    EXPECT_EQ(student->name, "Bo");
    EXPECT_EQ(student->publishNoteCount, 4);
    EXPECT_EQ(student->photoCount, 0);
    EXPECT_EQ(student->gender, 1);
    // The count adds up the cn values, 0 + 1 + 3 = 4. Counting the three entries would give 3.
    EXPECT_EQ(student->badgeCount(), 4);
    // The reply says nothing about clocking in, yet the model must still provide the object, with
    // "0" as its reward text.
    ASSERT_TRUE(student->clockIn);
    EXPECT_EQ(student->clockIn->rewardString, "0");
}

TEST_F(PeopleRequestsTest, BasicProfileIsReadIntoTheAskingClass) {
    service->on(apiPath("general/otherbasicprofile"), FakeReply::envelope({{"id", 1}, {"name", "Service"}}));
    std::shared_ptr<MVUserModel> user;
    // The template argument chooses the class that is built from the reply. No failure callback is
    // given, so a failed request shows up as user staying null, and the assertion below stops the
    // test before it is dereferenced.
    MVUserModel::getUserWithUserId<MVUserModel>(
        1, [&](std::shared_ptr<MVUserModel> found) { user = std::move(found); }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return user != nullptr; }));
    EXPECT_EQ(user->name, "Service");
    EXPECT_EQ(service->requestsTo(apiPath("general/otherbasicprofile"))[0].json->at("user_id"), 1);
}

TEST_F(PeopleRequestsTest, TeacherNotificationsApplyOnlyToTheirTeacher) {
    struct Case {
        const char* name;
        platform::UserInfo info;
        int status;
        bool followed;
        int followers;
    };
    // The teacher starts at status 1, followed, 50 followers, id 12.
    const std::vector<Case> cases = {
        {kTeacherStatusChangedNotification, {{"mid", int64_t{13}}, {"status", 3}}, 1, true, 50},
        {kTeacherStatusChangedNotification, {{"mid", int64_t{12}}, {"status", 3}}, 3, true, 50},
        {kTeacherStatusChangedNotification, {{"mid", int64_t{12}}}, 0, true, 50},
        {kTeacherFollowedChangedNotification, {{"mid", int64_t{12}}, {"isFollowed", true}}, 1, true, 50},
        {kTeacherFollowedChangedNotification, {{"mid", int64_t{12}}, {"isFollowed", false}}, 1, false, 49},
        {kTeacherFollowedChangedNotification, {{"mid", int64_t{12}}}, 1, false, 49},
        {"SomethingElse", {{"mid", int64_t{12}}, {"status", 3}}, 1, true, 50},
    };
    // Each case gets a new teacher, so one case's changes don't leak into the next. A missing
    // status is read as 0 and a missing isFollowed as false, which is why the case without that
    // key ends unfollowed with 49 followers.
    for (const auto& c : cases) {
        // Several cases share a notification name, so the trace adds the index, worked out from
        // the element's address in the vector.
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(&c - cases.data()));
        auto teacher = knownTeacher();
        teacher->status = 1;
        teacher->updateTeacherIfNeeded({c.name, nullptr, c.info});
        EXPECT_EQ(teacher->status, c.status);
        EXPECT_EQ(teacher->isFollowed, c.followed);
        // The count moves only when the flag flips: true to true leaves 50, true to false gives
        // 49.
        EXPECT_EQ(teacher->followerCount, c.followers);
    }

    // What the class operations post is what the teachers apply.
    auto teacher = knownTeacher();
    // Starting unfollowed makes the posted follow a real change, so the count goes from 50 to 51.
    teacher->isFollowed = false;
    // Declared after the teacher, so the tokens are destroyed before it; the observers capture
    // that variable by reference.
    std::vector<platform::NotificationToken> tokens;
    for (const char* name : {kTeacherStatusChangedNotification, kTeacherFollowedChangedNotification})
        tokens.push_back(platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&](const platform::Notification& n) { teacher->updateTeacherIfNeeded(n); }));
    MVTeacherModel::postTeacherStatusChangedNotificationWithMid(12, 2);
    MVTeacherModel::postTeacherFollowedChangedNotificationWithMid(12, true);
    // The loop is run to idle before checking, so the test doesn't depend on whether posting
    // delivers at once.
    runUntilIdle();
    EXPECT_EQ(teacher->status, 2);
    EXPECT_TRUE(teacher->isFollowed);
    EXPECT_EQ(teacher->followerCount, 51);
}

TEST_F(PeopleRequestsTest, ShareContentDependsOnWhoShares) {
    auto teacher = knownTeacher();
    // An account other than teacher 12 is sharing, so the link carries both ids: id is the teacher
    // and uid the sharer.
    account->midValue = 34;
    EXPECT_FALSE(teacher->isMySelf());
    EXPECT_EQ(teacher->shareTitle(), "推荐老师");
    EXPECT_EQ(teacher->shareDescription(), "我觉得禾鸥上的Ann老师太棒了，你也来试试吧！");
    EXPECT_EQ(teacher->shareUrlWithBaseUrl("https://s.example"),
              "https://s.example/vosel/web/share/teacher_share.html?id=12&uid=34");

    // Now the account is the teacher, and the texts switch to the first person.
    account->midValue = 12;
    EXPECT_TRUE(teacher->isMySelf());
    EXPECT_EQ(teacher->shareTitle(), "我在禾鸥教英语");
    EXPECT_EQ(teacher->shareDescription(), "我是Ann老师， 我在禾鸥等你，一起成为能用英语交流的人");
    EXPECT_EQ(teacher->shareThumbnailUrl(), teacher->avatarThumbUrl);
}

TEST_F(PeopleRequestsTest, ConfigurationFetchesItsServicerThroughThePersonModel) {
    service->on(apiPath("general/otherbasicprofile"),
                FakeReply::envelope({{"id", 1}, {"name", "客服"}, {"gov", 1}, {"avatar", "s.jpg"}}));
    // The reply and the lookup are in place before the manager is asked for, so a fetch it starts
    // finds both.
    MVUserLookup::install();
    auto config = MVAppConfigManager::sharedManager();
    // The servicer is dereferenced while waiting, so it must exist before its reply arrives. The
    // name being set marks the arrival.
    ASSERT_TRUE(loop().runUntil([&] { return MVUserLookup::servicer()->name.has_value(); }));
    auto servicer = MVUserLookup::servicer();
    EXPECT_EQ(servicer->mid, 1);
    EXPECT_EQ(servicer->name, "客服");
    EXPECT_EQ(servicer->authType(), 1);
    EXPECT_EQ(servicer->avatarThumbUrl, "s.jpg");
    EXPECT_EQ(service->requestsTo(apiPath("general/otherbasicprofile"))[0].json->at("user_id"), 1);
}
