// The official course page's flows against the demo service's catalogue, as the demo student: buying a course
// with levels (the level first, the teacher and the booking after), and the free trial that starts a course call
// through the call manager on the test engine.

#include "Modules/CourseUITest.h"

#include "DemoAccounts.h"
#include "DemoMoneyStore.h"
#include "DemoService.h"

#include "CourseUI/MVOfficialCourseDetailController.h"
#include "CourseUI/MVOfficialCourseSelectLevelController.h"
#include "CourseUI/MVSelectTeacherController.h"

#include "Account/MVAccountManager.h"
#include "Call/MVCallManager.h"
#include "Call/MVCallRequest.h"
#include "Call/MVCallSession.h"
#include "Call/MVCallSessionContext.h"
#include "Call/MVRtcAgoraKit.h"
#include "CallUI/MVCallScreens.h"
#include "Discovery/MVUserCell.h"
#include "People/MVProfileManager.h"

#include "Interface/Alert/QBAlertView.h"
#include "Interface/Alert/QBAlertViewHelper.h"
#include "Interface/Cell/MVTitleButtonTableViewCell.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Rows/MVTitleAvatarDetailTableViewCell.h"
#include "Interface/Screens/MVScreenRegistry.h"

#include "support/FakeServices.h"
#include "support/TestRtcEngine.h"

#include "platform/Files.h"
#include "platform/HttpActivity.h"
#include "platform/Settings.h"
#include "platform/net/HttpClient.h"
#include "ui/CollectionView.h"
#include "ui/TableView.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using nlohmann::json;

namespace {

constexpr char kOfficialDemoSalt[] = "Qm4Vt8Lp2Xr6Nz9Bk3Wd";
constexpr char kOfficialDemoCallSalt[] = "864209";

using Page = MVOfficialCourseDetailController;

// The student's phone as the call manager sees it: free to call, with the microphone allowed.
class ReadyPhone : public MVCallSessionContext {
public:
    int64_t ownStatus() const override { return MVProfileManager::kStatusAvailable; }
    void requestMicrophoneAccess(std::function<void()> granted) override { granted(); }
};

class OfficialCourseDemoTest : public CourseUITest {
protected:
    void SetUp() override {
        CourseUITest::SetUp();
        requestsBefore = platform::HttpActivity::countsFor("");
        testing_support::FakeAppConfigService::install();
        platform::Settings::shared().set(MVCallRequest::kCallKeySaltSetting, kOfficialDemoCallSalt);
        demo::DemoServiceOptions options;
        options.callKeySalt = kOfficialDemoCallSalt;
        options.clock = [clock = loop().sharedClock()] { return clock->now(); };
        // A balance that buys an official course; no purchases yet. The service makes its folder first; the
        // money goes in between two starts, as a recharge would.
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kOfficialDemoSalt, options);
        demoService.stop();
        {
            demo::DemoMoneyStore money(state.path() / "money.db");
            ASSERT_TRUE(money.run([](demo::DemoMoneyStore::Transaction& t) -> std::optional<json> {
                constexpr int64_t kStudent = 100001;
                if (!t.move(kStudent, {"recharge", 100000 - t.balance(kStudent), 1, 1, 0}))
                    return std::nullopt;
                return json::object();
            }));
        }
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kOfficialDemoSalt, std::move(options));
        installCallPresenter();
        MVCallSessionContext::install(std::make_shared<ReadyPhone>());
        hub = testing_support::TestRtcHub::create();
        MVRtcAgoraKit::setEngineFactory(std::make_shared<testing_support::TestRtcEngineFactory>(hub, "student"));
        signInStudent();
    }

    void TearDown() override {
        if (auto session = MVCallManager::sharedManager()->session())
            session->closeWithoutSettlement();
        driver->runUntilIdle();
        // A request still on its way holds what sent it (a call's status poll holds its session, which holds the
        // poll): every request this test sent is let end while the service still answers.
        loop().runUntil([&] {
            const auto now = platform::HttpActivity::countsFor("");
            return now.ended - requestsBefore.ended >= now.sent - requestsBefore.sent;
        });
        driver->runUntilIdle();
        pageScreen.reset();
        demoService.stop();
        MVCallSessionContext::install(nullptr);
        CourseUITest::TearDown();
    }

    void signInStudent() {
        const auto who = testing_support::demoAccountOf(demo::DemoAccounts::kDemoPhone, 1);
        ASSERT_GT(who.mid, 0);
        account->midValue = who.mid;
        account->tokenValue = who.token;
        // A call proves the account with a key made from its password hash, which the account manager holds.
        auto manager = MVAccountManager::sharedManager();
        manager->setMid(account->midValue);
        manager->setToken(account->tokenValue);
        manager->setPasswordHash(demo::DemoAccounts::passwordHashOf(demo::DemoAccounts::kDemoPassword));
    }

    // Calls the service was asked for, whatever it answered.
    size_t calls() const {
        size_t count = 0;
        for (const auto& entry : demoService->requestLog())
            count += entry.value("path", std::string()) == "/mrapi/rtc/call";
        return count;
    }

    size_t served(const std::string& path) const {
        size_t count = 0;
        for (const auto& entry : demoService->requestLog())
            if (entry.value("path", std::string()) == "/mrapi/" + path && entry.value("ret", json()) == 1)
                ++count;
        return count;
    }

    void open(int64_t courseId) {
        pageScreen = Page::initWithCourseId(courseId);
        push(pageScreen);
        ASSERT_TRUE(loop().runUntil([&] {
            return UIViewControllerLoad::hintType(*pageScreen) == QBHintTypeNone && pageScreen->servicer() &&
                   pageScreen->courseTeacherListModel()->response();
        }));
        settle();
    }

    void settle() {
        driver->settle();
        window->layoutIfNeeded();
    }

    platform::HttpActivity::Counts requestsBefore;

    static std::shared_ptr<QBAlertView> lastAlert() {
        auto helpers = QBAlertViewHelper::liveHelpers();
        return helpers.empty() ? nullptr : helpers.back()->alertView();
    }

    std::string callTitle() const { return pageScreen->bnCall()->titleForState(ui::ControlStateNormal).value_or(""); }

    // The first teacher the page's list holds now: the chooser's own first page replaces it with a new object.
    const QBModel* firstListed() const {
        const auto& list = pageScreen->courseTeacherListModel()->list();
        return list.empty() ? nullptr : list.front().get();
    }

    // The chooser on top, once its own first page is in; taps the switch of the teacher at the position and
    // answers that teacher's id.
    int64_t chooseTeacherAt(long index, const QBModel* stale) {
        auto chooser = std::dynamic_pointer_cast<MVSelectTeacherController>(navigation->topViewController());
        EXPECT_TRUE(chooser);
        if (!chooser)
            return 0;
        EXPECT_TRUE(loop().runUntil([&] {
            const auto& list = chooser->courseTeacherListModel()->list();
            return static_cast<long>(list.size()) > index && list.front().get() != stale;
        }));
        settle();
        auto item =
            std::dynamic_pointer_cast<MVUserCell>(chooser->collectionView()->cellForItemAtIndexPath({0, index}));
        EXPECT_TRUE(item);
        if (!item)
            return 0;
        const auto mid =
            std::dynamic_pointer_cast<MVTeacherModel>(chooser->courseTeacherListModel()->list()[index])->mid;
        EXPECT_TRUE(driver->tap(item->selectFlagIconButton())) << driver->lastError();
        return mid;
    }

    testing_support::TempDir state;
    testing_support::DemoServiceRun demoService;
    std::shared_ptr<testing_support::TestRtcHub> hub;
    std::shared_ptr<Page> pageScreen;
};

