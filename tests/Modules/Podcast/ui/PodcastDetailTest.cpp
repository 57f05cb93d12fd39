// The podcast's page: drawn from the opener's model and refreshed into it, load failures, the right button by
// author, play and slider reports, the follow switch with its roll-back, the author's delete closing the page by
// dismiss or pop, the comment thread's count, the video's poster, the route by class name, and its pictures.

#include "Modules/PodcastUI/PodcastUITest.h"

#include "PodcastUI/MVPodcastDetailController.h"
#include "PodcastUI/MVPodcastPlayback.h"

#include "People/MVTeacherModel.h"

#include "Interface/Controls/UIButton+AsyncSelect.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "support/NotificationRecorder.h"

#include "ui/Pasteboard.h"

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Opens the podcast's page against a fake service and follows what a user does there, from loading
// to deleting. A test sets the answer for a service path, opens the page by id, by model or by
// route, then waits for the request, toast or loaded flag that marks the next stage. Some replies
// are held back so that the state between request and answer can be checked before they are
// released. The page, its cell, the podcast model and the shared player must agree after each
// step, and service requests and notifications are counted as running totals within a test.
constexpr int64_t kPodcast = 801;
constexpr int64_t kOther = 802;

class PodcastDetailTest : public PodcastUITest {
protected:
    // A loaded page asks for its comments as well, so an empty first page is set up for every
    // test. A test that needs something else registers the path again, and the later answer takes
    // over.
    void SetUp() override {
        PodcastUITest::SetUp();
        service->on(apiPath("ugc/live/reply/get"), FakeReply::envelope(emptyPage()));
    }

    // Must run before the page is pushed, because opening sends the request. The answer also stays
    // in place for pages opened later in the same test.
    void answerDetail(const json& podcast, const json& users, bool followed = false) {
        service->on(apiPath("ugc/live/detail"), FakeReply::envelope(detailReply(podcast, users, followed)));
    }
    // Opens by id, taking the id from the same JSON the service will return, so request and reply
    // cannot disagree. A load that times out is recorded with EXPECT, because ASSERT cannot be
    // used in a function that returns a value; the caller still gets the page.
    std::shared_ptr<MVPodcastDetailController> openLoaded(const json& podcast, const json& users,
                                                          bool followed = false) {
        answerDetail(podcast, users, followed);
        auto page = MVPodcastDetailController::initWithPodcastId(podcast.value("lid", int64_t{0}));
        push(page);
        EXPECT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
        driver->settle();
        return page;
    }
    // The image has to be visible and carry the rotation; either one alone is not a running
    // spinner.
    static bool spinning(const MVPodcastDetailCell& cell) {
        return !cell.loadingImageView()->isHidden() &&
               cell.loadingImageView()->layer().animationForKey("rotateAnimation") != nullptr;
    }
};

} // namespace

// Two refusals that differ in their code: 2 puts the service's message on the page itself, while 7
// gives a toast over an empty page.
TEST_F(PodcastDetailTest, AGonePodcastShowsTheMessageAndOtherFailuresAnEmptyPageWithAToast) {
    auto held = FakeReply::envelope(json::object(), 2, "播客已删除");
    // Holding the reply keeps the page in its loading state long enough for the hint to be
    // checked.
    held.held = true;
    service->on(apiPath("ugc/live/detail"), held);
    auto gone = MVPodcastDetailController::initWithPodcastId(kPodcast);
    push(gone);
    EXPECT_EQ(UIViewControllerLoad::hintType(*gone), QBHintTypeLoading);
    // The request has to have reached the service before the held reply is released.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/live/detail")).empty(); }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*gone) == QBHintTypeShowMessage; }));
    EXPECT_EQ(UIViewControllerLoad::hintMessage(*gone), "播客已删除");
    EXPECT_FALSE(toastShown("播客已删除"));
    // No podcast was loaded, so there is no author to choose a button by, and nothing to share.
    EXPECT_EQ(gone->rightButton(), MVPodcastDetailController::RightButton::None);
    EXPECT_FALSE(UIViewControllerCustomNavigationBar::qb_navigationItem(*gone)->rightBarButtonItem());
    EXPECT_EQ(title(*gone), "");

    // The same id now gets another code, and a second page is pushed to meet it.
    service->on(apiPath("ugc/live/detail"), FakeReply::envelope(json::object(), 7, "稍后再试"));
    auto failed = MVPodcastDetailController::initWithPodcastId(kPodcast);
    push(failed);
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("稍后再试"); }));
    EXPECT_EQ(UIViewControllerLoad::hintType(*failed), QBHintTypeNoData);
    EXPECT_EQ(failed->rightButton(), MVPodcastDetailController::RightButton::None);
    // Neither failed page asked for comments: the thread starts only after a podcast has loaded.
    EXPECT_TRUE(service->requestsTo(apiPath("ugc/live/reply/get")).empty());
}

