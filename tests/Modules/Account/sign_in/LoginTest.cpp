/*
 * Drives the sign-in screen as a user would, typing, tapping and pressing Return, against a fake
 * service whose replies each test sets first. LoginTest opens the screen over the guide in SetUp.
 * Most tests then go through typeAndSignIn and waitForAnswer, and afterwards read the toasts, the
 * logged requests, the navigation stack and the account manager. Because toasts vanish with the
 * test clock, the order of waiting and looking matters throughout.
 */
#include "SignInTest.h"

#include "Interface/Screens/MVScreenRegistry.h"

#include "platform/Md5.h"
#include "ui/Label.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using testing_support::FakeReply;

// Keeps the opened sign-in screen for each test. The base fixture must be set up first, since
// openSignIn works on what it builds, and the screen is let go before the base is torn down.
class LoginTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        login = openSignIn();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use login
        // without checking it for null.
        ASSERT_TRUE(login);
    }
    void TearDown() override {
        login.reset();
        SignInTest::TearDown();
    }

    // Empty arguments leave their field untouched, so a caller that reuses the screen has to clear
    // the fields first. The function returns void because the ASSERT macros need that, and a
    // failed one leaves this helper, not the calling test.
    void typeAndSignIn(const std::string& phone, const std::string& password) {
        if (!phone.empty()) {
            ASSERT_TRUE(driver->type(login->phoneNumTextField(), phone));
        }
        if (!password.empty()) {
            ASSERT_TRUE(driver->type(login->passwordTextField(), password));
        }
        ASSERT_TRUE(driver->tap(login->loginButton()));
    }

    // Waits for the sign-in request to be answered and everything to come to rest.
    void waitForAnswer() {
        // Held replies are released on every pass, because the request may reach the service only
        // after the wait has begun. The wait ends at the first toast of any kind, so one left over
        // from an earlier step would end it too soon.
        ASSERT_TRUE(loop().runUntil([&] {
            service->releaseHeld();
            return !toastTexts().empty();
        }));
        // Toasts last 2 s: look before the clock moves on.
        runUntilIdle();
    }

    // Counts the requests logged since the last clearLog, whether they were answered or refused.
    size_t signInRequests() const { return service->requestsTo(path(MVAccountRequest::SignInWithPhone)).size(); }

    std::shared_ptr<MVLoginController> login;
};

TEST_F(LoginTest, SetUpTitleRegionFieldsAndSocialButtons) {
    EXPECT_TRUE(driver->findViewWithText("登录", login->view()));
    EXPECT_EQ(login->region(), "86");
    EXPECT_EQ(login->countryCodeButton()->titleForState(ui::ControlStateNormal), std::optional<std::string>("+86"));
    EXPECT_EQ(login->lineViewWidthCt()->constant(), 0.5);
    EXPECT_EQ(login->phoneNumTextField()->returnKeyType(), ui::ReturnKeyType::Next);
    EXPECT_EQ(login->passwordTextField()->returnKeyType(), ui::ReturnKeyType::Done);
    auto leftView = login->phoneNumTextField()->leftView();
    ASSERT_TRUE(leftView);
    EXPECT_EQ(leftView->frame().size.width, 80);
    EXPECT_EQ(login->phoneNumTextField()->leftViewMode(), ui::TextFieldViewMode::Always);
    EXPECT_EQ(driver->isVisibleOnScreen(login->thirdLoginView()), forEdition(false, true, false))
        << "WeChat and QQ only in the general student edition";
    EXPECT_EQ(analyticsTags("loginPage"), std::vector<std::string>{"页面进入"});
    ASSERT_FALSE(screenshot("login_" + editionName()).empty());
}

// Runs all cases on one screen. An empty or five-character password is stopped locally, while six
// characters go out. The last case shows that a one-digit number and a password of 30 characters
// are also sent, so this screen checks neither the number's length nor an upper limit for the
// password.
TEST_F(LoginTest, LocalChecksComeBeforeAnyRequest) {
    // The service answers every sign-in with its own message, so the toast tells whether a case
    // was stopped on the screen or got as far as the service.
    service->on(path(MVAccountRequest::SignInWithPhone), FakeReply::envelope({}, 0, "密码错误"));
    struct Case {
        std::string phone;
        std::string password;
        std::string toast;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"", "", "请输入手机号", false},
        {"", "secret1", "请输入手机号", false},
        {"13800000000", "12345", "密码至少6位", false},
        {"13800000000", "", "密码至少6位", false},
        {"13800000000", "123456", "密码错误", true},
        {"1", std::string(30, 'x'), "密码错误", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phone + "/" + c.password);
        service->clearLog();
        login->phoneNumTextField()->setText("");
        login->passwordTextField()->setText("");
        typeAndSignIn(c.phone, c.password);
        if (c.sent)
            waitForAnswer();
        else
            driver->settle(1);
        EXPECT_EQ(toastTexts(), std::vector<std::string>{c.toast});
        EXPECT_EQ(signInRequests(), c.sent ? 1u : 0u);
        EXPECT_FALSE(hubShown());
        // Three seconds outlast the toast. Without this the next case would still see the old
        // text, and waitForAnswer would return at once.
        driver->advance(3);
    }
}

