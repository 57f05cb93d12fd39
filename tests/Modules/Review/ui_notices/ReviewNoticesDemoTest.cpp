// The comment notices end to end against the demo service: a student comments on Lily's live; Lily's chat sync
// brings the notice, her messages tab shows the comment row with its badge, the notices screen lists it, and its
// row opens the live's detail page, the notice counted as read from then on.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "ChatUI/MVChatScreens.h"
#include "ChatUI/MVMessageController.h"
#include "ChatUI/MVMessageInfoCell.h"
#include "ChatUI/MVReviewMessageHooks.h"
#include "LiveUI/MVLiveDetailScreens.h"
#include "LiveUI/MVLiveDetailViewController.h"
#include "ReviewUI/MVMessageForReviewCell.h"
#include "ReviewUI/MVReviewMessageController.h"
#include "ReviewUI/MVReviewScreens.h"

#include "Chat/MVChatManager.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"
#include "Review/MVReviewMessageManagers.h"
#include "Review/MVReviewModel.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

using nlohmann::json;

namespace {

constexpr char kNoticesDemoSalt[] = "Rv4Nq8Ls2Xc6Tb9Wm3Kd";
// One id runs through the whole path: the target of the comment, the podcastId of the notice and
// the liveId of the page that opens.
constexpr int64_t kLilysLive = 8002;
// Expected unchanged in the stored notice, in the messages tab's preview and in the notices list.
constexpr char kComment[] = "Can we sing the elephant song?";

// Runs the client against a demo service started for the test, with the same client playing both
// sides: it signs in as the student to comment, then as the teacher to receive the notice.
// signInAs() and comment() need the running service; show() then puts a screen in a window, and
// further screens are reached by tapping through the driver.
class ReviewNoticesDemoTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        demo::DemoServiceOptions options;
        // The lambda captures the fixture and reads its clock value, so the service has to stop
        // before the fixture goes away; TearDown does that.
        options.clock = [this] { return now.load(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kNoticesDemoSalt, std::move(options));
        clock().set(now.load() + 120);
        ui::Screen::main().setSize({375, 667});
        ui::Screen::main().setScale(2);
        // The test asks the registry for the messages tab by name and reaches the notices and live
        // pages from it, so these registrations come before any screen is made.
        registerChatScreens();
        registerReviewScreens();
        registerLiveDetailScreens();
    }
    void TearDown() override {
        // Visible toasts are listed globally, not per window, so they are taken off while their
        // window still exists.
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        driver.reset();
        window.reset();
        navigation.reset();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // The number goes with the account: 1 with the student's phone, 2 with the teacher's.
    // Afterwards account->midValue is the id of whoever signed in last.
    void signInAs(const char* phone, int cate) { ASSERT_TRUE(testing_support::demoSignIn(*account, phone, cate)); }

    // Posts as whoever is signed in and waits for the answer. Both callbacks set done, so a
    // refusal ends the wait at once and is then caught by ok; waiting for ok alone would run until
    // the loop gave up.
    void comment(const std::string& text) {
        bool done = false;
        bool ok = false;
        MVReviewModel::creatReviewWithTargetId(
            kLilysLive, 0, "ugc/livecast/reply", text, "", 0,
            [&](const std::shared_ptr<MVReviewModel>&) {
                ok = true;
                done = true;
            },
            [&](const QBError&) { done = true; });
        ASSERT_TRUE(loop().runUntil([&] { return done; }));
        ASSERT_TRUE(ok);
    }

    // The given screen becomes the root of a new stack, which is what lets the test pop back to it
    // at the end.
    void show(const std::shared_ptr<ui::ViewController>& root) {
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, 375, 667});
        navigation = std::make_shared<MVNavigationController>(root);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    // The comment row of the messages tab, if it shows.
    static std::optional<ui::IndexPath> reviewRow(MVMessageController& screen) {
        // The rows are walked through the screen's own data source methods, so the test doesn't
        // depend on where the comment row stands. Rows without a model are passed over.
        auto& table = *screen.tableView();
        for (long section = 0; section < screen.numberOfSectionsInTableView(table); ++section)
            for (long row = 0; row < screen.numberOfRowsInSection(table, section); ++row) {
                auto info = screen.infoModelAtIndexPath({section, row});
                if (info && info->type == MVMessageInfoTypeReview)
                    return ui::IndexPath{section, row};
            }
        return std::nullopt;
    }

    // Atomic, so that the service may read the time from another thread while the test runs.
    std::atomic<double> now{1800000000};
    // Declared before the service, so it is destroyed after it: members go in reverse order, and
    // the directory outlasts the service that was given its path.
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

} // namespace