// Covers the way in from a list, where the page is given a model that already has values.
TEST_F(PodcastDetailTest, TheOpenersModelShowsAtOnceAndTakesTheLoadedValues) {
    auto reply = FakeReply::envelope(
        detailReply(podcastJson(kPodcast, kLily, "Fresh title"), json::array({person(kLily, "Lily")}), true));
    reply.held = true;
    service->on(apiPath("ugc/live/detail"), reply);
    // The title and count are set to differ from the reply, so each later check can tell an old
    // value from a loaded one.
    auto row = podcast(kPodcast);
    row->title = "old";
    row->playCount = 3;
    auto page = MVPodcastDetailController::initWithPodcast(row);
    push(page);
    EXPECT_EQ(page->podcastDetailCell()->titleLabel()->text(), "old");
    // There is already something to draw, so no loading hint covers it.
    EXPECT_NE(UIViewControllerLoad::hintType(*page), QBHintTypeLoading);
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/live/detail")).empty(); }));
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/detail"))[0].json->value("lid", int64_t{0}), kPodcast);
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return page->isLoaded(); }));
    // The page keeps the very object it was given and writes the reply into it. A list row holding
    // the same model therefore sees the new title and count too; replacing the object would cut
    // that link.
    EXPECT_EQ(page->podcast(), row);
    EXPECT_EQ(row->title, "Fresh title");
    EXPECT_EQ(row->playCount, 12);
    EXPECT_TRUE(row->isFollow);
    EXPECT_TRUE(page->podcastDetailCell()->bnFollow()->isSelected());
    EXPECT_EQ(page->podcastDetailCell()->titleLabel()->text(), "Fresh title");
    // 75 seconds, written as one minute and fifteen seconds.
    EXPECT_EQ(page->podcastDetailCell()->durationLabel()->text(), "01'15''");
    EXPECT_EQ(title(*page), "播客详情");
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/live/reply/get")).empty(); }));
    // The comment thread is asked for by the podcast's id.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/reply/get")).back().json->value("lid", int64_t{0}), kPodcast);
}

// The button depends on who is signed in and on the author's record in the reply.
TEST_F(PodcastDetailTest, TheRightButtonFollowsTheAuthor) {
    using RB = MVPodcastDetailController::RightButton;
    struct Case {
        const char* name;
        int64_t signedIn;
        json users;
        RB button;
    };
    // In the last entry Lily is signed in and owns the podcast, yet the reply carries no record of
    // her. The author's id alone is not enough, so she gets the share button instead of the menu.
    const std::vector<Case> cases = {
        {"the author", kLily, json::array({person(kLily, "Lily")}), RB::More},
        {"a student", kStudent, json::array({person(kLily, "Lily")}), RB::Share},
        {"the author, absent from the reply", kLily, json::array(), RB::Share},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The account is switched before the page opens, so that the page loads with this user in
        // place.
        account->switchTo(c.signedIn);
        auto page = openLoaded(podcastJson(kPodcast, kLily, "Hello"), c.users);
        EXPECT_EQ(page->rightButton(), c.button);
        EXPECT_TRUE(UIViewControllerCustomNavigationBar::qb_navigationItem(*page)->rightBarButtonItem());
    }
    // The author's menu, then its confirmation.
    account->switchTo(kLily);
    // A new page is needed because the last table entry left one with the share button.
    auto page = openLoaded(podcastJson(kPodcast, kLily, "Hello"), json::array({person(kLily, "Lily")}));
    page->onMore();
    driver->settle();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"分享", "编辑", "删除", "取消"}));
    EXPECT_EQ(sheetEntry("删除")->textColor(), std::optional<ui::Color>(ui::Color::fromHex(0xF44F44)));
    // Choosing delete leads to a second sheet, whose confirm entry has the same warning colour.
    fireSheetEntry("删除");
    driver->settle();
    EXPECT_EQ(sheetTitle(), "确认删除？");
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"确认", "取消"}));
    EXPECT_EQ(sheetEntry("确认")->textColor(), std::optional<ui::Color>(ui::Color::fromHex(0xF44F44)));
}

