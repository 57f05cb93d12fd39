// The targets of the demo service: over its signed HTTPS API a student keeps her own targets, which only she
// changes, and Lily sees the visible targets of her students only; the time of settled calls counts toward the
// targets they concern.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "DemoTargets.h"
#include "Modules/ShellTest.h"

#include "Target/MVTargetListModels.h"
#include "Target/MVTargetRequest.h"

#include "Course/MVCourseInfoModel.h"
#include "People/MVTeacherModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr char kTargetRoadSalt[] = "TargetR0adSaltPq7Vx2";

class TargetDemoTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        demoService =
            std::make_unique<testing_support::DemoServiceRun>(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kTargetRoadSalt);
    }
    void TearDown() override {
        demoService.reset();
        ShellTest::TearDown();
    }

    testing_support::DemoAccount signIn(const char* phone, int64_t cate) {
        auto signedIn = testing_support::demoAccountOf(phone, static_cast<int>(cate));
        EXPECT_GT(signedIn.mid, 0);
        return signedIn;
    }
    void become(const testing_support::DemoAccount& who) {
        account->tokenValue = who.token;
        account->switchTo(who.mid);
    }
    std::vector<std::shared_ptr<MVTargetModel>> load(const std::shared_ptr<QBListModel>& list) {
        std::optional<bool> done;
        list->getListAtFirst(
            true, [&] { done = true; }, [&](const QBError&) { done = false; });
        EXPECT_TRUE(loop().runUntil([&] { return done.has_value(); }));
        EXPECT_TRUE(done.value_or(false));
        std::vector<std::shared_ptr<MVTargetModel>> targets;
        for (const auto& item : list->list())
            if (auto t = std::dynamic_pointer_cast<MVTargetModel>(item))
                targets.push_back(t);
        return targets;
    }
    std::shared_ptr<MVTargetModel> create(int64_t subject, int64_t goal, int64_t duration, int64_t status) {
        std::shared_ptr<MVTargetModel> made;
        std::optional<std::string> refused;
        MVTargetRequest::createTargetWithSubjectId(
            subject, goal, duration, "plan", status, [&](const auto& t) { made = t; },
            [&](const QBError& error) { refused = error.errMessage.value_or(""); });
        EXPECT_TRUE(loop().runUntil([&] { return made || refused; }));
        return made;
    }
    std::optional<std::string> change(int64_t targetId, int64_t status) {
        std::optional<std::string> refused;
        bool changed = false;
        MVTargetRequest::editTargetWithTargetId(
            targetId, 1, 11, 7200, "mine", status, [&](const auto&) { changed = true; },
            [&](const QBError& error) { refused = error.errMessage.value_or(""); });
        EXPECT_TRUE(loop().runUntil([&] { return changed || refused; }));
        return refused;
    }

    testing_support::TempDir state;
    std::unique_ptr<testing_support::DemoServiceRun> demoService;
};

} // namespace

TEST_F(TargetDemoTest, AStudentKeepsHerTargetsAndLilySeesHerStudentsVisibleOnes) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    const auto otherTeacher = signIn(demo::DemoAccounts::kDemoPhone, 2);
    become(student);

    // The template offers the catalogue's subjects with their goals, and the hours to choose from.
    std::optional<size_t> subjects;
    MVTargetRequest::getTargetTemplateSuccess(
        [&](const auto& list, const json& durations) {
            subjects = list.size();
            EXPECT_FALSE(durations.empty());
        },
        {});
    ASSERT_TRUE(loop().runUntil([&] { return subjects.has_value(); }));
    EXPECT_GT(*subjects, 0u);

    // The seeded open target, with its subject and progress, and the finished one on its own list.
    auto mine = MVMyTargetListModel::create();
    auto open = load(mine);
    ASSERT_FALSE(open.empty());
    ASSERT_TRUE(open.front()->subSubject());
    EXPECT_GT(mine->allTargetsCount, 0);
    EXPECT_EQ(load(MVFinishedTargetsListModel::create()).size(), 1u);

    auto visible = create(1, 12, 36000, MVTargetStatusVisible);
    auto hidden = create(2, 21, 36000, MVTargetStatusHidden);
    ASSERT_TRUE(visible);
    ASSERT_TRUE(hidden);
    EXPECT_EQ(load(mine).front()->targetId, visible->targetId + 1);
    // A goal that is not the subject's is refused.
    EXPECT_FALSE(create(1, 21, 3600, MVTargetStatusVisible));

    // Lily's student bought her course: Lily sees the visible targets, with their student, but not the hidden one.
    become(lily);
    auto lilysView = load(MVTargetStudentAllTargetListModel::create());
    std::vector<int64_t> seen;
    for (const auto& t : lilysView) {
        seen.push_back(t->targetId);
        EXPECT_EQ(t->ownerId, student.mid);
        ASSERT_TRUE(t->owner);
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), visible->targetId), seen.end());
    EXPECT_EQ(std::find(seen.begin(), seen.end(), hidden->targetId), seen.end());
    // Nor can she change or delete it, or open the hidden one.
    EXPECT_TRUE(change(visible->targetId, MVTargetStatusHidden));
    std::optional<std::string> detailRefused;
    MVTargetRequest::getTargetDetailWithTargetId(
        hidden->targetId, [](const auto&) {},
        [&](const QBError& error) { detailRefused = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return detailRefused.has_value(); }));

    // A teacher she has never met sees none of them.
    become(otherTeacher);
    EXPECT_TRUE(load(MVTargetStudentAllTargetListModel::create()).empty());

    // The owner hides it again; then Lily no longer sees it.
    become(student);
    EXPECT_FALSE(change(visible->targetId, MVTargetStatusHidden));
    become(lily);
    for (const auto& t : load(MVTargetStudentAllTargetListModel::create()))
        EXPECT_NE(t->targetId, visible->targetId);
}

