// Lily's page against the whole demo service: after the student rated four calls with her, her page heads its
// ratings with her new average and count, and its footer opens every rating.

#include "DemoAccounts.h"
#include "DemoService.h"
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
#include "PeopleUI/MVTeacherDetailController.h"
#include "Review/MVEvaluateRequest.h"

#include "Base/MVUtils.h"
#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Base/QBHttpRequest/QBError.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "platform/Localized.h"
#include "platform/net/HttpClient.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using nlohmann::json;

namespace {

constexpr char kRatingsRoadSalt[] = "Rt4kP9wLz2Mn3Vb7Xk1d";
// Used on both sides: the service gets it in its options and talkedCall() derives the call's key
// from it. The two have to stay the same for a call to be accepted.
constexpr char kRatingsRoadCallSalt[] = "13579";
// The order matters: each triple of scores in the tests is matched to these names by position.
const std::vector<std::string> kRatingKeys = {"pronunciation", "patience", "preparation"};

using RatingsAccount = testing_support::DemoAccount;

} // namespace

class LilyRatingsDemoTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        startService();
    }
    // The screens are released while the service is still running, and the service stops before
    // the base class takes down its own part.
    void TearDown() override {
        driver.reset();
        window.reset();
        navigation.reset();
        MVTeacherPageServices::reset();
        demoService.stop();
        ShellTest::TearDown();
    }

    void startService() {
        demo::DemoServiceOptions options;
        options.callKeySalt = kRatingsRoadCallSalt;
        // The service reads its time from the fixture, so a call of 125 seconds takes no real
        // waiting.
        options.clock = [this] { return steady.load(); };
        demoService.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kRatingsRoadSalt, std::move(options));
    }

    // The tests pass 1 for the student and 2 for the teacher. A failed sign-in is reported here
    // but does not stop the test.
    static RatingsAccount signIn(const char* phone, int cate) {
        auto signedIn = testing_support::demoAccountOf(phone, cate);
        EXPECT_GT(signedIn.mid, 0);
        return signedIn;
    }
    // Requests carry the identity of the account object, so this decides who speaks next. post()
    // and rate() switch by themselves; before opening a page the test has to do it.
    void use(const RatingsAccount& who) {
        account->midValue = who.mid;
        account->tokenValue = who.token;
    }
    // Sends one request as the given person and waits for its answer. A refusal is recorded as a
    // test failure and answered with null, which also ends the wait.
    json post(const RatingsAccount& who, const std::string& path, const json& body) {
        use(who);
        std::optional<json> reply;
        MVHttpRequest::postWithSuffix(
            path, body, [&](const json& data, const std::optional<std::string>&) { reply = data; },
            [&](const QBError& error) {
                ADD_FAILURE() << path << ": " << error.errMessage.value_or("");
                reply = json();
            });
        EXPECT_TRUE(loop().runUntil([&] { return reply.has_value(); }));
        return reply.value_or(json());
    }

    // A call the student places and Lily answers, talked for 125 seconds; its order.
    int64_t talkedCall(const RatingsAccount& student, const RatingsAccount& lily) {
        const std::string key = testing_support::demoCallKey(kRatingsRoadCallSalt, student.mid);
        // Placing the call creates the room, and each later step refers to it by id. The order
        // follows a real call: Lily's side rings, she answers, both report being in the room, time
        // passes, and the student closes it.
        auto started = post(student, "rtc/call",
                            {{"endpoint", {{"ver", "3.2.0"}, {"sdks", {{{"stype", "agora"}, {"ver", "4.0"}}}}}},
                             {"callee", lily.mid},
                             {"calltype", 1},
                             {"key", key},
                             {"openvideo", false},
                             {"wifi", true}});
        const int64_t room = started["room"].value("id", int64_t{0});
        EXPECT_GT(room, 0);
        // The fields shared by ringing, answering and closing; the last two work on copies and add
        // their own.
        const json inRoom = {{"roomid", room}, {"caller", student.mid}, {"callee", lily.mid}};
        post(lily, "rtc/ringack", inRoom);
        json answer = inRoom;
        answer["openvideo"] = false;
        post(lily, "rtc/answer", answer);
        post(student, "rtc/peerin", {{"roomid", room}});
        post(lily, "rtc/peerin", {{"roomid", room}});
        // Moves the service's clock by the same 125 seconds that the closing report claims, so
        // both measures of the talk agree. The first call of a test takes it from 5000 to 5125.
        steady = steady.load() + 125;
        json close = inRoom;
        close.update({{"elapse", 125}, {"closeinfo", {{"code", 104}, {"cate", 1}}}, {"brokentimes", 0}});
        post(student, "rtc/roomclose", close);
        // The order is looked up by room after closing. It is kept whole because the check-in test
        // reads more from it than its id.
        lastOrder = post(student, "order/getorderinfobyroomid", {{"room_id", room}, {"cate", 1}});
        // 0 when the reply names no order, which the callers rule out before they go on.
        return lastOrder.value("order_id", int64_t{0});
    }

    // The rating's failure message; nothing when the service took it.
    std::optional<std::string> rate(const RatingsAccount& who, int64_t orderId, int64_t teacher,
                                    const std::vector<int64_t>& scores, int64_t courseId = 0,
                                    std::vector<std::string> keys = kRatingKeys) {
        // Rates as the given person.
        use(who);
        bool done = false;
        // Set only by the error callback, and to an empty string if the error has no message.
        // EXPECT_FALSE on the result therefore reads as "the rating was accepted".
        std::optional<std::string> failure;
        MVEvaluateRequest::rateTeacherWithOrderId(
            orderId, teacher, courseId, keys, scores, std::string("Lily sang with us"), [&](auto&&...) { done = true; },
            [&](const QBError& error) {
                failure = error.errMessage.value_or("");
                done = true;
            });
        EXPECT_TRUE(loop().runUntil([&] { return done; }));
        return failure;
    }

    // The teacher's page as a student opens it, in a phone window with the rating screens registered.
    std::shared_ptr<MVTeacherDetailController> openTeacherPage(int64_t mid) {
        // Registered before the page is created, so that the page finds the rating list and its
        // cells when it builds its sections.
        registerReviewScreens();
        MVAppConfigManager::sharedManager()->setShowTeacherStatusExplainViewCount(1);
        window = testing_support::makePhoneWindow();
        // The page is pushed above an empty root controller, which gives it a navigation stack on
        // which it can open the full list.
        navigation = std::make_shared<MVNavigationController>(std::make_shared<MVViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // The model carries only the id and the teacher's type. Name, score and count come from
        // the service, so tests have to wait for them after this returns.
        auto teacher = MVTeacherModel::create();
        teacher->mid = mid;
        teacher->identityType = 2;
        auto page = std::make_shared<MVTeacherDetailController>(teacher);
        navigation->pushViewController(page, false);
        page->view();
        return page;
    }

    void screenshot(const std::string& name) {
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }

    // Each test gets its own fixture object and so its own directory: ratings given in one test do
    // not count in another.
    testing_support::TempDir state;
    // The order of the last call, as its student reads it.
    json lastOrder;
    // Seconds, moved on by talkedCall(). Atomic, so the service's clock can be read from another
    // thread while the test changes it.
    std::atomic<double> steady{5000};
    testing_support::DemoServiceRun demoService;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<MVNavigationController> navigation;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(LilyRatingsDemoTest, TheStudentRatesLilyAndHerPageHeadsTheRatingsWithTheNewScore) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // Each triple is one rating, in the order of kRatingKeys; their averages are 10, 9, 8 and 9.
    const std::vector<std::vector<int64_t>> scores = {{10, 10, 10}, {8, 9, 10}, {6, 8, 10}, {10, 9, 8}};
    for (const auto& each : scores) {
        // Every rating gets a call of its own, since a rating belongs to an order.
        const int64_t order = talkedCall(student, lily);
        ASSERT_GT(order, 0);
        EXPECT_FALSE(rate(student, order, lily.mid, each));
    }

    use(student);
    using P = MVTeacherDetailController;
    auto page = openTeacherPage(lily.mid);
    // Profile and ratings arrive separately from the page's opening. The page shows three ratings
    // however many there are, and the footer row leads to the rest.
    ASSERT_TRUE(loop().runUntil([&] {
        return page->tableView()->numberOfRowsInSection(P::kSectionRatings) == 3 &&
               page->tableView()->numberOfRowsInSection(P::kSectionRatingsFooter) == 1;
    }));
    driver->runUntilIdle();
    const auto& shown = page->teacher();
    // At least, not exactly, four: the demo's seeded ratings count as well.
    EXPECT_GE(shown->evaluateCount, 4);
    auto table = page->tableView();
    // The row is brought into view and laid out first, so that the table has a cell for it to hand
    // out.
    table->scrollRectToVisible(table->rectForRowAtIndexPath({P::kSectionRatingsHeader, 0}), false);
    window->layoutIfNeeded();
    auto header = std::dynamic_pointer_cast<MVTeacherEvaluateHeaderCell>(
        table->cellForRowAtIndexPath({P::kSectionRatingsHeader, 0}));
    ASSERT_TRUE(header);
    // The expected title is built from the page's own model, so this checks that header and model
    // agree without fixing the figures.
    EXPECT_EQ(header->titlePreLabel()->text(), platform::fillPlaceholders(platform::localized("评价(%@分 / %@人评分)"),
                                                                          {MVUtils::scoreStringWithScore(shown->score),
                                                                           std::to_string(shown->evaluateCount)}));
    EXPECT_GT(shown->score, 0);
    EXPECT_FALSE(header->moreButton()->isHidden());
    screenshot("rating-demo-lily-page-phone");

    // Clear of the call bar along the bottom.
    table->setContentOffset(
        {0, std::max(0.0, table->rectForRowAtIndexPath({P::kSectionRatingsFooter, 0}).minY() - 300)}, false);
    // The offset above leaves the footer 300 points below the table's top: a row at 1000 scrolls
    // to 700, while one nearer than 300 gives 0 and not a negative offset.
    window->layoutIfNeeded();
    auto footer = std::dynamic_pointer_cast<MVTeacherEvaluateFooterCell>(
        table->cellForRowAtIndexPath({P::kSectionRatingsFooter, 0}));
    ASSERT_TRUE(footer);
    EXPECT_EQ(footer->bnEvaluateShowAll()->currentTitle().value_or(""),
              "查看" + std::to_string(shown->evaluateCount) + "条评价");
    ASSERT_TRUE(driver->tap(footer->bnEvaluateShowAll())) << driver->lastError();
    driver->settle();
    // The cast doubles as the check that the tap opened this screen and no other.
    auto all = std::dynamic_pointer_cast<MVTeacherOrCourseRateDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(all);
    // The screen loads its own list, so the rows have to be waited for again.
    ASSERT_TRUE(loop().runUntil([&] { return all->evaluateListModel()->list().size() >= 4; }));
    driver->runUntilIdle();
    EXPECT_EQ(all->tableView()->numberOfRowsInSection(MVTeacherOrCourseRateDetailViewController::kSectionCategories),
              3);
    // Each category by its name, beside its average.
    auto first = std::dynamic_pointer_cast<MVRateDetailCell>(
        all->tableView()->cellForRowAtIndexPath({MVTeacherOrCourseRateDetailViewController::kSectionCategories, 0}));
    ASSERT_TRUE(first);
    // The category appears under its Chinese name, not under the key that the rating was sent
    // with.
    EXPECT_EQ(first->nameLabel()->text(), "发音");
    screenshot("rating-demo-lily-all-phone");
}

