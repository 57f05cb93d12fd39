// The rating detail screens: the category rows that line up across a detail and colour the score against its
// average, and the full ratings page that pages through the caller's list and counts a play of a lesson recording
// only when a tap starts or resumes it.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "ReviewUI/MVRateDetailCell.h"
#include "ReviewUI/MVReviewScreens.h"
#include "ReviewUI/MVTeacherEvaluateSummaryCells.h"
#include "ReviewUI/MVTeacherOrCourseRateDetailViewController.h"
#include "ReviewUI/MVTeacherPageRatingList.h"
#include "ReviewUI/MVUserEvaluateCell.h"

#include "AppConfig/MVAppConfigManager.h"
#include "MediaUI/MVAudioPlayer.h"
#include "PeopleUI/MVTeacherDetailController.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Skin/QBSkin.h"
#include "platform/media/FakeMediaEngine.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives rating rows and pages through a phone or pad window, with server replies queued on a fake
// service and sound left to a fake media engine. The fixture opens a window for each test, and
// openAll() queues the ratings reply before it pushes the full page and waits for three entries.
// From there the tests tap, read the labels back and compare them with the two JSON builders
// below, so a changed number there changes expectations in several tests. Table, player and
// service answer later than the call that starts them, which is why the steps are separated by
// settle(), runUntilIdle() and runUntil().
constexpr int64_t kLily = 3100;

// Above, below, equal to and without an average.
json fourCategories() {
    // Against the average of 8, the scores 9, 7 and 8 give the high, low and equal cases, and the
    // score 0 gives the row without an icon. The third name has six characters where the others
    // have two, so the shared name column has to be wider than the first row's own text needs.
    return json::array({{{"key", "pronunciation"}, {"name", "发音"}, {"score", 9}, {"avgscore", 8}},
                        {{"key", "patience"}, {"name", "耐心"}, {"score", 7}, {"avgscore", 8}},
                        {{"key", "preparation"}, {"name", "课前准备充分"}, {"score", 8}, {"avgscore", 8}},
                        {{"key", "fun"}, {"name", "有趣"}, {"score", 0}, {"avgscore", 8}}});
}

