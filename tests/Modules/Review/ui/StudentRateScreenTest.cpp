// The star display, the star rows and the student's rating screen on phone and pad windows, with the API on the
// loopback fake: the stars for a score, the touch-down scoring, the duration line, the title and amount, the
// rating sent with its keys and mean, its announcement and the check-in share that follows once.

#include "Modules/ShellTest.h"
#include "support/NotificationRecorder.h"
#include "support/Screenshots.h"

#include "ReviewUI/MVEvaluateStarCell.h"
#include "ReviewUI/MVReviewScreens.h"
#include "ReviewUI/MVStarView.h"
#include "ReviewUI/MVStudentRateController.h"

#include "AppConfig/MVAppConfigManager.h"

#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"
#include "Share/MVCheckInShareContent.h"
#include "Share/MVShareViewHelper.h"
#include "platform/kits/Analytics.h"
#include "ui/Keyboard.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// The array's order is the order of the star rows and of keys(): row 0 is pronunciation, row 1
// patience, row 2 preparation. The "key" values also come back as field names in the posted
// rating. nlohmann reads an inner list as an object because its elements are pairs that begin with
// a string.
const json kRateCategories = json::array(
    {{{"key", "pronunciation"}, {"name", "发音"}, {"nameen", "Pronunciation"}, {"score", 0}, {"avgscore", 0}},
     {{"key", "patience"}, {"name", "耐心"}, {"nameen", "Patience"}, {"score", 0}, {"avgscore", 0}},
     {{"key", "preparation"}, {"name", "课前准备"}, {"nameen", "Preparation"}, {"score", 0}, {"avgscore", 0}}});

// The id 3100 is looked for later as user_receiver in the posted body and as "mid" in the success
// notification, so a change here has to be made there too.
std::shared_ptr<MVUserModel> lily() {
    auto user = MVUserModel::create();
    user->mid = 3100;
    user->name = "Lily";
    return user;
}

// The title may be empty; the course test relies on that to show that an untitled course is
// treated like an ordinary call.
std::shared_ptr<MVCourseInfoModel> rateCourse(const std::string& title) {
    auto course = MVCourseInfoModel::create();
    course->courseId = 77;
    course->title = title;
    return course;
}

} // namespace

