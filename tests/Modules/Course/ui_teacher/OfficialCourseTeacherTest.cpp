// The official course page in the teacher edition: read-only, with no bar, no customer service and a menu that
// only shares.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "CourseUI/MVOfficialCourseDetailController.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Cell/MVTitleButtonTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/MVNavigationController.h"

#include "ui/TableView.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

using Page = MVOfficialCourseDetailController;

// Stands alone on ShellTest, which supplies the service, the loop and the API paths, and adds its
// own window, navigation stack and driver. The test sets every answer first and only then pushes
// the page, because the page starts asking as soon as it is shown.
class OfficialCourseTeacherTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        window = testing_support::makePhoneWindow();
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    void TearDown() override {
        // The driver was built on the window, so it goes first. The window follows and lets go of
        // its root controller before the fixture does, and all three are gone before the base
        // takes its own setup down.
        driver.reset();
        window.reset();
        navigation.reset();
        ShellTest::TearDown();
    }
    // Pushes without animation and asks for the view so that it is loaded now. It does not wait
    // for replies: a test that needs loaded data has to run the loop itself afterwards.
    void push(const std::shared_ptr<ui::ViewController>& screen) {
        navigation->pushViewController(screen, false);
        screen->view();
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        // A failed save gives an empty string, so callers check the result with empty().
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(OfficialCourseTeacherTest, TheTeacherEditionShowsNoBarAndOnlyShares) {
    // Everything below holds only for the teacher edition, so a wrong configuration stops the test
    // here rather than failing each check in turn.
    ASSERT_TRUE(MVAppConfigManager::isTeacher());
    // The kid has to be the id the page is opened with further down, 6001.
    service->on(apiPath("ugc/curriculum/detail"), FakeReply::envelope({{"ent",
                                                                        {{"info",
                                                                          {{"kid", 6001},
                                                                           {"ctype", 1},
                                                                           {"title", "Starter English"},
                                                                           {"price", 19900},
                                                                           {"duration", 12000}}}}}}));
    service->on(apiPath("ugc/curriculum/official/teachers"),
                FakeReply::envelope({{"ent",
                                      {{"offset", 1},
                                       {"more", false},
                                       {"items", json::array({{{"user_info", {{"id", 3100}, {"name", "Lily"}}}}})}}}}));
    service->on(apiPath("ugc/curriculum/buyone"), FakeReply::envelope({{"ent", {{"items", json::array()}}}}));
    // One customer service entry is on offer here, so the later check that this path got no
    // request shows that the page never asked, not that there was nobody to show.
    service->on(apiPath("ugc/curriculum/onlineservice/get"),
                FakeReply::envelope({{"ent", {{"items", json::array({{{"id", 1}}})}}}}));
    auto page = Page::initWithCourseId(6001);
    push(page);
    // Three things must be over before the checks: the hint is gone and both lists have had a
    // reply. The student list is tested for a response and not for rows, so an empty list does not
    // hold up the wait.
    ASSERT_TRUE(loop().runUntil([&] {
        return UIViewControllerLoad::hintType(*page) == QBHintTypeNone && page->courseTeacherListModel() &&
               page->courseTeacherListModel()->response() && page->courseStudentListModel()->response();
    }));
    driver->settle();

    const auto call = page->bnCall();
    ASSERT_TRUE(call);
    // The buttons are built and hidden rather than left out, which is why they can be asked for
    // their state here.
    EXPECT_TRUE(call->isHidden());
    EXPECT_TRUE(page->bnReserve()->isHidden());
    EXPECT_TRUE(page->bnServicer()->isHidden());
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/curriculum/onlineservice/get")).empty());
    EXPECT_FALSE(page->canFreeTrial());
    EXPECT_TRUE(page->servicerButtonHidden());
    // With no bar at the bottom the table keeps no room for one.
    EXPECT_EQ(page->tableView()->contentInset().bottom, 0);
    EXPECT_EQ(page->heightForRowAtIndexPath(*page->tableView(), {Page::SectionSpacer, 0}), 30);
    // The page is asked for the cell directly as the table's data source, so the row need not be
    // scrolled into sight. The cast gives null for any other kind of cell, which the next
    // assertion catches.
    auto titleRow = std::dynamic_pointer_cast<MVTitleButtonTableViewCell>(
        page->cellForRowAtIndexPath(*page->tableView(), {Page::SectionTitle, 0}));
    ASSERT_TRUE(titleRow);
    EXPECT_TRUE(titleRow->button()->isHidden());
    // The bar never changes once built.
    const auto title = call->titleForState(ui::ControlStateNormal);
    // Called once more by hand on the finished page: the title must equal the one read just
    // before, and the hidden button must not come back.
    page->setButtonTitle();
    EXPECT_EQ(call->titleForState(ui::ControlStateNormal), title);
    EXPECT_TRUE(page->bnServicer()->isHidden());

    page->onMore();
    auto helpers = QBActionSheetHelper::liveHelpers();
    ASSERT_FALSE(helpers.empty());
    std::vector<std::string> titles;
    for (const auto& item : helpers.back()->items())
        titles.push_back(item->title());
    // Comparing the whole list checks the order too, and any extra item in the menu fails the
    // test.
    EXPECT_EQ(titles, (std::vector<std::string>{"分享", "取消"}));
    // The sheet is dismissed and the driver settled before the screenshot, so that the picture
    // shows the page itself.
    helpers.back()->actionSheet()->dismissWithClickedButtonIndex(0, false);
    driver->settle();
    EXPECT_FALSE(screenshot("official_course_teacher_edition").empty());
}

} // namespace