TEST_F(ReviewNoticesDemoTest, AStudentsCommentReachesLilysNoticesAndOpensHerLive) {
    signInAs(demo::DemoAccounts::kDemoPhone, 1);
    comment(kComment);
    // Taken now, because the next sign-in puts the teacher's id into midValue.
    const int64_t student = account->midValue;

    signInAs(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // Installed before getMessages(), since the notice is expected in the store from this first
    // sync.
    installReviewMessageHooks();
    auto stores = MVReviewMessageManagers::sharedManager();
    auto chat = MVChatManager::sharedManager();
    chat->getMessages();
    // Waits for the notice and also for the end of the sync, so that the counts below aren't read
    // while messages are still coming in.
    ASSERT_TRUE(loop().runUntil([&] { return !stores->list().empty() && !chat->isGettingMessages; }));
    ASSERT_EQ(stores->list().size(), 1u);
    const auto notice = stores->list().front();
    EXPECT_EQ(notice->type, MVReviewMessageModel::kTypeLive);
    EXPECT_EQ(notice->podcastId, kLilysLive);
    EXPECT_EQ(notice->text, kComment);
    ASSERT_TRUE(notice->user);
    EXPECT_EQ(notice->user->mid, student);
    EXPECT_EQ(stores->unReadCount(), 1);

    // The messages tab: one comment row, the commenter and the comment as its preview, one unread.
    auto messages = std::dynamic_pointer_cast<MVMessageController>(MVScreenRegistry::makeScreen("MVMessageController"));
    ASSERT_TRUE(messages);
    show(messages);
    const auto at = reviewRow(*messages);
    ASSERT_TRUE(at);
    auto row = messages->infoModelAtIndexPath(*at);
    EXPECT_EQ(row->title, "评论");
    EXPECT_EQ(row->badge, 1);
    auto cell = std::dynamic_pointer_cast<MVMessageInfoCell>(messages->tableView()->cellForRowAtIndexPath(*at));
    ASSERT_TRUE(cell);
    // The preview joins the commenter's nickname and the comment directly.
    EXPECT_EQ(cell->contentLabel()->text(), notice->user->nickname() + kComment);
    EXPECT_EQ(cell->badgeView()->badge().value_or(""), "1");
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("review_notices_demo_messages_tab.png")));

    // The notices screen lists it.
    ASSERT_TRUE(driver->tap(cell)) << driver->lastError();
    // Settling lets the push finish, so that topViewController() is the notices screen and its
    // rows can be read.
    driver->settle();
    auto notices = std::dynamic_pointer_cast<MVReviewMessageController>(navigation->topViewController());
    ASSERT_TRUE(notices);
    ASSERT_EQ(notices->numberOfRowsInSection(*notices->tableView(), 0), 1);
    auto noticeCell =
        std::dynamic_pointer_cast<MVMessageForReviewCell>(notices->tableView()->cellForRowAtIndexPath({0, 0}));
    ASSERT_TRUE(noticeCell);
    EXPECT_EQ(noticeCell->nameLabel()->text(), notice->user->nickname());
    EXPECT_EQ(noticeCell->contentLabel()->text(), kComment);
    EXPECT_EQ(notices->tableView()->rectForRowAtIndexPath({0, 0}).size.height, 75);
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("review_notices_demo_list.png")));
    // Seeing the list is not reading it: the count stays at 1 until the row itself is opened.
    EXPECT_EQ(stores->unReadCount(), 1);

    // Its row opens the live's page; the notice counts as read at once.
    ASSERT_TRUE(driver->tap(noticeCell)) << driver->lastError();
    driver->settle();
    auto page = std::dynamic_pointer_cast<MVLiveDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(page);
    // Checked before waiting for the live to load, so the count has to fall when the page opens
    // and not when the live's data arrives.
    EXPECT_EQ(stores->unReadCount(), 0);
    // The page is on the stack first and gets its live later through the loop; live() is null
    // until then.
    ASSERT_TRUE(loop().runUntil([&] { return page->live() != nullptr; }));
    EXPECT_EQ(page->live()->liveId, kLilysLive);
    driver->settle();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("review_notices_demo_live.png")));

    // Back on the messages tab the row stays, with no badge.
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    // The row is looked up again instead of reusing the earlier index path, as its place could
    // have changed. Finding it shows that reading the notice clears the badge without removing the
    // row.
    const auto back = reviewRow(*messages);
    ASSERT_TRUE(back);
    EXPECT_EQ(messages->infoModelAtIndexPath(*back)->badge, 0);
}
