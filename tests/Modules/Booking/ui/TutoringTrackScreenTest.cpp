// The practice recordings on a phone window against the loopback fake and the scripted media engine: the rows by
// edition, playing a record through the shared player with the bar following it, rating an unrated paid call, the
// row menu with its show, hide, share and delete roads, and the list's loading and empty hints.

#include "Modules/ShellTest.h"
#include "Modules/ShellTestEdition.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "BookingUI/MVBookingScreens.h"
#include "BookingUI/MVMyTutoringTrackViewController.h"
#include "BookingUI/MVTutoringRecordCell.h"
#include "ReviewUI/MVReviewScreens.h"
#include "ReviewUI/MVStudentRateController.h"

#include "AppConfig/MVAppConfigManager.h"

#include "MediaUI/MVAudioPlayer.h"
#include "Share/MVShareViewHelper.h"

#include "Interface/ActionSheet/QBActionSheetHelper.h"
#include "Interface/ActionSheet/QBActionSheetItem.h"
#include "Interface/ActionSheet/QBActionSheetView.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"

#include "platform/Calendar.h"
#include "platform/kits/Analytics.h"
#include "platform/media/FakeMediaEngine.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// 2024-03-06 10:00 in Shanghai.
constexpr int64_t kTrackNow = 1709690400;
// The signed-in user; the same number is expected as uid in the shared link.
constexpr int64_t kTrackMe = 2001;

// The name goes into the picture's address too, so each person has an avatar of their own.
json trackPerson(int64_t id, const std::string& name) {
    return {{"id", id}, {"name", name}, {"cate", 2}, {"avatar", "http://127.0.0.1:1/" + name + ".jpg"}};
}

// Derives most values from the id so that rows can be told apart: record 3 starts three hours
// before now, at 07:00, and belongs to user 3103, named Lily3. The default duration of 125 seconds
// is shown as 2'5''.
json trackRecord(int64_t id, double payment, int64_t score, const std::string& audio, int64_t duration = 125) {
    json record = {{"order_id", id},       {"time_start", kTrackNow - 3600 * id},
                   {"score", score},       {"payment", payment},
                   {"duration", duration}, {"user_info", trackPerson(3100 + id, "Lily" + std::to_string(id))}};
    // The key is left out, not sent empty, when there is no recording; the row then shows its
    // duration in place of the audio button.
    if (!audio.empty())
        record["audio"] = audio;
    return record;
}

// 1 paid and unrated with a recording, 2 free, 3 paid and rated 7 with a comment, 4 without a recording on a
// course, shown on the teacher's page and VIP.
json fourRecords() {
    // The score counts half stars, so 7 means three and a half.
    auto rated = trackRecord(3, 12.5, 7, "http://127.0.0.1:1/r3.m4a");
    rated["comment"] = "Lily was patient and funny; we read two stories and practised the long vowels.";
    // Paid with a score of 0, so it waits for a rating although it has no recording. Its 750
    // seconds are 12 minutes 30.
    auto plain = trackRecord(4, 3, 0, "", 750);
    // With a course present the row is headed by the course title and not by the person's name.
    plain["curriculum_info"] = {{"kid", 77}, {"title", "Phonics for beginners"}};
    plain["openrecord"] = true;
    plain["sign_group"] = true;
    return {{"ent",
             {{"offset", 4},
              {"more", false},
              {"items", json::array({trackRecord(1, 6, 0, "http://127.0.0.1:1/r1.m4a"),
                                     trackRecord(2, 0, 0, "http://127.0.0.1:1/r2.m4a"), rated, plain})}}}};
}

// The kids edition counts as a student edition here: anything but the teacher's does.
bool studentEdition() {
    return kTestEdition != TestEdition::Teacher;
}

// The half stars a star view shows lit: two for a full star, one for a half.
int64_t litHalves(const MVStarView& stars) {
    // Counting in halves gives the same unit as a record's score: three full stars and one half
    // make 3 * 2 + 1 = 7. Images that are neither full nor half add nothing.
    int64_t halves = 0;
    for (const auto& name : stars.starImageNames())
        halves += name == MVStarView::kFullStar ? 2 : name == MVStarView::kHalfStar ? 1 : 0;
    return halves;
}

} // namespace

