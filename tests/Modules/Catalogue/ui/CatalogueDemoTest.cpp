// The subject page and the group page against the demo service's catalogue, signed in as the demo student, with
// the pictures the service serves; phone and pad pictures kept to look at.

#include "Modules/CourseUITest.h"

#include "DemoAccounts.h"
#include "DemoService.h"

#include "CatalogueUI/MVAllCourseGroupsController.h"
#include "CatalogueUI/MVAllCourseSubjectsController.h"
#include "CatalogueUI/MVCatalogueScreens.h"
#include "CatalogueUI/MVCatalogueSearchCourseSource.h"
#include "CatalogueUI/MVCourseCategoryDetailController.h"
#include "CatalogueUI/MVCourseGroupCollectionViewCell.h"
#include "CatalogueUI/MVCourseGroupDetailController.h"
#include "CatalogueUI/MVCourseSubjectCell.h"
#include "CatalogueUI/MVRecommendCourseTabViewController.h"
#include "CatalogueUI/MVSearchCourseNameCell.h"

#include "Catalogue/MVTeacherCourseManager.h"
#include "CourseUI/MVCourseHasAvatarCell.h"
#include "CourseUI/MVTeacherMyCourseController.h"
#include "Discovery/MVSearchTeacherController.h"
#include "Home/MVHomePagesController.h"
#include "Home/MVHomeScreens.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "support/FakeServices.h"

#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

using nlohmann::json;

namespace {

// Opens the catalogue's screens against a demo service that runs inside the test, and checks what
// they show. Set-up starts the service on a temporary folder with the demo fixtures and signs the
// student in. A test pushes a controller, waits until its data has arrived, compares it with the
// fixtures and saves a picture. The expected titles, counts and ids come from those fixtures, so
// changing them means changing these tests. The last test also switches accounts, to show that a
// teacher's pin reaches the course tab the student sees.
constexpr char kCatalogueDemoSalt[] = "Qm4Lx8Tv2Rp6Wd9Zk3Jh";

// Members are destroyed in reverse order, so the service goes before the temporary folder it works
// in and before the time value its clock reads.
class CatalogueDemoTest : public CourseUITest {
protected:
    // Signing in comes last because it needs the running service.
    void SetUp() override {
        CourseUITest::SetUp();
        registerCatalogueScreens();
        testing_support::FakeAppConfigService::install();
        demo::DemoServiceOptions options;
        // The service takes its time from the fixture's value and not from the system clock, so it
        // stands still during a test.
        options.clock = [this] { return now.load(); };
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kCatalogueDemoSalt, std::move(options));
        signInStudent();
    }

    // Stops the service before the base class takes down the environment it was started in.
    void TearDown() override {
        demoService.stop();
        CourseUITest::TearDown();
    }

    // A failed sign-in is a fatal failure within SetUp, and googletest then skips the test body.
    void signInStudent() { ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1)); }

    // Settles and lays out after the condition holds, so that cells exist and taps meet views in
    // their final place. On a timeout the assertion leaves just this helper, and the test body
    // goes on.
    void waitUntil(const std::function<bool()>& condition) {
        ASSERT_TRUE(loop().runUntil(condition));
        driver->settle();
        window->layoutIfNeeded();
    }

    // Atomic because the service's clock callback may read it from a thread other than the test's.
    std::atomic<double> now{1000};
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