TEST_F(OfficialCourseDemoTest, BuyingChoosesTheLevelFirstThenTheTeacherForTheBooking) {
    open(6001);
    EXPECT_TRUE(pageScreen->canFreeTrial());
    EXPECT_EQ(callTitle(), "购买课程(￥199)");
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("official_course_demo").empty());

    ASSERT_TRUE(driver->tap(pageScreen->bnCall())) << driver->lastError();
    settle();
    auto levels = std::dynamic_pointer_cast<MVOfficialCourseSelectLevelController>(navigation->topViewController());
    ASSERT_TRUE(levels);
    EXPECT_EQ(levels->courseLevels().size(), 3u);
    ASSERT_TRUE(driver->tap(levels->tableView()->cellForRowAtIndexPath({0, 1})));
    settle();
    EXPECT_EQ(navigation->topViewController(), pageScreen);
    auto confirm = lastAlert();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->contentLabel()->text(), "系统将从您的禾鸥余额中扣除￥199购买课程，课程需在有效期内完成。");
    EXPECT_FALSE(screenshot("official_course_confirm").empty());
    const auto* stale = firstListed();
    ASSERT_TRUE(driver->tap(confirm->rightButton()));

    // Bought at the chosen level with no teacher: the teacher chooser opens for the booking.
    ASSERT_TRUE(loop().runUntil([&] { return pageScreen->courseDealInfo() != nullptr; }))
        << lastToast() << demoService->requestLog().dump();
    settle();
    EXPECT_EQ(pageScreen->courseDealInfo()->levelId, 2);
    EXPECT_EQ(pageScreen->courseDealInfo()->dealType, MVCourseDealTypeBought);
    EXPECT_EQ(callTitle(), "呼叫(剩余200分钟)");
    EXPECT_FALSE(pageScreen->canFreeTrial());
    EXPECT_FALSE(pageScreen->bnReserve()->isHidden());
    const int64_t teacherId = chooseTeacherAt(0, stale);
    settle();
    ASSERT_TRUE(pageScreen->selectedTeacher());
    EXPECT_EQ(pageScreen->selectedTeacher()->mid, teacherId);
    auto top = navigation->topViewController();
    if (pageScreen->selectedTeacher()->verifyStatus == 0) {
        auto booking = std::dynamic_pointer_cast<MVPlaceholderViewController>(top);
        ASSERT_TRUE(booking);
        EXPECT_EQ(booking->className(), "MVOtherScheduleViewController");
        auto user = MVUserModel::modelFromResponseJSONDictionary(booking->arguments().at("user"));
        ASSERT_TRUE(user);
        EXPECT_EQ(user->mid, teacherId);
    } else {
        EXPECT_EQ(top, pageScreen);
        EXPECT_EQ(lastToast(), "该老师没有审核通过，不能预约。");
    }
    // The choice reached the service with the purchase.
    ASSERT_TRUE(loop().runUntil([&] { return served("ugc/curriculum/buy/update") == 1; }));
    EXPECT_EQ(served("ugc/curriculum/buy"), 1u);
    navigation->popToViewController(pageScreen, false);
    settle();
    // The chosen teacher shows her own picture, never the grey stand-in.
    auto chosen = std::dynamic_pointer_cast<MVTitleAvatarDetailTableViewCell>(
        pageScreen->tableView()->cellForRowAtIndexPath({Page::SectionChosenTeacher, 0}));
    ASSERT_TRUE(chosen);
    ASSERT_EQ(chosen->avatarImageViews().size(), 1u);
    const auto picture = chosen->avatarImageViews().front()->avatarUrl();
    ASSERT_TRUE(picture);
    EXPECT_NE(picture->find("/files/"), std::string::npos) << *picture;
    waitForPictures(*driver, window);
    EXPECT_FALSE(screenshot("official_course_chosen_teacher").empty());

    // A call on the bought time with the chosen teacher: the bar follows the call, and hanging up reads the
    // minutes left again on the default channel.
    ASSERT_TRUE(driver->tap(pageScreen->bnCall())) << driver->lastError();
    ASSERT_TRUE(loop().runUntil([&] { return served("rtc/call") == 1; })) << lastToast();
    settle();
    auto manager = MVCallManager::sharedManager();
    EXPECT_EQ(manager->status(), Page::kCallStatusDialing);
    EXPECT_EQ(callTitle(), "正在呼叫中...");
    EXPECT_EQ(pageScreen->selectedTeacher()->status, MVCallManager::kPeerStatusBusy);
    // The call's screen covers the page; the page's call only brings the running call back.
    pageScreen->onCall();
    settle();
    EXPECT_EQ(served("rtc/call"), 1u);
    const size_t details = served("ugc/curriculum/detail");
    ASSERT_TRUE(manager->session());
    manager->session()->hangUp();
    ASSERT_TRUE(loop().runUntil([&] { return served("ugc/curriculum/detail") > details; }));
    ASSERT_TRUE(loop().runUntil([&] { return callTitle() == "呼叫(剩余200分钟)"; })) << callTitle();
    EXPECT_EQ(manager->status(), Page::kCallStatusIdle);
    EXPECT_EQ(pageScreen->selectedTeacher()->status, MVCallManager::kPeerStatusOnline);
}

