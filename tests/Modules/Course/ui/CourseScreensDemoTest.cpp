// The list screens against the demo service's catalogue: the student's purchases paged in by scrolling to the
// end, a teacher's courses and a course's buyers as the service lists them.

#include "Modules/CourseUITest.h"

#include "DemoAccounts.h"
#include "DemoService.h"

#include "CourseUI/MVCourseBuyerCell.h"
#include "CourseUI/MVCourseNoAvatarCell.h"
#include "CourseUI/MVCourseScreens.h"
#include "CourseUI/MVCourseStudentsController.h"
#include "CourseUI/MVOfficialCourseDetailController.h"
#include "CourseUI/MVStudentCourseController.h"
#include "CourseUI/MVTeacherCourseController.h"

#include "Course/MVCourseDealInfoListModel.h"
#include "Course/MVCourseRequest.h"
#include "Course/MVCourseStudentListModel.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "support/FakeServices.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Starts a demo service on a temporary folder before each test, signs in its student and checks
// what the real list screens show for that service's data. signInStudent copies the id and token
// into the account, while buy and loadFirstPage turn callback requests into blocking steps by
// running the loop until the callbacks have come. Both tests sign in before they send a request. A
// list model can be loaded first and handed to its screen, or the screen can load its own; the
// tests cover both ways.
constexpr char kScreensDemoSalt[] = "Vt3kP9xQm2Lr7Wn5Zb8d";

// Members are destroyed in reverse order of declaration, so demoService goes before the state
// folder it was started on, and before the clock value its options read.
class CourseScreensDemoTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        testing_support::FakeAppConfigService::install();
        demo::DemoServiceOptions options;
        // The lambda holds the fixture itself, so the service has to be stopped while the fixture
        // still lives; TearDown does that.
        options.clock = [this] { return now.load(); };
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kScreensDemoSalt, std::move(options));
    }

    void TearDown() override {
        // The service stops before the base fixture is taken down, the reverse of the order in
        // SetUp.
        demoService.stop();
        CourseUITest::TearDown();
    }

    // Returns the student's id, or 0 with the account left untouched when the service gives no
    // positive id. The account is changed only after that check, so a failed sign-in cannot leave
    // half of it set.
    int64_t signInStudent() {
        const auto who = testing_support::demoAccountOf(demo::DemoAccounts::kDemoPhone, 1);
        if (who.mid <= 0)
            return 0;
        account->midValue = who.mid;
        account->tokenValue = who.token;
        return who.mid;
    }

    // Sends all the requests at once and then waits for them together. Both callbacks raise
    // answered, so a refused purchase ends the wait instead of running into its limit, and bought
    // tells the outcomes apart: with 12 requests and one refusal, answered reaches 12, bought
    // stops at 11 and the second assertion fails.
    void buy(int64_t courseId, int times) {
        int answered = 0;
        int bought = 0;
        for (int i = 0; i < times; ++i)
            MVCourseRequest::buyCourseWithCourseId(
                courseId, 0, MVCourseEntryChannelDefault,
                [&](const auto&) {
                    ++bought;
                    ++answered;
                },
                [&](const QBError&) { ++answered; });
        ASSERT_TRUE(loop().runUntil([&] { return answered == times; }));
        ASSERT_EQ(bought, times);
    }

    // Blocks until the list's first page has succeeded or failed. done ends the wait in either
    // case and ok is set on success alone, so a failure gives false; a wait that runs out is
    // recorded as a test failure and gives false too.
    bool loadFirstPage(const std::shared_ptr<QBListModel>& list) {
        bool done = false;
        bool ok = false;
        list->getListAtFirst(
            true,
            [&] {
                ok = true;
                done = true;
            },
            [&](const QBError&) { done = true; });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return ok;
    }

    // Scrolls the table up by a finger as far as it goes, once.
    void scrollToEnd(const std::shared_ptr<ui::TableView>& table) {
        ASSERT_TRUE(driver->drag(table, {0, -900}, {.steps = 8, .seconds = 0.2})) << driver->lastError();
        driver->settle();
    }

    // The service's time, which stands still at 1000 because neither test stores another value. It
    // is atomic so that it can be read from a thread other than the test's.
    std::atomic<double> now{1000};
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

} // namespace

