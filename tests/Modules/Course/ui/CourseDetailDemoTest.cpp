// The teacher-made course page against the demo service: the demo student opens Lily's second course from her
// page and buys it, and the balance moves once for all the taps.

#include "Modules/CourseUITest.h"

#include "DemoAccounts.h"
#include "DemoService.h"

#include "CourseUI/MVCourseDetailController.h"
#include "CourseUI/MVCourseDetailServices.h"
#include "CourseUI/MVCourseScreens.h"

#include "AppConfig/MVAppConfigManager.h"
#include "PeopleUI/MVTeacherDetailController.h"
#include "PeopleUI/MVTeacherPageServices.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/Alert/QBAlertView.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "support/FakeServices.h"

#include "platform/net/HttpClient.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr char kDetailDemoSalt[] = "Qe7Lw2Nd5Rx8Tz3Vb6Hk";

class CourseDetailDemoTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        testing_support::FakeAppConfigService::install();
        demo::DemoServiceOptions options;
        options.clock = [this] { return now.load(); };
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kDetailDemoSalt, std::move(options));
        MVCourseDetailServices::shared().callStatus = [] { return int64_t{0}; };
    }

    void TearDown() override {
        MVCourseDetailServices::reset();
        MVTeacherPageServices::reset();
        MVScreenRegistry::registerScreen(MVCourseDetailController::kClassName, nullptr);
        demoService.stop();
        CourseUITest::TearDown();
    }

    void signInStudent() { ASSERT_TRUE(testing_support::demoSignIn(*account, demo::DemoAccounts::kDemoPhone, 1)); }

    // Cents, as the wallet reads them.
    int64_t balance() {
        auto data = testing_support::demoPost("transaction/getuserbalance").data;
        EXPECT_TRUE(data);
        return data ? static_cast<int64_t>(std::llround(data->value("balance", 0.0) * 100)) : -1;
    }

    std::vector<std::shared_ptr<QBAlertView>> alerts() const {
        std::vector<std::shared_ptr<QBAlertView>> found;
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto alert = std::dynamic_pointer_cast<QBAlertView>(view); alert && !alert->isHiding())
                found.push_back(alert);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return found;
    }

    std::atomic<double> now{1000};
    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
};

} // namespace

TEST_F(CourseDetailDemoTest, TheStudentOpensLilysCourseFromHerPageAndBuysItOnce) {
    registerCourseScreens();
    signInStudent();
    ASSERT_GT(account->midValue, 0);
    const int64_t before = balance();

    // The status explanation has been seen on this phone.
    MVAppConfigManager::sharedManager()->setShowTeacherStatusExplainViewCount(1);
    auto lily = MVTeacherModel::create();
    lily->mid = demo::DemoAccounts::kDemoTeacherMid;
    auto teacherPage = std::make_shared<MVTeacherDetailController>(lily);
    push(teacherPage);
    // The loading cover stays over the page until Lily's profile is in, which on a busy machine is after settling.
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*teacherPage) != QBHintTypeLoading; }));
    driver->settle();
    ASSERT_TRUE(driver->tap(teacherPage->segmentView()->buttonAtIndex(MVTeacherDetailController::kSegmentCourses)))
        << driver->lastError();
    const auto table = teacherPage->tableView();
    ASSERT_TRUE(loop().runUntil([&] { return table->numberOfRowsInSection(1) >= 2; }));
    driver->settle();
    // Lily's second course, "Phonics Songs", which the demo student has not bought.
    ASSERT_TRUE(driver->tap(table->cellForRowAtIndexPath({1, 1})));
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVCourseDetailController>(navigation->topViewController());
    ASSERT_TRUE(page);
    ASSERT_TRUE(loop().runUntil([&] { return page->hasMenu(); }));
    driver->settle();
    EXPECT_EQ(page->course()->courseId, 5002);
    EXPECT_EQ(page->channel(), 11);
    EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal), "购买课程(￥9)");

    // Two taps, a confirmation, then more taps while the purchase is on its way.
    ASSERT_TRUE(driver->tap(page->bnCall()));
    // A second tap that reaches the button before the alert covers it.
    page->onCall();
    auto shown = alerts();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥9购买课程，课程需在有效期内完成。");
    shown[0]->onRightButton(*shown[0]->rightButton());
    page->onCall();
    page->onCall();
    ASSERT_TRUE(loop().runUntil([&] { return page->courseDealInfo() != nullptr; }));
    driver->settle();
    EXPECT_EQ(page->bnCall()->titleForState(ui::ControlStateNormal), "呼叫(剩余20分钟)");
    EXPECT_EQ(balance(), before - 900);

    // The booking screen of Lily follows the purchase.
    auto booking = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    ASSERT_TRUE(booking);
    EXPECT_EQ(booking->className(), "MVOtherScheduleViewController");
    navigation->popViewControllerAnimated(false);
    driver->settle();
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("course_detail_demo_bought").empty());
    int bought = 0;
    for (const auto& entry : demoService->requestLog())
        if (entry.value("path", std::string()).ends_with("ugc/curriculum/buy"))
            ++bought;
    EXPECT_EQ(bought, 1);
}