TEST_F(TargetDemoTest, TheDetailListsThePurchasesOfItsSubject) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    become(student);
    auto open = load(MVMyTargetListModel::create());
    ASSERT_FALSE(open.empty());
    std::shared_ptr<MVTargetDetailModel> detail;
    MVTargetRequest::getTargetDetailWithTargetId(
        open.front()->targetId, [&](const auto& d) { detail = d; },
        [](const QBError& error) { ADD_FAILURE() << error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return detail != nullptr; }));
    ASSERT_TRUE(detail->target);
    ASSERT_TRUE(detail->target->subject);
    // The seeded purchase of Lily's first course is of the target's subject, with its teacher and price joined.
    ASSERT_FALSE(detail->purchasedCourses.empty());
    const auto& deal = detail->purchasedCourses.front();
    ASSERT_TRUE(deal->courseInfo);
    ASSERT_TRUE(deal->courseInfo->teacher);
    EXPECT_EQ(deal->courseInfo->teacher->mid, demo::DemoAccounts::kDemoTeacherMid);
    EXPECT_GT(deal->courseInfo->teacher->nominalPrice, 0);
    EXPECT_GE(detail->unfinishedCoursesCount, 1);

    // The courses recommended for its subject and goal, Lily's among them with their teacher.
    auto recommended =
        MVCourseTargetCourseListModel::initWithSubjectId(detail->target->subjectId, detail->target->subsubjectId);
    std::optional<bool> loaded;
    recommended->getListAtFirst(
        true, [&] { loaded = true; }, [&](const QBError&) { loaded = false; });
    ASSERT_TRUE(loop().runUntil([&] { return loaded.has_value(); }));
    ASSERT_TRUE(*loaded);
    bool lilys = false;
    for (const auto& item : recommended->list())
        if (auto course = std::dynamic_pointer_cast<MVCourseInfoModel>(item))
            lilys = lilys || (course->teacher && course->teacher->mid == demo::DemoAccounts::kDemoTeacherMid);
    EXPECT_TRUE(lilys);
}

TEST(DemoTargetsCalls, CallsCountTowardTheTargetsTheyConcern) {
    std::map<std::string, demo::DemoHandler> handlers;
    const std::map<std::string, json> fixtures = {
        {"ugc/curriculum/demo_catalogue",
         {{"categories", json::array({{{"ccid", 1}, {"subCategorys", {{{"csid", 11}}}}},
                                      {{"ccid", 2}, {"subCategorys", {{{"csid", 21}}}}}})},
          {"courses", json::array({{{"kid", 5001}, {"category2", 1}}})}}}};
    auto targets = demo::installTargetHandlers(handlers, fixtures, {{}, nullptr, [] { return int64_t{1700000000}; }});
    const int64_t student = 77;
    auto add = [&](int64_t category, int64_t goal) {
        auto reply = handlers["ugc/target/add"](
            {{"category", category}, {"subcategory", goal}, {"duration", 3600}, {"state", 1}}, student);
        EXPECT_EQ(reply.ret, 1) << reply.msg;
        return reply.data["ent"]["info"].value("tid", int64_t{0});
    };
    auto used = [&](int64_t id) {
        for (const char* path : {"ugc/target/uid/list/v2", "ugc/target/uid/finish/list"}) {
            const json items = handlers[path](json::object(), student).data["ent"]["items"];
            for (const auto& t : items)
                if (t.value("tid", int64_t{0}) == id)
                    return t.value("used", int64_t{-1});
        }
        return int64_t{-1};
    };
    const int64_t speaking = add(1, 11);
    const int64_t phonics = add(2, 21);

    struct Step {
        int64_t courseId;
        int64_t seconds;
        int64_t speaking;
        int64_t phonics;
    } steps[] = {
        {5001, 600, 600, 0},      // a course call counts toward the targets of the course's subject
        {0, 1200, 1800, 1200},    // a call without a course toward every open target
        {5001, 9000, 3600, 1200}, // never past the plan
        {0, -5, 3600, 1200},      // nothing for a call with no time
    };
    for (const auto& s : steps) {
        demo::DemoSettledCall call;
        call.student = student;
        call.teacher = 3100;
        call.courseId = s.courseId;
        call.duration = s.seconds;
        targets->keep(call);
        EXPECT_EQ(used(speaking), s.speaking);
        EXPECT_EQ(used(phonics), s.phonics);
    }
    // The full target is on the finished list now.
    const auto finished = handlers["ugc/target/uid/finish/list"](json::object(), student).data["ent"]["items"];
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].value("tid", int64_t{0}), speaking);

    // Another person can neither change nor delete it.
    EXPECT_NE(handlers["ugc/target/delete"]({{"tid", speaking}}, 78).ret, 1);
    EXPECT_NE(
        handlers["ugc/target/change"]({{"tid", speaking}, {"category", 1}, {"subcategory", 11}, {"duration", 3600}}, 78)
            .ret,
        1);
    EXPECT_EQ(handlers["ugc/target/delete"]({{"tid", speaking}}, student).ret, 1);
}