// Puts the rating screen over a plain home screen in a rendered window and works it by touch. A
// test calls configure() before present(), because the star rows come from the configuration's
// categories; then it taps through the driver and reads the outcome from the screen, the recorded
// requests, the toasts and the analytics events. The screen counts as closed when home no longer
// presents anything.
class StudentRateScreenTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // present() finds the screen by its class name in the registry, so the screens have to be
        // registered before a test calls it.
        registerReviewScreens();
        useScreen(375, false);
        // The analytics log is shared and may already hold entries, so its length is noted last
        // and tagsOf() starts from there.
        eventsBefore = platform::Analytics::shared().events().size();
    }
    void TearDown() override {
        // The driver goes before the window it was built on, and the window before the navigation
        // stack it shows.
        driver.reset();
        window.reset();
        navigation.reset();
        // The main screen object outlives the fixture, so the idiom set by the pad test is put
        // back to phone for whatever runs next.
        ui::Screen::main().setIdiom(ui::UserInterfaceIdiom::Phone);
        ShellTest::TearDown();
    }

    // A second call replaces the first window altogether, which is how the pad test leaves the
    // phone window made by SetUp. The screen's idiom, size and scale are set before the window and
    // controllers are created, so that these are built under the new values. The height follows
    // the idiom: 667 for a phone, 1024 for a pad.
    void useScreen(double width, bool pad) {
        driver.reset();
        window.reset();
        const double height = pad ? 1024 : 667;
        ui::Screen::main().setIdiom(pad ? ui::UserInterfaceIdiom::Pad : ui::UserInterfaceIdiom::Phone);
        ui::Screen::main().setSize({width, height});
        ui::Screen::main().setScale(2);
        window = ui::View::create<ui::Window>(ui::Rect{0, 0, width, height});
        window->setBackgroundColor(ui::Color::whiteColor());
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    // The configuration's rating categories, as the service sends them.
    void configure(const json& categories) {
        service->on(apiPath("appconfig/get"),
                    FakeReply::envelope({{"version", 3}, {"config", {{"sepscores", categories}}}}));
        auto config = MVAppConfigManager::sharedManager();
        config->updateConfig();
        // The first wait proves that the configuration was really requested, the second that the
        // answer was taken over; a screen presented earlier could still see the old categories. A
        // failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_TRUE(loop().runUntil([&] { return !service->requestsTo(apiPath("appconfig/get")).empty(); }));
        ASSERT_TRUE(loop().runUntil([&] { return config->rateDetail() == categories; }));
    }

    // As the call's settlement opens it: made by the registry and presented as the root of a new stack.
    std::shared_ptr<MVStudentRateController> present(const json& arguments) {
        // The arguments go through the registry as JSON, so their parsing is covered too. A
        // refused set gives nullptr for the caller to assert on, since gtest's ASSERT macros can't
        // be used in a function that returns a value.
        auto screen = std::dynamic_pointer_cast<MVStudentRateController>(
            MVScreenRegistry::makeScreen(MVStudentRateController::kClassName, arguments));
        if (!screen)
            return nullptr;
        // Presented without animation, then settled and laid out, so that callers may read frames
        // straight away.
        home->presentViewController(std::make_shared<MVNavigationController>(screen), false);
        driver->settle();
        window->layoutIfNeeded();
        return screen;
    }
    // The defaults, 125 seconds and a payment of 6, show as "2分5秒" and "￥6.0". Tests add further
    // keys, such as "course" or "check_in_share", to the returned object.
    json callArguments(int64_t duration = 125, double payment = 6) const {
        return {{"user", lily()->propertyJSONDictionary().value_or(json::object())},
                {"order_id", 41},
                {"duration", duration},
                {"payment", payment}};
    }

    // Rows count from 0 but stars from 1 to 5, and a tap scores twice the star number: row 1, star
    // 4 presses the button at index 3 and gives that row 8 points.
    void tapStar(const MVStudentRateController& screen, size_t row, size_t star) {
        ASSERT_LT(row, screen.starCells().size());
        ASSERT_TRUE(driver->tap(screen.starCells()[row]->starButtons()[star - 1]));
        driver->runUntilIdle();
    }

    // Returns the tags in logging order. An event without a "tag" attribute still counts, as an
    // empty string, so it would show up in a comparison.
    std::vector<std::string> tagsOf(const std::string& event) const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].name == event)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }
    // Gives a null json when nothing was sent or the last request had no JSON body. Calling
    // value() on null throws in nlohmann, so callers first wait for the rating to go through.
    json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    // An empty string means that no toast is showing; otherwise it is the text of the last one in
    // the visible list.
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    // Returns the path on success and an empty string when the picture can't be written, which is
    // why tests check for a result that isn't empty. Layout runs first so that pending changes are
    // in the picture.
    std::string screenshot(const std::string& name) {
        window->layoutIfNeeded();
        auto file = testing_support::screenshotPath(name + ".png");
        return driver->savePng(file) ? file : std::string();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    // Root of the navigation stack and presenter of the rating screen; tests ask its
    // presentedViewController() whether the screen is still up.
    std::shared_ptr<MVViewController> home;
    std::unique_ptr<ui::TestDriver> driver;
    size_t eventsBefore = 0;
};

// A score is rounded up to whole points: 7 gives three full stars and a half, while 7.2 becomes 8
// and fills the fourth. Scores past either end show no stars or five, and NaN shows none.
// 8.0000001 must stay at four full stars: as a float it is exactly 8, whereas rounding the double
// up would give 9 and add a half star.
TEST_F(StudentRateScreenTest, StarViewShowsTwoPointsAStarWithHalves) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double score;
        const char* stars; // F full, H half, E empty
    } cases[] = {
        {"zero", 0, "EEEEE"},
        {"half a point", 0.5, "HEEEE"},
        {"seven", 7, "FFFHE"},
        {"7.2 rounds up", 7.2, "FFFFE"},
        {"ten", 10, "FFFFF"},
        {"above ten", 12, "FFFFF"},
        {"negative", -3, "EEEEE"},
        {"not a number", nan, "EEEEE"},
        {"infinite", INFINITY, "FFFFF"},
        {"just above 8 in float", 8.0000001, "FFFFE"},
        {"one", 1, "HEEEE"},
        {"nine", 9, "FFFFH"},
    };
    auto stars = ui::View::create<MVStarView>(ui::Rect{0, 0, 78, 14});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // From full stars too, so every star is set each time.
        stars->setScore(10);
        stars->setScore(c.score);
        std::string shown;
        for (const auto& name : stars->starImageNames())
            shown += name == MVStarView::kFullStar ? 'F' : name == MVStarView::kHalfStar ? 'H' : 'E';
        EXPECT_EQ(shown, c.stars);
        // The limits apply to what is drawn, not to what is stored: score() has to return 12 or -3
        // as given. NaN is left out because it never equals itself.
        if (!std::isnan(c.score))
            EXPECT_EQ(stars->score(), c.score);
    }
    stars->layoutIfNeeded();
    // The five stars use the view's whole width, the last one ending exactly at 78; the layout
    // pass above has to come before the frames are read.
    EXPECT_EQ(stars->starImageViews()[4]->frame().maxX(), 78);
    EXPECT_EQ(stars->starImageViews()[0]->frame().height(), 14);
}

