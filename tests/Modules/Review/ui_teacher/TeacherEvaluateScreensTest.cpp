// The teacher's side of a finished call on a phone window against the loopback fake: the evaluation screen (stars
// before the comment, the request, the profile refresh and the opener's callback), the comment that goes to the
// student as a chat text with the conversation opened after the screen has gone, and the pending evaluations
// with their title count, row removal and the rows' play buttons following the shared player.

#include "Modules/ShellTest.h"
#include "support/PhoneWindow.h"
#include "support/Screenshots.h"

#include "ReviewUI/MVReviewScreens.h"
#include "ReviewUI/MVTeacherEvaluateController.h"
#include "ReviewUI/MVTeacherRateController.h"
#include "ReviewUI/MVTeacherUnEvaluateCell.h"
#include "ReviewUI/MVTeacherUnEvaluateListViewController.h"

#include "AppConfig/MVAppConfigManager.h"
#include "Chat/MVChatManager.h"
#include "Chat/MVChatMessage.h"
#include "MediaUI/MVAudioPlayer.h"
#include "People/MVTeacherProfileManager.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"
#include "Interface/Base/MVViewController.h"
#include "Interface/Hint/UIViewController+Load.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "Interface/Toast/QBToast.h"
#include "platform/Calendar.h"
#include "platform/kits/Analytics.h"
#include "platform/media/FakeMediaEngine.h"
#include "ui/Screen.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

// Drives the teacher's evaluation, comment and pending screens through taps and typing, then reads
// labels, toasts, analytics tags and the requests the fake service kept. SetUp signs a teacher in
// and shows a navigation stack; present() puts a screen over home, while the pending list is
// pushed on the stack. A test sets its replies first, opens a screen through the registry, then
// runs the loop until the result shows. Requests and analytics events pile up during a test, so
// counts are compared with one taken before the step.
constexpr int64_t kLily = 3100;
constexpr int64_t kEmma = 2001;
constexpr int64_t kEvaluateNow = 1709690400;

// The order here is the order of the star rows and of keys(), and the same keys name the score
// fields in the request.
const json kEvaluateCategories =
    json::array({{{"key", "listening"}, {"name", "听力"}, {"nameen", "Listening"}, {"score", 0}, {"avgscore", 0}},
                 {{"key", "speaking"}, {"name", "口语"}, {"nameen", "Speaking"}, {"score", 0}, {"avgscore", 0}},
                 {{"key", "attention"}, {"name", "专注"}, {"nameen", "Attention"}, {"score", 0}, {"avgscore", 0}}});

std::shared_ptr<MVUserModel> emma() {
    auto user = MVUserModel::create();
    user->mid = kEmma;
    user->name = "Emma";
    return user;
}

// The student in the form the registry arguments carry under "user"; an empty object if the model
// gives no dictionary.
json emmaStored() {
    return emma()->propertyJSONDictionary().value_or(json::object());
}

// A page of pending evaluations: orders 51 (with a recording) and 52 (without), Emma and Tom.
json pendingPage() {
    // The ext part is joined to the items: recordings by roomid, names by student id. Room 901 has
    // an audio entry, so order 51 gets a play button and the 12.5 payment; room 902 has none, so
    // order 52 shows a duration instead.
    return {
        {"ent",
         {{"offset", 2},
          {"more", false},
          {"items",
           json::array(
               {{{"orderid", 51}, {"roomid", 901}, {"uid", kLily}, {"student", kEmma}, {"ct", kEvaluateNow - 3600}},
                {{"orderid", 52}, {"roomid", 902}, {"uid", kLily}, {"student", 2002}, {"ct", kEvaluateNow - 7200}}})}}},
        {"ext",
         {{"audios",
           json::array(
               {{{"roomid", 901}, {"duration", 125}, {"url", "http://127.0.0.1:1/e51.m4a"}, {"payment", 12.5}}})},
          {"users", json::array({{{"id", kEmma}, {"name", "Emma"}, {"cate", 1}},
                                 {{"id", 2002}, {"name", "Tom"}, {"cate", 1}}})}}}};
}

} // namespace