TEST_F(LoginTest, SuccessSwapsTheRootBeforeTheToastAndSendsTheHashedPassword) {
    // The reply is held so that the overlay can be seen while the request is open; waitForAnswer
    // releases it.
    service->on(path(MVAccountRequest::SignInWithPhone),
                FakeReply::envelope({{"mid", 500}, {"token", "user-token"}, {"member_info", {{"name", "Amy"}}}})
                    .heldUntilReleased());
    typeAndSignIn("13800000000", "secret1");
    EXPECT_TRUE(hubShown()) << "the overlay covers the request";
    waitForAnswer();

    EXPECT_EQ(window->rootViewController(), tabs);
    // toastsAtSwap holds the toasts that were up when the root changed. It must be empty, while
    // the success toast is there once the wait is over.
    EXPECT_TRUE(toastsAtSwap.empty()) << "the root is swapped before the screen hears of the success";
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"登录成功"});
    auto requests = service->requestsTo(path(MVAccountRequest::SignInWithPhone));
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests.front().json);
    const auto& body = *requests.front().json;
    EXPECT_EQ(body.value("phone", ""), "13800000000");
    EXPECT_EQ(body.value("area", ""), "86");
    // The password travels as the first 16 of the 32 hex digits of its MD5.
    EXPECT_EQ(body.value("pw", ""), platform::md5Hex("secret1").substr(0, 16));
    // Searching the whole dumped body also catches the plain password under a key the test does
    // not know.
    EXPECT_EQ(body.dump().find("secret1"), std::string::npos) << "the password never leaves in the clear";
    EXPECT_EQ(MVAccountManager::sharedManager()->mid(), 500);
    EXPECT_TRUE(MVAccountManager::sharedManager()->isUserSignIn());
}

// After a refusal nothing may have moved: same root, same top screen, and no signed-in user.
TEST_F(LoginTest, RefusalShowsTheServiceMessageAndStays) {
    service->on(path(MVAccountRequest::SignInWithPhone), FakeReply::envelope({}, 3, "账号或密码错误"));
    typeAndSignIn("13800000000", "secret1");
    waitForAnswer();
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"账号或密码错误"});
    EXPECT_EQ(window->rootViewController(), navigation);
    EXPECT_EQ(navigation->topViewController(), login);
    EXPECT_FALSE(MVAccountManager::sharedManager()->isUserSignIn());
}

TEST_F(LoginTest, LeavingTheFlowPopsUnlessTheGuideIsTheRoot) {
    service->on(path(MVAccountRequest::SignInWithPhone),
                FakeReply::envelope({{"mid", 500}, {"token", "user-token"}, {"member_info", {{"name", "Amy"}}}}));
    // Over the guide nothing is popped: the root swap takes the whole stack away. Without a swap the screen stays.
    signInToken = platform::NotificationToken();
    typeAndSignIn("13800000000", "secret1");
    waitForAnswer();
    EXPECT_EQ(window->rootViewController(), navigation);
    EXPECT_EQ(navigation->topViewController(), login);

    // Over any other first screen (a signed-in user signing in again) the screen pops itself.
    auto home = std::make_shared<ui::ViewController>();
    auto other = std::make_shared<MVNavigationController>(home);
    window->setRootViewController(other);
    // A second sign-in screen is needed on the new stack. It is filled in by hand because
    // typeAndSignIn works on the fixture's login.
    auto again = std::make_shared<MVLoginController>();
    other->pushViewController(again, false);
    driver->settle();
    ASSERT_TRUE(driver->type(again->phoneNumTextField(), "13800000000"));
    ASSERT_TRUE(driver->type(again->passwordTextField(), "secret1"));
    ASSERT_TRUE(driver->tap(again->loginButton()));
    waitForAnswer();
    driver->settle();
    EXPECT_EQ(other->topViewController(), home);
}

