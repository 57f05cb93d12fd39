/*
 * Tests the phone number screen, which serves four tasks chosen by a type from 0 to 3:
 * registration, password reset, phone change and binding a phone. Each test opens the screen for a
 * task, enters a number, and follows the code request to the code screen or to the toast that
 * explains why there is none. The fake service answers with a hash of code and phone, which the
 * code screen must receive. Loops pop back to the opener after each case, so every case starts
 * from the same stack.
 */
#include "AccountFormTest.h"

#include "Login/MVInputPhoneNumController.h"
#include "Login/MVSelectRegionController.h"
#include "Login/MVThirdLoginView.h"
#include "Login/MVVerifyCodeController.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include "Analytics/MVAnalyticsHelper.h"

#include "platform/kits/Analytics.h"
#include "ui/Keyboard.h"

using nlohmann::json;
using testing_support::FakeReply;

namespace {

class PhoneNumTest : public AccountFormTest {
protected:
    // The type is the screen's one argument and decides its texts, its fields and the vtype of its
    // request.
    std::shared_ptr<MVInputPhoneNumController> openPhone(int64_t type) {
        return open<MVInputPhoneNumController>("MVInputPhoneNumController", {{"type", type}});
    }

    // Takes the title from the custom navigation item, or an empty string if none is set.
    static std::string title(ui::ViewController& screen) {
        return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
    }

    // Every code request answers the hash of "1234" with the phone.
    void answerCodes() {
        service->on(path(MVAccountRequest::SignUpVerifyCode),
                    FakeReply::envelope({{"hash_code", hashOf("1234", kPhone)}}));
    }
};

// Per task: the title, the hint and its gap, the dial code, the password field, the social buttons, and the
// code request the next button sends.
TEST_F(PhoneNumTest, EachTaskHasItsTextsAndCodeRequest) {
    // One row per task. hintGap and passwordShown describe layout constants: where there is no
    // hint, its gap is 0 as well, so no empty space is left.
    struct Case {
        int64_t type;
        std::string title;
        std::string hint;
        double hintGap;
        bool passwordShown;
        std::string vtype;
        bool socialShown;
    };
    // True just for the second of the three editions, so the social buttons are expected there and
    // only for registration.
    const bool general = forEdition(false, true, false);
    // Phone change and binding share the vtype "upphone"; what tells them apart is the password
    // field, which belongs to binding alone.
    const Case cases[] = {
        {0, "注册", "", 0, false, "register", general},
        {1, "找回密码", "请确认你的手机号已注册禾鸥", 15, false, "reset_passwd", false},
        {2, "更改手机号", "更改手机号后，旧的手机号将不能登录禾鸥，你可以使用新的手机号登录", 15, false, "upphone",
         false},
        {3, "绑定手机号", "绑定手机号后，你可以使用手机号及密码登录", 15, true, "upphone", false},
    };
    useAccount(storedUser());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Each task counts its own requests, so the log is emptied before the screen opens. The
        // reply is then set again and held, so that the overlay can be seen after the tap.
        service->clearLog();
        service->on(path(MVAccountRequest::SignUpVerifyCode),
                    FakeReply::envelope({{"hash_code", hashOf("1234", kPhone)}}).heldUntilReleased());
        // Opening the registration screen records an event at once. Both the recorder and the
        // helper are therefore reset before the screen is made, or events of the previous task
        // would be counted too.
        platform::Analytics::shared().reset();
        platform::Shared<MVAnalyticsHelper>::reset();
        auto screen = openPhone(c.type);
        ASSERT_TRUE(screen);
        EXPECT_EQ(title(*screen), c.title);
        EXPECT_EQ(screen->hintLabel()->text(), c.hint);
        EXPECT_EQ(screen->hintLabelTopGapCt()->constant(), c.hintGap);
        EXPECT_EQ(screen->countryCodeButton()->currentTitle(), "+86");
        EXPECT_EQ(screen->lineViewWidthCt()->constant(), 0.5);
        // A hidden password field is collapsed to height 0 with no gap above it, so the controls
        // below move up. When shown it takes 44 points and a gap of 15.
        EXPECT_EQ(screen->passwordTextFieldHeightCt()->constant(), c.passwordShown ? 44 : 0);
        EXPECT_EQ(screen->passwordTextFieldTopCt()->constant(), c.passwordShown ? 15 : 0);
        EXPECT_EQ(driver->isVisibleOnScreen(screen->passwordTextField()), c.passwordShown);
        EXPECT_EQ(!screen->thirdLoginView()->isHidden(), c.socialShown);
        // The keyboard is up for the number at once, a pad of digits, and the number starts 80 points in.
        EXPECT_TRUE(screen->phoneNumTextField()->isFirstResponder());
        EXPECT_EQ(screen->phoneNumTextField()->keyboardType(), ui::KeyboardType::PhonePad);
        // Looks at the keys actually on the keyboard: a phone pad has a plus key and no letters.
        EXPECT_TRUE(ui::Keyboard::shared().keyFrame("+"));
        EXPECT_FALSE(ui::Keyboard::shared().keyFrame("q"));
        EXPECT_EQ(screen->phoneNumTextField()->leftView()->frame().size.width, 80);
        const auto events = platform::Analytics::shared().events();
        // Registration reports that its page was entered; the other three tasks must record
        // nothing.
        if (c.type == 0) {
            ASSERT_EQ(events.size(), 1u);
            EXPECT_EQ(events[0].name, "registerPage");
            EXPECT_EQ(events[0].attributes, json({{"tag", "页面进入"}}));
        } else {
            EXPECT_TRUE(events.empty());
        }

        ASSERT_TRUE(driver->type(screen->phoneNumTextField(), kPhone));
        // Binding needs a valid password before it sends. "secret1" has seven characters and
        // passes the length check.
        if (c.passwordShown) {
            ASSERT_TRUE(driver->type(screen->passwordTextField(), "secret1"));
        }
        ASSERT_TRUE(driver->tap(screen->nextButton()));
        EXPECT_TRUE(hubShown());
        waitForReply();
        const auto bodies = sent(MVAccountRequest::SignUpVerifyCode);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(stringValueForKey(bodies[0], "vtype"), c.vtype);
        EXPECT_EQ(stringValueForKey(bodies[0], "phone"), kPhone);
        EXPECT_EQ(stringValueForKey(bodies[0], "area"), "86");
        EXPECT_EQ(integerValueForKey(bodies[0], "cate"), forEdition(2, 1, 1));

        // The code screen takes over with everything it needs; only binding hands on the password.
        auto code = std::dynamic_pointer_cast<MVVerifyCodeController>(top());
        ASSERT_TRUE(code);
        EXPECT_EQ(code->type(), c.type);
        EXPECT_EQ(code->phoneNum(), kPhone);
        EXPECT_EQ(code->region(), "86");
        EXPECT_EQ(code->hashCode(), hashOf("1234", kPhone));
        // For the other tasks the password must be absent, not an empty string, so the comparison
        // is with nullopt.
        EXPECT_EQ(code->password(), c.passwordShown ? std::optional<std::string>("secret1") : std::nullopt);
        navigation->popToViewController(opener, false);
        driver->settle();
    }
}

