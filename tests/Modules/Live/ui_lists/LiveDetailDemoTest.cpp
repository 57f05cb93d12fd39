// The live detail page against the demo service: Lily's broadcast as a viewer and as its owner, and a free
// enrolment in Emma's scheduled live that the service keeps.

#include "DemoAccounts.h"
#include "DemoService.h"

#include "LiveUI/MVLiveDetailViewController.h"
#include "ReviewUI/MVReviewCell.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/ImageView/MVImageView.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "support/DemoClient.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"
#include "support/TitleContrast.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

constexpr char kDetailDemoSalt[] = "Hw5Tn9Qa2Ls7Ke4Xd8Pr";
constexpr int64_t kLilysBroadcast = 8002;
// The cover test repeats this id as a literal, so the two have to change together.
constexpr int64_t kEmmasScheduled = 8001;

// Runs the detail page in a real window against a demo service started for each test. The fixture
// keeps the current page in a member, which open replaces and the small helpers read, so they need
// an open page first.
class LiveDetailDemoTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        account = testing_support::FakeAccountService::install();
        testing_support::FakeAppConfigService::install();
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        demo::DemoServiceOptions options;
        // Service time stays at 1000 unless a test changes the value, which is atomic so that it
        // can be read from another thread.
        options.clock = [this] { return now.load(); };
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kDetailDemoSalt, std::move(options));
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
        // Toasts are reached through a static list and not through the fixture, so they are taken
        // down by hand before the window is released.
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        page.reset();
        driver.reset();
        window.reset();
        navigation.reset();
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    void signInAs(const char* phone, int cate) { ASSERT_TRUE(testing_support::demoSignIn(*account, phone, cate)); }

    // Builds a new controller each time, so a second call for the same live loads it again instead
    // of showing the old page's state. An earlier page is popped first, which keeps one detail
    // page on the stack. Sign in before calling, since the page loads for the current account.
    void open(int64_t liveId) {
        if (page)
            navigation->popToRootViewControllerAnimated(false);
        page = MVLiveDetailViewController::initWithLiveId(liveId);
        navigation->pushViewController(page, false);
        driver->settle();
        ASSERT_TRUE(loop().runUntil([&] { return page->live() != nullptr; }));
        // The course model must exist before its loading flag means anything: with the flag alone,
        // the wait could end before the course load had begun.
        ASSERT_TRUE(loop().runUntil([&] { return page->couseListModel() && !page->isLoadingCourses(); }));
        driver->settle();
        window->layoutIfNeeded();
    }

    // A hidden button gives an empty string, so a title left on it cannot satisfy a test that
    // expects it on screen.
    std::string buttonTitle() const {
        return page->bnEnter()->isHidden() ? std::string()
                                           : page->bnEnter()->titleForState(ui::ControlStateNormal).value_or("");
    }

    long rows(long section) const { return page->numberOfRowsInSection(*page->tableView(), section); }

    std::atomic<double> now{1000};
    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<testing_support::FakeAccountService> account;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    std::shared_ptr<MVLiveDetailViewController> page;
};

} // namespace

TEST_F(LiveDetailDemoTest, LilysBroadcastShowsHerAndHerCoursesToAViewerAndToHer) {
    struct Case {
        const char* name;
        const char* phone;
        int cate;
        bool ownerView;
    };
    // Started once, ahead of the loop, so that both accounts look at the same broadcast.
    ASSERT_TRUE(testing_support::demoStartLilysLive(*account, kLilysBroadcast));
    for (const auto& c : {Case{"viewer", demo::DemoAccounts::kDemoPhone, 1, false},
                          Case{"owner", demo::DemoAccounts::kDemoTeacherPhone, 2, true}}) {
        SCOPED_TRACE(c.name);
        signInAs(c.phone, c.cate);
        open(kLilysBroadcast);
        EXPECT_EQ(page->nameLabel()->text(), "Animal Songs with Lily");
        EXPECT_EQ(page->stateLabel()->text(), "直播中");
        EXPECT_EQ(page->ownerCell()->nameLabel()->text(), demo::DemoAccounts::kDemoTeacherName);
        const size_t courses = page->couseListModel()->list().size();
        // At least two courses are required, so the row count below is checked against a list with
        // real content.
        ASSERT_GE(courses, 2u);
        // The section shows the courses up to the page's cap, plus one further row. With 2 courses
        // and a cap no lower than 2, that makes 3 rows.
        EXPECT_EQ(rows(MVLiveDetailViewController::kCourseSection),
                  static_cast<long>(std::min<size_t>(courses, MVLiveDetailViewController::kShownCourses) + 1));
        // Whoever looks, a broadcasting live opens its room.
        EXPECT_EQ(buttonTitle(), "进入直播间");
        // Compares both ways: the flag must be false for the viewer as well as true for the owner.
        EXPECT_EQ(page->live()->isOwner(), std::string(c.name) == "owner");
        if (c.ownerView)
            EXPECT_TRUE(page->detailCell()->bnNotice()->isHidden());
        window->layoutIfNeeded();
        EXPECT_TRUE(
            driver->savePng(testing_support::screenshotPath(std::string("live_detail_demo_") + c.name + ".png")));
    }
}