TEST_F(LoginTest, ReturnMovesToThePasswordThenSignsIn) {
    ASSERT_TRUE(driver->type(login->phoneNumTextField(), "13800000000"));
    ASSERT_TRUE(driver->pressReturn(login->phoneNumTextField()));
    EXPECT_TRUE(login->passwordTextField()->isFirstResponder());
    // Three characters are too few, so the toast proves that Return in the password field starts
    // the sign-in, without any request being needed.
    ASSERT_TRUE(driver->type(login->passwordTextField(), "123"));
    ASSERT_TRUE(driver->pressReturn(login->passwordTextField()));
    driver->settle(1);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"密码至少6位"});
    EXPECT_EQ(signInRequests(), 0u);
}

TEST_F(LoginTest, RegistrationAndPasswordResetOpenThePhoneNumberScreen) {
    std::vector<nlohmann::json> asked;
    MVScreenRegistry::registerScreen("MVInputPhoneNumController", [&](const nlohmann::json& arguments) {
        asked.push_back(arguments);
        return std::make_shared<MVViewController>();
    });
    ASSERT_TRUE(driver->tap(login->registerButton()));
    driver->settle();
    // Guide, sign-in screen and phone number screen make three.
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
    // The pushed screen has to go first, or the password reset button would be covered and could
    // not be tapped.
    navigation->popViewControllerAnimated(false);
    driver->settle();
    ASSERT_TRUE(driver->tap(login->forgetPasswordButton()));
    driver->settle();
    // The two buttons open the same screen and differ only in the type: 0 for registration, 1 for
    // the password reset, in the order they were tapped.
    EXPECT_EQ(asked, (std::vector<nlohmann::json>{{{"type", 0}}, {{"type", 1}}}));
}

TEST_F(LoginTest, ChosenDialCodeGoesWithTheNextSignIn) {
    service->on(path(MVAccountRequest::SignInWithPhone), FakeReply::envelope({}, 3, "no"));
    // The country list arrives asynchronously. It must be there before the picker is used, and the
    // optional is dereferenced further down without another check.
    ASSERT_TRUE(loop().runUntil([] { return MVCountryInfoManager::sharedManager()->countryArray().has_value(); }));
    ASSERT_TRUE(driver->tap(login->countryCodeButton()));
    driver->settle();
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(login->presentedViewController());
    ASSERT_TRUE(presented);
    auto picker = std::dynamic_pointer_cast<MVSelectRegionController>(presented->topViewController());
    ASSERT_TRUE(picker);

    // The dismiss button keeps the dial code.
    auto dismiss = driver->findView<ui::Button>(UIViewControllerCustomNavigationBar::qb_navigationBar(*picker));
    ASSERT_TRUE(dismiss);
    ASSERT_TRUE(driver->tap(dismiss));
    driver->settle();
    EXPECT_FALSE(login->presentedViewController());
    EXPECT_EQ(login->region(), "86");
    EXPECT_EQ(login->countryCodeButton()->titleForState(ui::ControlStateNormal), std::optional<std::string>("+86"));

    ASSERT_TRUE(driver->tap(login->countryCodeButton()));
    driver->settle();
    presented = std::dynamic_pointer_cast<MVNavigationController>(login->presentedViewController());
    ASSERT_TRUE(presented);
    picker = std::dynamic_pointer_cast<MVSelectRegionController>(presented->topViewController());
    ASSERT_TRUE(picker);
    const auto& countries = *MVCountryInfoManager::sharedManager()->countryArray();
    // Takes the first country with dial code 1. If several share the code, any of them gives the
    // same result, because the screen keeps the code and not the country.
    const auto usa = std::find_if(countries.begin(), countries.end(), [](const auto& c) { return c->area == "1"; });
    ASSERT_NE(usa, countries.end());
    // The row may lie far down the table, so it is scrolled into view before the tap.
    auto row = driver->scrollToText(picker->tableView(), (*usa)->nameCN);
    ASSERT_TRUE(row);
    ASSERT_TRUE(driver->tap(row));
    driver->settle();
    EXPECT_FALSE(login->presentedViewController());
    EXPECT_EQ(login->region(), "1");
    EXPECT_EQ(login->countryCodeButton()->titleForState(ui::ControlStateNormal), std::optional<std::string>("+1"));

    typeAndSignIn("2025550100", "secret1");
    waitForAnswer();
    auto requests = service->requestsTo(path(MVAccountRequest::SignInWithPhone));
    // Choosing a region must not send a sign-in itself, so exactly one request is in the log, and
    // it carries the new code.
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests.front().json);
    EXPECT_EQ(requests.front().json->value("area", ""), "1");
}

} // namespace
