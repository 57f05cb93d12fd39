// The teacher page's bar over its header picture: clear at the top with a white title, which has to read on the
// picture.

#include "Modules/ShellTest.h"
#include "support/TitleContrast.h"

#include "PeopleUI/MVTeacherDetailController.h"
#include "PeopleUI/MVTeacherPageScreens.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Fixture that owns the window and its driver. The test builds the rest itself, because the
// account and the server's reply have to be in place before the page opens.
class HeaderBarTitleTest : public ShellTest {
protected:
    void TearDown() override {
        // The driver works on the window, so it goes first, and both go before the base fixture.
        driver.reset();
        window.reset();
        ShellTest::TearDown();
    }

    std::shared_ptr<ui::Window> window;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(HeaderBarTitleTest, TheTeacherPagesWhiteTitleReadsOverItsHeader) {
    constexpr int64_t kTeacher = 7001;
    account->midValue = 5001;
    account->userSignIn = true;
    service->on(apiPath("profile/teacher/other"),
                FakeReply::envelope({{"user_info", {{"id", kTeacher}, {"name", "Emma"}, {"cate", 2}}}, {"status", 1}}));
    registerTeacherPageScreens();
    // The status bar is shown, so the bar is laid out and measured beneath it.
    ui::Window::setStatusBarHidden(false);
    window = testing_support::makePhoneWindow();
    auto navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    driver = std::make_unique<ui::TestDriver>(window);
    driver->settle();

    // Made by name from the user's data, so the page has a name before the server answers.
    auto page = std::dynamic_pointer_cast<MVTeacherDetailController>(MVScreenRegistry::makeScreen(
        "MVTeacherDetailController", {{"user", {{"id", kTeacher}, {"name", "Emma"}, {"cate", 2}}}}));
    ASSERT_TRUE(page);
    navigation->pushViewController(page, false);
    // The page asks for the teacher once it is shown; waiting for that request before settling
    // keeps the picture from being taken too early.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("profile/teacher/other")).empty(); }));
    driver->settle();
    window->layoutIfNeeded();

    auto title = page->navTitleLabel();
    ASSERT_TRUE(title);
    ASSERT_EQ(title->textColor(), ui::Color::whiteColor()) << "at the top the bar is clear with a white title";
    // With no text there would be no letters to measure, and the contrast would say nothing.
    ASSERT_FALSE(title->text().empty());
    auto contrast =
        home_test::contrastUnder(*driver, *title, testing_support::screenshotPath("teacher_page_bar_title.png"));
    // The measurement can come back empty, so it is checked before its value is read.
    ASSERT_TRUE(contrast);
    // The large-text measure of the accessibility guidelines.
    EXPECT_GE(*contrast, 3.0) << "the white title does not stand out from the header picture";
}