TEST_F(PhoneNumTest, SocialButtonsReportTheirTapsOnRegistrationOnly) {
    auto screen = openPhone(0);
    ASSERT_TRUE(screen);
    // Drops the page event recorded on opening, so that the two taps are the only events left to
    // count.
    platform::Analytics::shared().reset();
    platform::Shared<MVAnalyticsHelper>::reset();
    // A handler that is not set is an empty function, and calling it would throw, so both are
    // checked first.
    ASSERT_TRUE(screen->thirdLoginView()->weChatClicked());
    ASSERT_TRUE(screen->thirdLoginView()->qqClicked());
    // The handlers are called directly because the buttons are hidden in two of the three
    // editions, where a tap could not reach them.
    screen->thirdLoginView()->weChatClicked()();
    screen->thirdLoginView()->qqClicked()();
    const auto events = platform::Analytics::shared().events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].attributes, json({{"tag", "点击微信登录"}}));
    EXPECT_EQ(events[1].attributes, json({{"tag", "点击QQ登录"}}));
    // For a password reset the handler is not even set.
    EXPECT_FALSE(openPhone(1)->thirdLoginView()->weChatClicked());
}

// Binding checks the password's length before anything is sent; the other tasks never look at the field.
TEST_F(PhoneNumTest, LocalChecksSendNothing) {
    struct Case {
        int64_t type;
        std::string phone;
        std::string password;
        std::string toast; // empty: the code is requested
    };
    // The second case breaks both rules, and its toast shows that the number is checked before the
    // password. The next four try the limits for binding: 5 and 21 characters are refused, 6 and
    // 20 go through. The last three leave the password out and are still sent.
    const Case cases[] = {
        {0, "", "", "请输入手机号"},
        {3, "", "12345", "请输入手机号"},
        {3, kPhone, "12345", "密码至少6位"},
        {3, kPhone, "123456", ""},
        {3, kPhone, std::string(20, 'a'), ""},
        {3, kPhone, std::string(21, 'a'), "密码最多20位"},
        {0, kPhone, "", ""},
        {1, kPhone, "", ""},
        {2, kPhone, "", ""},
    };
    useAccount(storedUser());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " [" + c.phone + "] [" + c.password + "]");
        service->clearLog();
        answerCodes();
        // The checks below read the first or the whole list of toasts, so those of the previous
        // case must be gone.
        clearToasts();
        auto screen = openPhone(c.type);
        if (!c.phone.empty()) {
            ASSERT_TRUE(driver->type(screen->phoneNumTextField(), c.phone));
        }
        if (!c.password.empty()) {
            ASSERT_TRUE(driver->type(screen->passwordTextField(), c.password));
        }
        ASSERT_TRUE(driver->tap(screen->nextButton()));
        // A case without a toast must have sent one request and moved on to the code screen. Any
        // other case must show its toast, send nothing and stay where it is.
        if (c.toast.empty()) {
            waitForReply();
            EXPECT_EQ(sent(MVAccountRequest::SignUpVerifyCode).size(), 1u);
            EXPECT_TRUE(std::dynamic_pointer_cast<MVVerifyCodeController>(top()));
        } else {
            runUntilIdle();
            EXPECT_FALSE(hubShown());
            EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
            // Counts requests of every kind, not just those for a code.
            EXPECT_EQ(service->requestCount(), 0u);
            EXPECT_EQ(top(), screen);
        }
        navigation->popToViewController(opener, false);
        driver->settle();
    }
}