// A single page goes through start, pause, resume, seek and a change of podcast. Every total below
// includes the plays counted before it.
TEST_F(PodcastDetailTest, PlayAndSliderReportOnlyWhenPlaybackStarts) {
    auto page = openLoaded(podcastJson(kPodcast, kLily, "Hello"), json::array({person(kLily, "Lily")}));
    auto cell = page->podcastDetailCell();
    // One notice comes with each counted play, so its size is the signal to wait for before
    // reading the model or the label.
    testing_support::NotificationRecorder counts({MVPodcastPlayback::kPlayPodcastNotification});

    // Two taps: a start and a pause, one report.
    ASSERT_TRUE(driver->tap(cell->bnPlay())) << driver->lastError();
    runUntilIdle();
    EXPECT_TRUE(spinning(*cell));
    // Buffering already counts as playing for the button, which is why the second tap pauses
    // instead of starting again.
    EXPECT_TRUE(cell->isPlaying());
    ASSERT_TRUE(driver->tap(cell->bnPlay())) << driver->lastError();
    runUntilIdle();
    EXPECT_EQ(player()->state(), QBLAudioPlayerStatePaused);
    EXPECT_FALSE(cell->isPlaying());
    ASSERT_TRUE(loop().runUntil([&] { return counts.size() == 1; }));
    EXPECT_EQ(reportsOf(kPodcast), 1u);
    // The reply gave 12 plays, and the start added one.
    EXPECT_EQ(page->podcast()->playCount, 13);
    EXPECT_EQ(cell->playTimesLabel()->text(), "13");

    // A third tap resumes: a report.
    ASSERT_TRUE(driver->tap(cell->bnPlay())) << driver->lastError();
    // Makes the clip ready with a length of 75 seconds, the length the seek positions below are
    // worked out from.
    ready(75);
    EXPECT_EQ(player()->state(), QBLAudioPlayerStatePlaying);
    EXPECT_FALSE(spinning(*cell));
    EXPECT_TRUE(cell->isPlaying());
    ASSERT_TRUE(loop().runUntil([&] { return counts.size() == 2; }));
    // While it plays a drag only seeks.
    cell->progressChanged(0.25);
    runUntilIdle();
    ASSERT_FALSE(engine->lastItem()->seeks().empty());
    EXPECT_DOUBLE_EQ(engine->lastItem()->seeks().back(), 0.25 * 75);
    // The progress follows the player; the elapsed time is read against its length.
    advance(10);
    runUntilIdle();
    EXPECT_NEAR(cell->progressSlider()->progress(), player()->progress(), 1e-9);
    // The elapsed time is cut to whole seconds, not rounded.
    EXPECT_EQ(cell->currentLabel()->text(),
              MVPodcastDetailCell::stringWithTime(std::trunc(player()->progress() * player()->duration())));
    // Paused, a drag resumes at the point: a report and a seek.
    ASSERT_TRUE(driver->tap(cell->bnPlay())) << driver->lastError();
    EXPECT_EQ(player()->state(), QBLAudioPlayerStatePaused);
    // Half of 75 seconds is 37.5. Dragging while paused also resumes, and so counts as a play.
    cell->progressChanged(0.5);
    runUntilIdle();
    EXPECT_DOUBLE_EQ(engine->lastItem()->seeks().back(), 0.5 * 75);
    ASSERT_TRUE(loop().runUntil([&] { return counts.size() == 3; }));
    EXPECT_EQ(reportsOf(kPodcast), 3u);

    // Another podcast starts elsewhere: the page rests at the start.
    player()->playOrPausePodcast(MVPodcastPlayback::playerItem(*podcast(kOther)));
    runUntilIdle();
    EXPECT_EQ(cell->progressSlider()->progress(), 0);
    EXPECT_EQ(cell->currentLabel()->text(), "00'00''");
    EXPECT_FALSE(cell->isPlaying());

    // A drag on a podcast that is not loaded starts it at the point, with one report.
    cell->progressChanged(0.5);
    runUntilIdle();
    EXPECT_EQ(player()->audioUrl(), page->podcast()->audioUrl);
    // The clip has only begun to load, so the chosen point is kept as the player's start progress
    // instead of being checked as a seek.
    EXPECT_DOUBLE_EQ(player()->startProgress(), 0.5);
    ASSERT_TRUE(loop().runUntil([&] { return counts.size() == 4; }));
    EXPECT_EQ(reportsOf(kPodcast), 4u);
    // Four plays on top of the first 12: the start, the resume by tap, the drag while paused and
    // this drag.
    EXPECT_EQ(page->podcast()->playCount, 16);
}