// A new state: before the student rates her, Lily's page heads the seeded students' ratings with a way to them
// all, and its header opens every one of them under her categories.
TEST_F(LilyRatingsDemoTest, TheSeededRatingsLeadFromLilysPageToAllOfThem) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    use(student);
    using P = MVTeacherDetailController;
    // Lily does not sign in here, so her id comes from the demo's constants.
    auto page = openTeacherPage(demo::DemoAccounts::kDemoTeacherMid);
    // The count is part of the condition because the exact figure is checked right after the wait.
    ASSERT_TRUE(loop().runUntil([&] {
        return page->teacher()->evaluateCount > 0 &&
               page->tableView()->numberOfRowsInSection(P::kSectionRatings) == 3 &&
               page->tableView()->numberOfRowsInSection(P::kSectionRatingsFooter) == 1;
    }));
    driver->runUntilIdle();
    EXPECT_EQ(page->teacher()->evaluateCount, 6);
    auto table = page->tableView();
    // The newest of them first.
    table->scrollRectToVisible(table->rectForRowAtIndexPath({P::kSectionRatings, 0}), false);
    window->layoutIfNeeded();
    auto newest =
        std::dynamic_pointer_cast<MVTeacherPageRatingCell>(table->cellForRowAtIndexPath({P::kSectionRatings, 0}));
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->nameLabel()->text(), "小明");
    table->scrollRectToVisible(table->rectForRowAtIndexPath({P::kSectionRatingsHeader, 0}), false);
    window->layoutIfNeeded();
    auto header = std::dynamic_pointer_cast<MVTeacherEvaluateHeaderCell>(
        table->cellForRowAtIndexPath({P::kSectionRatingsHeader, 0}));
    ASSERT_TRUE(header);
    // The six seeded ratings add up to 53, and 53 / 6 = 8.833, shown with two decimals.
    EXPECT_EQ(header->titlePreLabel()->text(), "评价(8.83分 / 6人评分)");
    EXPECT_FALSE(header->moreButton()->isHidden());

    // Taps the header row itself, which leads to the full list just as the footer's button does.
    ASSERT_TRUE(driver->tap(header)) << driver->lastError();
    driver->settle();
    auto all = std::dynamic_pointer_cast<MVTeacherOrCourseRateDetailViewController>(navigation->topViewController());
    ASSERT_TRUE(all);
    // All six, where the teacher's page stops at three.
    ASSERT_TRUE(loop().runUntil([&] {
        return all->tableView()->numberOfRowsInSection(MVTeacherOrCourseRateDetailViewController::kSectionRatings) == 6;
    }));
    driver->runUntilIdle();
    screenshot("rating-demo-lily-seeded-all-phone");
    // Index 5 is the last of the six rows. With the newest first, it holds the oldest rating.
    const ui::IndexPath last{MVTeacherOrCourseRateDetailViewController::kSectionRatings, 5};
    all->tableView()->scrollRectToVisible(all->tableView()->rectForRowAtIndexPath(last), false);
    window->layoutIfNeeded();
    auto oldest = std::dynamic_pointer_cast<MVUserEvaluateCell>(all->tableView()->cellForRowAtIndexPath(last));
    ASSERT_TRUE(oldest);
    EXPECT_EQ(oldest->nameLabel()->text(), "Tom");
}