// The switch comes past 3600 seconds, not at it: 3600 still reads as 60 minutes, 3601 as 1 hour, 0
// minutes and 1 second. The largest int64 value checks the arithmetic at the end of the range:
// 2562047788015215 hours leave 1807 seconds, which is 30 minutes and 7 seconds.
TEST_F(StudentRateScreenTest, DurationLineChangesToHoursAfterAnHour) {
    const struct {
        int64_t seconds;
        const char* text;
    } cases[] = {
        {125, "通话时长：2分5秒"},
        {3600, "通话时长：60分0秒"},
        {3601, "通话时长：1小时0分1秒"},
        {0, "通话时长：0分0秒"},
        {INT64_MAX, "通话时长：2562047788015215小时30分7秒"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVStudentRateController::durationText(c.seconds), c.text);
}

// For example, 2+4+4+4 is 14, and 14 / 4 = 3.5 gives 4, where integer division would give 3; 2+2+4
// is 8, and 8 / 3 = 2.67 gives 3. An empty list has to give 0 rather than divide by zero.
TEST_F(StudentRateScreenTest, MeanRoundsHalvesAwayFromZero) {
    const struct {
        std::vector<uint64_t> scores;
        uint64_t mean;
    } cases[] = {{{10, 8, 8}, 9}, {{}, 0}, {{2, 4}, 3}, {{2, 2, 4}, 3}, {{10}, 10}, {{2, 4, 4, 4}, 4}};
    for (const auto& c : cases)
        EXPECT_EQ(MVStudentRateController::meanScore(c.scores), c.mean);
}

TEST_F(StudentRateScreenTest, AStarTouchScoresItsRowAndLeavesOnlyItsStarsSelected) {
    configure(kRateCategories);
    auto screen = present(callArguments());
    ASSERT_TRUE(screen);
    ASSERT_EQ(screen->starCells().size(), 3u);
    EXPECT_EQ(screen->keys(), (std::vector<std::string>{"pronunciation", "patience", "preparation"}));
    // Names line up: every row's name is as wide as the widest.
    EXPECT_EQ(screen->starCells()[0]->nameWidth(), screen->starCells()[2]->nameWidth());
    // The name and the 18 and 175 points beside it are centred as one block in the 375-point
    // window.
    EXPECT_DOUBLE_EQ(screen->starCells()[0]->nameLeft(), (375 - (screen->starCells()[0]->nameWidth() + 18 + 175)) / 2);

    tapStar(*screen, 1, 3);
    // The second tap lowers the row from 6 points to 2, so stars two and three, lit by the first
    // tap, have to go out again.
    tapStar(*screen, 1, 1);
    EXPECT_EQ(screen->scores(), (std::vector<uint64_t>{0, 2, 0}));
    const auto& stars = screen->starCells()[1]->starButtons();
    EXPECT_TRUE(stars[0]->isSelected());
    for (size_t i = 1; i < 5; ++i)
        EXPECT_FALSE(stars[i]->isSelected()) << i;

    // The score counts at touch-down, before the finger lifts.
    ASSERT_TRUE(driver->touchDown(driver->touchablePoint(screen->starCells()[0]->starButtons()[4]).value()));
    EXPECT_EQ(screen->scores()[0], 10u);
    // Ends the touch, so that the driver is not left with a finger down.
    driver->touchUp();
}

// Runs one rating from start to end: the texts on opening, a refused finish, typing with the
// keyboard up, the post, and then the callback, toast, notification, analytics tag and closing.
// The steps build on each other: the stars tapped before the refusal are part of the body checked
// near the end.
TEST_F(StudentRateScreenTest, RatingSendsEveryCategoryThenAnnouncesAndCloses) {
    configure(kRateCategories);
    service->on(apiPath("comment/post"), FakeReply::envelope({{"share", {{"shareid", 5}}}}));
    auto screen = present(callArguments());
    ASSERT_TRUE(screen);
    EXPECT_EQ(title(*screen), "评分(Lily)");
    EXPECT_EQ(screen->durationLabel()->text(), "通话时长：2分5秒");
    EXPECT_FALSE(screen->amountLabel()->isHidden());
    EXPECT_EQ(screen->amountLabel()->text(), "￥6.0");
    EXPECT_EQ(screen->hintLabel()->text(), "老师看不到评分，只能看到评论");
    EXPECT_EQ(screen->finishButton()->currentTitle(), std::optional<std::string>("完成"));
    EXPECT_FALSE(screenshot("student-rate-empty").empty());

    // Stays empty until the callback runs, so the wait below can tell "not called yet" from a mean
    // of 0. The callback and the recorder are both in place before the finish button is tapped, or
    // they would miss the success.
    std::optional<std::pair<uint64_t, std::string>> told;
    screen->setEvaluateSuccessBlock([&](uint64_t mean, const std::string& text) { told = {mean, text}; });
    testing_support::NotificationRecorder notes({MVStudentRateController::kEvaluateSuccessNotification});

    // A category without a star: nothing is sent.
    tapStar(*screen, 0, 5);
    tapStar(*screen, 1, 4);
    ASSERT_TRUE(driver->tap(screen->finishButton()));
    driver->runUntilIdle();
    EXPECT_EQ(lastToast(), "请点击星星评分");
    EXPECT_TRUE(service->requestsTo(apiPath("comment/post")).empty());

    // The two rows rated before the refusal keep their stars; with this one the scores are 10, 8
    // and 8.
    tapStar(*screen, 2, 4);
    ASSERT_TRUE(driver->type(screen->commentTextView(), "Lily sang with us"));
    EXPECT_TRUE(screen->commentTextView()->placeholderLabel()->isHidden());
    // The keyboard pushes the comment box and the finish button under it above the keyboard: the button is
    // never trapped under the keys.
    driver->showKeyboard(260);
    driver->settle();
    // The inset is the keyboard's height plus the controller's gap. It has to drop back to 0 once
    // the keyboard hides, or the table would keep empty space at its end.
    EXPECT_EQ(screen->tableView()->contentInset().bottom, 260 + MVStudentRateController::kKeyboardGap);
    EXPECT_TRUE(driver->isVisibleOnScreen(screen->commentTextView()));
    EXPECT_TRUE(driver->isVisibleOnScreen(screen->finishButton())) << "the finish button shows above the keyboard";
    // The button's rectangle is converted out of its own view so that it can be compared with the
    // keyboard's frame. The 0.5 below leaves room for rounding to a pixel, which is half a point
    // at scale 2.
    const auto button = screen->finishButton()->convertRectTo(screen->finishButton()->bounds(), nullptr);
    EXPECT_LE(button.maxY(), ui::Keyboard::shared().frame().minY() - MVStudentRateController::kKeyboardGap + 0.5);
    EXPECT_FALSE(screenshot("student-rate-typing").empty());
    driver->hideKeyboard();
    driver->settle();
    EXPECT_EQ(screen->tableView()->contentInset().bottom, 0);
    EXPECT_FALSE(screenshot("student-rate-filled").empty());
    ASSERT_TRUE(driver->tap(screen->finishButton())) << driver->lastError();
    // The reply is handled by the loop, so the success callback is the sign that the request has
    // gone out and its body can be read.
    ASSERT_TRUE(loop().runUntil([&] { return told.has_value(); }));
    const json body = lastBody("comment/post");
    EXPECT_EQ(body.value("order_id", int64_t{0}), 41);
    EXPECT_EQ(body.value("user_receiver", int64_t{0}), 3100);
    // The default of -1 makes a missing "kid" fail, as 0 is the expected value here; the other
    // numbers can default to 0 because they expect something else.
    EXPECT_EQ(body.value("kid", int64_t{-1}), 0);
    EXPECT_EQ(body.value("text", std::string()), "Lily sang with us");
    EXPECT_EQ(body.value("pronunciation", int64_t{0}), 10);
    EXPECT_EQ(body.value("patience", int64_t{0}), 8);
    EXPECT_EQ(body.value("preparation", int64_t{0}), 8);
    // 10, 8 and 8 add up to 26, and 26 / 3 = 8.67 rounds to 9.
    EXPECT_EQ(told->first, 9u);
    EXPECT_EQ(told->second, "Lily sang with us");
    EXPECT_EQ(lastToast(), "评分成功");
    ASSERT_EQ(notes.count(MVStudentRateController::kEvaluateSuccessNotification), 1u);
    const auto* mid = platform::userInfoValue<int64_t>(notes[0].userInfo, "mid");
    ASSERT_TRUE(mid);
    EXPECT_EQ(*mid, 3100);
    EXPECT_EQ(tagsOf("s_evaluate_page"), (std::vector<std::string>{"评分成功（成功评分就算）"}));
    // The dismissal may still be under way when the callback fires; settling lets it finish before
    // home is asked.
    driver->settle();
    EXPECT_FALSE(home->presentedViewController());
}

// With no rows there is no missing star to hold the rating back, so finishing at once is allowed.
// The post is still sent, with an empty text, and the callback gets the mean of an empty list.
TEST_F(StudentRateScreenTest, WithoutCategoriesTheRatingSendsOnlyItsOwnKeysAndTheMeanIsZero) {
    configure(json::array());
    service->on(apiPath("comment/post"), FakeReply::envelope());
    auto screen = present(callArguments());
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->starCells().empty());
    // Section 1 is where the star rows go, so it has to be empty too.
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(1), 0);
    std::optional<uint64_t> mean;
    screen->setEvaluateSuccessBlock([&](uint64_t value, const std::string&) { mean = value; });
    // Return in the comment box finishes instead of breaking the line.
    ASSERT_TRUE(driver->tap(screen->commentTextView()));
    ASSERT_TRUE(driver->pressReturn(screen->commentTextView()));
    ASSERT_TRUE(loop().runUntil([&] { return mean.has_value(); }));
    EXPECT_EQ(*mean, 0u);
    EXPECT_EQ(screen->commentTextView()->text(), "");
    json own = lastBody("comment/post");
    const json common = MVHttpRequest::requestHeader();
    // The common request fields are removed, leaving what the rating adds. The whole object is
    // then compared, so an unexpected extra key fails the test just as a missing one does.
    for (const auto& key : common.items())
        own.erase(key.key());
    EXPECT_EQ(own, (json{{"order_id", 41}, {"user_receiver", 3100}, {"kid", 0}, {"text", ""}}));
}