// Common ground for the three screens: one phone window with a navigation stack, a fake media
// engine behind the player, and helpers that open a screen, act on it and read the outcome.
class TeacherEvaluateScreensTest : public ShellTest {
protected:
    // The base comes first because the account, the clock and the service used below belong to it.
    // The sign-in has to be in place before a screen opens, as the teacher's id becomes the sender
    // of the chat message.
    void SetUp() override {
        ShellTest::SetUp();
        account->midValue = kLily;
        account->userSignIn = true;
        clock().set(static_cast<double>(kEvaluateNow));
        ASSERT_TRUE(platform::Calendar::setDefaultTimeZone("Asia/Shanghai"));
        // The fake becomes the shared engine before a screen opens; the player test later reaches
        // the playing item through this same object.
        engine = std::make_shared<platform::FakeMediaEngine>();
        platform::MediaEngine::setShared(engine);
        registerReviewScreens();
        window = testing_support::makePhoneWindow();
        home = std::make_shared<MVViewController>();
        navigation = std::make_shared<MVNavigationController>(home);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
        // Taken once the first screen has settled, so tagsOf() leaves out what was logged before
        // the test's own steps.
        eventsBefore = platform::Analytics::shared().events().size();
        // A sent evaluation makes the app fetch the profile again, so this route has a standing
        // answer for the whole test.
        service->on(apiPath("profile/teacher/me"), FakeReply::envelope({{"evalucn", 1}}));
    }
    // The player is a shared instance that keeps playing when a screen closes, so it is stopped
    // before anything else. The driver then goes before the window it works on, and the window
    // before the controllers it shows.
    void TearDown() override {
        MVAudioPlayer::sharedInstance()->stop();
        driver.reset();
        window.reset();
        navigation.reset();
        home.reset();
        platform::Calendar::setDefaultTimeZone("");
        ShellTest::TearDown();
    }

    // Serves the categories as the app config and waits until the manager holds exactly these,
    // because a screen opened earlier could build its star rows from the old ones. A failed ASSERT
    // leaves only this helper, not the test that called it.
    void configure(const json& categories) {
        service->on(apiPath("appconfig/get"),
                    FakeReply::envelope({{"version", 3}, {"config", {{"evalu_scores", categories}}}}));
        auto config = MVAppConfigManager::sharedManager();
        config->updateConfig();
        ASSERT_TRUE(loop().runUntil([&] { return config->evaluateDetail() == categories; }));
    }

    // As the call's settlement opens it: by class name, the root of a new stack.
    template <class T> std::shared_ptr<T> present(const char* className, const json& arguments) {
        // Null both when the registry refuses the arguments and when it makes a screen of another
        // class, so callers check the result before they use it.
        auto screen = std::dynamic_pointer_cast<T>(MVScreenRegistry::makeScreen(className, arguments));
        if (!screen)
            return nullptr;
        // The screen is the root of its own stack, so home->presentedViewController() is that
        // navigation controller and not the screen; it turns null once the screen has closed.
        home->presentViewController(std::make_shared<MVNavigationController>(screen), false);
        driver->settle();
        window->layoutIfNeeded();
        return screen;
    }
    std::shared_ptr<MVTeacherEvaluateController> presentEvaluate() {
        return present<MVTeacherEvaluateController>(MVTeacherEvaluateController::kClassName,
                                                    {{"user", emmaStored()}, {"order_id", 41}, {"payment", 12.5}});
    }

    // Typed, then the keyboard put away: it covers the finish button.
    void typeComment(const std::shared_ptr<ui::View>& box, const std::string& text) {
        // Goes through the driver, so the box gets the text the way a user would enter it, and
        // blanks arrive as typed.
        ASSERT_TRUE(driver->type(box, text));
        driver->hideKeyboard();
        driver->settle();
    }
    // The row counts from 0 and the star from 1: star 5 taps button 4. Star 0 must not be passed,
    // since 0 - 1 wraps to the largest size_t; callers skip such rows.
    void tapStar(const MVTeacherEvaluateController& screen, size_t row, size_t star) {
        ASSERT_LT(row, screen.starCells().size());
        ASSERT_TRUE(driver->tap(screen.starCells()[row]->starButtons()[star - 1]));
        driver->runUntilIdle();
    }