TEST_F(CourseScreensDemoTest, PurchasesPageInAsTheStudentScrollsToTheEnd) {
    // A short phone, so that six rows already fill it.
    useScreen(320, false);
    const int64_t student = signInStudent();
    ASSERT_GT(student, 0);
    // The seeded purchase and twelve more: three pages of six.
    buy(5002, 12);
    // The page size has to be set before the first load, or that load would not be the page of six
    // checked below. The same list object then goes to the screen, so pages fetched by scrolling
    // show up here as well.
    auto list = MVCourseDealInfoListModel::initWithUserId(student, MVCourseDealListStrategyDefault);
    list->setLimit(6);
    ASSERT_TRUE(loadFirstPage(list));
    ASSERT_EQ(list->list().size(), 6u);
    auto screen = MVStudentCourseController::initWithCourseList(list);
    push(screen);
    const auto table = screen->tableView();
    EXPECT_TRUE(footerShown(table));

    // Row counts seen so far, starting with the page that was loaded before the screen opened.
    std::vector<size_t> rows = {static_cast<size_t>(table->numberOfRowsInSection(0))};
    // Two pulls are enough for 6, 12 and 13 rows; the limit of four ends the loop if the footer
    // never goes away.
    for (int pull = 0; pull < 4 && footerShown(table); ++pull) {
        scrollToEnd(table);
        const size_t before = rows.back();
        // Waits on the model, since the drag only starts the request. With 6 rows before, a list
        // of 12 ends the wait, and so does a list that has no more to give. The table is counted
        // after settling.
        ASSERT_TRUE(loop().runUntil([&] { return list->list().size() > before || !list->hasMore(); }));
        driver->settle();
        rows.push_back(static_cast<size_t>(table->numberOfRowsInSection(0)));
    }
    // A fling may carry past a page that lands mid-flight into the next one.
    EXPECT_EQ(rows.front(), 6u);
    EXPECT_EQ(rows.back(), 13u);
    // The counts may read 6, 12, 13 or jump from 6 to 13, so the check is that they never fall,
    // not that each page is seen by itself.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end()));
    EXPECT_FALSE(footerShown(table));
    // Every page went into the opener's list: newest first, the seeded purchase of Lily's first course last.
    ASSERT_EQ(list->list().size(), 13u);
    // A set drops repeated ids, so 13 distinct ids show that no purchase was delivered twice
    // across a page boundary.
    std::set<int64_t> purchases;
    for (const auto& item : list->list())
        purchases.insert(std::dynamic_pointer_cast<MVCourseDealInfoModel>(item)->dealId);
    EXPECT_EQ(purchases.size(), 13u);
    auto last = std::dynamic_pointer_cast<MVCourseDealInfoModel>(list->list().back());
    EXPECT_EQ(last->courseId, 5001);
    // The end of the list is in view.
    auto oldest = std::dynamic_pointer_cast<MVCourseNoAvatarCell>(table->cellForRowAtIndexPath({0, 12}));
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->courseNameLabel()->text(), "Everyday English with Lily");
    // Row 11 sits just before the seeded purchase and is one of the twelve bought above, so it
    // carries the name of course 5002.
    auto newer = std::dynamic_pointer_cast<MVCourseNoAvatarCell>(table->cellForRowAtIndexPath({0, 11}));
    ASSERT_TRUE(newer);
    EXPECT_EQ(newer->courseNameLabel()->text(), "Phonics Songs");
    EXPECT_EQ(newer->priceLabel()->text(), "￥9");
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("course_student_courses_demo").empty());
}

TEST_F(CourseScreensDemoTest, TeacherCoursesAndBuyersAsTheCatalogueListsThem) {
    // The screens have to be registered before makeScreen can build one from its name.
    registerCourseScreens();
    signInStudent();
    // The teacher page names only the teacher: the screen loads its own list.
    auto screen = std::dynamic_pointer_cast<MVTeacherCourseController>(MVScreenRegistry::makeScreen(
        "MVTeacherCourseController", {{"teacherId", demo::DemoAccounts::kDemoTeacherMid}, {"courseChannel", 11}}));
    ASSERT_TRUE(screen);
    push(screen);
    const auto table = screen->tableView();
    // The screen was pushed with no list, so the rows appear only after its own request is
    // answered.
    ASSERT_TRUE(loop().runUntil([&] { return table->numberOfRowsInSection(0) == 4; }));
    driver->settle();
    std::vector<std::string> titles;
    for (long i = 0; i < 4; ++i)
        titles.push_back(std::dynamic_pointer_cast<MVCourseNoAvatarCell>(table->cellForRowAtIndexPath({0, i}))
                             ->courseNameLabel()
                             ->text());
    EXPECT_EQ(titles, (std::vector<std::string>{"Everyday English with Lily", "Phonics Songs", "Starter English",
                                                "Exam Speaking"}));
    EXPECT_FALSE(footerShown(table));
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("course_teacher_courses_demo").empty());
    // Row 2 is the third title, "Starter English", so the page that opens must be for course 6001.
    // Its channel must be the 11 given to the teacher screen, which shows that the screen passes
    // its own channel on.
    ASSERT_TRUE(driver->tap(table->cellForRowAtIndexPath({0, 2})));
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVOfficialCourseDetailController>(navigation->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->course()->courseId, 6001);
    EXPECT_EQ(page->channel(), 11);
    // Back to the root, so that the buyers screen is not pushed on top of the course page.
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();

    // The buyers of Lily's first course: the demo student, under the course's sales.
    auto buyers = MVCourseStudentListModel::initWithCourseId(5001);
    ASSERT_TRUE(loadFirstPage(buyers));
    // The list is loaded already, so the row can be read right after the push. The 11 given here
    // is the number in the title; the list itself holds one buyer, so the title does not count
    // rows.
    auto buyersScreen = MVCourseStudentsController::initWithCourseStudentListModel(buyers, 11);
    push(buyersScreen);
    EXPECT_EQ(title(*buyersScreen), "购买的人(11)");
    ASSERT_EQ(buyersScreen->tableView()->numberOfRowsInSection(0), 1);
    auto row = std::dynamic_pointer_cast<MVCourseBuyerCell>(buyersScreen->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->nameLabel()->text().empty());
    EXPECT_EQ(row->totalLabel()->text(), "购买30分钟");
    EXPECT_FALSE(footerShown(buyersScreen->tableView()));
}