TEST_F(LiveDetailDemoTest, AFreeEnrolmentIsKeptByTheService) {
    signInAs(demo::DemoAccounts::kDemoPhone, 1);
    open(kEmmasScheduled);
    EXPECT_EQ(buttonTitle(), "免费报名");
    // The counts are checked relative to this value, so the test does not depend on how many
    // buyers the live starts with.
    const int64_t before = page->live()->buyCount;
    // The third row of the first section holds the buyers and folds to height 0 when there are
    // none. A height that is not given becomes -1, which matches neither outcome.
    EXPECT_EQ(page->heightForRowAtIndexPath(*page->tableView(), {0, 2}).value_or(-1),
              before >= 1 ? MVLiveBuyersCell::cellHeight() : 0);
    ASSERT_TRUE(driver->tap(page->bnEnter())) << driver->lastError();
    // Both conditions matter: the live must be marked as enrolled and the purchase must be over
    // before the button and the count are read.
    ASSERT_TRUE(loop().runUntil([&] { return page->live()->isEnroll && !page->isBuying(); }));
    driver->settle();
    EXPECT_EQ(buttonTitle(), "进入直播间");
    EXPECT_EQ(page->live()->buyCount, before + 1);
    EXPECT_EQ(page->heightForRowAtIndexPath(*page->tableView(), {0, 2}).value_or(-1), MVLiveBuyersCell::cellHeight());
    ASSERT_FALSE(page->buyersCell()->avatarImageViews().empty());

    // The page opened again reads the enrolment back from the service.
    open(kEmmasScheduled);
    EXPECT_TRUE(page->live()->isEnroll);
    EXPECT_EQ(page->live()->buyCount, before + 1);
    EXPECT_EQ(buttonTitle(), "进入直播间");
    // The list must have an entry before front is read; the newly enrolled student is expected
    // first.
    ASSERT_FALSE(page->live()->buyers.empty());
    EXPECT_EQ(page->live()->buyers.front()->mid, account->midValue);
}