    // Lists the tags of one event in the order they were logged, from eventsBefore on. An event
    // without a tag still adds an empty string, so comparing the whole vector also catches extra
    // or repeated events.
    std::vector<std::string> tagsOf(const std::string& event) const {
        std::vector<std::string> found;
        auto events = platform::Analytics::shared().events();
        for (size_t i = eventsBefore; i < events.size(); ++i)
            if (events[i].name == event)
                found.push_back(events[i].attributes.value("tag", std::string()));
        return found;
    }
    // Gives a null json when no request was made or the last one had no JSON body. Calling value()
    // on null throws, so a test waits for a sign that the request went out before it reads a
    // field.
    json lastBody(const std::string& suffix) const {
        auto requests = service->requestsTo(apiPath(suffix));
        return requests.empty() || !requests.back().json ? json() : *requests.back().json;
    }
    // The newest toast still on screen, or an empty string when there is none. It may stem from an
    // earlier step, so a check means something only if the text differs from the one before.
    static std::string lastToast() {
        auto toasts = QBToast::visibleToasts();
        return toasts.empty() ? std::string() : toasts.back()->textLabel()->text();
    }
    // Reads the custom navigation bar's item, where these screens put their title; a title that
    // was not set reads as empty.
    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }
    void screenshot(const std::string& name) {
        window->layoutIfNeeded();
        EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(name + ".png")));
    }

    // Queues one reply, then pushes the list and runs the loop until the hint is no longer the
    // loading one, so rows or a no-data hint are in place on return. The check on the screen is an
    // EXPECT with a null return because ASSERT works only in functions that return void.
    std::shared_ptr<MVTeacherUnEvaluateListViewController> openPending(const json& reply = pendingPage()) {
        service->enqueue(apiPath("comment/unevalu/list"), FakeReply::envelope(reply));
        auto screen = std::dynamic_pointer_cast<MVTeacherUnEvaluateListViewController>(
            MVScreenRegistry::makeScreen(MVTeacherUnEvaluateListViewController::kClassName));
        EXPECT_TRUE(screen);
        if (!screen)
            return nullptr;
        navigation->pushViewController(screen, false);
        // Asking for the view makes sure it is loaded before the loop runs, so the list request is
        // under way when the wait below starts.
        screen->view();
        driver->runUntilIdle();
        EXPECT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) != QBHintTypeLoading; }));
        driver->settle();
        window->layoutIfNeeded();
        return screen;
    }
    // Scrolls the row into view before asking for its cell, with a layout on both sides so the
    // table first knows its rows and then places them. A row past the end skips the scroll, and
    // the result is null when there is no cell or it has another class.
    std::shared_ptr<MVTeacherUnEvaluateCell> rowAt(MVTeacherUnEvaluateListViewController& screen, long row) {
        window->layoutIfNeeded();
        if (row < screen.tableView()->numberOfRowsInSection(0))
            screen.tableView()->scrollToRowAtIndexPath(ui::IndexPath::forRow(row, 0), ui::TableViewScrollPosition::None,
                                                       false);
        window->layoutIfNeeded();
        return std::dynamic_pointer_cast<MVTeacherUnEvaluateCell>(
            screen.tableView()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0)));
    }

    std::shared_ptr<platform::FakeMediaEngine> engine;
    std::shared_ptr<ui::Window> window;
    // The window's root stack: the pending list and the evaluation opened from one of its rows are
    // pushed here.
    std::shared_ptr<MVNavigationController> navigation;
    // The root of the stack, and the controller that present() shows screens from.
    std::shared_ptr<MVViewController> home;
    std::unique_ptr<ui::TestDriver> driver;
    // Where this test's events begin in the shared analytics log, which is not emptied between
    // steps.
    size_t eventsBefore = 0;
};

// ---- the evaluation

TEST_F(TeacherEvaluateScreensTest, StarsAreCheckedBeforeTheComment) {
    configure(kEvaluateCategories);
    service->on(apiPath("comment/evalu"), FakeReply::envelope());
    // Stars are checked first, so a missing one wins over a comment that is already there. The
    // last case shows that the comment is not trimmed: three blanks pass the check and are sent as
    // three blanks.
    const struct {
        const char* name;
        std::vector<size_t> stars; // a star per row, 0 for none
        const char* comment;
        const char* toast; // none: sent
    } cases[] = {
        {"nothing", {0, 0, 0}, "", "请点击星星评分"},
        {"a star missing, a comment", {3, 0, 5}, "Good listener", "请点击星星评分"},
        {"every star, no comment", {3, 4, 5}, "", "请输入评语"},
        {"every star, blanks", {1, 2, 3}, "   ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = presentEvaluate();
        ASSERT_TRUE(screen);
        for (size_t row = 0; row < c.stars.size(); ++row)
            if (c.stars[row] > 0)
                tapStar(*screen, row, c.stars[row]);
        if (*c.comment)
            typeComment(screen->commentTextView(), c.comment);
        // The fake keeps the requests of earlier cases too, so a refused tap is proved by an
        // unchanged count and not by an empty list.
        const size_t sentBefore = service->requestsTo(apiPath("comment/evalu")).size();
        ASSERT_TRUE(driver->tap(screen->finishButton()));
        driver->runUntilIdle();
        if (c.toast) {
            EXPECT_EQ(lastToast(), c.toast);
            EXPECT_EQ(service->requestsTo(apiPath("comment/evalu")).size(), sentBefore);
            // A refusal leaves the screen up, so the test closes it by hand before the next case
            // presents a new one; a sent evaluation closes its own.
            EXPECT_TRUE(home->presentedViewController());
            home->dismissViewControllerAnimated(false);
        } else {
            ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "评测成功"; }));
            EXPECT_EQ(lastBody("comment/evalu").value("text", std::string()), c.comment);
        }
        driver->settle();
    }
}

