// Mia makes a target on the demo service through the form and lands on its page, which lists the courses
// recommended for her choice; its menu then deletes it again.

#include "DemoAccounts.h"
#include "DemoService.h"
#include "Modules/CourseUITest.h"

#include "TargetUI/MVCreateOrEditTargetController.h"
#include "TargetUI/MVTargetDetailController.h"
#include "TargetUI/MVTargetScreens.h"

#include "Target/MVTargetRequest.h"

#include "Interface/ItemPicker/MVSelectItemViewController.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using nlohmann::json;

namespace {

constexpr char kSalt[] = "TgtFlowSaltQ7mZ2pX9";

class TargetDemoFlowTest : public CourseUITest {
protected:
    // The screens are registered before the test asks MVScreenRegistry for the form by its class
    // name. The service keeps its state in this fixture's own temporary directory.
    void SetUp() override {
        CourseUITest::SetUp();
        registerTargetScreens();
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kSalt);
    }
    void TearDown() override {
        // Driver, window and navigation are let go while the service still runs, so that screens
        // they hold are not left talking to one that has stopped.
        driver.reset();
        window.reset();
        navigation.reset();
        demoService.stop();
        CourseUITest::TearDown();
    }
    // An ASSERT in a void helper ends the helper, not the test, so a failed sign-in is recorded
    // and the test body still carries on.
    void signIn() { ASSERT_TRUE(testing_support::demoSwitchTo(*account, demo::DemoAccounts::kDemoPhone, 1)); }
    // Runs the form's row handler, which pushes a picker, and taps the cell with the text there.
    // The search is kept to the picker's view because the form below may show the same words.
    void choose(const std::shared_ptr<MVCreateOrEditTargetController>& form,
                void (MVCreateOrEditTargetController::*row)(), const std::string& text) {
        ((*form).*row)();
        driver->settle();
        auto picker = std::dynamic_pointer_cast<MVSelectItemViewController>(navigation->topViewController());
        ASSERT_TRUE(picker);
        auto cell = driver->findViewWithText(text, picker->view());
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->tap(cell));
        driver->settle();
        ASSERT_EQ(navigation->topViewController(), form);
    }

    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

} // namespace

TEST_F(TargetDemoFlowTest, AStudentMakesATargetAndSeesItsRecommendedCourses) {
    signIn();
    auto form = std::dynamic_pointer_cast<MVCreateOrEditTargetController>(
        MVScreenRegistry::makeScreen(MVCreateOrEditTargetController::kClassName));
    ASSERT_TRUE(form);
    push(form);
    ASSERT_TRUE(loop().runUntil([&] { return form->templateLoaded(); }));
    driver->settle();
    // The goal depends on the type and the hours on both, and a goal can bring its own recommended
    // hours, so the hours are picked last for the 20 to stand.
    choose(form, &MVCreateOrEditTargetController::onTypeRow, "日常口语");
    choose(form, &MVCreateOrEditTargetController::onGoalRow, "系统课程");
    choose(form, &MVCreateOrEditTargetController::onHoursRow, "20小时");
    form->briefTextView()->setText("Talk about school in English.");
    form->onOk();

    std::shared_ptr<MVTargetDetailController> detail;
    // The top screen is looked up afresh at each poll, as the form gives way to the detail screen.
    // The cast yields null until then, and the order of the conditions keeps that null from being
    // used.
    ASSERT_TRUE(loop().runUntil([&] {
        detail = std::dynamic_pointer_cast<MVTargetDetailController>(navigation->topViewController());
        return detail && detail->hasLoaded() && detail->courseList() &&
               detail->tableView()->numberOfRowsInSection(MVTargetDetailController::kRecommendSection) > 0;
    }));
    driver->settle();
    // Home and the detail screen: the form was replaced, not left underneath.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(detail->targetDetail()->target->subsubjectId, 12);
    EXPECT_EQ(detail->targetDetail()->target->duration, 20 * 3600);
    EXPECT_TRUE(driver->findViewWithText("日常口语 · 系统课程"));
    EXPECT_TRUE(driver->findViewWithText("推荐课程"));
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("target-demo-new-target-phone.png")));

    // Gone again through its menu.
    const int64_t id = detail->targetId();
    detail->deleteTarget();
    ASSERT_TRUE(loop().runUntil([&] { return navigation->topViewController() == home; }));
    // Unset means no answer yet; either callback fills it and ends the wait. Only a failure that
    // brought a message then passes the last check.
    std::optional<std::string> refusal;
    MVTargetRequest::getTargetDetailWithTargetId(
        id, [&](const std::shared_ptr<MVTargetDetailModel>&) { refusal = ""; },
        [&](const QBError& error) { refusal = error.errMessage.value_or(""); });
    ASSERT_TRUE(loop().runUntil([&] { return refusal.has_value(); }));
    EXPECT_FALSE(refusal->empty());
}