// Drives the recordings list in a phone window with a scripted media engine behind the shared
// player. A test starts playback through the screen or the player, then decides itself when the
// item becomes ready and how far time moves. Player, engine and analytics are shared beyond one
// screen, so SetUp and TearDown keep the tests apart.
class TutoringTrackScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kTrackMe;
        account->userSignIn = true;
        clock().set(static_cast<double>(kTrackNow));
        ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
        // The engine is installed before any screen exists, so playback goes to the fake. The
        // fixture keeps its own pointer to reach the item the player has created.
        engine = std::make_shared<platform::FakeMediaEngine>();
        platform::MediaEngine::setShared(engine);
        registerBookingScreens();
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // Events of earlier tests may still be in the shared analytics, so tagsOf() starts reading
        // from this count.
        eventsBefore = platform::Analytics::shared().events().size();
    }

    void TearDown() override {
        // The player is a shared instance: playback still going would carry over into the next
        // test, where a screen opened during a recording shows its bar at once. It is stopped
        // while the window and screens still exist.
        MVAudioPlayer::sharedInstance()->stop();
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        platform::Calendar::setDefaultTimeZone("");
        ShellTest::TearDown();
    }

    // Opens the list and returns when the first page is in and its rows are laid out. Null means
    // the registry gave no such screen, so callers assert on the result.
    std::shared_ptr<MVMyTutoringTrackViewController> openTrack(const json& reply = fourRecords()) {
        service->enqueue(apiPath("order/getmylist"), FakeReply::envelope(reply));
        auto screen = std::dynamic_pointer_cast<MVMyTutoringTrackViewController>(
            MVScreenRegistry::makeScreen("MVMyTutoringTrackViewController"));
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        screen->view();
        EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeLoading);
        // Not settled while the list is out: settling moves the clock, on which the request times out and is sent
        // again, and the answer enqueued for it would go to the first send.
        driver->runUntilIdle();
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        // The rows come with the reload the answer posts, and their pictures after it.
        driver->settle();
        window->layoutIfNeeded();
        return screen;
    }
    // Fetches the cell that stands for the row now. Tests call it again after a change instead of
    // relying on a cell from before a reload. A missing cell is recorded as a failure and returned
    // as null.
    std::shared_ptr<MVTutoringRecordCell> rowAt(MVMyTutoringTrackViewController& screen, long row) {
        window->layoutIfNeeded();
        // A row near the bottom can lie under the play bar once it shows: bring it into sight first.
        if (row < screen.tableView()->numberOfRowsInSection(0))
            screen.tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::None,
                                                       false);
        // The scroll changes which rows are in sight; this second layout makes the table provide
        // the cell that is asked for next.
        window->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<MVTutoringRecordCell>(
            screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
        EXPECT_TRUE(cell) << "row " << row;
        return cell;
    }
    // Reads the newest open sheet, the last of the live helpers, since a menu entry can open a
    // second sheet. Without an open sheet the list is empty and title is left untouched.
    static std::vector<std::string> sheetTitles(std::string* title = nullptr) {
        std::vector<std::string> titles;
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (helpers.empty())
            return titles;
        if (title)
            *title = helpers.back()->title();
        for (const auto& item : helpers.back()->items())
            titles.push_back(item->title());
        return titles;
    }
    static std::shared_ptr<QBActionSheetItem> sheetEntry(const std::string& title) {
        auto helpers = QBActionSheetHelper::liveHelpers();
        if (!helpers.empty())
            for (const auto& item : helpers.back()->items())
                if (item->title() == title)
                    return item;
        // Records the failure without ending the test; the caller receives null.
        ADD_FAILURE() << "no entry " << title;
        return nullptr;
    }
    // Taps the sheet's button of that title, as a finger would: the sheet closes, then its entry runs.
    void fire(const std::string& title) {
        auto helpers = QBActionSheetHelper::liveHelpers();
        ASSERT_FALSE(helpers.empty());
        auto sheet = helpers.back()->actionSheet();
        ASSERT_TRUE(sheet);
        for (const auto& button : sheet->buttons())
            if (button->titleForState(ui::ControlStateNormal) == title) {
                ASSERT_TRUE(driver->tap(button));
                // The entry's action runs in here. It may open another sheet, as deleting does
                // with its confirmation, and that sheet is then the one the next fire() works on.
                driver->runUntilIdle();
                // Returns straight after the tap: the sheet whose buttons the loop walks is closed
                // by now, and the failure below is meant only for a title without a button.
                return;
            }
        FAIL() << "no button " << title;
    }
    // Waits until the hub no longer shows, then lays the window out again so that rows changed by
    // the answer are current when a test reads them.
    void waitForHub() {
        ASSERT_TRUE(loop().runUntil([&] {
            auto hub = QBHub::sharedManager()->hud();
            return !hub || !hub->superview() || hub->isHidden() || hub->alpha() <= 0;
        }));
        driver->runUntilIdle();
        window->layoutIfNeeded();
    }
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    // Collects the tag of every event with this name sent since SetUp, in the order sent. An event
    // without a tag yields an empty string, so it still counts.
    std::vector<std::string> tagsOf(const std::string& event) const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].name == event)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }
    // The body of the latest request to the path, or a null value without one. The fallbacks
    // passed to value() cover a missing key, not a missing request: on null it throws and the test
    // fails.
    json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    void screenshot(const std::string& name) {
        // Closing sheets finish their fade first.
        driver->settle();
        window->layoutIfNeeded();
        const std::string edition = forEdition<std::string>("teacher", "student", "kids");
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + "_" + edition + ".png")));
    }

    std::shared_ptr<platform::FakeMediaEngine> engine;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVViewController> home;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
    // The number of analytics events already there when the test began.
    size_t eventsBefore = 0;
};