// The switch changes before the service has answered, so a refusal has to undo the button, the
// model and what listeners were told.
TEST_F(PodcastDetailTest, AFollowThatFailsRollsEverythingBack) {
    auto page = openLoaded(podcastJson(kPodcast, kLily, "Hello"), json::array({person(kLily, "Lily")}));
    auto cell = page->podcastDetailCell();
    testing_support::NotificationRecorder follows({kTeacherFollowedChangedNotification});
    auto refused = FakeReply::envelope(json::object(), 9, "关注失败");
    // Held so that the early change and the busy button can be seen before the refusal arrives.
    refused.held = true;
    service->on(apiPath("ugc/live/follow"), refused);

    ASSERT_TRUE(driver->tap(cell->bnFollow())) << driver->lastError();
    // Button, model and success toast have all changed while the reply is still outstanding.
    EXPECT_TRUE(cell->bnFollow()->isSelected());
    EXPECT_TRUE(page->podcast()->isFollow);
    EXPECT_TRUE(toastShown("关注成功，对方有新播客会通知你"));
    // Busy until the reply: a second tap does nothing.
    ASSERT_TRUE(driver->tap(cell->bnFollow())) << driver->lastError();
    // Had the second tap been taken, it would have switched the button back to unselected.
    EXPECT_TRUE(cell->bnFollow()->isSelected());
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/live/follow")).empty(); }));
    // A follow concerns the author, so the request carries the author's id and not the podcast's.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/follow"))[0].json->value("followed", int64_t{0}), kLily);
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("关注失败"); }));
    EXPECT_FALSE(cell->bnFollow()->isSelected());
    EXPECT_FALSE(page->podcast()->isFollow);
    // Listeners hear true at the tap and false at the roll-back. Without the second notice, other
    // screens would go on showing the author as followed.
    ASSERT_EQ(follows.size(), 2u);
    EXPECT_EQ(*platform::userInfoValue<bool>(follows[0].userInfo, "isFollowed"), true);
    EXPECT_EQ(*platform::userInfoValue<bool>(follows[1].userInfo, "isFollowed"), false);
    EXPECT_EQ(*platform::userInfoValue<int64_t>(follows[1].userInfo, "mid"), kLily);
    // The tap made while the button was busy sent nothing.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/follow")).size(), 1u);

    // Accepted: it stays, and the button takes taps again; unfollowing goes the other way.
    service->on(apiPath("ugc/live/follow"), FakeReply::envelope());
    service->on(apiPath("ugc/live/unfollow"), FakeReply::envelope());
    ASSERT_TRUE(driver->tap(cell->bnFollow())) << driver->lastError();
    // Waits until the button takes taps again; a tap sent earlier would be ignored, as above.
    ASSERT_TRUE(loop().runUntil([&] { return UIButtonAsyncSelect::AS_isReady(*cell->bnFollow()); }));
    // The refused request and the accepted one.
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/follow")).size(), 2u);
    EXPECT_TRUE(cell->bnFollow()->isSelected());
    EXPECT_TRUE(page->podcast()->isFollow);
    ASSERT_TRUE(driver->tap(cell->bnFollow())) << driver->lastError();
    ASSERT_TRUE(loop().runUntil([&] { return UIButtonAsyncSelect::AS_isReady(*cell->bnFollow()); }));
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/unfollow")).size(), 1u);
    EXPECT_FALSE(cell->bnFollow()->isSelected());
    EXPECT_FALSE(page->podcast()->isFollow);
    EXPECT_TRUE(toastShown("取消关注成功"));
}