// Two ratings with recordings and one without, the first with a VIP rater.
json ratingsPage() {
    // The three items cover a rating with text and recording, one with a recording only and one
    // with text only. Order 73 has neither a room id nor an address. The recorded ones start at 4
    // and 0 plays, the bases for the counts expected later. "more" is false and "num" matches the
    // items, so this is a complete list; the test of Lily's page changes both to get a longer one.
    return {{"num", 3},
            {"ent",
             {{"offset", 3},
              {"more", false},
              {"items", json::array({{{"order_id", 71},
                                      {"roomid", 971},
                                      {"score", 9},
                                      {"call_duration", 125},
                                      {"time", 1'700'000'000},
                                      {"text", "Lily sang with us and the time flew by."},
                                      {"audio", "http://127.0.0.1:1/r71.m4a"},
                                      {"cnplay", 4},
                                      {"sign_group", true},
                                      {"poster", {{"id", 2001}, {"name", "Tom"}}}},
                                     {{"order_id", 72},
                                      {"roomid", 972},
                                      {"score", 8},
                                      {"call_duration", 60},
                                      {"time", 1'700'000'000},
                                      {"audio", "http://127.0.0.1:1/r72.m4a"},
                                      {"cnplay", 0},
                                      {"poster", {{"id", 2002}, {"name", "Amy"}}}},
                                     {{"order_id", 73},
                                      {"score", 10},
                                      {"call_duration", 300},
                                      {"time", 1'700'000'000},
                                      {"text", "Great"},
                                      {"poster", {{"id", 2003}, {"name", "Ben"}}}}})}}}};
}

} // namespace

// Holds one window with a navigation stack and a test driver. The window is opened in SetUp, and a
// test that needs another size closes it and opens its own.
class RatingDetailScreensTest : public ShellTest {
protected:
    // The clock stands 600 seconds after the time of every rating in ratingsPage(), so ages shown
    // in the rows do not depend on the day of the run. The fake engine is made the shared one
    // before any screen exists, so that no recording starts on another engine.
    // registerReviewScreens() is what lets the last test make screens by class name.
    void SetUp() override {
        ShellTest::SetUp();
        clock().set(1'700'000'600);
        engine = std::make_shared<platform::FakeMediaEngine>();
        platform::MediaEngine::setShared(engine);
        registerReviewScreens();
        openWindow();
    }
    // The player is a shared instance that outlives the test, so it is stopped while the cells it
    // reports to still exist. The idiom is put back to Phone here because the pad test changes it
    // and the next test would otherwise open its window as a pad.
    void TearDown() override {
        MVAudioPlayer::sharedInstance()->stop();
        closeWindow();
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        MVTeacherPageServices::reset();
        ShellTest::TearDown();
    }
    // The size is set on both the screen and the window, after makePhoneWindow(), so that a caller
    // can ask for another one than the phone's. The driver comes last, since it works on a window
    // that already has its root controller.
    void openWindow(double width = 375, double height = 667) {
        window = testing_support::makePhoneWindow();
        ui::Screen::main().setSize({width, height});
        window->setFrame({0, 0, width, height});
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }
    // The driver goes before the window it drives, and the window before the controllers it shows.
    // Also called in the middle of a test, so the members must be ready to be filled again by
    // openWindow().
    void closeWindow() {
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
    }
    // Layout is brought up to date first, so the picture shows the frames after the last change.
    void screenshot(const std::string& name) {
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }

    // A teacher with her categories filled in, so the full page has category rows without a
    // request for the profile.
    static std::shared_ptr<MVTeacherModel> lily() {
        auto teacher = MVTeacherModel::create();
        teacher->mid = kLily;
        teacher->name = "Lily";
        teacher->score = 8.5;
        teacher->evaluateCount = 3;
        teacher->rateDetail = MVRateDetailModel::initWithRates(fourCategories());
        return teacher;
    }

    // The full ratings page over a list that already holds a stale page; it loads the first page afresh.
    std::shared_ptr<MVTeacherOrCourseRateDetailViewController> openAll(std::shared_ptr<MVEvaluateListModel> list) {
        // The reply has to be in place before the screen is pushed, because opening the page sends
        // the request.
        service->on(apiPath("comment/getotherrecvcomments"), FakeReply::envelope(ratingsPage()));
        auto screen = MVTeacherOrCourseRateDetailViewController::initWithTeacher(lily(), std::move(list));
        navigation->pushViewController(screen, false);
        driver->settle();
        // An EXPECT rather than an ASSERT, since a fatal assertion cannot be used in a function
        // that returns a value. On a timeout the screen is still returned and the caller's own
        // checks fail after this one.
        EXPECT_TRUE(loop().runUntil([&] { return screen->evaluateListModel()->list().size() == 3; }));
        driver->runUntilIdle();
        return screen;
    }

    // Gives the cell of one row in the ratings section, or null when the cell there is of another
    // type. The table is laid out first, so that rows from a reply that has just arrived have
    // their cells.
    std::shared_ptr<MVUserEvaluateCell> ratingRow(MVTeacherOrCourseRateDetailViewController& screen, long row) {
        auto table = screen.tableView();
        table->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVUserEvaluateCell>(
            table->cellForRowAtIndexPath({MVTeacherOrCourseRateDetailViewController::kSectionRatings, row}));
    }

    // Kept so that a test can reach the item the player opened last and decide when, and with what
    // length, it becomes ready.
    std::shared_ptr<platform::FakeMediaEngine> engine;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(RatingDetailScreensTest, CategoryRowsShareTheirColumnsAndColourTheScoreAgainstTheAverage) {
    auto detail = MVRateDetailModel::initWithRates(fourCategories());
    // One line per category: red with an icon for 9 over 8, green for 7 under 8, orange for 8
    // equal to 8, and grey without an icon for the score 0. "gap" is the distance from the score
    // column to the average, 55 with an icon between them and 30 without.
    const struct {
        size_t index;
        ui::Color colour;
        const char* icon;
        double gap;
    } cases[] = {{0, ui::Color::fromHex(0xF44F44), "icon_rate_high", 55},
                 {1, ui::Color::fromHex(0x02BD00), "icon_rate_low", 55},
                 {2, ui::Color::fromHex(0xFF9900), "icon_rate_equal", 55},
                 {3, ui::Color::fromHex(0x505050), nullptr, 30}};
    // The reference for the other rows. Widths are compared with this row rather than with fixed
    // numbers, so the test does not depend on the font's measurements.
    auto first = MVRateDetailCell::cell();
    first->setCellWithRateDetail(detail, 0);
    for (const auto& c : cases) {
        auto row = MVRateDetailCell::cell();
        row->setCellWithRateDetail(detail, c.index);
        SCOPED_TRACE(c.index);
        EXPECT_EQ(row->nameLabel()->text(), detail->nameAtIndex(c.index));
        EXPECT_EQ(row->scoreLabel()->textColor(), c.colour);
        EXPECT_EQ(row->typeImageView()->isHidden(), c.icon == nullptr);
        if (c.icon)
            EXPECT_EQ(row->typeImageView()->image(), QBSkin::sharedManager()->imageForKey(c.icon));
        EXPECT_EQ(row->averageScoreLabelLeft(), c.gap);
        // The widest texts of all categories set every row's columns.
        EXPECT_EQ(row->nameLabelWidth(), first->nameLabelWidth());
        EXPECT_EQ(row->scoreLabelWidth(), first->scoreLabelWidth());
        EXPECT_EQ(row->averageScoreLabelWidth(), first->averageScoreLabelWidth());
        // The column must hold the row's own text too, rounded up to a whole point, or a name
        // would be cut off.
        EXPECT_GE(row->nameLabelWidth(), std::ceil(row->nameLabel()->sizeThatFits({0, 0}).width));
        // A row without an icon is centred on its own narrower group.
        EXPECT_DOUBLE_EQ(row->nameLabelLeft(), first->nameLabelLeft() + (55 - c.gap) / 2);
        // Label frames exist only after a layout, so the row gets the width of the phone first.
        row->setFrame({0, 0, 375, MVRateDetailCell::cellHeight()});
        row->layoutIfNeeded();
        // The sum runs along the row: left edge, name, 15 between, score, then the gap. For the
        // fourth row the left edge moves right by (55 - 30) / 2 = 12.5 and the gap shrinks by 25,
        // so the average starts 12.5 further left than in the first row. For the other three the
        // correction is 0.
        EXPECT_DOUBLE_EQ(row->averageScoreLabel()->frame().minX(), first->nameLabelLeft() + first->nameLabelWidth() +
                                                                       15 + first->scoreLabelWidth() + 55 -
                                                                       (55 - c.gap) / 2);
    }
    // Nothing to compare: no rows.
    auto none = MVRateDetailViewController::initWithRateDetail(MVRateDetailModel::initWithRates(json::array()), "x");
    navigation->pushViewController(none, false);
    driver->settle();
    EXPECT_EQ(none->tableView()->numberOfRowsInSection(0), 0);
    auto four = MVRateDetailViewController::initWithRateDetail(detail, "详细评分");
    navigation->pushViewController(four, false);
    driver->settle();
    EXPECT_EQ(four->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(four->tableView()->contentInset().top, 84);
}

TEST_F(RatingDetailScreensTest, TheFullPageReloadsTheCallersListAndKeepsItsPages) {
    // The test keeps its own reference to the list, which is what allows it to look at the entries
    // once the screen is gone.
    auto list = MVEvaluateListModel::initWithUserId(kLily, 0);
    auto screen = openAll(list);
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title().value_or(""), "详细评分");
    auto table = screen->tableView();
    EXPECT_EQ(table->numberOfSections(), 5);
    EXPECT_EQ(table->numberOfRowsInSection(MVTeacherOrCourseRateDetailViewController::kSectionCategories), 4);
    EXPECT_EQ(table->numberOfRowsInSection(MVTeacherOrCourseRateDetailViewController::kSectionRatings), 3);
    // Exactly one request shows that opening the page loads the first page once. The size is
    // asserted before requests[0] is read, and the id in the body is the list's user, not
    // something the screen made up.
    const auto requests = service->requestsTo(apiPath("comment/getotherrecvcomments"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].json->value("user_id", int64_t{0}), kLily);

    auto first = ratingRow(*screen, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLabel()->text(), "Tom");
    EXPECT_FALSE(first->vipFlagImageView()->isHidden());
    // 125 seconds are 2 * 60 + 5, and the seconds are written without a leading zero.
    EXPECT_EQ(first->durationLabel()->text(), "2'5''");
    EXPECT_FALSE(first->audioButton()->isHidden());
    EXPECT_EQ(first->playTimesLabel()->text(), "4");
    EXPECT_TRUE(first->audioSliderView()->isHidden());
    // Without text no gap above it; without a recording no room for the button.
    auto second = ratingRow(*screen, 1);
    EXPECT_EQ(second->contentTopGap(), 0);
    EXPECT_EQ(second->audioButtonHeight(), MVUserEvaluateCell::kAudioHeight);
    auto third = ratingRow(*screen, 2);
    EXPECT_TRUE(third->audioButton()->isHidden());
    EXPECT_TRUE(third->playTimesLabel()->isHidden());
    EXPECT_EQ(third->audioButtonHeight(), 0);
    EXPECT_EQ(third->audioButtonTop(), 0);
    EXPECT_EQ(third->contentTopGap(), MVUserEvaluateCell::kTextGap);
    // The first row has a recording below its text and the third has only a short text, so the
    // table must measure each row by its content and not use one height for all.
    EXPECT_GT(table->rectForRowAtIndexPath({MVTeacherOrCourseRateDetailViewController::kSectionRatings, 0}).height(),
              table->rectForRowAtIndexPath({MVTeacherOrCourseRateDetailViewController::kSectionRatings, 2}).height());
    screenshot("rating-all-phone");

    // Going back leaves the pages in the caller's list.
    navigation->popViewControllerAnimated(false);
    // Popping and dropping this pointer gives up the screen, while "list" still holds the model.
    // The size of 3 then shows that leaving the page does not empty it.
    screen.reset();
    driver->settle();
    EXPECT_EQ(list->list().size(), 3u);
}

TEST_F(RatingDetailScreensTest, APlayCountsWhenATapStartsOrResumesARecording) {
    auto screen = openAll(MVEvaluateListModel::initWithUserId(kLily, 0));
    auto player = MVAudioPlayer::sharedInstance();
    // Counts the reports that reached the service so far. The number grows over the whole test, so
    // the table below holds totals and not steps.
    auto reports = [&] { return service->requestsTo(apiPath("rtcrecord/audioplay")).size(); };
    // The row is looked up at each tap, so the tap lands on the cell the table shows at that
    // moment. The ASSERT leaves only this lambda; the test goes on with the state checks, which
    // then fail as well.
    auto tap = [&](long row) {
        ASSERT_TRUE(driver->tap(ratingRow(*screen, row)->audioButton()));
        driver->runUntilIdle();
    };
    // Both cells are fetched once and kept, because the test follows how the same two rows change
    // while the player moves from one to the other.
    auto a = ratingRow(*screen, 0);
    auto b = ratingRow(*screen, 1);

    // The steps run in order and build on each other. From 4 plays, A goes to 5 at the start,
    // stays there at the pause and reaches 6 at the resume, while the reports go 1, 1, 2. B then
    // goes from 0 to 1 with the third report and stays buffering, as its length is not given yet.
    const struct {
        const char* step;
        long row;
        // The recording's length once it loads; 0: it does not load.
        double ready;
        int64_t state;
        size_t reportsAfter;
        int64_t playsOfA;
        int64_t playsOfB;
    } steps[] = {
        // Stopped: a start counts.
        {"start A", 0, 125, QBLAudioPlayerStatePlaying, 1, 5, 0},
        // The same recording playing: a pause does not.
        {"pause A", 0, 0, QBLAudioPlayerStatePaused, 1, 5, 0},
        // Paused: a resume counts.
        {"resume A", 0, 0, QBLAudioPlayerStatePlaying, 2, 6, 0},
        // Another recording playing: B's start counts.
        {"start B", 1, 0, QBLAudioPlayerStateBuffering, 3, 6, 1},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        tap(s.row);
        if (s.ready > 0) {
            // The fake engine does not load by itself: the item turns ready with this length,
            // which takes the player from buffering to playing.
            engine->lastItem()->becomeReady(s.ready);
            driver->runUntilIdle();
        }
        EXPECT_EQ(player->state(), s.state);
        // The report travels through the event loop, so the count is waited for, while the
        // player's state can be read at once. A pause expects the old total, so a report sent for
        // it makes this step or the next one fail.
        ASSERT_TRUE(loop().runUntil([&] { return reports() == s.reportsAfter; }));
        EXPECT_EQ(a->evaluate()->playTimes, s.playsOfA);
        EXPECT_EQ(b->evaluate()->playTimes, s.playsOfB);
        // Only the two steps that leave A playing are checked here; in the paused and buffering
        // steps the row looks different.
        if (s.state == QBLAudioPlayerStatePlaying) {
            EXPECT_FALSE(a->audioSliderView()->isHidden());
            EXPECT_EQ(a->audioButton()->audioState(), MVAudioButton::kStatePlaying);
        }
    }
    EXPECT_EQ(a->playTimesLabel()->text(), "6");
    // A's display stops at B's state news.
    EXPECT_TRUE(a->audioSliderView()->isHidden());
    EXPECT_EQ(a->audioButton()->audioState(), MVAudioButton::kStateStopped);
    EXPECT_FALSE(b->audioSliderView()->isHidden());
    EXPECT_EQ(b->audioSliderView()->audioState(), MVAudioSliderView::kStateLoading);
    // The last report must carry room 972, which is B's, and not the 971 of the recording that was
    // playing before.
    const auto last = service->requestsTo(apiPath("rtcrecord/audioplay")).back();
    EXPECT_EQ(last.json->value("roomid", int64_t{0}), 972);

    // A drag of B's slider seeks without a report.
    engine->lastItem()->becomeReady(60);
    driver->runUntilIdle();
    // Called directly in place of a finger on the slider. Half of the 60 seconds is 30.
    b->progressChanged(0.5);
    driver->runUntilIdle();
    EXPECT_EQ(reports(), 3u);
    EXPECT_EQ(b->evaluate()->playTimes, 1);
    advance(1);
    // After one more second the position is at most about 31 of 60, or 0.517. The tolerance of
    // 0.05 is three seconds of this recording, enough for that second but not for a jump back to
    // the start.
    EXPECT_NEAR(b->audioSliderView()->progress(), 0.5, 0.05);
    screenshot("rating-all-playing-phone");
}

TEST_F(RatingDetailScreensTest, TheFullPageOnAPad) {
    // The phone window from SetUp has to go first, and the idiom must be set before the new one
    // opens, so that all its views are built for a pad.
    closeWindow();
    ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Pad);
    openWindow(768, 1024);
    auto screen = openAll(MVEvaluateListModel::initWithUserId(kLily, 0));
    EXPECT_EQ(ratingRow(*screen, 0)->avatarImageView()->frame().width(), 45);
    screenshot("rating-all-pad");
}

TEST_F(RatingDetailScreensTest, LilysPageHeadsHerRatingsAndTheFooterOpensThemAll) {
    using P = MVTeacherDetailController;
    service->on(apiPath("profile/teacher/other"),
                FakeReply::envelope({{"user_info", {{"id", kLily}, {"name", "Lily"}, {"cate", 2}}},
                                     {"status", 1},
                                     {"price", 2},
                                     {"count", 4},
                                     {"score", 8.75},
                                     {"sepscores", fourCategories()}}));
    // Three items are sent but "num" is 4 and "more" is true, so the teacher's page has more
    // ratings than it shows. That is the condition for the header's button and the footer.
    json firstPage = ratingsPage();
    firstPage["num"] = 4;
    firstPage["ent"]["more"] = true;
    service->on(apiPath("comment/getotherrecvcomments"), FakeReply::envelope(firstPage));
    // The status explanation has been shown on an earlier page.
    MVAppConfigManager::sharedManager()->setShowTeacherStatusExplainViewCount(1);
    // Only the id, the name and the type are known at the start. The score, the count and the
    // categories come with the profile reply above.
    auto teacher = MVTeacherModel::create();
    teacher->mid = kLily;
    teacher->name = "Lily";
    teacher->identityType = 2;
    auto page = std::make_shared<MVTeacherDetailController>(teacher);
    navigation->pushViewController(page, false);
    page->view();
    ASSERT_TRUE(loop().runUntil([&] { return page->tableView()->numberOfRowsInSection(P::kSectionRatings) == 3; }));
    driver->runUntilIdle();
    auto table = page->tableView();
    // The header is brought into the window first, since it is fetched as a cell and tapped
    // further down.
    table->scrollRectToVisible(table->rectForRowAtIndexPath({P::kSectionRatingsHeader, 0}), false);
    window->layoutIfNeeded();
    auto header = std::dynamic_pointer_cast<MVTeacherEvaluateHeaderCell>(
        table->cellForRowAtIndexPath({P::kSectionRatingsHeader, 0}));
    ASSERT_TRUE(header);
    // The score of 8.75 and the count of 4 come from the profile reply, not from the average or
    // the number of the three loaded items.
    EXPECT_EQ(header->titlePreLabel()->text(), "评价(8.75分 / 4人评分)");
    EXPECT_FALSE(header->moreButton()->isHidden());
    screenshot("rating-lily-page-phone");

    // More than three ratings: the header opens every rating, on the page's own list.
    ASSERT_TRUE(driver->tap(table->cellForRowAtIndexPath({P::kSectionRatingsHeader, 0}))) << driver->lastError();
    driver->settle();
    auto all = std::dynamic_pointer_cast<MVTeacherOrCourseRateDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(all);
    EXPECT_EQ(all->teacher(), page->teacher());
    // The teacher's page must be on top again before its footer can be scrolled to and tapped.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    table->scrollRectToVisible(table->rectForRowAtIndexPath({P::kSectionRatingsFooter, 0}), false);
    window->layoutIfNeeded();
    auto footer = std::dynamic_pointer_cast<MVTeacherEvaluateFooterCell>(
        table->cellForRowAtIndexPath({P::kSectionRatingsFooter, 0}));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->bnEvaluateShowAll()->currentTitle().value_or(""), "查看4条评价");
    ASSERT_TRUE(driver->tap(footer->bnEvaluateShowAll()));
    driver->settle();
    auto again = std::dynamic_pointer_cast<MVTeacherOrCourseRateDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(again);
    // Compares the objects, not their content: header and footer must hand over the same list.
    // "all" is still held here, so the first screen's list can be asked for although that screen
    // was popped.
    EXPECT_EQ(again->evaluateListModel(), all->evaluateListModel());
    ASSERT_TRUE(loop().runUntil([&] { return again->evaluateListModel()->list().size() == 3; }));
    driver->runUntilIdle();
    screenshot("rating-lily-all-phone");
}

TEST_F(RatingDetailScreensTest, APlayCountNearTheTopDoesNotWrap) {
    auto evaluate = MVEvaluateModel::create();
    evaluate->audioUrl = "http://127.0.0.1:1/r.m4a";
    // One below the limit, so the first increase reaches the maximum and the second has to leave
    // it there. A plain addition would overflow a signed integer, which is undefined in C++. The
    // cell writes to the model it was given, so both the model and the label are checked.
    evaluate->playTimes = std::numeric_limits<int64_t>::max() - 1;
    auto cell = MVUserEvaluateCell::cell();
    cell->setCellWithEvaluate(evaluate, nullptr);
    cell->playTimesIncrease();
    cell->playTimesIncrease();
    EXPECT_EQ(evaluate->playTimes, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(cell->playTimesLabel()->text(), std::to_string(std::numeric_limits<int64_t>::max()));
}

// Opened by class name, as the teacher home, a teacher's page and the course pages do: ids that are no ids give no
// screen rather than one that loads nothing.
TEST_F(RatingDetailScreensTest, TheRatingScreensOpenByClassNameFromTheirArguments) {
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    // An id counts only as a positive number: the text "3100", -3, null and an array are treated
    // as absent, and the screen opens if one valid id is left. With course 7 and teacher -3 it
    // opens for the course, with the teacher id 0.
    const struct {
        json arguments;
        bool opens;
        int64_t teacherId;
        int64_t courseId;
    } cases[] = {
        {{{"teacherId", kLily}}, true, kLily, 0},
        {{{"courseId", 7}, {"teacherId", kLily}}, true, kLily, 7},
        {{{"courseId", 7}}, true, 0, 7},
        {{{"teacherId", kMax}}, true, kMax, 0},
        {{{"courseId", 7}, {"teacherId", -3}}, true, 0, 7},
        {json::object(), false, 0, 0},
        {{{"teacherId", "3100"}}, false, 0, 0},
        {{{"teacherId", -3}}, false, 0, 0},
        {{{"teacherId", nullptr}, {"courseId", json::array()}}, false, 0, 0},
        {json::array({1, 2}), false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        auto made = MVScreenRegistry::makeScreen(MVTeacherOrCourseRateDetailViewController::kClassName, c.arguments);
        auto screen = std::dynamic_pointer_cast<MVTeacherOrCourseRateDetailViewController>(made);
        EXPECT_EQ(screen != nullptr, c.opens);
        // Refused arguments must give nothing at all. Checked on the result itself, since a
        // placeholder would also make the cast above come out null and pass as "did not open".
        EXPECT_FALSE(std::dynamic_pointer_cast<MVPlaceholderViewController>(made));
        if (!screen)
            continue;
        ASSERT_TRUE(screen->evaluateListModel());
        EXPECT_EQ(screen->evaluateListModel()->userId, c.teacherId);
        EXPECT_EQ(screen->evaluateListModel()->courseId, c.courseId);
        EXPECT_EQ(screen->course() ? screen->course()->courseId : 0, c.courseId);
        // When both ids are given, the list keeps both but the screen shows the course, so its
        // teacher is unset. For course 7 with Lily the list's user is 3100 and the expected
        // teacher id is 0.
        EXPECT_EQ(screen->teacher() ? screen->teacher()->mid : 0, c.courseId ? 0 : c.teacherId);
    }

    // The categories come in their stored form; anything else gives none, never a placeholder.
    const struct {
        json arguments;
        size_t categories;
    } details[] = {
        {{{"rateDetail", MVRateDetailModel::initWithRates(fourCategories())->propertyJSONDictionary().value_or(json())},
          {"title", "详细评分"}},
         4},
        {{{"rateDetail", "pronunciation"}}, 0},
        {{{"rateDetail", {{"rates", "pronunciation"}}}}, 0},
        {json::object(), 0},
    };
    for (const auto& d : details) {
        SCOPED_TRACE(d.arguments.dump());
        auto screen = std::dynamic_pointer_cast<MVRateDetailViewController>(
            MVScreenRegistry::makeScreen(MVRateDetailViewController::kClassName, d.arguments));
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->rateDetail()->count(), d.categories);
    }
}