TEST_F(TutoringTrackScreenTest, RowsShowWhatTheEditionShows) {
    auto screen = openTrack();
    ASSERT_TRUE(screen);
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title(), "练习录音");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    // Fatal, because the loop below asks for four rows by number.
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 4);
    // The fallback of -1 keeps a missing offset apart from the real 0 of a first page.
    EXPECT_EQ(lastBody("order/getmylist").value("offset", int64_t{-1}), 0);

    // One expected row. The fields marked with an edition apply there only; in the other edition
    // the matching view has to be hidden.
    struct Row {
        const char* name;
        bool waitsForRating; // student editions
        bool stars;          // student editions
        int64_t lit;
        bool audio;
        const char* title;
        const char* duration;
        const char* payment;
        bool vip; // teacher edition
    };
    // Whole amounts show one decimal, 6 as 6.0, while 12.5 shows two. The second row is free and
    // so asks for no rating although its score is 0; the fourth asks for one although it has no
    // recording.
    const Row rows[] = {
        {"paid, unrated", true, false, 0, true, "Lily1", "2'5''", "￥6.0", false},
        {"free", false, false, 0, true, "Lily2", "2'5''", "￥0.0", false},
        {"paid, rated", false, true, 7, true, "Lily3", "2'5''", "￥12.50", false},
        {"no recording, on a course", true, false, 0, false, "Phonics for beginners", "12'30''", "￥3.0", true},
    };
    const bool student = studentEdition();
    for (long i = 0; i < 4; ++i) {
        const auto& expected = rows[i];
        SCOPED_TRACE(expected.name);
        auto row = rowAt(*screen, i);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->nameLabel()->text(), expected.title);
        EXPECT_EQ(row->hintLabel()->isHidden(), !(student && expected.waitsForRating));
        EXPECT_EQ(row->hintLabel()->text(), "待评分");
        EXPECT_EQ(row->starContainerView()->isHidden(), !(student && expected.stars));
        if (student && expected.stars)
            EXPECT_EQ(litHalves(*row->starView()), expected.lit);
        EXPECT_EQ(row->audioButton()->isHidden(), !expected.audio);
        // Duration label and audio button exclude each other: the label is hidden exactly when the
        // row has audio.
        EXPECT_EQ(row->durationLabel()->isHidden(), expected.audio);
        if (!expected.audio)
            EXPECT_EQ(row->durationLabel()->text(), expected.duration);
        EXPECT_EQ(row->audioButton()->audioState(), MVAudioButton::kStateStopped);
        EXPECT_EQ(row->paymentLabel()->isHidden(), student);
        // The text is filled in for every edition, even where the label itself is hidden.
        EXPECT_EQ(row->paymentLabel()->text(), expected.payment);
        EXPECT_EQ(row->bnMore()->isHidden(), !student);
        EXPECT_EQ(row->vipFlagImageView()->isHidden(), !(!student && expected.vip));
        // Record i + 1 began that many hours before 10:00, so index 0 gives 09:00 and index 3
        // gives 06:00.
        EXPECT_EQ(row->timeLabel()->text(), i == 1   ? "今天 08:00"
                                            : i == 2 ? "今天 07:00"
                                            : i == 3 ? "今天 06:00"
                                                     : "今天 09:00");
    }
    // The comment pushes the recording down; the row without one keeps the gap closed.
    EXPECT_EQ(rowAt(*screen, 2)->contentTopGapCt()->constant(), MVTutoringRecordCell::kContentTopGap);
    EXPECT_EQ(rowAt(*screen, 0)->contentTopGapCt()->constant(), 0);
    // The row with a comment has to be taller than the one without, or the text would have no
    // room.
    EXPECT_GT(screen->heightForRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(2, 0)).value_or(0),
              screen->heightForRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 0)).value_or(0));
    screenshot("tutoring_track");

    // Only an unrated paid call in a student edition opens the rating screen.
    for (long i : {1L, 2L}) {
        // Row 1 is free and row 2 is already rated, so neither may open anything in any edition.
        screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(i, 0));
        EXPECT_EQ(navigation->topViewController(), screen) << "row " << i;
    }
    screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 0));
    driver->settle();
    // The same tap is checked both ways: in a student edition another screen is on top, in the
    // teacher's the list still is.
    EXPECT_EQ(navigation->topViewController() != screen, student);

    // The avatar opens the other party's page.
    navigation->popToViewController(screen, false);
    rowAt(*screen, 2)->avatarClicked();
    driver->settle();
    auto page = navigation->topViewController();
    EXPECT_NE(page, screen);
    // A placeholder stands in for a screen that is not registered and tells which class was asked
    // for, with its arguments. With a real page on top these details are not compared. User 3103
    // is 3100 plus the record's id 3.
    if (auto placeholder = std::dynamic_pointer_cast<MVPlaceholderViewController>(page)) {
        EXPECT_EQ(placeholder->className(), "MVTeacherDetailController");
        EXPECT_EQ(placeholder->arguments()["user"].value("id", int64_t{0}), 3103);
    }
    // The exact list also shows that the taps above added no event under this name in the teacher
    // edition.
    if (!student)
        EXPECT_EQ(tagsOf("t_tutoring_track_page"), (std::vector<std::string>{"页面进入"}));
}