TEST_F(PodcastDetailTest, DeletingClosesByDismissWhenPresentedAndByPopWhenPushed) {
    account->switchTo(kLily);
    service->on(apiPath("ugc/live/get"), FakeReply::envelope(emptyPage()));
    answerDetail(podcastJson(kPodcast, kLily, "Hello"), json::array({person(kLily, "Lily")}));
    // The screen settles between the two choices, because the confirm entry exists only once the
    // second sheet is up. The closing itself is left to the caller to wait for.
    auto confirmDelete = [&](MVPodcastDetailController& page) {
        page.onMore();
        driver->settle();
        fireSheetEntry("删除");
        driver->settle();
        fireSheetEntry("确认");
    };

    // A refusal: the message, and the page stays.
    service->on(apiPath("ugc/live/del"), FakeReply::envelope(json::object(), 5, "不能删除"));
    auto pushed = MVPodcastDetailController::initWithPodcast(podcast(kPodcast));
    push(pushed);
    ASSERT_TRUE(loop().runUntil([&] { return pushed->isLoaded(); }));
    driver->settle();
    confirmDelete(*pushed);
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("不能删除"); }));
    // The page is checked after the hub is done, so that a close which merely came late would also
    // be noticed.
    waitForHub();
    EXPECT_EQ(navigation->topViewController(), pushed);

    // Pushed from a list: popped.
    service->on(apiPath("ugc/live/del"), FakeReply::envelope());
    clearToasts();
    confirmDelete(*pushed);
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("删除成功"); }));
    waitForHub();
    driver->settle();
    EXPECT_EQ(navigation->topViewController(), home);
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/del")).back().json->value("lid", int64_t{0}), kPodcast);

    // Opened by a link in its own stack: dismissed.
    auto linked = MVScreenRegistry::makeScreen(MVPodcastDetailController::kClassName,
                                               {{"podcast_id", kPodcast}, {"showDismissButton", true}});
    auto presentedPage = std::dynamic_pointer_cast<MVPodcastDetailController>(linked);
    ASSERT_TRUE(presentedPage);
    // The page is the root of a stack of its own, so there is nothing below it to pop to; only
    // dismissing the stack can close it.
    auto stack = std::make_shared<MVNavigationController>(linked);
    navigation->presentViewController(stack, false);
    driver->settle();
    ASSERT_TRUE(loop().runUntil([&] { return presentedPage->isLoaded(); }));
    driver->settle();
    EXPECT_TRUE(presentedPage->showDismissButton());
    // The success message was already shown for the pushed page. Without clearing it, the wait
    // below would end at once on the old toast.
    clearToasts();
    confirmDelete(*presentedPage);
    ASSERT_TRUE(loop().runUntil([&] { return toastShown("删除成功"); }));
    waitForHub();
    driver->settle();
    // The whole presented stack has gone, not just the page inside it.
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(PodcastDetailTest, CommentsPostedHereMoveThePodcastsCount) {
    // Counts the comment pages that have arrived. An empty page leaves nothing in the thread to
    // wait for, so its arrival has to be noticed this way.
    struct PagesSeen : QBListModelDelegate {
        void getListSuccessWithListModel(const std::shared_ptr<QBListModel>&) override { ++pages; }
        int pages = 0;
    };
    auto seen = std::make_shared<PagesSeen>();
    auto firstPage = FakeReply::envelope(emptyPage());
    // The page still counts as loaded while this reply is held, because that depends on the
    // podcast's details and not on its comments.
    firstPage.held = true;
    service->on(apiPath("ugc/live/reply/get"), firstPage);
    auto withReplies = podcastJson(kPodcast, kLily, "Hello");
    withReplies["replycn"] = 3;
    auto page = openLoaded(withReplies, json::array({person(kLily, "Lily")}));
    auto thread = page->reviewController();
    // Joins before the held page is released; otherwise the arrival could be missed and the count
    // would stay at 0.
    thread->reviewListModel()->addDelegate(seen);
    // The first page (empty) is in before a comment is posted, so that it cannot empty the thread after.
    ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("ugc/live/reply/get")).empty(); }));
    service->releaseHeld();
    ASSERT_TRUE(loop().runUntil([&] { return seen->pages == 1; }));
    EXPECT_EQ(thread->section(), 2);
    // The number comes from the podcast's own reply count, not from the thread's first page, which
    // is empty.
    EXPECT_EQ(thread->reviewCount(), 3);
    service->on(
        apiPath("ugc/live/reply"),
        FakeReply::envelope(
            {{"ent",
              {{"info", {{"cid", 77}, {"lid", kPodcast}, {"uid", kStudent}, {"text", "Lovely!"}, {"ct", 1700000000}}}}},
             {"ext", {{"users", json::array({person(kStudent, "Mia")})}}}}));
    thread->submitWithText("Lovely!");
    ASSERT_TRUE(loop().runUntil([&] { return thread->reviews().size() == 1; }));
    driver->settle();
    // Three replies from the service and the one just posted.
    EXPECT_EQ(page->podcast()->replayCount, 4);
    EXPECT_EQ(service->requestsTo(apiPath("ugc/live/reply")).back().json->value("lid", int64_t{0}), kPodcast);
    // The comments, in section 2, are the last of the page's three sections.
    EXPECT_EQ(page->numberOfSectionsInTableView(*page->tableView()), 3);
}

