// The course detail load and its joins, each present and absent.

#include "Modules/ShellTest.h"

#include "Course/MVCourseDealInfoModel.h"
#include "Course/MVCourseInfoModel.h"

#include "Base/QBHttpRequest/QBHttpRequestOperation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Checks how one detail reply is spread over a course: its own fields, the teacher, category,
// scores, recommendations and the student's purchase. A test scripts the reply with answer, or
// directly on the service, then calls load, which waits and returns the result in this struct; the
// joined values are read from the course that was passed in. Success has its own flag because a
// load without a purchase also succeeds, with a null pointer. In failure the flag tells whether
// the course is gone, and the text is the message.
struct DetailOutcome {
    bool succeeded = false;
    std::shared_ptr<MVCourseDealInfoModel> purchase;
    std::optional<std::pair<bool, std::string>> failure;
};

class CourseDetailTest : public ShellTest {
protected:
    // The caller's pointer keeps the course alive during the wait, which matters because an answer
    // for a released course is dropped. The blocks write to a local, so the wait has to end before
    // the return.
    DetailOutcome load(const std::shared_ptr<MVCourseInfoModel>& course, int64_t channel = 10) {
        DetailOutcome outcome;
        course->getCourseDetailWithChannel(
            channel,
            [&](const std::shared_ptr<MVCourseDealInfoModel>& purchase) {
                outcome.succeeded = true;
                outcome.purchase = purchase;
            },
            [&](const QBError& error) {
                outcome.failure = std::pair{MVCourseInfoModel::isCourseGone(error), error.errMessage.value_or("")};
            });
        EXPECT_TRUE(loop().runUntil([&] { return outcome.succeeded || outcome.failure; }));
        return outcome;
    }

    // A second call in the same test replaces the reply for the loads that follow.
    void answer(const json& data) { service->on(apiPath("ugc/curriculum/detail"), FakeReply::envelope(data)); }

    // Sets nothing but the id, so what a test finds in the other fields came from the reply or
    // from the test itself.
    static std::shared_ptr<MVCourseInfoModel> bareCourse(int64_t id) {
        auto course = MVCourseInfoModel::create();
        course->courseId = id;
        return course;
    }
};

const json kLily = {{"id", 3100}, {"name", "Lily"}, {"avatar", "https://a/lily.jpg"}, {"cate", 2}};
const json kEmma = {{"id", 3101}, {"name", "Emma"}};

// Every join present.
json fullDetail() {
    // Some entries are irregular on purpose: the second picture has no origin, one recommended
    // teacher is not among the users, the last recommendation is not an object, and one price
    // names its teacher by a text id. The test below shows how each of them is taken.
    return {
        {"ent",
         {{"info",
           {{"kid", 7},
            {"uid", 3100},
            {"ctype", 0},
            {"title", "Phonics"},
            {"price", 1999},
            {"duration", 1800},
            {"subCategory2", 62},
            {"avatars", json::array({{{"tiny", "t1"}, {"origin", "o1"}}, {{"tiny", "t2"}}})}}},
          {"status", 2},
          {"price", 133},
          {"category",
           {{"ccid", 6},
            {"title", "Kids"},
            {"bkgimg", "https://c/kids.jpg"},
            {"subCategorys", json::array({{{"csid", 61}, {"title", "Songs"}}, {{"csid", 62}, {"title", "Words"}}})}}},
          {"score", {{"sepscores", json::array({{{"key", "pron"}, {"score", 9}}})}}},
          {"collect", true},
          {"recinfo", json::array({{{"kid", 8}, {"uid", 3101}}, {{"kid", 9}, {"uid", 999}}, "junk"})},
          {"buyinfo", {{"sid", 41}, {"uid", 3100}, {"kid", 7}, {"duration", 1800}, {"left", 900}}}}},
        {"ext",
         {{"users", json::array({kLily, kEmma})},
          {"durs",
           json::array(
               {{{"uid", 3100}, {"price", 133}}, {{"uid", "3101"}, {"price", 150.5}}, {{"uid", 0}, {"price", 7}}})}}}};
}

} // namespace