TEST_F(TutoringTrackScreenTest, ARecordPlaysThroughTheSharedPlayerAndTheBarFollows) {
    auto screen = openTrack();
    ASSERT_TRUE(screen);
    auto bar = screen->playView();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isHidden());
    // No room is reserved at the bottom while the bar is hidden.
    EXPECT_EQ(screen->tableView()->contentInset().bottom, 0);

    auto row = rowAt(*screen, 0);
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver->tap(row->audioButton()));
    driver->runUntilIdle();
    auto player = MVAudioPlayer::sharedInstance();
    EXPECT_EQ(player->type(), MVAudioPlayTypeTutoringRecord);
    EXPECT_EQ(player->audioUrl(), "http://127.0.0.1:1/r1.m4a");
    EXPECT_EQ(player->artist(), "Lily1");
    EXPECT_FALSE(bar->isHidden());
    // The inset equals the bar's height so that the last rows can be scrolled clear of it; the
    // scroll indicator gets the same.
    EXPECT_EQ(screen->tableView()->contentInset().bottom, MVMyTutoringTrackViewController::kPlayViewHeight);
    EXPECT_EQ(screen->tableView()->scrollIndicatorInsets().bottom, MVMyTutoringTrackViewController::kPlayViewHeight);
    // The item exists but is not ready yet: the row shows loading while the bar already shows its
    // playing state.
    EXPECT_EQ(rowAt(*screen, 0)->audioButton()->audioState(), MVAudioButton::kStateLoading);
    EXPECT_TRUE(bar->isPlay());
    // Both editions log the tap on the recording. The teacher edition has logged its page entry as
    // well, hence two.
    EXPECT_EQ(tagsOf("s_tutoring_track_page").size() + tagsOf("t_tutoring_track_page").size(),
              studentEdition() ? 1u : 2u);

    // The fake item stays in loading until it is told to be ready, here with a length of 125
    // seconds.
    engine->lastItem()->becomeReady(125);
    driver->runUntilIdle();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePlaying);
    EXPECT_EQ(rowAt(*screen, 0)->audioButton()->audioState(), MVAudioButton::kStatePlaying);
    EXPECT_EQ(rowAt(*screen, 2)->audioButton()->audioState(), MVAudioButton::kStateStopped);
    advance(25);
    EXPECT_EQ(bar->duration(), 125);
    // 25 of 125 seconds is a fifth; the tolerance allows for the steps in which progress is
    // reported.
    EXPECT_NEAR(bar->progress(), 25.0 / 125, 0.02);
    EXPECT_TRUE(bar->canDrag());

    // The bar's buttons pause and resume; its slider seeks.
    screen->stopClicked();
    // stopClicked() pauses and does not stop, so playClicked() can go on with the same item.
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    EXPECT_FALSE(bar->isPlay());
    EXPECT_EQ(rowAt(*screen, 0)->audioButton()->audioState(), MVAudioButton::kStateStopped);
    screen->playClicked();
    driver->runUntilIdle();
    EXPECT_TRUE(bar->isPlay());
    screen->progressChanged(0.8);
    driver->runUntilIdle();
    // Fatal, because back() on an empty vector is undefined. The slider gives a fraction of the
    // length: 0.8 of 125 is second 100.
    ASSERT_FALSE(engine->lastItem()->seeks().empty());
    EXPECT_NEAR(engine->lastItem()->seeks().back(), 100, 0.5);
    screenshot("tutoring_track_playing");

    // Another player's item: the visible bar follows it too, and the rows show nothing playing.
    player->playOrPauseCommonAudioUrl(std::string("http://127.0.0.1:1/other.m4a"), 30);
    driver->runUntilIdle();
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(rowAt(*screen, 0)->audioButton()->audioState(), MVAudioButton::kStateStopped);
    player->stop();
    driver->runUntilIdle();
    EXPECT_FALSE(bar->canDrag());
    EXPECT_FALSE(bar->isPlay());
    // Once shown the bar stays.
    EXPECT_FALSE(bar->isHidden());
}