TEST_F(PodcastDetailTest, AVideoPodcastShowsItsPosterAndNoAudioPlayer) {
    std::vector<json> opened;
    // Records the arguments and returns an empty controller, so the poster's tap can be followed
    // without a real video screen.
    MVScreenRegistry::registerScreen(MVVideoPosterView::kPlaybackScreen, [&](const json& arguments) {
        opened.push_back(arguments);
        return std::make_shared<MVViewController>();
    });
    auto page = openLoaded(podcastJson(kPodcast, kLily, "Colours", true), json::array({person(kLily, "Lily")}));
    auto cell = page->podcastDetailCell();
    EXPECT_TRUE(cell->audioPlayerContainer()->isHidden());
    EXPECT_EQ(cell->audioPlayerHeight(), 0);
    EXPECT_FALSE(cell->videoPosterView()->isHidden());
    EXPECT_EQ(cell->videoPosterViewTop(), 10);
    EXPECT_EQ(cell->videoPosterViewWidth(), 375 - 30);
    // The poster keeps a 4 to 3 shape: the 375 wide phone less 30 gives 345, and three quarters of
    // that is 258.75.
    EXPECT_EQ(cell->videoPosterViewHeight(), 345.0 * 3 / 4);
    EXPECT_STREQ(cell->playTimesImageName(), "icon_play_video_num");
    ASSERT_TRUE(driver->tap(cell->videoPosterView()->playButton())) << driver->lastError();
    driver->settle();
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_TRUE(loop().runUntil([&] { return reportsOf(kPodcast) == 1; }));
    // The play button of an audio player that is not there starts nothing.
    cell->onPlay();
    cell->progressChanged(0.5);
    runUntilIdle();
    EXPECT_FALSE(player()->audioUrl());
    // Still the one report from opening the video; the two calls on the hidden audio player added
    // none.
    EXPECT_EQ(reportsOf(kPodcast), 1u);
}