TEST_F(PhoneNumTest, RefusedCodeRequestShowsTheMessageAndStays) {
    on(MVAccountRequest::SignUpVerifyCode, FakeReply::envelope({}, 7, "该手机号已注册"));
    auto screen = openPhone(0);
    ASSERT_TRUE(driver->type(screen->phoneNumTextField(), kPhone));
    ASSERT_TRUE(driver->tap(screen->nextButton()));
    waitForReply();
    EXPECT_EQ(lastToast(), "该手机号已注册");
    EXPECT_EQ(top(), screen);
    // The number survives the refusal, so the second attempt below needs no typing.
    EXPECT_EQ(screen->phoneNumTextField()->text(), kPhone);

    // A reply without a hash could never be matched: it is not taken as a sent code.
    clearToasts();
    // Replaces the refusal with a reply that succeeds but has no hash_code. The screen must then
    // show its own message and not open the code screen.
    on(MVAccountRequest::SignUpVerifyCode, FakeReply::envelope({{"other", 1}}));
    ASSERT_TRUE(driver->tap(screen->nextButton()));
    waitForReply();
    EXPECT_EQ(lastToast(), "验证码发送失败");
    EXPECT_EQ(top(), screen);
}

TEST_F(PhoneNumTest, PhoneChangeStartsFromTheAccountsDialCode) {
    struct Case {
        std::optional<std::string> accountRegion;
        std::string shown;
    };
    // An account without a dial code, or with an empty one, falls back to 86; one with 852 starts
    // at +852.
    const Case cases[] = {{std::nullopt, "+86"}, {std::string(""), "+86"}, {std::string("852"), "+852"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accountRegion.value_or("(none)"));
        auto stored = storedUser();
        if (c.accountRegion)
            stored["region"] = *c.accountRegion;
        else
            stored.erase("region");
        useAccount(stored);
        auto screen = openPhone(2);
        EXPECT_EQ(screen->countryCodeButton()->currentTitle(), c.shown);
        // region() holds the bare digits and the button adds the plus sign, so the two are
        // compared with the plus put in front.
        EXPECT_EQ("+" + screen->region(), c.shown);
        // Other tasks always start at 86.
        EXPECT_EQ(openPhone(3)->countryCodeButton()->currentTitle(), "+86");
        // Removes both screens opened in this round, the phone change and the binding one above
        // it, in a single step.
        navigation->popToViewController(opener, false);
        driver->settle();
    }
}