TEST_F(TutoringTrackScreenTest, OpeningWhileARecordPlaysShowsTheBarAtOnce) {
    auto player = MVAudioPlayer::sharedInstance();
    MVAudioPlayer::TutoringRecord record;
    record.audioUrl = "http://127.0.0.1:1/r3.m4a";
    record.duration = 125;
    // Playback begins before any screen exists. The address equals that of record 3, which is how
    // row 2 can be recognised as the playing one later.
    player->playOrPauseTutoringRecord(record);
    engine->lastItem()->becomeReady(125);
    // 50 of 125 seconds puts progress at 0.4 before the screen opens.
    advance(50);
    ASSERT_EQ(player->state(), QBLAudioPlayerStatePlaying);

    auto screen = openTrack();
    ASSERT_TRUE(screen);
    EXPECT_FALSE(screen->playView()->isHidden());
    EXPECT_TRUE(screen->playView()->isPlay());
    // Only a lower bound, since opening the list settles the window and that moves the clock on.
    // The bar is therefore compared with the player's own progress and not with a fixed number.
    EXPECT_GT(player->progress(), 0.3);
    EXPECT_NEAR(screen->playView()->progress(), player->progress(), 0.01);
    auto playing = rowAt(*screen, 2);
    ASSERT_TRUE(playing);
    EXPECT_EQ(playing->audioButton()->audioState(), MVAudioButton::kStatePlaying);
    // A tap on the playing row pauses it.
    playing->audioButtonClicked();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);

    // Another kind of playback does not show the bar on opening.
    player->playOrPauseCommonAudioUrl(std::string("http://127.0.0.1:1/other.m4a"), 30);
    // A second screen on top of the first, opened while the player holds a common address and not
    // a tutoring record.
    auto second = openTrack();
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->playView()->isHidden());
}