// One source for Lily's figures: her own home, her page and the teacher list give the score and the count of the
// ratings the service keeps, before any rating and after two.
TEST_F(LilyRatingsDemoTest, LilysOwnHomeHerPageAndTheListGiveTheSameScoreAndCount) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // Asks for the same figures in three places, as Lily and as the student, compares them with
    // each other and returns those of her own home for the caller to check against numbers.
    auto figures = [&](const char* where) {
        SCOPED_TRACE(where);
        const json own = post(lily, "profile/teacher/me", json::object());
        const json page = post(student, "profile/teacher/other", {{"user_id", lily.mid}});
        std::optional<json> listed;
        const json list = post(student, "recommend/filtlabels", {{"offset", 0}, {"limit", 50}});
        // value() returns a copy, so the array walked here does not depend on the temporary object
        // it was taken from. Falling back to empty containers turns a reply without entries into
        // no match.
        for (const auto& item : list.value("ent", json::object()).value("items", json::array()))
            if (item.value("user_info", json::object()).value("id", int64_t{0}) == lily.mid)
                listed = item;
        // A figure left out reads as none, as the client reads it.
        EXPECT_EQ(own.value("count", int64_t{0}), page.value("count", int64_t{0}));
        EXPECT_DOUBLE_EQ(own.value("score", 0.0), page.value("score", 0.0));
        // Without this check a list that lacks Lily would pass, as the comparison below runs only
        // when she was found.
        EXPECT_TRUE(listed);
        if (listed)
            EXPECT_DOUBLE_EQ(listed->value("score", 0.0), page.value("score", 0.0));
        // The fallback is -1 here, not 0, so a figure that is missing everywhere still fails
        // against the expected numbers, although the comparisons above let it pass.
        return std::pair{own.value("count", int64_t{-1}), own.value("score", -1.0)};
    };
    // The seeded students' six ratings add up to 53.
    EXPECT_EQ(figures("before"), (std::pair<int64_t, double>{6, 8.83}));
    // The two ratings average 10 and 8. Added to the seeded 53 that makes 71, and 71 / 8 = 8.875,
    // which is given as 8.88.
    for (const auto& each : std::vector<std::vector<int64_t>>{{10, 10, 10}, {8, 8, 8}}) {
        const int64_t order = talkedCall(student, lily);
        ASSERT_GT(order, 0);
        EXPECT_FALSE(rate(student, order, lily.mid, each));
    }
    EXPECT_EQ(figures("after two ratings"), (std::pair<int64_t, double>{8, 8.88}));
}

