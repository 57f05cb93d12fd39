// The two student homes: the segment and the pages, the course flags and dot, the search button and the
// course page's refresh on activation.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "Home/MVHomeCoursePage.h"
#include "Home/MVHomePagesController.h"
#include "Home/MVHomeScreens.h"

#include "Discovery/MVDiscoveryScreens.h"
#include "Discovery/MVHomeTeacherTabController.h"
#include "Discovery/MVRecommendUserListModel.h"
#include "Discovery/MVSearchTeacherController.h"
#include "MainStores/MVUserParameterManager.h"

#include "Interface/Badge/QBBadgeView.h"
#include "Interface/Badge/UIView+QBBadge.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/NotificationCenter.h"
#include "ui/CollectionView.h"
#include "ui/PullToRefresh.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// A course page that counts what the home asks of it.
struct FakeCoursePage : ui::ViewController, MVHomeCoursePage {
    // The counts run on across openings, so tests take a reading after open() and compare against
    // that reading plus the expected calls.
    int fetches = 0;
    int staleMarks = 0;
    std::shared_ptr<ui::ScrollView> scroll = ui::View::create<ui::ScrollView>();
    void fetchDataIfNeeded() override { ++fetches; }
    void setNeedsFetchData() override { ++staleMarks; }
    std::shared_ptr<ui::ScrollView> coursePageScrollView() override { return scroll; }
};

class StudentHomesTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        registerDiscoveryScreens();
        registerHomeScreens();
        course = std::make_shared<FakeCoursePage>();
        // Both names hand out the same fake, so whichever course page a home asks for, its calls
        // land in one pair of counters. The lambda captures the fixture and reads `course` when
        // the screen is made, so `course` has to be set before a home opens.
        for (const char* name : {"MVRecommendCourseTabViewController", "MVCourseCategoryDetailController"})
            MVScreenRegistry::registerScreen(name, [this](const json&) { return course; });
        window = testing_support::makePhoneWindow();
        driver = std::make_unique<ui::TestDriver>(window);
        json items = json::array();
        // Six teachers with distinct ids. The count is tied to the reply's offset below and to the
        // size open() waits for: change one and the others must follow.
        for (int64_t mid = 1; mid <= 6; ++mid)
            items.push_back({{"user_info", {{"id", mid}, {"name", "Teacher " + std::to_string(mid)}}},
                             {"status", 1},
                             {"duration", 5400}});
        // Each path gets the same single full page; `more` is false, so the list ends at six
        // entries.
        for (const char* path : {MVRecommendUserListModel::kPath, MVRecommendUserListModel::kKidsPath})
            service->on(apiPath(path),
                        FakeReply::envelope({{"ent", {{"offset", 6}, {"more", false}, {"items", items}}}}));
        // The flags live in a shared manager, so both start cleared: the dot test expects no
        // visible dot straight after opening.
        auto flags = MVUserParameterManager::sharedManager();
        flags->setCourseTabHasNew(false);
        flags->setCourseCellHasNew(false);
    }

    void TearDown() override {
        // The screens go before the driver and the window, and the base tears down last, so no
        // member here still holds a screen by then.
        navigation.reset();
        home.reset();
        driver.reset();
        window.reset();
        course.reset();
        ShellTest::TearDown();
    }

    // The home as the tab bar holds it: in a navigation controller whose shared bar is hidden.
    template <class Home> void open(const char* className) {
        home = std::dynamic_pointer_cast<MVHomePagesController>(MVScreenRegistry::makeScreen(className));
        // The cast also fails on a null home, so this covers a class name that made no screen or
        // one of another type. With the base class as `Home` it only proves that the screen is a
        // pages controller.
        ASSERT_TRUE(std::dynamic_pointer_cast<Home>(home));
        navigation = std::make_shared<MVNavigationController>(home);
        navigation->setNavigationBarHidden(true, false);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver->settle();
        auto teachers = home->teacherPage();
        ASSERT_TRUE(teachers);
        // A filled list is not enough: the pull-to-refresh must exist and have stopped as well, or
        // its movement could still be under way when a test taps or swipes.
        ASSERT_TRUE(loop().runUntil([&] {
            auto refresh = ui::PullToRefreshView::of(*teachers->collectionView());
            return teachers->userListModel()->list().size() == 6 && refresh &&
                   refresh->state() == ui::PullToRefreshState::Stopped;
        }));
        driver->settle();
    }

    // May return null, when the segment has no such button or its label has no badge view; callers
    // check that before they read the dot.
    std::shared_ptr<QBBadgeView> courseDot() {
        auto button = home->segmentView()->buttonAtIndex(MVHomePagesController::kCoursePage);
        return button ? UIViewQBBadge::qb_badgeView(*button->titleLabel()) : nullptr;
    }

    // Returns the file's path, or an empty string when saving failed, so a caller tests for
    // failure with empty().
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<FakeCoursePage> course;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVHomePagesController> home;
    std::shared_ptr<MVNavigationController> navigation;
};

} // namespace