TEST_F(CatalogueDemoTest, SubjectPageOnPhoneAndPad) {
    // Runs the whole scenario twice, at a width of 375 for the phone and 768 for the pad.
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad);
        useScreen(pad ? 768 : 375, pad);
        auto page = std::make_shared<MVCourseCategoryDetailController>(4);
        page->setCourseChannel(MVCourseEntryChannelCourseTab);
        push(page);
        // Three parts have to be there: the category, the end of the loading hint, and the
        // servicer. Waiting for one alone could let another redraw the page later.
        waitUntil([&] {
            return page->category() && UIViewControllerLoad::hintType(*page) == QBHintTypeNone &&
                   page->servicer() != nullptr;
        });
        EXPECT_EQ(title(*page), "阅读");
        ASSERT_EQ(page->subCategories().size(), 3u);
        EXPECT_EQ(page->subCategories()[1]->title, "绘本阅读");
        // Pictures load separately from the data, so a screenshot taken right away could show
        // empty frames.
        waitForPictures(*driver, window);
        EXPECT_FALSE(screenshot(pad ? "demo_subject_page_pad" : "demo_subject_page_phone").empty());

        // A sub-subject narrows the teacher-made list to its courses.
        auto chip = page->headerView()->subsubjectsView()->subsubjectButtonWithIndex(2);
        ASSERT_TRUE(chip);
        ASSERT_TRUE(driver->tap(chip)) << driver->lastError();
        // The tap marks the page for a refresh; the wait ends when the narrowed list has been
        // dealt with.
        waitUntil([&] { return !page->needRefresh(); });
        // Checks the page's selection and the list's own filter separately, since a highlighted
        // chip does not prove that the list was asked for id 42.
        EXPECT_EQ(page->selectSubsubject()->subsubjectId, 42);
        EXPECT_EQ(page->courseList()->subsubjectId, 42);
        waitForPictures(*driver, window);
        EXPECT_FALSE(screenshot(pad ? "demo_subject_chip_pad" : "demo_subject_chip_phone").empty());
        // Empties the navigation stack so that the pad pass does not start on top of the phone
        // page.
        navigation->popToRootViewControllerAnimated(false);
    }
}

TEST_F(CatalogueDemoTest, TheKidsHomesCourseSegmentShowsItsSubjectsCourses) {
    // The screen is made by its class name from the registry, so the home screens have to be
    // registered first.
    registerHomeScreens();
    auto home = std::dynamic_pointer_cast<MVHomeForKidsViewController>(
        MVScreenRegistry::makeScreen(MVHomeForKidsViewController::kClassName));
    ASSERT_TRUE(home);
    push(home);
    // The course page exists within the home screen before its segment is tapped, so it can be
    // held here and watched while it loads.
    auto page = std::dynamic_pointer_cast<MVCourseCategoryDetailController>(home->coursePage());
    ASSERT_TRUE(page);
    ASSERT_TRUE(driver->tap(home->segmentView()->buttonAtIndex(MVHomePagesController::kCoursePage)))
        << driver->lastError();
    auto& table = *page->tableView();
    // "官方课程" and "个性课程", each with its rows.
    auto rows = [&] {
        // Gives the rows of each section in order, so one comparison checks the layout of the
        // whole table.
        std::vector<long> counts;
        for (long section = 0; section < table.numberOfSections(); ++section)
            counts.push_back(table.numberOfRowsInSection(section));
        return counts;
    };
    // The size is tested before sections 1 and 3 are read, because the table may have fewer
    // sections while loading.
    waitUntil([&] {
        const auto counts = rows();
        return page->category() && UIViewControllerLoad::hintType(*page) == QBHintTypeNone && counts.size() == 4 &&
               counts[1] > 0 && counts[3] > 0;
    });
    // The embedded page must have been given the home screen's own category and channel.
    EXPECT_EQ(page->categoryId(), MVHomeForKidsViewController::kCourseCategoryId);
    EXPECT_EQ(page->courseChannel(), MVHomeForKidsViewController::kCourseChannel);
    EXPECT_EQ(title(*page), "幼儿英语");
    // Sections 0 and 2 hold one row each ahead of their courses; section 1 has one official course
    // and section 3 two others.
    EXPECT_EQ(rows(), (std::vector<long>{1, 1, 1, 2}));
    EXPECT_GT(page->subCategories().size(), 2u);
    auto official = std::dynamic_pointer_cast<MVCourseHasAvatarCell>(table.cellForRowAtIndexPath({1, 0}));
    ASSERT_TRUE(official);
    EXPECT_EQ(official->courseNameLabel()->text(), "Little Stars English");
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("demo_kids_home_courses_phone").empty());
}