TEST_F(PodcastDetailTest, TheRouteTimesAndCopyText) {
    // The route makes no screen for an id of 0, nor for an id given as text: "12" is refused where
    // the number 12 is accepted.
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVPodcastDetailController::kClassName, {{"podcast_id", 0}}));
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVPodcastDetailController::kClassName, {{"podcast_id", "12"}}));
    auto screen = std::dynamic_pointer_cast<MVPodcastDetailController>(
        MVScreenRegistry::makeScreen(MVPodcastDetailController::kClassName, {{"podcast_id", 12}}));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->podcastId(), 12);
    EXPECT_FALSE(screen->showDismissButton());
    EXPECT_TRUE(screen->hidesBottomBarWhenPushed());

    struct Case {
        double seconds;
        const char* text;
    };
    // Fractions are dropped, so 59.9 reads 59, and minutes run past 60 instead of turning into
    // hours. Negative and not-a-number input reads as zero. A huge value is capped: 16666666666666
    // minutes and 40 seconds make exactly 1e15 seconds.
    for (const auto& c : std::vector<Case>{{0, "00'00''"},
                                           {75, "01'15''"},
                                           {59.9, "00'59''"},
                                           {3600, "60'00''"},
                                           {-5, "00'00''"},
                                           {std::nan(""), "00'00''"},
                                           {1e300, "16666666666666'40''"}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(MVPodcastDetailCell::stringWithTime(c.seconds), c.text);
    }

    auto page = openLoaded(podcastJson(kPodcast, kLily, "Hello"), json::array({person(kLily, "Lily")}));
    // Puts a known text on the pasteboard first, so the final check can pass only if the menu item
    // really copied something.
    ui::Pasteboard::general().setString("before");
    auto label = page->podcastDetailCell()->contentLabel();
    ASSERT_EQ(label->texts(), (std::vector<std::string>{"复制"}));
    label->tappedMenuItem("复制");
    EXPECT_EQ(ui::Pasteboard::general().string(), "Say hello to the teacher and to your friends.");
}

TEST_F(PodcastDetailTest, PicturesOfThePageOnAPhoneAndAPad) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        // Only the pad pass changes the screen, and the change is not undone, so the phone has to
        // come first.
        if (pad)
            useScreen(768, true);
        auto audio = podcastJson(kPodcast, kLily, "Hello! Welcome to my class");
        audio["pictures"] = json::array();
        for (int i = 0; i < 3; ++i)
            audio["pictures"].push_back({{"tiny", pictureUrl()}, {"origin", pictureUrl()}});
        // Opened as already followed, so the picture has the follow button in its selected state.
        auto page = openLoaded(audio, json::array({person(kLily, "Lily")}), true);
        page->podcastDetailCell()->onPlay();
        ready(75);
        // Moves the clock 30 seconds into the 75 second clip, so the slider and the elapsed time
        // are drawn part of the way along.
        advance(30);
        runUntilIdle();
        waitForPictures();
        EXPECT_FALSE(screenshot(pad ? "podcast_page_audio_pad" : "podcast_page_audio_phone").empty());
        // Stops the sound before the video page opens on top, since the player outlives the page
        // that started it.
        player()->stop();
        auto video =
            openLoaded(podcastJson(kOther, kLily, "Colours and shapes", true), json::array({person(kLily, "Lily")}));
        waitForPictures();
        EXPECT_FALSE(screenshot(pad ? "podcast_page_video_pad" : "podcast_page_video_phone").empty());
    }
}