TEST_F(StudentHomesTest, SegmentTapsAndSwipesSwitchPagesAndClearTheCourseFlags) {
    for (const char* className : {MVHomeForStudentController::kClassName, MVHomeForKidsViewController::kClassName}) {
        SCOPED_TRACE(className);
        open<MVHomePagesController>(className);
        auto flags = MVUserParameterManager::sharedManager();
        // Raised only after opening, so the checks below do not depend on what the opening does to
        // the flags.
        flags->setCourseTabHasNew(true);
        flags->setCourseCellHasNew(true);
        // Read anew for each class: the second home uses the same fake, which still carries the
        // first one's fetches.
        const int fetches = course->fetches;

        ASSERT_TRUE(driver->tap(home->segmentView()->buttonAtIndex(1)));
        driver->settle();
        EXPECT_EQ(home->pageView()->currentIndex(), 1u);
        EXPECT_EQ(course->fetches, fetches + 1);
        // Page 1 clears the tab's flag only; the entry marker inside the tab stays.
        EXPECT_FALSE(flags->courseTabHasNew());
        EXPECT_TRUE(flags->courseCellHasNew());
        // scrollsToTop follows the page on show: set on its scroll view and cleared on the
        // other's. The swipe below hands it back to the teachers.
        EXPECT_TRUE(course->scroll->scrollsToTop());
        EXPECT_FALSE(home->teacherPage()->collectionView()->scrollsToTop());

        // A swipe back to the teachers selects segment 0 and clears both.
        const auto& pages = home->pageView()->scrollView();
        ASSERT_TRUE(driver->swipe(pages, {300, 0}));
        driver->settle();
        EXPECT_EQ(home->segmentView()->selectedSegmentIndex(), 0u);
        EXPECT_EQ(home->pageView()->currentIndex(), 0u);
        EXPECT_FALSE(flags->courseCellHasNew());
        EXPECT_TRUE(home->teacherPage()->collectionView()->scrollsToTop());
        // The class name in the file name keeps the second pass from overwriting the first
        // picture.
        EXPECT_FALSE(screenshot(std::string("home_") + className).empty());
    }
}

TEST_F(StudentHomesTest, GeneralHomeShowsTheCourseDotOnlyWhileTheTeachersShow) {
    open<MVHomeForStudentController>(MVHomeForStudentController::kClassName);
    auto flags = MVUserParameterManager::sharedManager();
    // Before any news the badge view may be missing or merely hidden; both count as no dot.
    EXPECT_TRUE(!courseDot() || courseDot()->isHidden());

    const int stale = course->staleMarks;
    flags->setCourseTabHasNew(true);
    // Setting the flag and posting must together mark the course page stale exactly once: with a
    // reading of 0 before, 1 is expected after, not 2.
    flags->postStatusChangedNotification();
    ASSERT_TRUE(courseDot());
    EXPECT_FALSE(courseDot()->isHidden());
    EXPECT_EQ(course->staleMarks, stale + 1);

    // On the course page the dot goes; the flag is cleared by that switch.
    home->segmentViewClickedAtIndex(*home->segmentView(), 1);
    // The click handler was called directly, without a tap on the segment, so the selection is
    // moved by hand to match the page.
    home->segmentView()->setSelectedSegmentIndex(1);
    EXPECT_TRUE(courseDot()->isHidden());
    // News arriving while the course page shows leaves the flag raised, as no page switch follows
    // to clear it, yet the dot stays hidden.
    flags->setCourseTabHasNew(true);
    flags->postStatusChangedNotification();
    EXPECT_TRUE(courseDot()->isHidden());
    EXPECT_TRUE(flags->courseTabHasNew());
}

TEST_F(StudentHomesTest, ActivationOnTheTeachersMarksTheCourseTabStaleWithoutFetching) {
    open<MVHomeForStudentController>(MVHomeForStudentController::kClassName);
    const int fetches = course->fetches;
    const int stale = course->staleMarks;
    // Called directly in place of a real activation. With the teachers in front the course page is
    // only marked: readings of 0 and 0 must become one stale mark and still no fetch.
    home->didBecomeActive();
    EXPECT_EQ(course->staleMarks, stale + 1);
    EXPECT_EQ(course->fetches, fetches);
}

TEST_F(StudentHomesTest, SearchButtonPresentsTeacherSearchWithItsDismissButton) {
    open<MVHomeForKidsViewController>(MVHomeForKidsViewController::kClassName);
    ASSERT_TRUE(home->bnFilter());
    ASSERT_TRUE(driver->tap(home->bnFilter()));
    driver->settle();
    // The search comes up in a navigation controller of its own, not pushed on the home's, so it
    // is looked up as the top of the presented stack.
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(home->presentedViewController());
    ASSERT_TRUE(presented);
    auto search = std::dynamic_pointer_cast<MVSearchTeacherController>(presented->topViewController());
    ASSERT_TRUE(search);
    // As the presented stack's top screen it is closed by dismissing, not by going back to the
    // home, hence the button.
    EXPECT_TRUE(search->showDismissButton());
}
