// The target model, its detail and its requests against the loopback fake: the server and stored forms, equality,
// the detail's joins, the parameters each request sends and what a failure hands on.

#include "Modules/ShellTest.h"

#include "Target/MVTargetDetailModel.h"
#include "Target/MVTargetModel.h"
#include "Target/MVTargetRequest.h"

#include "People/MVTeacherModel.h"

#include "support/NotificationRecorder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Checks how a target is read, stored, compared, joined into a detail and sent. The model tests
// work on JSON built in place, while the request tests set a reply per path, call MVTargetRequest
// and pump the loop until the callback has run before they read what was sent. The JSON helpers
// fit together: a target has category 1 and goal 12, so a subject with ccid 1 and a goal 12
// resolves both. Account 1001 is signed in and is also the owner in each target and the buyer in
// the detail.
class TargetModelTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->switchTo(1001);
    }
    // A timed-out wait fails the test but returns only from this helper, so the lines after the
    // call still run.
    template <class Done> void waitFor(Done done) { ASSERT_TRUE(loop().runUntil(done)); }

    // The goals are a list of pairs and not a map, so one goal id can appear twice and the order
    // is kept; the first-goal test depends on both.
    static json subjectJson(int64_t id, const std::string& title, std::vector<std::pair<int64_t, std::string>> goals) {
        json subs = json::array();
        for (const auto& [goal, name] : goals)
            subs.push_back({{"csid", goal}, {"title", name}, {"duration", 3600}});
        return {{"ccid", id}, {"title", title}, {"bkgimg", "http://img/" + std::to_string(id)}, {"subCategorys", subs}};
    }
    // The numbers differ from one another, so two fields read from each other's keys would show.
    // The times are 100 seconds apart for the same reason.
    static json targetJson(int64_t id) {
        return {{"uid", 1001},  {"tid", id},    {"category", 1},    {"subCategory", 12}, {"duration", 72000},
                {"used", 9000}, {"text", "hi"}, {"ct", 1700000000}, {"ut", 1700000100},  {"state", 2}};
    }
};

// Adds nothing to the target model, so an unequal result in the equality test can come only from
// the class.
class TargetSubclass : public QBModelOf<TargetSubclass, MVTargetModel, "TargetSubclass"> {};

} // namespace

TEST_F(TargetModelTest, ServerFormFillsTheTenFieldsAndJoinsNothing) {
    // The server's short keys map to longer fields: category to subjectId, subCategory to
    // subsubjectId, used to usedDuration, ct and ut to the two times, state to targetStatus.
    auto target = MVTargetModel::modelFromResponseJSONDictionary(targetJson(77));
    ASSERT_TRUE(target);
    EXPECT_EQ(target->ownerId, 1001);
    EXPECT_EQ(target->targetId, 77);
    EXPECT_EQ(target->subjectId, 1);
    EXPECT_EQ(target->subsubjectId, 12);
    EXPECT_EQ(target->duration, 72000);
    EXPECT_EQ(target->usedDuration, 9000);
    EXPECT_EQ(target->brief, "hi");
    EXPECT_EQ(target->createTime, 1700000000);
    EXPECT_EQ(target->modifyTime, 1700000100);
    EXPECT_EQ(target->targetStatus, MVTargetStatusHidden);
    // The server form carries only ids. Subject and owner stay null until a list or a detail joins
    // them, and the goal, which is looked up in the subject, is null with them.
    EXPECT_FALSE(target->subject);
    EXPECT_FALSE(target->owner);
    EXPECT_FALSE(target->subSubject());
}

TEST_F(TargetModelTest, SubSubjectIsTheSubjectsFirstGoalWithTheId) {
    auto target = MVTargetModel::modelFromResponseJSONDictionary(targetJson(1));
    // Goal 12 appears twice behind goal 11: the search goes by id, not by position, and stops at
    // the first match.
    target->subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(
        subjectJson(1, "日常口语", {{11, "a"}, {12, "first"}, {12, "second"}}));
    ASSERT_TRUE(target->subSubject());
    EXPECT_EQ(target->subSubject()->title, "first");
    // The goal is looked up on each call and not remembered, so changing the id is enough to lose
    // it.
    target->subsubjectId = 99;
    EXPECT_FALSE(target->subSubject());
}