TEST_F(PhoneNumTest, ChosenRegionIsShownAndSent) {
    answerCodes();
    auto screen = openPhone(1);
    ASSERT_TRUE(driver->tap(screen->countryCodeButton()));
    driver->settle();
    auto presented = std::dynamic_pointer_cast<MVNavigationController>(navigation->presentedViewController());
    ASSERT_TRUE(presented);
    auto picker = std::dynamic_pointer_cast<MVSelectRegionController>(presented->viewControllers().front());
    ASSERT_TRUE(picker);
    // The cast gives the address of the delegate part of the screen, which may differ from that of
    // the screen object, so that two pointers of the same type are compared.
    EXPECT_EQ(picker->delegate().get(), static_cast<MVSelectRegionControllerDelegate*>(screen.get()));
    // Passes the choice straight to the delegate, without tapping a row. The picker has not
    // dismissed itself then, so the test does it on the next line.
    picker->delegate()->selectedRegion("1");
    navigation->dismissViewControllerAnimated(false);
    driver->settle();
    EXPECT_EQ(screen->countryCodeButton()->currentTitle(), "+1");

    ASSERT_TRUE(driver->type(screen->phoneNumTextField(), kPhone));
    ASSERT_TRUE(driver->tap(screen->nextButton()));
    waitForReply();
    const auto bodies = sent(MVAccountRequest::ResetPasswordVerifyCode);
    ASSERT_EQ(bodies.size(), 1u);
    // The code shown on the button must also be the one sent, and further down the one handed to
    // the code screen.
    EXPECT_EQ(stringValueForKey(bodies[0], "area"), "1");
    auto code = std::dynamic_pointer_cast<MVVerifyCodeController>(top());
    ASSERT_TRUE(code);
    EXPECT_EQ(code->region(), "1");
}

TEST_F(PhoneNumTest, ReturnKeyMovesOnOrSends) {
    answerCodes();
    // Binding: Return in the number goes to the password, Return there sends.
    auto bind = openPhone(3);
    ASSERT_TRUE(driver->type(bind->phoneNumTextField(), kPhone));
    ASSERT_TRUE(driver->pressReturn(bind->phoneNumTextField()));
    EXPECT_TRUE(bind->passwordTextField()->isFirstResponder());
    // The first Return must only move the focus; the request belongs to the Return in the password
    // field.
    EXPECT_EQ(service->requestCount(), 0u);
    ASSERT_TRUE(driver->type(bind->passwordTextField(), "secret1\n"));
    waitForReply();
    EXPECT_EQ(sent(MVAccountRequest::UpdatePhoneVerifyCode).size(), 1u);

    // The other tasks send from the number.
    navigation->popToViewController(opener, false);
    driver->settle();
    // Without this the request sent for binding would still be in the log and could be counted
    // with the one for registration.
    service->clearLog();
    auto reg = openPhone(0);
    ASSERT_TRUE(driver->type(reg->phoneNumTextField(), std::string(kPhone) + "\n"));
    waitForReply();
    EXPECT_EQ(sent(MVAccountRequest::SignUpVerifyCode).size(), 1u);
}

TEST_F(PhoneNumTest, UnknownTaskMakesNoScreen) {
    // 4 and -1 lie just outside the known types 0 to 3. The registry gives null for them, so a
    // caller that passes an unknown type has no screen to push.
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVInputPhoneNumController", {{"type", 4}}));
    EXPECT_FALSE(MVScreenRegistry::makeScreen("MVInputPhoneNumController", {{"type", -1}}));
}

TEST_F(PhoneNumTest, Screenshots) {
    // Type 0 shows the form without the password field and type 3 the form with it. The type
    // becomes part of the file name, as in phone_num_type3, so the two pictures do not overwrite
    // each other.
    for (int64_t type : {0, 3}) {
        auto screen = openPhone(type);
        ASSERT_TRUE(driver->type(screen->phoneNumTextField(), kPhone));
        if (type == 3) {
            ASSERT_TRUE(driver->type(screen->passwordTextField(), "secret1"));
        }
        EXPECT_FALSE(screenshot("phone_num_type" + std::to_string(type)).empty());
    }
}

} // namespace