TEST_F(StudentRateScreenTest, AFailedRatingKeepsTheStarsForAnotherTry) {
    configure(kRateCategories);
    // The queued reply, with code 3 and a message, answers the first post; the standing reply set
    // by on() answers the next one.
    service->enqueue(apiPath("comment/post"), FakeReply::envelope(json::object(), 3, "网络不太好"));
    service->on(apiPath("comment/post"), FakeReply::envelope());
    auto screen = present(callArguments());
    ASSERT_TRUE(screen);
    bool rated = false;
    screen->setEvaluateSuccessBlock([&](uint64_t, const std::string&) { rated = true; });
    for (size_t row = 0; row < 3; ++row)
        tapStar(*screen, row, 2);
    ASSERT_TRUE(driver->tap(screen->finishButton()));
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "网络不太好"; }));
    EXPECT_FALSE(rated);
    EXPECT_TRUE(home->presentedViewController());
    // Two stars in a row make 4 points. The scores are unchanged after the failure, so the second
    // tap on the finish button can send them without rating again.
    EXPECT_EQ(screen->scores(), (std::vector<uint64_t>{4, 4, 4}));
    ASSERT_TRUE(driver->tap(screen->finishButton()));
    ASSERT_TRUE(loop().runUntil([&] { return rated; }));
    // One failed post and one retry; a higher count would mean that a tap had sent the rating
    // twice.
    EXPECT_EQ(service->requestsTo(apiPath("comment/post")).size(), 2u);
}