TEST_F(TeacherEvaluateScreensTest, AnEvaluationIsSentTellsTheOpenerRefreshesTheProfileAndCloses) {
    configure(kEvaluateCategories);
    service->on(apiPath("comment/evalu"), FakeReply::envelope());
    auto screen = presentEvaluate();
    ASSERT_TRUE(screen);
    EXPECT_EQ(title(*screen), "评测(Emma)");
    EXPECT_EQ(screen->incomeTitleLabel()->text(), "本次收入");
    EXPECT_EQ(screen->amountLabel()->text(), "￥12.50");
    EXPECT_EQ(screen->hintLabel()->text(), "请客观评价学生的水平");
    EXPECT_EQ(screen->commentTextView()->placeholderLabel()->text(), "该学生水平如何？有哪些建议？");
    EXPECT_EQ(screen->keys(), (std::vector<std::string>{"listening", "speaking", "attention"}));
    screenshot("teacher-evaluate-empty");

    std::optional<int64_t> told;
    // The block gets the order id, and the optional stays empty until it runs, which gives the
    // wait below a clear sign of success.
    screen->setEvaluateSuccessBlock([&](int64_t orderId) { told = orderId; });
    tapStar(*screen, 0, 5);
    tapStar(*screen, 1, 3);
    tapStar(*screen, 2, 4);
    ASSERT_TRUE(driver->type(screen->commentTextView(), "Emma listens well; practise the th sound"));
    // The keyboard never traps the finish button: the box and the button move above it.
    driver->showKeyboard(300);
    driver->settle();
    EXPECT_TRUE(driver->isVisibleOnScreen(screen->commentTextView()));
    EXPECT_TRUE(driver->isVisibleOnScreen(screen->finishButton())) << "the finish button shows above the keyboard";
    screenshot("teacher-evaluate-filled");
    // Counted just before the send, so a profile fetch made earlier is not taken for the refresh.
    const size_t profilesBefore = service->requestsTo(apiPath("profile/teacher/me")).size();
    // Return sends instead of breaking the line.
    ASSERT_TRUE(driver->pressReturn(screen->commentTextView()));
    ASSERT_TRUE(loop().runUntil([&] { return told.has_value(); }));
    EXPECT_EQ(*told, 41);
    EXPECT_EQ(lastToast(), "评测成功");
    // The body also holds the common fields that go with requests. They are removed by key, so
    // what is left can be compared as a whole and an unexpected extra field would fail the test.
    json own = lastBody("comment/evalu");
    const json common = MVHttpRequest::requestHeader();
    for (const auto& key : common.items())
        own.erase(key.key());
    // A score is twice the number of stars: 5, 3 and 4 stars become 10, 6 and 8, each under its
    // category's key.
    EXPECT_EQ(own, (json{{"orderid", 41},
                         {"text", "Emma listens well; practise the th sound"},
                         {"listening", 10},
                         {"speaking", 6},
                         {"attention", 8}}));
    // The refresh is a request of its own and may come after the callback, so it is waited for
    // separately.
    ASSERT_TRUE(
        loop().runUntil([&] { return service->requestsTo(apiPath("profile/teacher/me")).size() > profilesBefore; }));
    driver->settle();
    EXPECT_FALSE(home->presentedViewController());
    // Exactly two tags: the page shown, then the evaluation sent. A second send or a second
    // appearance would add one.
    EXPECT_EQ(tagsOf("t_evaluation_chance"), (std::vector<std::string>{"评测页面展示", "评测页面评测成功"}));
}