TEST_F(LiveDetailDemoTest, AStudentsCommentAndReplyOnLilysLiveReachHerPage) {
    signInAs(demo::DemoAccounts::kDemoPhone, 1);
    open(kLilysBroadcast);
    auto thread = page->reviewController();
    // The live's total and the rows loaded in the thread are tracked separately, as they need not
    // be equal. Each must grow by two.
    const int64_t before = page->live()->reviewCount;
    const size_t shown = thread->reviews().size();
    // Types into the compose bar, sends with return and waits for one more row. The count is taken
    // just before sending, so the helper works for the first comment and for the reply alike. An
    // assertion that fails in here ends only the lambda.
    auto send = [&](const std::string& text) {
        auto bar = thread->composeReviewBar();
        ASSERT_TRUE(driver->type(bar->textView(), text)) << driver->lastError();
        const size_t count = thread->reviews().size();
        ASSERT_TRUE(driver->pressReturn(bar->textView())) << driver->lastError();
        ASSERT_TRUE(loop().runUntil([&] { return thread->reviews().size() == count + 1; }));
        driver->settle();
    };
    // Her courses stand above the thread.
    auto showRow = [&](ui::IndexPath indexPath) {
        page->tableView()->scrollToRowAtIndexPath(indexPath, ui::TableViewScrollPosition::Top, false);
        driver->settle();
        window->layoutIfNeeded();
    };
    // The first row of the section before the thread goes to the top, which brings the thread's
    // header and its post button into view.
    showRow({thread->section() - 1, 0});
    ASSERT_TRUE(driver->tap(thread->reviewHeaderView()->postReviewButton())) << driver->lastError();
    driver->settle();
    // The enter button gives way while a comment is being written and comes back once it is sent.
    EXPECT_TRUE(page->bnEnter()->isHidden());
    send("Can we sing the elephant song?");
    EXPECT_FALSE(page->bnEnter()->isHidden());
    // Answering the comment just made.
    showRow({thread->section(), 0});
    auto mine = page->tableView()->cellForRowAtIndexPath({thread->section(), 0});
    ASSERT_TRUE(mine);
    ASSERT_TRUE(driver->tap(mine)) << driver->lastError();
    driver->settle();
    // Tapping a comment makes its author the one replied to. Here that is the student, who answers
    // their own comment.
    ASSERT_TRUE(thread->replyUser());
    EXPECT_EQ(thread->replyUser()->mid, account->midValue);
    send("And the monkey one too");
    ASSERT_EQ(thread->reviews().size(), shown + 2);
    // The newest comment comes first, so index 0 is the reply and the comment it answers has moved
    // to index 1.
    EXPECT_EQ(thread->reviews()[0]->replyUserId, account->midValue);
    EXPECT_EQ(page->live()->reviewCount, before + 2);
    showRow({thread->section(), 0});
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("live_detail_demo_commented.png")));

    // Lily opens her live's page: both comments are there, the answer with its prefix.
    signInAs(demo::DemoAccounts::kDemoTeacherPhone, 2);
    open(kLilysBroadcast);
    // Opening the live replaced the page, so the thread has to be fetched again; the old pointer
    // still belongs to the student's page.
    thread = page->reviewController();
    // The open helper waits for the live and its courses but not for the comments, so they get a
    // wait of their own.
    ASSERT_TRUE(loop().runUntil([&] { return thread->reviews().size() == shown + 2; }));
    driver->settle();
    showRow({thread->section(), 0});
    EXPECT_EQ(page->live()->reviewCount, before + 2);
    // The header shows the live's total and not the number of loaded rows: a total of 4 before the
    // test reads "共6条评论" here.
    EXPECT_EQ(thread->reviewHeaderView()->titleLabel()->text(), "共" + std::to_string(before + 2) + "条评论");
    auto answer =
        std::dynamic_pointer_cast<MVReviewCell>(page->tableView()->cellForRowAtIndexPath({thread->section(), 0}));
    ASSERT_TRUE(answer);
    // Only the two ends of the text are checked, which leaves the name between them open. The
    // colon is the full-width one.
    EXPECT_TRUE(answer->contentLabel()->text().starts_with("回复")) << answer->contentLabel()->text();
    EXPECT_TRUE(answer->contentLabel()->text().ends_with("：And the monkey one too")) << answer->contentLabel()->text();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("live_detail_demo_comments_lily.png")));
}

// Whatever the cover, the header's state, title and replay count stand out from it as the bar titles must: a
// state or count over the cover's pale or dark parts, the title over its foot.
TEST_F(LiveDetailDemoTest, TheHeadersStateAndTitleStandOutFromEveryDemoCover) {
    struct Case {
        int64_t live;
        const char* state;
    };
    signInAs(demo::DemoAccounts::kDemoPhone, 1);
    // The state is matched by its ending, so the scheduled live may show other text before " 开播",
    // while a replay's label ends with "回放".
    for (const auto& c : {Case{8001, " 开播"}, Case{8003, "回放"}, Case{8004, "回放"}}) {
        SCOPED_TRACE(c.live);
        open(c.live);
        EXPECT_TRUE(page->stateLabel()->text().ends_with(c.state)) << page->stateLabel()->text();
        // The cover can arrive after the live itself. Measuring earlier would compare the labels
        // with whatever stands there before the image.
        ASSERT_TRUE(loop().runUntil([&] { return page->coverImageView()->image() != nullptr; }));
        driver->settle();
        const std::string shot = "live_detail_demo_header_" + std::to_string(c.live) + ".png";
        // A replay's count of viewers sits on the cover's top too.
        const bool replay = std::string(c.state) == "回放";
        // The count must be visible for a replay and hidden for the scheduled live, so it joins
        // the measured labels only for replays.
        EXPECT_EQ(page->countLabel()->isHidden(), !replay);
        std::vector<std::shared_ptr<ui::Label>> labels = {page->stateLabel(), page->nameLabel()};
        if (replay)
            labels.push_back(page->countLabel());
        for (const auto& label : labels) {
            auto contrast = home_test::contrastUnder(*driver, *label, testing_support::screenshotPath(shot));
            // A measurement may yield no value, so it is checked before being read. Each label
            // must reach 3.0 by itself: 2.9 on the title fails even if the state passes.
            ASSERT_TRUE(contrast);
            EXPECT_GE(*contrast, 3.0) << label->text();
        }
    }
}