// One count of the student's check-ins and practice: her profile and each call's check-in share give the same, and
// her badge wall holds the badges her profile counts, each with its pictures.
TEST_F(LilyRatingsDemoTest, TheStudentsCheckInsAndBadgesAgreeWhereverTheyShow) {
    const auto student = signIn(demo::DemoAccounts::kDemoPhone, 1);
    const auto lily = signIn(demo::DemoAccounts::kDemoTeacherPhone, 2);
    // Two rounds, because figures that agree after the first call could still drift apart once a
    // second one is added.
    for (int call = 1; call <= 2; ++call) {
        SCOPED_TRACE(call);
        ASSERT_GT(talkedCall(student, lily), 0);
        // The fields compared next belong to the share offer, so the order has to carry one.
        ASSERT_TRUE(lastOrder.value("openshare", false));
        const json profile = post(student, "profile/stu/me", json::object());
        const json signs = profile.value("sign_rtc_info", json::object());
        // The two fallbacks differ on purpose: if both replies lacked the field, -1 against -2
        // would fail instead of agreeing by accident. The duration below works the same way.
        EXPECT_EQ(lastOrder.value("signcn", int64_t{-1}), signs.value("acccn", int64_t{-2}));
        EXPECT_EQ(lastOrder.value("acc_duration", int64_t{-1}), profile.value("duration", int64_t{-2}));
        // The share text is prose, so the count is looked for as digits somewhere inside it.
        EXPECT_NE(lastOrder.value("share_text", std::string()).find(std::to_string(signs.value("acccn", 0))),
                  std::string::npos);
    }

    const json profile = post(student, "profile/stu/me", json::object());
    const json wall = post(student, "honour/badges", {{"owner", student.mid}});
    const json badges = wall.value("ent", json::object()).value("badges", json::array());
    EXPECT_EQ(badges, profile.value("badges", json::array()));
    // Two empty lists would also be equal, and the loop below would then check nothing.
    ASSERT_FALSE(badges.empty());
    for (const auto& badge : badges)
        for (const char* picture : {"avatar", "grayavatar"}) {
            const std::string address = badge.value(picture, std::string());
            EXPECT_FALSE(address.empty()) << picture;
            std::optional<platform::HttpResponse> fetched;
            // A picture is given by its full address, so it is fetched with the plain client and
            // not through the request class that adds a suffix to the service's address.
            platform::HttpClient::shared()->send(platform::HttpRequest::get(address),
                                                 [&](const platform::HttpResponse& response) { fetched = response; });
            // Must stop the test on failure, since the lines below read through the optional.
            ASSERT_TRUE(loop().runUntil([&] { return fetched.has_value(); }));
            EXPECT_EQ(fetched->status, 200) << address;
            // Searching backwards from position 0 can match only at the start, so this tests for a
            // prefix: the first four bytes of the PNG signature. It tells a real picture from an
            // error page sent with status 200.
            EXPECT_EQ(fetched->body.rfind("\x89PNG", 0), 0u) << address;
        }
}