TEST_F(CatalogueDemoTest, TeacherSearchShowsTheCatalogueCoursesThatMatch) {
    // Gives the teacher search its source of courses, so it is done before the search screen is
    // created.
    MVCatalogueSearchCourseSource::install();
    auto search = std::make_shared<MVSearchTeacherController>();
    push(search);
    ASSERT_TRUE(driver->type(search->searchBar()->searchField(), "phonics"));
    auto& table = *search->tableView();
    // Section numbers in the search table: the course heading comes directly before its rows.
    constexpr long kCourseHeader = 6;
    constexpr long kCourseRows = 7;
    // Accepts any hint other than loading, and relies on the course rows to tell that results are
    // in.
    waitUntil([&] {
        return search->keyword() == "phonics" && UIViewControllerLoad::hintType(*search) != QBHintTypeLoading &&
               search->numberOfRowsInSection(table, kCourseRows) > 0;
    });
    EXPECT_EQ(search->numberOfRowsInSection(table, kCourseHeader), 1);
    // Three courses, then "查看全部": the catalogue holds more.
    ASSERT_EQ(search->numberOfRowsInSection(table, kCourseRows), 4);
    // Row 0 is a course; the closing row of the section is the link to the full list and has no
    // course name to check.
    auto first = std::dynamic_pointer_cast<MVSearchCourseNameCell>(table.cellForRowAtIndexPath({kCourseRows, 0}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->courseNameLabel()->attributedText()->string(), "Phonics Songs");
    EXPECT_EQ(first->priceLabel()->text(), "￥9");
    // The keyboard would cover part of the results in the saved picture.
    driver->hideKeyboard();
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("demo_search_courses_phone").empty());
}

TEST_F(CatalogueDemoTest, TheCourseTabsMoreTileOpensEverySubject) {
    auto tab = std::make_shared<MVRecommendCourseTabViewController>();
    push(tab);
    // Every list of the tab in, so no later answer redraws the rows under the finger.
    waitUntil([&] {
        return UIViewControllerLoad::hintType(*tab) == QBHintTypeNone && !tab->onDisplaySubjects().empty() &&
               !tab->featuredListModel()->list().empty() && !tab->specialListModel()->list().empty() &&
               !tab->officialCourseListModel()->list().empty() && tab->servicer() != nullptr;
    });
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("demo_course_tab_grid_phone").empty());
    auto& table = *tab->tableView();
    // The section with the subject tiles; it has two rows of four, so row 1 holds the last tiles.
    constexpr long kGrid = 2;
    ASSERT_EQ(table.numberOfRowsInSection(kGrid), 2);
    auto row = std::dynamic_pointer_cast<MVCourseSubjectCell>(table.cellForRowAtIndexPath({kGrid, 1}));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->currentSubjects().size(), 4u);
    // The tile entries are a variant, and the last one is the "more" entry instead of a subject.
    ASSERT_TRUE(std::holds_alternative<MVCourseSubjectMoreEntry>(row->currentSubjects().back()));
    // The views follow the order of the entries, so the last view belongs to the entry checked
    // above.
    ASSERT_TRUE(driver->tap(row->views().back())) << driver->lastError();
    driver->settle();
    auto all = std::dynamic_pointer_cast<MVAllCourseSubjectsController>(navigation->topViewController());
    ASSERT_TRUE(all);
    // All nine subjects are listed here, in three rows of three.
    EXPECT_EQ(all->subjects().size(), 9u);
    EXPECT_EQ(all->tableView()->numberOfRowsInSection(0), 3);
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("demo_all_subjects_phone").empty());
}

TEST_F(CatalogueDemoTest, GroupPage) {
    // The page gets only the group type and has to load the group, its title included, from the
    // service.
    auto page = std::make_shared<MVCourseGroupDetailController>("starter");
    push(page);
    waitUntil([&] { return page->group() && UIViewControllerLoad::hintType(*page) == QBHintTypeNone; });
    EXPECT_EQ(title(*page), "零基础入门");
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("demo_group_page_phone").empty());
}

TEST_F(CatalogueDemoTest, AllGroupsOpensAGroupPage) {
    auto screen = std::make_shared<MVAllCourseGroupsController>();
    push(screen);
    waitUntil([&] { return screen->allGroups().size() == 2; });
    EXPECT_EQ(screen->allGroups()[0]->groupType, "starter");
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("demo_all_groups_phone").empty());
    auto tiles = driver->findViews<MVCourseGroupCollectionViewCell>(window);
    // Checked with ASSERT because both tiles are indexed in the next step.
    ASSERT_EQ(tiles.size(), 2u);
    // Picks the tile by its group, since the order in which the driver finds views need not be the
    // order on screen.
    ASSERT_TRUE(driver->tap(tiles[0]->group()->groupType == "starter" ? tiles[0] : tiles[1])) << driver->lastError();
    driver->settle();
    auto opened = std::dynamic_pointer_cast<MVCourseGroupDetailController>(navigation->topViewController());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->groupType(), "starter");
}

