// The student's catalogue against the demo service: subjects, the course tab's head and the five course lists.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "Catalogue/MVCourseCategoryManager.h"
#include "Catalogue/MVCourseFeaturedListModel.h"
#include "Catalogue/MVCourseGroupCourseListModel.h"
#include "Catalogue/MVCourseSpecialListModel.h"
#include "Catalogue/MVCourseSubjectAndGroupModel.h"
#include "Catalogue/MVCourseSubjectCourseListModel.h"
#include "Catalogue/MVSearchCourseNameListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

using testing_support::demoPost;

using nlohmann::json;

namespace {

constexpr char kCatalogueDemoSalt[] = "Cq3rT2vLm4Np6Wx0Yb7k";

class CatalogueDemoServiceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        // Started last, when account, network state and language are in place. The state directory
        // belongs to the fixture object, and googletest makes a new one for each test, so the
        // courses paused and deleted in one test are not carried to another through it.
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kCatalogueDemoSalt);
    }

    void TearDown() override {
        // The service stops before the base fixture is taken down, and the settings overrides are
        // cleared so that they don't reach the next test.
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Turns the callback pair into a plain result: either callback ends the wait, but only success
    // sets ok. The callbacks write to locals of this call by reference, so it has to stay in the
    // loop until one has run. A page that never answers fails the expectation and returns false.
    bool loadPage(const std::shared_ptr<QBListModel>& list, bool first = true) {
        bool done = false;
        bool ok = false;
        list->getListAtFirst(
            first,
            [&] {
                ok = true;
                done = true;
            },
            [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return ok;
    }

    // Joins the ids with single spaces in list order, so comparing the text also checks the order.
    // The static cast relies on the list holding course models and nothing else.
    static std::string courseIds(const std::shared_ptr<QBListModel>& list) {
        std::string text;
        for (const auto& item : list->list())
            text +=
                (text.empty() ? "" : " ") + std::to_string(std::static_pointer_cast<MVCourseInfoModel>(item)->courseId);
        return text;
    }

    // Signs a demo phone account in for the requests that follow.
    void signIn(const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        account->midValue = who.mid;
        account->tokenValue = who.token;
        ASSERT_NE(who.mid, 0);
    }

    std::shared_ptr<testing_support::FakeAccountService> account;
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
};

} // namespace

TEST_F(CatalogueDemoServiceTest, TheStudentsCatalogueListsLoad) {
    // The subjects, into the store.
    auto store = MVCourseCategoryManager::sharedManager();
    // The test makes no load call of its own: taking the shared manager is enough, and the loop
    // runs until at least four subjects have arrived.
    ASSERT_TRUE(loop().runUntil([&] { return store->categories->list().size() >= 4; }));
    ASSERT_TRUE(store->categoryWithId(3));
    EXPECT_EQ(store->categoryWithId(3)->title, "自然拼读");
    EXPECT_EQ(store->categoryWithId(4)->subSubjects.size(), 2u);

    auto head = MVCourseSubjectAndGroupModel::create();
    bool done = false;
    // Success and failure both end the wait; after a failure the counts below would not match.
    head->getCourseSubjectAndGroupWithSuccess([&] { done = true; }, [&](const QBError&) { done = true; });
    ASSERT_TRUE(loop().runUntil([&] { return done; }));
    // More than the grid's two rows of four.
    EXPECT_EQ(head->subjects.size(), 9u);
    ASSERT_EQ(head->group1.size(), 2u);
    EXPECT_EQ(head->group1[1]->groupType, "kids");
    ASSERT_EQ(head->group2.size(), 1u);

    // Each row holds a function instead of a list, so a list is made only when its turn comes and
    // any type or keyword is set before its first page is asked for.
    const struct {
        const char* name;
        std::function<std::shared_ptr<QBListModel>()> make;
        const char* ids;
    } cases[] = {
        {"special offers", [] { return MVCourseSpecialListModel::create(); }, "5002 5004 6002"},
        {"featured teacher-made", [] { return MVCourseFeaturedListModel::create(); }, "5001 5004 5005 5002 5003"},
        {"featured official",
         [] {
             auto list = MVCourseFeaturedListModel::create();
             // Without this call the featured list gives the teacher-made courses, as the row
             // above shows.
             list->setCourseType(MVCourseTypeOfficial);
             return list;
         },
         "6001 6003 6002"},
        {"reading, teacher-made", [] { return MVCourseSubjectCourseListModel::initWithSubjectId(4, 0); }, "5005"},
        {"reading, official graded readers",
         [] {
             auto list = MVCourseSubjectCourseListModel::initWithSubjectId(4, 42);
             list->setCourseType(MVCourseTypeOfficial);
             return list;
         },
         "6003"},
        {"speaking, every type",
         [] {
             auto list = MVCourseSubjectCourseListModel::initWithSubjectId(1, 0);
             // Type 2 is neither of the two named types and narrows nothing: 5001 is among the
             // featured teacher-made courses above, 6001 and 6002 among the official ones.
             list->setCourseType(2);
             return list;
         },
         "5001 6001 6002"},
        {"group", [] { return MVCourseGroupCourseListModel::initWithGroupType("kids"); }, "5002 5003 5004 5005 6003"},
        {"search",
         [] {
             auto list = MVSearchCourseNameListModel::create();
             list->setKeyword("phonics");
             return list;
         },
         "5002 5003 5008 6004"},
        {"the kids home's subject, every type",
         [] {
             auto list = MVCourseSubjectCourseListModel::initWithSubjectId(6, 0);
             list->setCourseType(2);
             return list;
         },
         "5007 5008 6004"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto list = c.make();
        ASSERT_TRUE(loadPage(list));
        EXPECT_EQ(courseIds(list), c.ids);
        // Every teacher-made course came with its teacher and the list price in cents per minute.
        for (const auto& item : list->list()) {
            auto course = std::static_pointer_cast<MVCourseInfoModel>(item);
            ASSERT_TRUE(course->teacher);
            // Official courses must have a teacher object too, but its id and price are checked
            // only for teacher-made ones. The bound of 10 tells the units apart: a price such as
            // 2.50 yuan passes as 250 cents and would fail if it were left in yuan.
            if (course->type == MVCourseTypeTeacher) {
                EXPECT_EQ(course->teacher->mid, course->userId);
                EXPECT_GT(course->teacher->nominalPrice, 10) << course->courseId;
            }
        }
    }

    // A subject list also carries the subject itself, which the page's heading can use, so it is
    // loaded once more outside the table.
    auto subject = MVCourseSubjectCourseListModel::initWithSubjectId(3, 31);
    ASSERT_TRUE(loadPage(subject));
    ASSERT_TRUE(subject->category);
    EXPECT_EQ(subject->category->title, "自然拼读");
    // Reading with at() makes an empty list throw and fail the test instead of reading past its
    // end.
    auto mia = std::static_pointer_cast<MVCourseInfoModel>(subject->list().at(0));
    EXPECT_EQ(mia->teacher->nominalPrice, 250);

    auto group = MVCourseGroupCourseListModel::initWithGroupType("starter");
    ASSERT_TRUE(loadPage(group));
    EXPECT_EQ(courseIds(group), "6001 5001 5004");
    EXPECT_EQ(group->group->title, "零基础入门");
    ASSERT_TRUE(group->servicer);
    EXPECT_EQ(group->servicer->mid, 1);
}

TEST_F(CatalogueDemoServiceTest, ACoursePausedOrDeletedByItsOwnerLeavesTheCatalogue) {
    // The changes below are made in the owner's name, so the sign-in has to come before the first
    // post.
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    ASSERT_TRUE(demoPost("ugc/curriculum/setshut", {{"kid", 5001}, {"shut", true}}));
    ASSERT_TRUE(demoPost("ugc/curriculum/del", {{"kid", 5002}}));
    auto featured = MVCourseFeaturedListModel::create();
    ASSERT_TRUE(loadPage(featured));
    // Before the changes this list was 5001 5004 5005 5002 5003. Without the paused 5001 and the
    // deleted 5002 the other three keep their order.
    EXPECT_EQ(courseIds(featured), "5004 5005 5003");
    auto search = MVSearchCourseNameListModel::create();
    search->setKeyword("Lily");
    ASSERT_TRUE(loadPage(search));
    EXPECT_EQ(courseIds(search), "");

    // Lifting the pause brings back 5001 alone; the deleted 5002 has no such way back. The same
    // search object is loaded from its first page again, so its earlier empty result must not
    // stick.
    ASSERT_TRUE(demoPost("ugc/curriculum/setshut", {{"kid", 5001}, {"shut", false}}));
    ASSERT_TRUE(loadPage(search));
    EXPECT_EQ(courseIds(search), "5001");
}