TEST_F(CourseDetailTest, LoadsTheWholeCourseWithEveryJoin) {
    answer(fullDetail());
    auto course = bareCourse(7);
    auto outcome = load(course, MVCourseEntryChannelSearch);
    ASSERT_TRUE(outcome.succeeded);
    auto sent = service->requestsTo(apiPath("ugc/curriculum/detail"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json->at("kid"), 7);
    EXPECT_EQ(sent[0].json->at("channel"), 4);

    EXPECT_EQ(course->title, "Phonics");
    ASSERT_TRUE(course->teacher);
    EXPECT_EQ(course->teacher->mid, 3100);
    EXPECT_EQ(course->teacher->name, "Lily");
    // The status comes from the reply's ent and not from the person's entry, which has none.
    EXPECT_EQ(course->teacher->status, 2);
    EXPECT_EQ(course->teacher->nominalPrice, 133);
    // 133 c/min × 30 min.
    EXPECT_EQ(course->originalPriceString(), "40");
    EXPECT_TRUE(course->hasDiscount());
    ASSERT_TRUE(course->subject);
    EXPECT_EQ(course->subject->subjectId, 6);
    EXPECT_EQ(course->largeCoverImageUrl(), "https://c/kids.jpg");
    ASSERT_TRUE(course->subSubject);
    // The info names subCategory2 62, which is looked up among the category's subCategorys by
    // csid.
    EXPECT_EQ(course->subSubject->title, "Words");
    ASSERT_TRUE(course->rateDetail);
    EXPECT_EQ(course->rateDetail->rates.size(), 1u);
    EXPECT_TRUE(course->isFavorite);
    // The text "junk" is dropped, while the course with an unknown teacher is kept.
    ASSERT_EQ(course->recommendedCourses.size(), 2u);
    EXPECT_EQ(course->recommendedCourses[0]->teacher->name, "Emma");
    // The price was listed under the text "3101" and still reaches teacher 3101, with its half
    // cent kept.
    EXPECT_EQ(course->recommendedCourses[0]->teacher->nominalPrice, 150.5);
    // A recommended course's teacher missing from the people is bare, with the price of id 0.
    EXPECT_EQ(course->recommendedCourses[1]->teacher->mid, 0);
    EXPECT_EQ(course->recommendedCourses[1]->teacher->nominalPrice, 7);
    // The picture without an origin adds no address, not even an empty one.
    EXPECT_EQ(course->introImageUrls, (std::vector<std::string>{"o1"}));

    ASSERT_TRUE(outcome.purchase);
    EXPECT_EQ(outcome.purchase->dealId, 41);
    // 900 seconds left are 15 minutes.
    EXPECT_EQ(outcome.purchase->leftByMinuteString(), "15");
}

TEST_F(CourseDetailTest, MissingJoinsNeverFail) {
    // There is no ext at all, and ent holds nothing but info. The uid and subCategory2 given here
    // therefore point at entries that cannot be found.
    answer({{"ent", {{"info", {{"kid", 7}, {"uid", 3100}, {"subCategory2", 62}}}}}});
    auto course = bareCourse(7);
    auto outcome = load(course);
    ASSERT_TRUE(outcome.succeeded);
    EXPECT_EQ(service->requestsTo(apiPath("ugc/curriculum/detail"))[0].json->at("channel"), 10);
    // A teacher missing from the people is bare.
    ASSERT_TRUE(course->teacher);
    EXPECT_EQ(course->teacher->mid, 0);
    EXPECT_EQ(course->teacher->nominalPrice, 0);
    EXPECT_EQ(course->teacher->status, 0);
    // Subject, sub-subject and rate detail are empty objects here, not null, so a reader can go
    // through them without a check. The purchase is different: null means there is none.
    ASSERT_TRUE(course->subject);
    EXPECT_TRUE(course->subject->subSubjects.empty());
    // No sub-subject matched: the stored form rebuilds it bare.
    ASSERT_TRUE(course->subSubject);
    EXPECT_EQ(course->subSubject->subsubjectId, 0);
    ASSERT_TRUE(course->rateDetail);
    EXPECT_TRUE(course->rateDetail->rates.empty());
    EXPECT_FALSE(course->isFavorite);
    EXPECT_TRUE(course->recommendedCourses.empty());
    EXPECT_TRUE(course->introImageUrls.empty());
    EXPECT_FALSE(outcome.purchase);
}

TEST_F(CourseDetailTest, ACourseWithoutATeacherKeepsThePreviousOne) {
    auto course = bareCourse(9);
    // Both fields are filled before the load to tell them apart: uid 0 keeps the old teacher,
    // while a reply without pictures empties the old ones.
    course->teacher = MVTeacherModel::create();
    course->teacher->mid = 3101;
    course->mvImages = {MVImageModel::create()};
    answer({{"ent", {{"info", {{"kid", 9}, {"uid", 0}, {"ctype", 1}, {"period", 0}}}, {"buyinfo", {{"sid", 0}}}}},
            {"ext", {{"users", json::array({kLily})}}}});
    auto outcome = load(course);
    ASSERT_TRUE(outcome.succeeded);
    ASSERT_TRUE(course->teacher);
    EXPECT_EQ(course->teacher->mid, 3101);
    EXPECT_EQ(course->type, MVCourseTypeOfficial);
    EXPECT_TRUE(course->mvImages.empty());
    // A period of 0 means that the course does not expire, and the text says so.
    EXPECT_EQ(course->periodString(), "永久有效");
    // A purchase with id 0 is none.
    EXPECT_FALSE(outcome.purchase);

    // A later load with a teacher replaces it.
    answer({{"ent", {{"info", {{"kid", 9}, {"uid", 3100}}}}}, {"ext", {{"users", json::array({kLily})}}}});
    ASSERT_TRUE(load(course).succeeded);
    EXPECT_EQ(course->teacher->mid, 3100);
}

TEST_F(CourseDetailTest, FailuresLeaveTheCourseAsItWas) {
    struct Case {
        const char* name;
        FakeReply reply;
        bool gone;
        std::string message;
    };
    // Two are refusals with a code, two are successful envelopes without a usable info, and one
    // fails at the HTTP level. Of these, code 2 alone means gone. An unusable info fails with an
    // empty message, and the 502 appears in the text built for it.
    const Case cases[] = {
        {"the course is gone", FakeReply::envelope({}, 2, "课程已下架"), true, "课程已下架"},
        {"another refusal", FakeReply::envelope({}, 3, "稍后再试"), false, "稍后再试"},
        {"a reply without the course", FakeReply::envelope({{"ent", {{"collect", true}}}}), false, ""},
        {"a course that is not an object", FakeReply::envelope({{"ent", {{"info", json::array({1})}}}}), false, ""},
        {"HTTP error", FakeReply::text("down").withStatus(502), false, "服务器处理失败: 502"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->on(apiPath("ugc/curriculum/detail"), c.reply);
        auto course = bareCourse(7);
        course->title = "Phonics";
        // The whole stored form is compared, so a field written before the failure was noticed
        // would show up. The title gives it something to lose.
        const auto before = course->propertyJSONData();
        auto outcome = load(course);
        ASSERT_TRUE(outcome.failure);
        EXPECT_EQ(outcome.failure->first, c.gone);
        EXPECT_EQ(outcome.failure->second, c.message);
        EXPECT_EQ(course->propertyJSONData(), before);
    }
}

TEST_F(CourseDetailTest, OnlyTheServicesCodeTwoMeansTheCourseIsGone) {
    // Type and code are varied separately: code 4 fails with the right type, and code 2 fails with
    // the network and upload types. A check of the code alone would take such an error for a
    // removed course.
    auto error = [](int64_t type, int64_t code) {
        QBError e;
        e.errorType = type;
        e.errorCode = code;
        return e;
    };
    EXPECT_TRUE(MVCourseInfoModel::isCourseGone(error(QBErrorTypeServer, 2)));
    EXPECT_FALSE(MVCourseInfoModel::isCourseGone(error(QBErrorTypeServer, 4)));
    EXPECT_FALSE(MVCourseInfoModel::isCourseGone(error(QBErrorTypeNetwork, 2)));
    EXPECT_FALSE(MVCourseInfoModel::isCourseGone(error(QBErrorTypeUpload, 2)));

    // A port nothing listens on: a transport failure.
    platform::Settings::shared().set("api_host", "127.0.0.1:1");
    auto course = bareCourse(7);
    auto outcome = load(course);
    ASSERT_TRUE(outcome.failure);
    // A lost connection reaches the same failure block but must not look like a removed course.
    EXPECT_FALSE(outcome.failure->first);
}

TEST_F(CourseDetailTest, AnAnswerAfterThePageWentIsDropped) {
    answer(fullDetail());
    bool called = false;
    auto course = bareCourse(7);
    // Called without load, which would wait for the answer before the course could be released.
    auto handle = course->getCourseDetailWithChannel(
        10, [&](const auto&) { called = true; }, [&](const QBError&) { called = true; });
    // Releases the test's only reference while the request is still under way. The handle is kept
    // to follow the request itself.
    course.reset();
    ASSERT_TRUE(handle);
    ASSERT_TRUE(loop().runUntil([&] { return handle->operation() && handle->operation()->isFinished(); }));
    // The operation can finish before its result is handed on, so the loop is emptied first.
    // Otherwise a false flag might only mean that the block had not run yet.
    runUntilIdle();
    EXPECT_FALSE(called);
}