// Follows one pin from the teacher's list to the student's tab, with two refused attempts before
// it.
TEST_F(CatalogueDemoTest, CourseTabFollowsLilysPinAndOnlyTheOwnerPins) {
    auto tab = std::make_shared<MVRecommendCourseTabViewController>();
    push(tab);
    // The list model holds a base type, so each item is cast to a course to read its id.
    auto featuredIds = [&] {
        std::vector<int64_t> ids;
        for (const auto& item : tab->featuredListModel()->list())
            ids.push_back(std::static_pointer_cast<MVCourseInfoModel>(item)->courseId);
        return ids;
    };
    // Used for the first load and again after the refresh. Five featured courses are expected both
    // times, because a pin changes the order and not the number.
    auto loaded = [&] {
        return UIViewControllerLoad::hintType(*tab) == QBHintTypeNone && featuredIds().size() == 5 &&
               !tab->specialListModel()->list().empty() && !tab->officialCourseListModel()->list().empty() &&
               tab->servicer() != nullptr;
    };
    waitUntil(loaded);
    EXPECT_EQ(featuredIds(), (std::vector<int64_t>{5001, 5004, 5005, 5002, 5003}));
    // Two rows of four: seven subjects and "更多".
    ASSERT_EQ(tab->onDisplaySubjects().size(), 8u);
    EXPECT_TRUE(std::holds_alternative<MVCourseSubjectMoreEntry>(tab->onDisplaySubjects().back()));
    EXPECT_EQ(tab->bannerTableViewCell()->validCourses().size(), 1u);
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("demo_course_tab_phone").empty());

    // Sends the pin straight to the service without a screen; a value in the result means it was
    // refused.
    auto pin = [&](int64_t kid) { return testing_support::demoRefusal("ugc/curriculum/top", {{"kid", kid}}); };
    // Replaces the id and token together, so the requests that follow are made as the other
    // account.
    auto signIn = [&](const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        account->midValue = who.mid;
        account->tokenValue = who.token;
    };

    // Neither a student nor another course's teacher moves a course of Lily's or of anyone else.
    EXPECT_TRUE(pin(5002).has_value());
    signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    EXPECT_TRUE(pin(5004).has_value());
    // Lily pins from her own list with the swipe.
    auto mine = MVTeacherMyCourseController::init();
    push(mine);
    // Looks the row up in the shared store, where the position in the list is also the table row.
    // An unlisted course gives -1.
    auto rowOf = [&](int64_t kid) {
        const auto& list = MVTeacherCourseManager::sharedManager()->list();
        for (size_t i = 0; i < list.size(); ++i)
            if (std::static_pointer_cast<MVCourseInfoModel>(list[i])->courseId == kid)
                return static_cast<long>(i);
        return -1L;
    };
    // Greater than 0 rules out both -1, not loaded yet, and 0, already on top, in which case the
    // pin would prove nothing.
    waitUntil([&] { return rowOf(5002) > 0; });
    EXPECT_EQ(rowOf(5001), 0);
    ASSERT_TRUE(mine->canEditRowAtIndexPath(*mine->tableView(), {0, rowOf(5002)}));
    // The swipe action arrives with the Delete style, yet on this screen it pins the course, as
    // the toast and the new order show.
    mine->commitEditingStyle(*mine->tableView(), ui::TableViewCellEditingStyle::Delete, {0, rowOf(5002)});
    waitUntil([&] { return lastToast() == "置顶成功"; });
    EXPECT_EQ(rowOf(5002), 0);
    // Checks the drawn cell as well, since the store could have the new order while the table
    // still shows the old one.
    auto top = std::dynamic_pointer_cast<MVCourseForTeacherHomeCell>(mine->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(top);
    EXPECT_EQ(top->courseNameLabel()->text(), "Phonics Songs");
    navigation->popViewControllerAnimated(false);
    // Back to the student before the refresh, so the new order is seen by an account that did not
    // make the pin.
    signIn(demo::DemoAccounts::kDemoPhone, 1);

    tab->refreshData();
    // The old list already satisfies loaded(), so the first id is tested too; without it the wait
    // could end before the new answer arrives.
    waitUntil([&] { return loaded() && featuredIds().front() == 5002; });
    // Course 5002 moves from fourth place to first and the other four keep their order.
    EXPECT_EQ(featuredIds(), (std::vector<int64_t>{5002, 5001, 5004, 5005, 5003}));
}

} // namespace