// A course with a title takes the teacher's place in the screen's title and hides the amount; one
// with an empty title changes nothing against an ordinary call. The duration label starts at 30
// when the amount shows and at 55 when it doesn't.
TEST_F(StudentRateScreenTest, ACourseTitlesTheScreenAndHidesTheAmount) {
    configure(kRateCategories);
    const struct {
        const char* name;
        std::optional<std::string> course;
        int64_t duration;
        const char* title;
        bool amountShown;
        const char* durationText;
    } cases[] = {
        {"ordinary call", std::nullopt, 3600, "评分(Lily)", true, "通话时长：60分0秒"},
        {"course call", std::string("Phonics Songs"), 3601, "评分(Phonics Songs)", false, "通话时长：1小时0分1秒"},
        {"course without a title", std::string(""), 59, "评分(Lily)", true, "通话时长：0分59秒"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json arguments = callArguments(c.duration);
        if (c.course)
            arguments["course"] = rateCourse(*c.course)->propertyJSONDictionary().value_or(json::object());
        auto screen = present(arguments);
        ASSERT_TRUE(screen);
        EXPECT_EQ(title(*screen), c.title);
        EXPECT_EQ(screen->amountLabel()->isHidden(), !c.amountShown);
        EXPECT_EQ(screen->durationLabel()->text(), c.durationText);
        EXPECT_EQ(screen->durationLabel()->frame().minY(), c.amountShown ? 30 : 55);
        if (!c.amountShown)
            EXPECT_FALSE(screenshot("student-rate-course").empty());
        // The cases share one home screen, so a case closes its rating screen before the next one
        // is presented.
        screen->onBack();
        driver->settle();
        EXPECT_FALSE(home->presentedViewController());
    }
}

// The share given in the arguments is held back while the rating screen is up and opened when it
// disappears, here after leaving without a rating. The tag and the share request are counted again
// after a second disappearance.
TEST_F(StudentRateScreenTest, TheCheckInShareOpensOnceAfterTheScreenHasGone) {
    configure(kRateCategories);
    json arguments = callArguments();
    arguments["check_in_share"] = {{"signcn", 3},
                                   {"acc_duration", 900},
                                   {"share_title", "我完成了一次英语口语练习"},
                                   {"student", {{"mid", 2001}, {"name", "Tom"}}},
                                   {"teacher", lily()->propertyJSONDictionary().value_or(json::object())}};
    auto screen = present(arguments);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->checkInShare());
    EXPECT_EQ(screen->checkInShare()->dayCount, 3);
    ASSERT_TRUE(screen->checkInShare()->teacher);
    EXPECT_EQ(screen->checkInShare()->teacher->mid, 3100);

    // Left without rating: the share follows once the screen has gone.
    EXPECT_TRUE(tagsOf("s_check_in_share_page").empty());
    screen->onBack();
    driver->settle();
    EXPECT_EQ(tagsOf("s_check_in_share_page"), (std::vector<std::string>{"页面进入"}));
    // The check-in's full-page sheet, asked of the share entry (which keeps it here, with no sheet installed).
    auto requests = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].page);
    EXPECT_EQ(requests[0].page->kind, MVSharePageHeader::Kind::CheckIn);
    auto content = std::dynamic_pointer_cast<const MVCheckInShareContent>(requests[0].content);
    ASSERT_TRUE(content);
    // This compares pointers: the content carries the very share object that the screen holds, not
    // a copy of it.
    EXPECT_EQ(content->checkInShare(), screen->checkInShare());
    EXPECT_EQ(content->shareTitle(), "我完成了一次英语口语练习");
    EXPECT_EQ(content->chatMessageType(), 17);
    // A later disappearance does not offer it again.
    screen->viewDidDisappear(false);
    driver->settle();
    EXPECT_EQ(tagsOf("s_check_in_share_page").size(), 1u);
    EXPECT_EQ(MVShareViewHelper::recordedRequests().size(), 1u);
    EXPECT_TRUE(screen->isCheckInShareOpened());
}