TEST_F(TutoringTrackScreenTest, ARatingIsWrittenBackWithoutAReload) {
    if (!studentEdition())
        GTEST_SKIP() << "students rate their calls";
    auto screen = openTrack();
    ASSERT_TRUE(screen);
    // Remembered so that the end of the test can show that the list was not requested again.
    const auto requests = service->requestsTo(apiPath("order/getmylist")).size();
    screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 0));
    driver->settle();
    // This test does not register the review screens, so a placeholder takes the rating screen's
    // place and shows the arguments it was given. The next test uses the real screen.
    auto rating = std::dynamic_pointer_cast<MVPlaceholderViewController>(navigation->topViewController());
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->className(), "MVStudentRateController");
    EXPECT_EQ(rating->arguments().value("order_id", int64_t{0}), 1);
    EXPECT_EQ(rating->arguments().value("duration", int64_t{0}), 125);
    EXPECT_DOUBLE_EQ(rating->arguments().value("payment", 0.0), 6);
    EXPECT_EQ(rating->arguments()["user"].value("mid", int64_t{0}), 3101);
    EXPECT_EQ(tagsOf("s_evaluate_page"), (std::vector<std::string>{"页面进入_陪练记录（从陪练记录里进去的评分页面）"}));
    EXPECT_EQ(tagsOf("s_tutoring_track_page"), (std::vector<std::string>{"点击【待评分】"}));

    // The list keeps the callback it hands to the rating screen. Calling it here with a score and
    // a comment plays the part of a finished rating.
    ASSERT_TRUE(screen->pendingEvaluateSuccessBlock());
    screen->pendingEvaluateSuccessBlock()(8, "Very good");
    navigation->popViewControllerAnimated(false);
    driver->runUntilIdle();
    auto row = rowAt(*screen, 0);
    EXPECT_TRUE(row->hintLabel()->isHidden());
    EXPECT_FALSE(row->starContainerView()->isHidden());
    // A score of 8 is four full stars.
    EXPECT_EQ(litHalves(*row->starView()), 8);
    EXPECT_EQ(row->contentLabel()->text(), "Very good");
    EXPECT_EQ(service->requestsTo(apiPath("order/getmylist")).size(), requests);
    // Rated now: a tap opens nothing.
    screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 0));
    EXPECT_EQ(navigation->topViewController(), screen);
}

TEST_F(TutoringTrackScreenTest, TheRatingScreenRatesTheRecordAndWritesItsMeanBack) {
    if (!studentEdition())
        GTEST_SKIP() << "students rate their calls";
    // Registers the real rating screen, so the tap below leads to MVStudentRateController and not
    // to a placeholder.
    registerReviewScreens();
    const json categories =
        json::array({{{"key", "pronunciation"}, {"name", "发音"}}, {{"key", "patience"}, {"name", "耐心"}}});
    service->on(apiPath("appconfig/get"),
                FakeReply::envelope({{"version", 4}, {"config", {{"sepscores", categories}}}}));
    auto config = MVAppConfigManager::sharedManager();
    config->updateConfig();
    // The rating screen takes its categories from this configuration, so it has to be in before
    // the screen opens. Two categories give the two star cells asserted below.
    ASSERT_TRUE(loop().runUntil([&] { return config->rateDetail() == categories; }));
    service->on(apiPath("comment/post"), FakeReply::envelope());

    auto screen = openTrack();
    ASSERT_TRUE(screen);
    screen->didSelectRowAtIndexPath(*screen->tableView(), ui::IndexPath::forRow(0, 0));
    driver->settle();
    auto rating = std::dynamic_pointer_cast<MVStudentRateController>(navigation->topViewController());
    ASSERT_TRUE(rating);
    EXPECT_EQ(rating->orderId(), 1);
    EXPECT_EQ(rating->duration(), 125);
    EXPECT_EQ(rating->user()->mid, 3101);
    EXPECT_FALSE(rating->checkInShare());
    ASSERT_EQ(rating->starCells().size(), 2u);
    // The buttons count from 0: index 4 is the fifth star, worth 10 halves, and index 3 the
    // fourth, worth 8. Their mean of 9 is what the list shows at the end.
    ASSERT_TRUE(driver->tap(rating->starCells()[0]->starButtons()[4]));
    ASSERT_TRUE(driver->tap(rating->starCells()[1]->starButtons()[3]));
    ASSERT_TRUE(driver->type(rating->commentTextView(), "Very good"));
    EXPECT_EQ(rating->commentTextView()->text(), "Very good");
    driver->showKeyboard(300);
    driver->settle();
    driver->hideKeyboard();
    driver->settle();
    // The keyboard's scroll is undone: the finish button is out from under the bar.
    const auto finish = rating->finishButton()->convertRectTo(rating->finishButton()->bounds(), nullptr);
    // The frame is in window coordinates. Were the button still scrolled under the navigation bar,
    // the tap would land on the bar, so the test ends here in that case.
    ASSERT_GE(finish.minY(), UIViewControllerCustomNavigationBar::kBarHeight);
    ASSERT_TRUE(driver->tap(rating->finishButton()));
    // Pushed here, so it pops back to the records.
    ASSERT_TRUE(loop().runUntil([&] { return navigation->topViewController() == screen; }));
    driver->settle();
    // Record 1 has no course, so kid goes out as 0; the fallback of -1 tells that from a missing
    // key.
    EXPECT_EQ(lastBody("comment/post").value("kid", int64_t{-1}), 0);
    EXPECT_EQ(lastBody("comment/post").value("text", std::string()), "Very good");
    EXPECT_EQ(screen->recordAtRow(0)->text, std::optional<std::string>("Very good"));
    auto row = rowAt(*screen, 0);
    EXPECT_TRUE(row->hintLabel()->isHidden());
    EXPECT_EQ(litHalves(*row->starView()), 9);
    EXPECT_EQ(row->contentLabel()->text(), "Very good");
    screenshot("tutoring_track_rated");
}