TEST_F(OfficialCourseDemoTest, TheFreeTrialTakesATeacherThenAsksForACallOnTheTrial) {
    open(6002);
    ASSERT_FALSE(pageScreen->selectedTeacher());
    ASSERT_TRUE(pageScreen->canFreeTrial());
    auto titleRow = std::dynamic_pointer_cast<MVTitleButtonTableViewCell>(
        pageScreen->tableView()->cellForRowAtIndexPath({Page::SectionTitle, 0}));
    ASSERT_TRUE(titleRow);
    const auto* stale = firstListed();
    ASSERT_TRUE(driver->tap(titleRow->button())) << driver->lastError();
    settle();
    const int64_t teacherId = chooseTeacherAt(1, stale);
    ASSERT_TRUE(pageScreen->selectedTeacher()) << navigation->viewControllers().size();
    // The trial is a course call like bought time: the service takes it and it rings on the trial.
    ASSERT_TRUE(loop().runUntil([&] { return calls() == 1; })) << lastToast() << demoService->requestLog().dump();
    settle();
    auto manager = MVCallManager::sharedManager();
    ASSERT_TRUE(loop().runUntil([&] { return manager->status() == Page::kCallStatusDialing; }))
        << lastToast() << demoService->requestLog().dump();
    EXPECT_EQ(navigation->topViewController(), pageScreen) << "the chooser closed before the call";
    ASSERT_TRUE(pageScreen->courseDealInfo());
    EXPECT_EQ(pageScreen->courseDealInfo()->dealType, MVCourseDealTypeFreeTrial);
    EXPECT_GT(pageScreen->courseDealInfo()->left, Page::kTrialMinimumLeft);
    EXPECT_EQ(pageScreen->selectedTeacher()->mid, teacherId);
    // Hanging up while it rings leaves the page as it was: a trial is no purchase, so the bar still sells the
    // course.
    ASSERT_TRUE(manager->session());
    manager->session()->hangUp();
    ASSERT_TRUE(loop().runUntil([&] { return manager->status() == Page::kCallStatusIdle; }));
    settle();
    EXPECT_EQ(callTitle(), "购买课程(￥299)");
}

} // namespace