TEST_F(TeacherEvaluateScreensTest, WithoutCategoriesOnlyTheOrderAndTextGoAndAFailureKeepsTheScreen) {
    configure(json::array());
    // The queued reply is used up first and once, then the standing one below takes over: the
    // first tap fails with the server's own text, the second succeeds.
    service->enqueue(apiPath("comment/evalu"), FakeReply::envelope(json::object(), 3, "这次通话已经评测过了"));
    service->on(apiPath("comment/evalu"), FakeReply::envelope());
    auto screen = presentEvaluate();
    ASSERT_TRUE(screen);
    // With no categories there are no star rows, so the star check has nothing to refuse and a
    // comment alone is enough.
    EXPECT_TRUE(screen->starCells().empty());
    typeComment(screen->commentTextView(), "ok");
    ASSERT_TRUE(driver->tap(screen->finishButton()));
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "这次通话已经评测过了"; }));
    driver->settle();
    // The typed text has to survive the failure, because the second tap below sends it again
    // without typing.
    EXPECT_TRUE(home->presentedViewController());
    EXPECT_EQ(screen->commentTextView()->text(), "ok");
    json own = lastBody("comment/evalu");
    const json common = MVHttpRequest::requestHeader();
    for (const auto& key : common.items())
        own.erase(key.key());
    EXPECT_EQ(own, (json{{"orderid", 41}, {"text", "ok"}}));

    // No callback set (the call's road): the second try still closes and refreshes.
    ASSERT_TRUE(driver->tap(screen->finishButton()));
    ASSERT_TRUE(loop().runUntil([&] { return lastToast() == "评测成功"; }));
    driver->settle();
    EXPECT_FALSE(home->presentedViewController());
}

TEST_F(TeacherEvaluateScreensTest, TheRegistryMakesNoScreenWithoutAStudentOrOrder) {
    // No user at all, an order id of 0, and a user whose mid is 0. The registry answers null for
    // each, so a caller has to test the result before presenting it.
    for (const json& arguments : {json{{"order_id", 41}}, json{{"user", emmaStored()}, {"order_id", 0}},
                                  json{{"user", json{{"mid", 0}}}, {"order_id", 41}}})
        EXPECT_FALSE(MVScreenRegistry::makeScreen(MVTeacherEvaluateController::kClassName, arguments));
    EXPECT_FALSE(MVScreenRegistry::makeScreen(MVTeacherRateController::kClassName, json::object()));
}

// ---- the comment