TEST_F(TutoringTrackScreenTest, TheMenuShowsOrHidesSharesAndDeletes) {
    if (!studentEdition())
        GTEST_SKIP() << "the teacher edition has no menu";
    auto screen = openTrack();
    ASSERT_TRUE(screen);
    // Held across the whole test: the list changes this same object when the server accepts, so
    // the flag can be read here without a reload.
    auto record = screen->recordAtRow(0);
    rowAt(*screen, 0)->onMore();
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"分享", "在老师详情展示", "删除", "取消"}));

    // A refusal changes nothing.
    service->enqueue(apiPath("order/setrecordstatus"), FakeReply::envelope({}, 7, "稍后再试"));
    fire("在老师详情展示");
    waitForHub();
    EXPECT_EQ(lastToast(), "稍后再试");
    // The flag follows the answer and not the tap, so a refused request leaves the record as it
    // was.
    EXPECT_FALSE(record->isOpenRecord);

    service->enqueue(apiPath("order/setrecordstatus"), FakeReply::envelope());
    rowAt(*screen, 0)->onMore();
    fire("在老师详情展示");
    waitForHub();
    EXPECT_EQ(lastToast(), "设置成功，请在老师详情查看");
    EXPECT_TRUE(record->isOpenRecord);
    EXPECT_EQ(lastBody("order/setrecordstatus")["openrecord"], true);
    rowAt(*screen, 0)->onMore();
    // The second entry depends on the record's flag: once shown on the teacher's page, the menu
    // offers to take it back.
    EXPECT_EQ(sheetTitles(), (std::vector<std::string>{"分享", "取消在老师详情展示", "删除", "取消"}));
    service->enqueue(apiPath("order/setrecordstatus"), FakeReply::envelope());
    fire("取消在老师详情展示");
    waitForHub();
    EXPECT_EQ(lastToast(), "取消成功");
    EXPECT_FALSE(record->isOpenRecord);
    EXPECT_EQ(lastBody("order/setrecordstatus")["openrecord"], false);

    // Share: the recording goes to the share controller as an audio share, without the chat.
    rowAt(*screen, 0)->onMore();
    fire("分享");
    driver->settle();
    const auto shares = MVShareViewHelper::recordedRequests();
    // Fatal, because the lines below index the first request.
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_FALSE(shares[0].offersChat);
    const auto& share = *shares[0].content;
    // 125 seconds count as two whole minutes in the title.
    EXPECT_EQ(share.shareTitle(), "我和Lily1练习了2分钟，来听听我们的录音吧！");
    EXPECT_EQ(MVShareContentTypeOf(share), MVShareContentTypeAudio);
    EXPECT_EQ(share.shareAudioUrl(), "http://127.0.0.1:1/r1.m4a");
    // uid is the signed-in user and oid the record. Only the end is compared, so what precedes the
    // path does not matter.
    EXPECT_TRUE(share.shareUrlWithBaseUrl("https://s").ends_with("/vosel/web/share/record/record.html?uid=2001&oid=1"));

    // Four times the menu was opened and an entry picked, which makes eight tags. The refused
    // attempt is among them, so the tag is sent for the pick and does not wait for success.
    EXPECT_EQ(
        tagsOf("s_tutoring_track_page"),
        (std::vector<std::string>{"点击更多按钮", "点击\"在老师详情展示\"", "点击更多按钮", "点击\"在老师详情展示\"",
                                  "点击更多按钮", "点击\"取消在老师详情展示\"", "点击更多按钮", "点击分享"}));
}

