// The teacher creates a live through the form against the demo service, and the student's list of newest lives
// shows it.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "LiveUI/MVTeacherCreateLiveSetPriceViewController.h"
#include "LiveUI/MVTeacherCreateLiveViewController.h"
#include "LiveUI/MVTeacherMyLiveListViewController.h"
#include "Share/MVShareViewHelper.h"

#include "Live/MVLiveNewLiveListModel.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "platform/Calendar.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"
#include "ui/Button.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using nlohmann::json;

namespace {

constexpr char kCreateDemoSalt[] = "Zq8rT2vLm4Np6Wx0Yb3c";

// Each test gets a fresh demo service on its own temporary directory, plus a 375 by 667 window
// whose views are driven by the test driver. Pages under test go onto the navigation stack, and
// signInAs decides whose account their requests carry.
class LiveCreateDemoTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        demo::DemoServiceOptions options;
        // The clock reads the fixture's own value, so service time stands at 1000 unless a test
        // moves it. The lambda holds this, which is why TearDown stops the service before the
        // fixture goes away.
        options.clock = [this] { return now.load(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kCreateDemoSalt, std::move(options));
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    void TearDown() override {
        // The driver, window and controllers are released while the service still runs, and the
        // base class is torn down last.
        driver.reset();
        window.reset();
        navigation.reset();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Swaps mid and token together, so that both belong to the same account. A failed assertion
    // leaves only this helper with the old account in place; the calling test carries on.
    void signInAs(const char* phone, int cate) {
        const auto who = testing_support::demoAccountOf(phone, cate);
        ASSERT_GT(who.mid, 0);
        account->midValue = who.mid;
        account->tokenValue = who.token;
    }
    void settle() { driver->settle(); }
    bool tapButton(const std::string& title) {
        // The same text can also belong to views that are not buttons, so the cast skips those.
        // Only the first matching button is tapped, and false means either that none was found or
        // that the tap failed.
        for (const auto& view : driver->findViewsWithText(title))
            if (std::dynamic_pointer_cast<ui::Button>(view)) {
                const bool tapped = driver->tap(view);
                settle();
                return tapped;
            }
        return false;
    }

    std::atomic<double> now{1000};
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(LiveCreateDemoTest, TeachersNewLiveReachesTheStudentsNewestLives) {
    signInAs(demo::DemoAccounts::kDemoTeacherPhone, 2);
    auto mine = std::make_shared<MVTeacherMyLiveListViewController>();
    navigation->pushViewController(mine, false);
    settle();
    // Waits for the first load to finish, since the size taken next is the baseline. The missing
    // handle ends the wait for a teacher who has no lives, where neither offset nor list would
    // ever change.
    ASSERT_TRUE(loop().runUntil([&] {
        return !mine->liveListModel()->handle() || mine->liveListModel()->offset() > 0 ||
               !mine->liveListModel()->list().empty();
    }));
    settle();
    const size_t before = mine->liveListModel()->list().size();

    mine->onAdd();
    settle();
    auto form = std::dynamic_pointer_cast<MVTeacherCreateLiveViewController>(navigation->topViewController());
    ASSERT_TRUE(form);
    driver->type(form->titleCellTextField(), "Phonics night");
    form->onStartTime();
    settle();
    auto picker = driver->findView<MVDatePickerView>();
    ASSERT_TRUE(picker);
    // The start time is set on the picker itself, and the button tapped next confirms it.
    picker->datePicker()->setDate(platform::Calendar::dateFromComponents(2031, 3, 4, 20, 0, 0), false);
    ASSERT_TRUE(tapButton("确定"));
    form->onPrice();
    settle();
    auto price = std::dynamic_pointer_cast<MVTeacherCreateLiveSetPriceViewController>(navigation->topViewController());
    ASSERT_TRUE(price);
    // A price of 0 makes the live free, and is checked again on the created model.
    driver->type(price->priceTextField(), "0");
    driver->tap(price->bnOk());
    settle();
    driver->type(form->briefCellTextView(), std::string(160, 'a'));
    form->setCoverImage(ui::Image::withColor(ui::Color{0.9, 0.4, 0.1, 1}, {75, 32}));
    form->onOk();
    settle();
    // The form's onOk does not finish the creation: this confirming button has to be tapped before
    // the list is expected to grow.
    ASSERT_TRUE(tapButton("确认创建"));
    // The list page has stayed on the stack under the form, so its own model must gain exactly one
    // row: from 3 lives to 4, for example.
    ASSERT_TRUE(loop().runUntil([&] { return mine->liveListModel()->list().size() == before + 1; }));
    settle();
    EXPECT_EQ(navigation->topViewController(), mine);
    // The new live is expected at the front of the teacher's list.
    auto created = std::dynamic_pointer_cast<MVLiveModel>(mine->liveListModel()->list().front());
    ASSERT_TRUE(created);
    EXPECT_EQ(created->title, "Phonics night");
    EXPECT_EQ(created->ownerId, demo::DemoAccounts::kDemoTeacherMid);
    EXPECT_EQ(created->duration, 3600);
    EXPECT_EQ(created->price, 0);
    ASSERT_TRUE(created->owner);
    // The new live is offered for sharing on the full-page sheet of a created live.
    const auto shares = MVShareViewHelper::recordedRequests();
    // Exactly one request must be recorded before the first is indexed.
    ASSERT_EQ(shares.size(), 1u);
    ASSERT_TRUE(shares[0].page);
    EXPECT_EQ(shares[0].page->tip, "创建成功");
    EXPECT_EQ(shares[0].content->shareDescription(), "Phonics night");

    signInAs(demo::DemoAccounts::kDemoPhone, 1);
    // A new model under the student's account starts with nothing from the teacher's list, so
    // whatever it holds came through its own load.
    auto newest = MVLiveNewLiveListModel::create();
    bool loaded = false;
    newest->getListAtFirst(
        true, [&] { loaded = true; }, nullptr);
    ASSERT_TRUE(loop().runUntil([&] { return loaded; }));
    bool found = false;
    // Matched by id, because another live could carry the same title. Items of another type cast
    // to null and are skipped.
    for (const auto& item : newest->list())
        if (auto live = std::dynamic_pointer_cast<MVLiveModel>(item); live && live->liveId == created->liveId) {
            found = true;
            EXPECT_EQ(live->title, "Phonics night");
            ASSERT_TRUE(live->owner);
            EXPECT_EQ(live->owner->nickname(), demo::DemoAccounts::kDemoTeacherName);
        }
    // Without this check the test would pass when the live is absent, as the expectations inside
    // the loop would never run.
    EXPECT_TRUE(found);
}