TEST_F(TargetModelTest, EqualityIsExactClassAndTargetId) {
    auto a = MVTargetModel::modelFromResponseJSONDictionary(targetJson(5));
    // b shares only the target id with a; brief, owner, times and the rest differ and must not
    // count.
    auto b = MVTargetModel::create();
    b->targetId = 5;
    b->brief = "other";
    auto c = MVTargetModel::create();
    c->targetId = 6;
    auto sub = TargetSubclass::create();
    sub->targetId = 5;
    auto sub2 = TargetSubclass::create();
    sub2->targetId = 5;
    EXPECT_TRUE(a->isEqual(*b));
    EXPECT_TRUE(a->isEqual(*a));
    EXPECT_FALSE(a->isEqual(*c));
    // Checked from both sides, because a test that merely accepted subclasses would hold in one
    // direction and fail in the other.
    EXPECT_FALSE(a->isEqual(*sub));
    EXPECT_FALSE(sub->isEqual(*a));
    EXPECT_TRUE(sub->isEqual(*sub2));
}

TEST_F(TargetModelTest, StoredFormKeepsEveryFieldAndRebuildsAbsentJoinsAsBlank) {
    // The largest 64-bit id shows that the stored form keeps ids as integers; a double could not
    // hold this one exactly.
    auto target = MVTargetModel::modelFromResponseJSONDictionary(targetJson(std::numeric_limits<int64_t>::max()));
    // The subject includes goal 12, the target's own, so that the goal can be found again after
    // reading back.
    target->subject = MVCourseSubjectModel::modelFromResponseJSONDictionary(subjectJson(1, "日常口语", {{12, "g"}}));
    target->owner = MVUserModel::create();
    target->owner->mid = 1001;
    target->owner->name = "Mia";
    const auto stored = target->propertyJSONDictionary().value_or(json());
    // The stored form uses the property names and the plain number of the status, not the server's
    // key state.
    EXPECT_EQ(stored.value("targetStatus", 0), 2);
    EXPECT_EQ(stored.value("targetId", int64_t{0}), std::numeric_limits<int64_t>::max());
    auto back = MVTargetModel::modelFromPropertyJSONDictionary(stored);
    EXPECT_EQ(back->targetId, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(back->usedDuration, 9000);
    EXPECT_EQ(back->brief, "hi");
    EXPECT_EQ(back->targetStatus, 2);
    ASSERT_TRUE(back->subSubject());
    EXPECT_EQ(back->subSubject()->title, "g");
    ASSERT_TRUE(back->owner);
    EXPECT_EQ(back->owner->realname(), "Mia");

    // Without brief, subject and owner the form leaves them out; read back, the joins are blank models.
    auto bare = MVTargetModel::create();
    const auto bareForm = bare->propertyJSONDictionary().value_or(json());
    EXPECT_FALSE(bareForm.contains("brief"));
    EXPECT_FALSE(bareForm.contains("subject"));
    EXPECT_FALSE(bareForm.contains("owner"));
    // After a round trip a non-null subject or owner is no proof of a join. Only an id other than
    // 0 tells a real one from a blank one.
    auto blank = MVTargetModel::modelFromPropertyJSONDictionary(bareForm);
    ASSERT_TRUE(blank->subject);
    ASSERT_TRUE(blank->owner);
    EXPECT_EQ(blank->subject->subjectId, 0);
    EXPECT_EQ(blank->owner->mid, 0);
}

TEST_F(TargetModelTest, DetailJoinsPurchasesBookingsAndPrices) {
    // Each purchase is one case: sid 1 finds its teacher, course and price, sid 2 has a teacher
    // whom users does not name, sid 3 has a course that curriculums does not hold. The target's
    // subject stands second in categorys, so taking the first would show.
    const json data = {
        {"ent", {{"info", targetJson(9)}}},
        {"ext",
         {{"categorys", json::array({subjectJson(2, "other", {}), subjectJson(1, "日常口语", {{12, "系统课程"}})})},
          {"buylist",
           json::array({{{"sid", 1}, {"uid", 3100}, {"buyer", 1001}, {"kid", 5001}, {"duration", 1800}, {"left", 600}},
                        {{"sid", 2}, {"uid", 4200}, {"buyer", 1001}, {"kid", 5002}, {"duration", 90}},
                        {{"sid", 3}, {"uid", 3100}, {"buyer", 1001}, {"kid", 9999}}})},
          {"users", json::array({{{"id", 3100}, {"name", "Lily"}}, {{"id", 1001}, {"name", "Mia"}}})},
          {"curriculums", json::array({{{"kid", 5001}, {"uid", 3100}, {"title", "Everyday"}},
                                       {{"kid", 5002}, {"uid", 4200}, {"title", "Phonics"}}})},
          // 4200's status lacks its number and is skipped; the price of 3100 is keyed by its decimal id.
          {"status", json::array({{{"uid", 3100}, {"status", 2}}, {{"uid", 4200}}, "junk"})},
          {"durs", json::array({{{"uid", 3100}, {"price", 150}}, {{"uid", 4200}, {"price", 99.9}}})},
          {"reservelist", json::array({{{"uid", 3100}, {"occupy", 1001}, {"stamp", 1700003600}},
                                       {{"uid", 5555}, {"occupy", 1001}, {"stamp", 1700007200}}})},
          {"unfincurricn", 4}}}};
    auto detail = MVTargetDetailModel::detailFromResponse(data);
    ASSERT_TRUE(detail->target);
    ASSERT_TRUE(detail->target->subject);
    EXPECT_EQ(detail->target->subject->subjectId, 1);
    ASSERT_TRUE(detail->target->subSubject());
    EXPECT_EQ(detail->target->subSubject()->title, "系统课程");
    EXPECT_EQ(detail->unfinishedCoursesCount, 4);

    // No purchase is dropped for a missing join; all three stay, in the order of buylist.
    ASSERT_EQ(detail->purchasedCourses.size(), 3u);
    const auto& lily = detail->purchasedCourses[0];
    ASSERT_TRUE(lily->ownerUser);
    EXPECT_EQ(lily->ownerUser->realname(), "Lily");
    ASSERT_TRUE(lily->buyerUser);
    EXPECT_EQ(lily->buyerUser->realname(), "Mia");
    // The status list also holds an entry without a number and a plain string. Neither may stop
    // the reading of the valid entry for 3100.
    EXPECT_EQ(lily->ownerStatus, 2);
    ASSERT_TRUE(lily->courseInfo);
    // The teacher of a course is a separate join from the purchase's owner: it goes by the uid of
    // the curriculum entry, here 3100 as well.
    ASSERT_TRUE(lily->courseInfo->teacher);
    EXPECT_EQ(lily->courseInfo->teacher->mid, 3100);
    EXPECT_EQ(lily->courseInfo->teacher->nominalPrice, 150);

    // A teacher missing from the users: no owner, a blank teacher (id 0, so no price); a status without its
    // number counts as none.
    const auto& missing = detail->purchasedCourses[1];
    EXPECT_FALSE(missing->ownerUser);
    EXPECT_EQ(missing->ownerStatus, 0);
    ASSERT_TRUE(missing->courseInfo);
    ASSERT_TRUE(missing->courseInfo->teacher);
    // The two joins treat an unknown user differently: the purchase's owner stays null, while the
    // course gets a blank teacher. Since the price is looked up by that teacher's id, the 99.9
    // listed for 4200 is never found.
    EXPECT_EQ(missing->courseInfo->teacher->mid, 0);
    EXPECT_EQ(missing->courseInfo->teacher->nominalPrice, 0);
    // A course not in the reply leaves the purchase without one.
    EXPECT_FALSE(detail->purchasedCourses[2]->courseInfo);

    // The reservation of the unknown user 5555 is kept as well, only without an owner.
    ASSERT_EQ(detail->reserves.size(), 2u);
    ASSERT_TRUE(detail->reserves[0]->owner);
    EXPECT_EQ(detail->reserves[0]->owner->realname(), "Lily");
    ASSERT_TRUE(detail->reserves[0]->occupy);
    EXPECT_FALSE(detail->reserves[1]->owner);
}

TEST_F(TargetModelTest, DetailOfAnEmptyReplyIsBlank) {
    // The first reply lacks both parts. The second has them in the wrong types, a string for ent
    // and an array for ext, and must be read as if they were missing.
    for (const json& data : {json::object(), json{{"ent", "x"}, {"ext", json::array()}}}) {
        auto detail = MVTargetDetailModel::detailFromResponse(data);
        // The target is there even when the reply held none, so this pointer says nothing about
        // whether one was found.
        ASSERT_TRUE(detail->target);
        EXPECT_FALSE(detail->target->subject);
        EXPECT_FALSE(detail->target->subSubject());
        EXPECT_TRUE(detail->purchasedCourses.empty());
        EXPECT_TRUE(detail->reserves.empty());
        EXPECT_EQ(detail->unfinishedCoursesCount, 0);
    }
}

TEST_F(TargetModelTest, RequestsSendTheirParameters) {
    service->on(apiPath("ugc/target/add"), FakeReply::envelope({{"ent", {{"info", targetJson(31)}}}}));
    service->on(apiPath("ugc/target/change"), FakeReply::envelope({{"ent", {{"info", targetJson(31)}}}}));
    service->on(apiPath("ugc/target/delete"), FakeReply::envelope());
    // Each request is awaited before the next starts. This fixes the order: got[0] is from the
    // add, and of the two change requests the first is the edit and the second the access change.
    std::vector<std::shared_ptr<MVTargetModel>> got;
    int deleted = 0;
    auto keep = [&](const std::shared_ptr<MVTargetModel>& t) { got.push_back(t); };
    MVTargetRequest::createTargetWithSubjectId(1, 12, 72000, "", MVTargetStatusVisible, keep, {});
    waitFor([&] { return got.size() == 1; });
    MVTargetRequest::editTargetWithTargetId(std::numeric_limits<int64_t>::max(), 1, 12, 3600, "新", 2, keep, {});
    waitFor([&] { return got.size() == 2; });
    auto target = MVTargetModel::modelFromResponseJSONDictionary(targetJson(31));
    // A target without a brief shows what the access change sends in its place; see the empty text
    // checked below.
    target->brief.reset();
    // The target itself has state 2, so the 1 found in the request can only come from the
    // argument.
    MVTargetRequest::editTargetAccessWithTarget(*target, MVTargetStatusVisible, keep, {});
    waitFor([&] { return got.size() == 3; });
    MVTargetRequest::deleteTargetWithTargetId(31, [&] { ++deleted; }, {});
    waitFor([&] { return deleted == 1; });

    EXPECT_EQ(got[0]->targetId, 31);
    // The returned target is the plain server form: it has a subject id but no subject, and a
    // caller that shows the title must join it.
    EXPECT_FALSE(got[0]->subject);
    const auto add = service->requestsTo(apiPath("ugc/target/add")).front().json.value_or(json());
    EXPECT_EQ(add.value("category", 0), 1);
    EXPECT_EQ(add.value("subcategory", 0), 12);
    // Requests spell the key subcategory, while the server's replies spell it subCategory.
    EXPECT_FALSE(add.contains("subCategory"));
    EXPECT_EQ(add.value("duration", 0), 72000);
    // The default is null and not "", so that a request leaving text out would fail; an empty text
    // has to be sent.
    EXPECT_EQ(add.value("text", json()), json(""));
    EXPECT_EQ(add.value("state", 0), 1);
    const auto changes = service->requestsTo(apiPath("ugc/target/change"));
    ASSERT_EQ(changes.size(), 2u);
    const auto change = changes[0].json.value_or(json());
    EXPECT_EQ(change.value("tid", int64_t{0}), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(change.value("text", std::string()), "新");
    const auto access = changes[1].json.value_or(json());
    EXPECT_EQ(access.value("tid", 0), 31);
    // Changing only the access still sends the whole target: subject, goal, duration and text go
    // along with the new state.
    EXPECT_EQ(access.value("category", 0), 1);
    EXPECT_EQ(access.value("subcategory", 0), 12);
    EXPECT_EQ(access.value("duration", 0), 72000);
    EXPECT_EQ(access.value("text", json()), json(""));
    EXPECT_EQ(access.value("state", 0), 1);
    EXPECT_EQ(service->requestsTo(apiPath("ugc/target/delete")).front().json.value_or(json()).value("tid", 0), 31);
}

TEST_F(TargetModelTest, FailuresHandOnTheMessageOnly) {
    service->on(apiPath("ugc/target/detail"), FakeReply::envelope(json::object(), 5, "目标不存在"));
    // The envelope reports success but holds no ent, which puts the failure in the reading of the
    // reply and not in the request.
    service->on(apiPath("ugc/target/add"), FakeReply::envelope(json::object()));
    std::vector<std::string> messages;
    bool succeeded = false;
    MVTargetRequest::getTargetDetailWithTargetId(
        5, [&](const auto&) { succeeded = true; },
        [&](const QBError& error) { messages.push_back(error.errMessage.value_or("")); });
    // The first failure must be in before the second request starts, so that messages[0] is the
    // detail's and messages[1] the add's.
    waitFor([&] { return messages.size() == 1; });
    // An add answered without a target is no target: the failure runs with no message.
    MVTargetRequest::createTargetWithSubjectId(
        1, 12, 3600, "x", 1, [&](const auto&) { succeeded = true; },
        [&](const QBError& error) { messages.push_back(error.errMessage.value_or("")); });
    waitFor([&] { return messages.size() == 2; });
    EXPECT_FALSE(succeeded);
    EXPECT_EQ(messages[0], "目标不存在");
    EXPECT_EQ(messages[1], "");
}

TEST_F(TargetModelTest, TemplateGivesSubjectsAndDurations) {
    // In the first case the bare 5 among the items is skipped, so three items give two subjects.
    // In the last one items is a string and durations a number, and both come out empty instead of
    // failing.
    struct Case {
        json data;
        size_t subjects;
        json durations;
    } cases[] = {
        {{{"ent", {{"items", json::array({subjectJson(1, "a", {{11, "x"}}), 5, subjectJson(2, "b", {})})}}},
          {"ext", {{"durations", json::array({36000, 72000})}}}},
         2,
         json::array({36000, 72000})},
        {json::object(), 0, json::array()},
        {{{"ent", {{"items", "no"}}}, {"ext", {{"durations", 5}}}}, 0, json::array()},
    };
    for (const auto& c : cases) {
        service->enqueue(apiPath("ugc/target/template"), FakeReply::envelope(c.data));
        std::optional<std::pair<size_t, json>> got;
        MVTargetRequest::getTargetTemplateSuccess(
            [&](const auto& subjects, const json& durations) {
                // Only the number of subjects is kept, with a copy of the durations, because the
                // arguments are references into the call.
                got = {subjects.size(), durations};
            },
            {});
        waitFor([&] { return got.has_value(); });
        EXPECT_EQ(got->first, c.subjects);
        EXPECT_EQ(got->second, c.durations);
    }
    // The template sends no parameters of its own.
    const auto sent = service->requestsTo(apiPath("ugc/target/template")).front().json.value_or(json());
    EXPECT_FALSE(sent.contains("tid"));
}

TEST_F(TargetModelTest, UpdateNotificationHasItsName) {
    // The recorder must exist before the post, or the notification goes by unseen. The name is
    // written out here, so renaming it in the code makes this test fail.
    testing_support::NotificationRecorder recorder({"GlobalNotificationTargetUpdate"});
    MVTargetRequest::postTargetUpdate();
    EXPECT_FALSE(recorder.empty());
}