TEST_F(TutoringTrackScreenTest, DeletingTheLastRecordShowsTheNoDataHint) {
    if (!studentEdition())
        GTEST_SKIP() << "the teacher edition has no menu";
    // A list of one record, so that deleting it empties the table.
    json one = {{"ent", {{"offset", 1}, {"more", false}, {"items", json::array({trackRecord(1, 6, 0, "x")})}}}};
    auto screen = openTrack(one);
    ASSERT_TRUE(screen);
    rowAt(*screen, 0)->onMore();
    fire("删除");
    std::string title;
    // Deleting opens a second sheet that asks first; nothing has been sent at this point.
    EXPECT_EQ(sheetTitles(&title), (std::vector<std::string>{"确认", "取消"}));
    EXPECT_EQ(title, "确认删除？");
    EXPECT_EQ(sheetEntry("确认")->textColor(), ui::Color::fromHex(0xF44F44));

    service->enqueue(apiPath("order/audio/del"), FakeReply::envelope({}, 9, "删除失败"));
    fire("确认");
    waitForHub();
    EXPECT_EQ(lastToast(), "删除失败");
    // The row goes only after the server has accepted the deletion.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);

    service->enqueue(apiPath("order/audio/del"), FakeReply::envelope());
    rowAt(*screen, 0)->onMore();
    fire("删除");
    // Picks from the confirmation sheet that the previous line opened.
    fire("确认");
    waitForHub();
    EXPECT_EQ(lastBody("order/audio/del").value("order_id", int64_t{0}), 1);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
    // Removing the last row has to raise the no-data hint itself, as no reload follows to do it.
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
    auto hint = std::dynamic_pointer_cast<ui::Label>(screen->createNoDataView());
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint->text(), "无练习录音");
    EXPECT_EQ(tagsOf("s_tutoring_track_page").back(), "删除录音成功");
    screenshot("tutoring_track_empty");
}

TEST_F(TutoringTrackScreenTest, AFailedFirstPageToastsAndLeavesNoHint) {
    service->enqueue(apiPath("order/getmylist"), FakeReply::envelope({}, 9, "服务器忙"));
    // Built directly and not through openTrack(), which would queue a good page of its own behind
    // the refusal.
    auto screen = std::make_shared<MVMyTutoringTrackViewController>();
    navigation->pushViewController(screen, false);
    screen->view();
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
    driver->runUntilIdle();
    // A failed load must not pass for an empty list, so the hint is none and not the no-data one;
    // the toast carries the reason.
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    EXPECT_EQ(lastToast(), "服务器忙");
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(TutoringTrackScreenTest, TheEndOfTheTableWaitsForTheFirstPage) {
    // Only one page is queued, so a second request would find no answer waiting for it.
    service->enqueue(apiPath("order/getmylist"), FakeReply::envelope(fourRecords()));
    auto screen = std::make_shared<MVMyTutoringTrackViewController>();
    navigation->pushViewController(screen, false);
    screen->view();
    // The empty table's end is in sight before the first page is in.
    screen->loadMore();
    ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
    driver->runUntilIdle();
    // The early loadMore() was dropped while the first page was on its way: one request went out
    // and the rows appear once.
    EXPECT_EQ(service->requestsTo(apiPath("order/getmylist")).size(), 1u);
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 4);
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    // Without more the end asks for nothing.
    screen->loadMore();
    driver->runUntilIdle();
    EXPECT_EQ(service->requestsTo(apiPath("order/getmylist")).size(), 1u);
}

TEST_F(TutoringTrackScreenTest, FurtherPagesLoadAtTheEnd) {
    // more is true and the offset is 2, which is what the next request has to send back.
    json first = {{"ent",
                   {{"offset", 2},
                    {"more", true},
                    {"items", json::array({trackRecord(1, 6, 0, "a"), trackRecord(2, 6, 0, "b")})}}}};
    auto screen = openTrack(first);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->hasMore());
    // The second page repeats record 2.
    service->enqueue(
        apiPath("order/getmylist"),
        FakeReply::envelope({{"ent",
                              {{"offset", 3},
                               {"more", false},
                               {"items", json::array({trackRecord(2, 6, 0, "b"), trackRecord(3, 6, 0, "c")})}}}}));
    screen->loadMore();
    // Two rows plus two new ones less the repeated record 2 make three. Were the repeat kept, the
    // count would reach four and this wait would fail.
    ASSERT_TRUE(loop().runUntil([&] { return screen->tableView()->numberOfRowsInSection(0) == 3; }));
    EXPECT_EQ(lastBody("order/getmylist").value("offset", int64_t{0}), 2);
    EXPECT_FALSE(screen->hasMore());
}