TEST_F(TeacherEvaluateScreensTest, TheDiscountLineShowsAsItCameOrClosesItsGap) {
    // The text is neither trimmed nor judged by its look: a line of blanks still shows and keeps
    // its gap. When the label hides, its gap falls to 0 so that no hole stays in the layout.
    const struct {
        const char* discount;
        bool shown;
    } cases[] = {{"", false}, {"   ", true}, {"优惠券 -5元", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.discount);
        auto screen = present<MVTeacherRateController>(
            MVTeacherRateController::kClassName, {{"user", emmaStored()}, {"payment", 12.5}, {"discount", c.discount}});
        ASSERT_TRUE(screen);
        EXPECT_EQ(screen->discountLabel()->isHidden(), !c.shown);
        EXPECT_EQ(screen->discountLabel()->text(), c.discount);
        EXPECT_EQ(screen->discountGap(), c.shown ? MVTeacherRateController::kDiscountGap : 0);
        home->dismissViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(TeacherEvaluateScreensTest, ACommentGoesToTheStudentAsAChatTextAndTheChatOpensAfterTheDismissal) {
    service->on(apiPath("im/sinchat"), FakeReply::envelope({{"dialogid", 3}, {"msgid", 77}, {"ct", kEvaluateNow}}));
    std::vector<json> chatArguments;
    // A plain controller stands under the chat screen's class name, so the test sees when the
    // conversation is opened and with which arguments, without the real chat screen.
    MVScreenRegistry::registerScreen(MVTeacherRateController::kChatScreenClass, [&](const json& arguments) {
        chatArguments.push_back(arguments);
        return std::make_shared<MVViewController>();
    });
    auto screen = present<MVTeacherRateController>(
        MVTeacherRateController::kClassName, {{"user", emmaStored()}, {"payment", 12.5}, {"discount", "优惠券 -5元"}});
    ASSERT_TRUE(screen);
    EXPECT_EQ(title(*screen), "老师点评");
    EXPECT_EQ(screen->amountLabel()->text(), "￥12.50");
    EXPECT_EQ(screen->tipLabel()->text(), "好点评会增加上课机会哦");
    EXPECT_EQ(screen->commentTextView()->placeholderLabel()->text(), "学生学到了什么？哪方面还需要加强？");
    screenshot("teacher-comment-empty");

    // A tap with nothing typed ends at the toast, before a chat session is fetched, so
    // chatSession() is still null.
    ASSERT_TRUE(driver->tap(screen->finishButton()));
    driver->runUntilIdle();
    EXPECT_EQ(lastToast(), "请填写评价内容");
    EXPECT_FALSE(screen->chatSession());

    // The keyboard lifts the content so the box ends above it, and lets it down again.
    driver->showKeyboard(340);
    driver->settle();
    // The top gap shrinks to make room. The distance from the box's bottom to the view's bottom
    // must be the keyboard's 340 plus kKeyboardGap, with half a point allowed for rounding.
    EXPECT_LT(screen->topGap(), MVTeacherRateController::kTopGap);
    const auto box = screen->commentTextView()->frame();
    EXPECT_NEAR(screen->view()->bounds().height() - box.maxY(), 340 + MVTeacherRateController::kKeyboardGap, 0.5);
    driver->hideKeyboard();
    driver->settle();
    EXPECT_EQ(screen->topGap(), MVTeacherRateController::kTopGap);

    // Blanks are a comment.
    typeComment(screen->commentTextView(), "  ");
    screenshot("teacher-comment-filled");
    ASSERT_TRUE(driver->tap(screen->finishButton()));
    driver->runUntilIdle();
    // The session and its message exist right after the tap. The server's answer is awaited only
    // further down, where the same message object turns to the sent status.
    auto session = screen->chatSession();
    ASSERT_TRUE(session);
    ASSERT_FALSE(session->chatMessageList.empty());
    auto message = session->chatMessageList.back();
    EXPECT_EQ(message->content, std::optional<std::string>("  "));
    EXPECT_EQ(message->messageType, MVChatMessageTypeText);
    EXPECT_EQ(message->chatType, MVChatTypeSingle);
    EXPECT_EQ(message->senderId, kLily);
    EXPECT_EQ(message->peerId, kEmma);
    EXPECT_GT(message->dbId, 0) << "stored before any answer";
    // The screen is no longer among the session's listeners.
    for (const auto& delegate : session->delegates())
        EXPECT_NE(delegate.lock().get(), static_cast<MVChatSessionBaseDelegate*>(screen.get()));
    // The success tag is already there before the test waits for the sent status, so it goes with
    // handing the message to the session.
    EXPECT_EQ(tagsOf("t_evaluate_page"), (std::vector<std::string>{"页面进入", "点评成功（发送成功才算）"}));

    // The status changes on the message held since the tap, so the wait follows this very message
    // and not just some answer.
    ASSERT_TRUE(loop().runUntil([&] { return message->sendStatus == MVChatSendStatusSent; }));
    EXPECT_EQ(lastBody("im/sinchat").value("content", std::string()), "  ");
    driver->settle();
    // The comment screen went first; the conversation with Emma came up over the same screen.
    ASSERT_EQ(chatArguments.size(), 1u);
    EXPECT_EQ(chatArguments[0]["user"].value("id", int64_t{0}), kEmma);
    auto presented = std::dynamic_pointer_cast<ui::NavigationController>(home->presentedViewController());
    ASSERT_TRUE(presented);
    EXPECT_FALSE(std::dynamic_pointer_cast<MVTeacherRateController>(presented->viewControllers().front()));
}

TEST_F(TeacherEvaluateScreensTest, DismissingSendsNothingAndAFailedSendKeepsTheScreen) {
    bool chatOpened = false;
    MVScreenRegistry::registerScreen(MVTeacherRateController::kChatScreenClass, [&](const json&) {
        chatOpened = true;
        return std::make_shared<MVViewController>();
    });
    auto screen =
        present<MVTeacherRateController>(MVTeacherRateController::kClassName, {{"user", emmaStored()}, {"payment", 3}});
    ASSERT_TRUE(screen);
    typeComment(screen->commentTextView(), "Well done");
    // Leaving with a typed comment drops it: no request, no chat screen, and no conversation with
    // the student left behind in the chat manager.
    screen->onDismiss();
    driver->settle();
    EXPECT_FALSE(home->presentedViewController());
    EXPECT_FALSE(chatOpened);
    EXPECT_TRUE(service->requestsTo(apiPath("im/sinchat")).empty());
    EXPECT_FALSE(MVChatManager::sharedManager()->getChatInfoWithChatId(kEmma, MVChatTypeSingle));

    // Signed out meanwhile: no conversation to write in, so the screen and its text stay.
    auto again =
        present<MVTeacherRateController>(MVTeacherRateController::kClassName, {{"user", emmaStored()}, {"payment", 3}});
    ASSERT_TRUE(again);
    // The id is cleared after the screen has opened, so the screen is built as usual and it is the
    // send that fails. No session means no request, and the text stays for another try.
    account->midValue = 0;
    typeComment(again->commentTextView(), "Well done");
    ASSERT_TRUE(driver->tap(again->finishButton()));
    driver->runUntilIdle();
    EXPECT_EQ(lastToast(), "发送失败");
    EXPECT_TRUE(home->presentedViewController());
    EXPECT_EQ(again->commentTextView()->text(), "Well done");
    EXPECT_FALSE(chatOpened);
    EXPECT_TRUE(service->requestsTo(apiPath("im/sinchat")).empty());
}

// ---- the pending evaluations

TEST_F(TeacherEvaluateScreensTest, TheTitleCountsFromTheProfileAndDropsWithEachEvaluatedRow) {
    configure(kEvaluateCategories);
    // Three in the profile against two rows on the page: the title must take its number from the
    // profile, not from the table.
    MVTeacherProfileManager::sharedManager()->unEvaluateCount = 3;
    auto screen = openPending();
    ASSERT_TRUE(screen);
    EXPECT_EQ(title(*screen), "未完成的评测(3)");
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);
    auto first = rowAt(*screen, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nameLabel()->text(), "Emma");
    EXPECT_EQ(first->hintLabel()->text(), "待评测 >");
    EXPECT_FALSE(first->audioButton()->isHidden());
    EXPECT_TRUE(first->durationLabel()->isHidden());
    // Without a recording the play button gives way to the duration label, which reads zero
    // minutes and zero seconds.
    auto second = rowAt(*screen, 1);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->audioButton()->isHidden());
    EXPECT_FALSE(second->durationLabel()->isHidden());
    EXPECT_EQ(second->durationLabel()->text(), "0'0''");
    screenshot("teacher-pending");

    // An order that is not listed changes nothing but the screen reloads.
    screen->evaluateSucceededWithOrderId(99);
    EXPECT_EQ(title(*screen), "未完成的评测(3)");
    EXPECT_EQ(screen->tableView()->numberOfRowsInSection(0), 2);

    // A row opens the evaluation of its order; its success removes the row.
    service->on(apiPath("comment/evalu"), FakeReply::envelope());
    ASSERT_TRUE(driver->tap(rowAt(*screen, 0)->nameLabel()));
    driver->settle();
    auto evaluate = std::dynamic_pointer_cast<MVTeacherEvaluateController>(navigation->topViewController());
    ASSERT_TRUE(evaluate);
    // Everything the evaluation needs comes from the tapped row: order 51, Emma, and the 12.5
    // payment found in the audio entry of room 901.
    EXPECT_EQ(evaluate->orderId(), 51);
    EXPECT_EQ(evaluate->payment(), 12.5);
    EXPECT_EQ(evaluate->user()->mid, kEmma);
    for (size_t row = 0; row < 3; ++row)
        ASSERT_TRUE(driver->tap(evaluate->starCells()[row]->starButtons()[4]));
    typeComment(evaluate->commentTextView(), "Great");
    ASSERT_TRUE(driver->tap(evaluate->finishButton()));
    // The title falls from 3 to 2 when the row's order is evaluated, so this wait also proves that
    // the success reached the list.
    ASSERT_TRUE(loop().runUntil([&] { return title(*screen) == "未完成的评测(2)"; }));
    driver->settle();
    // Opened from a row, the evaluation is pushed and not presented, so closing it has to lead
    // back to the same list.
    EXPECT_EQ(navigation->topViewController(), screen);
    ASSERT_EQ(screen->tableView()->numberOfRowsInSection(0), 1);
    EXPECT_EQ(rowAt(*screen, 0)->nameLabel()->text(), "Tom");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNone);
    // The evaluation page's own tag comes before the tag of the tap that opened it, since the list
    // logs the tap after showing the screen.
    EXPECT_EQ(tagsOf("t_evaluation_chance"),
              (std::vector<std::string>{"\"未完成评测\"页面进入", "评测页面展示", "\"未完成评测\"页面点击进入评测页面",
                                        "评测页面评测成功"}));

    // Removing the last row brings the no-data hint although the title still counts 1: the hint
    // follows the rows, the title follows the count.
    screen->evaluateSucceededWithOrderId(52);
    EXPECT_EQ(title(*screen), "未完成的评测(1)");
    EXPECT_EQ(UIViewControllerLoad::hintType(*screen), QBHintTypeNoData);
}