TEST_F(StudentRateScreenTest, ScreenOnAPad) {
    // Replaces the phone window from SetUp before anything is presented.
    useScreen(768, true);
    configure(kRateCategories);
    auto screen = present(callArguments(3601, 61.5));
    ASSERT_TRUE(screen);
    tapStar(*screen, 0, 5);
    tapStar(*screen, 1, 3);
    // The same centring as on the phone, with 768 in place of 375.
    EXPECT_DOUBLE_EQ(screen->starCells()[0]->nameLeft(), (768 - (screen->starCells()[0]->nameWidth() + 18 + 175)) / 2);
    EXPECT_FALSE(screenshot("student-rate-pad").empty());
}

// The sets are, in order: nothing at all, a user without an order, an order without a user, a
// negative order id, and a user given as a string instead of an object. The trace prints the set,
// so a failure shows which one was accepted.
TEST_F(StudentRateScreenTest, TheRegistryMakesNoScreenWithoutATeacherOrAnOrder) {
    for (const auto& arguments :
         {json::object(), json{{"user", {{"mid", 3100}}}}, json{{"order_id", 41}},
          json{{"user", {{"mid", 3100}}}, {"order_id", -1}}, json{{"user", "Lily"}, {"order_id", 41}}}) {
        SCOPED_TRACE(arguments.dump());
        EXPECT_FALSE(MVScreenRegistry::makeScreen(MVStudentRateController::kClassName, arguments));
    }
}