TEST_F(TeacherEvaluateScreensTest, AnEmptyOrFailedListShowsItsNoDataHint) {
    const struct {
        // The silent case comes first on purpose of order: lastToast() reads whatever is still
        // visible, so a message from the failing case could show up in a case that expects none.
        FakeReply reply;
        const char* toast;
    } cases[] = {{FakeReply::envelope({{"ent", {{"offset", 0}, {"more", false}, {"items", json::array()}}}}), ""},
                 {FakeReply::envelope(json::object(), 3, "网络不太好"), "网络不太好"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toast);
        service->enqueue(apiPath("comment/unevalu/list"), c.reply);
        auto screen = std::dynamic_pointer_cast<MVTeacherUnEvaluateListViewController>(
            MVScreenRegistry::makeScreen(MVTeacherUnEvaluateListViewController::kClassName));
        ASSERT_TRUE(screen);
        navigation->pushViewController(screen, false);
        screen->view();
        driver->runUntilIdle();
        // Waits for the no-data hint itself, because an empty page and a failed request must both
        // end there; the toast is what tells them apart.
        ASSERT_TRUE(loop().runUntil([&] { return UIViewControllerLoad::hintType(*screen) == QBHintTypeNoData; }));
        EXPECT_EQ(lastToast(), c.toast);
        navigation->popViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(TeacherEvaluateScreensTest, TheRowsButtonsFollowThePlayerAndTheBarComesBackOnReentry) {
    auto screen = openPending();
    ASSERT_TRUE(screen);
    auto bar = screen->playView();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isHidden());
    auto player = MVAudioPlayer::sharedInstance();
    // Fetches the cell anew on each call, as the table may swap it on a reload. It reads through
    // screen, so it must not be called once that pointer has been reset below.
    auto stateOfFirst = [&] { return rowAt(*screen, 0)->audioButton()->audioState(); };
    EXPECT_EQ(stateOfFirst(), MVAudioButton::kStateStopped);

    ASSERT_TRUE(driver->tap(rowAt(*screen, 0)->audioButton()));
    driver->runUntilIdle();
    EXPECT_EQ(player->type(), MVAudioPlayTypeEvaluationRecord);
    EXPECT_FALSE(bar->isHidden());
    // The list's bottom inset grows by the bar's height so the last row can scroll clear of it;
    // the top inset stays.
    EXPECT_EQ(screen->tableView()->contentInset().bottom, MVTeacherUnEvaluateListViewController::kPlayViewHeight);
    EXPECT_EQ(screen->tableView()->contentInset().top, MVCustomTableViewController::kTopInset);
    // Buffering, playing, paused, another recording, stopped.
    EXPECT_EQ(stateOfFirst(), MVAudioButton::kStateLoading);
    EXPECT_TRUE(bar->isPlay());
    // Until the item is ready the row shows loading while the bar already counts as playing;
    // readiness, with a length of 125 seconds, moves the row on.
    engine->lastItem()->becomeReady(125);
    driver->runUntilIdle();
    EXPECT_EQ(stateOfFirst(), MVAudioButton::kStatePlaying);
    advance(25);
    EXPECT_EQ(bar->duration(), 125);
    // 25 of 125 seconds is 0.2; the tolerance of 0.02 leaves room for the steps in which progress
    // is reported.
    EXPECT_NEAR(bar->progress(), 25.0 / 125, 0.02);
    screenshot("teacher-pending-playing");
    // Despite its name this pauses: the player keeps its item and the bar can still be dragged,
    // while the row's button shows the same state as when stopped.
    screen->stopClicked();
    EXPECT_EQ(player->state(), QBLAudioPlayerStatePaused);
    EXPECT_EQ(stateOfFirst(), MVAudioButton::kStateStopped);
    EXPECT_FALSE(bar->isPlay());
    EXPECT_TRUE(bar->canDrag());
    screen->playClicked();
    driver->runUntilIdle();
    EXPECT_EQ(stateOfFirst(), MVAudioButton::kStatePlaying);

    // Leaving does not stop it; a later visit shows the bar at once with the progress.
    navigation->popViewControllerAnimated(false);
    // Drops the test's own hold on the screen, so the next visit is a new controller that has to
    // learn the state from the player.
    screen.reset();
    driver->settle();
    auto again = openPending();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->playView()->isHidden());
    EXPECT_TRUE(again->playView()->isPlay());
    EXPECT_NEAR(again->playView()->progress(), player->progress(), 0.01);
    EXPECT_EQ(rowAt(*again, 0)->audioButton()->audioState(), MVAudioButton::kStatePlaying);

    // Another recording is playing now, so the row must compare the player's recording with its
    // own and not just ask whether something plays.
    player->playOrPauseCommonAudioUrl(std::string("http://127.0.0.1:1/other.m4a"), 30);
    driver->runUntilIdle();
    EXPECT_EQ(rowAt(*again, 0)->audioButton()->audioState(), MVAudioButton::kStateStopped);
    player->stop();
    driver->runUntilIdle();
    // A full stop leaves the bar on screen but without dragging, unlike the pause above.
    EXPECT_FALSE(again->playView()->canDrag());
    EXPECT_FALSE(again->playView()->isHidden());
}
