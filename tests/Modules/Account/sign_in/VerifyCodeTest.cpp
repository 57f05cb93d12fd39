/*
 * Exercises the screen where a texted code is typed, opened directly with a hash of the expected
 * code or reached through the phone-number screen. The typed code is compared with that hash on
 * the phone, and only a match lets the flow go on. The type then decides the way: 0 opens the
 * registration finish screen, 1 the password reset finish screen, while 2 and 3 send UpdatePhone
 * and return to an earlier screen. Asking for a new code replaces the hash, so the tests follow
 * the hash, the countdown and the navigation stack together.
 */
#include "AccountFormTest.h"

#include "Login/MVInputPhoneNumController.h"
#include "Login/MVRegisterFinishController.h"
#include "Login/MVResetPasswordFinishController.h"
#include "Login/MVVerifyCodeController.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

using nlohmann::json;
using testing_support::FakeReply;

namespace {

class VerifyCodeTest : public AccountFormTest {
protected:
    void SetUp() override {
        AccountFormTest::SetUp();
        useAccount(storedUser());
    }

    // The hash is made from the code and the phone number, so the code passed here is the one the
    // screen will accept. Only type 3, the binding, carries a password along.
    std::shared_ptr<MVVerifyCodeController> openCode(int64_t type, const std::string& code = "1234") {
        json arguments = {{"type", type}, {"phoneNum", kPhone}, {"region", "86"}, {"hashCode", hashOf(code, kPhone)}};
        if (type == 3)
            arguments["password"] = "secret1";
        return open<MVVerifyCodeController>("MVVerifyCodeController", arguments);
    }

    void enter(const std::shared_ptr<MVVerifyCodeController>& screen, const std::string& code) {
        // Cleared first so that the field holds just this code even when an earlier one was typed.
        // For an empty code the typing is skipped and the button is tapped with the field empty.
        screen->verifyCodeTextField()->setText("");
        if (!code.empty()) {
            ASSERT_TRUE(driver->type(screen->verifyCodeTextField(), code));
        }
        ASSERT_TRUE(driver->tap(screen->nextButton()));
    }
};

TEST_F(VerifyCodeTest, ShowsWhereTheCodeWent) {
    for (int64_t type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        auto screen = openCode(type);
        EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title().value_or(""), "输入验证码");
        EXPECT_EQ(screen->hintLabel()->text(), "验证码已发送到(13900000000)，请输入。");
        // Only the phone change ends on this screen with its own button title.
        EXPECT_EQ(screen->nextButton()->titleForState(ui::ControlStateNormal), type == 2 ? "完成" : "下一步");
        EXPECT_TRUE(screen->verifyCodeTextField()->isFirstResponder());
    }
}

// Empty and wrong codes stop on the phone; nothing reaches the service.
TEST_F(VerifyCodeTest, CodeIsCheckedOnThePhoneFirst) {
    // Near misses of the accepted 1234: nothing at all, a wrong last digit, one digit too many and
    // one too few. A comparison of only the first digits would let 12345 through.
    const std::pair<std::string, std::string> cases[] = {
        {"", "请输入验证码"}, {"1235", "验证码错误"}, {"12345", "验证码错误"}, {"123", "验证码错误"}};
    for (int64_t type : {0, 2, 3}) {
        auto screen = openCode(type);
        for (const auto& [code, toast] : cases) {
            SCOPED_TRACE(std::to_string(type) + " [" + code + "]");
            // Needed for the exact comparison below, which expects one toast from this attempt and
            // none left from the one before.
            clearToasts();
            enter(screen, code);
            runUntilIdle();
            EXPECT_EQ(toasts(), std::vector<std::string>{toast});
            EXPECT_EQ(top(), screen);
        }
    }
    // Checked once after the loops, so it covers every type and every code tried above.
    EXPECT_EQ(service->requestCount(), 0u);
}

TEST_F(VerifyCodeTest, RegistrationAndResetContinueWithTheTypedCode) {
    auto registration = openCode(0);
    enter(registration, "1234");
    driver->settle();
    auto finish = std::dynamic_pointer_cast<MVRegisterFinishController>(top());
    ASSERT_TRUE(finish);
    EXPECT_EQ(finish->phoneNum(), kPhone);
    EXPECT_EQ(finish->region(), "86");
    EXPECT_EQ(finish->verifyCode(), "1234");

    // A code other than the default shows that the finish screen receives what was typed and not a
    // fixed value. Both hand-overs happen without a request to the service.
    auto reset = openCode(1, "9876");
    enter(reset, "9876");
    driver->settle();
    auto resetFinish = std::dynamic_pointer_cast<MVResetPasswordFinishController>(top());
    ASSERT_TRUE(resetFinish);
    EXPECT_EQ(resetFinish->phoneNum(), kPhone);
    EXPECT_EQ(resetFinish->verifyCode(), "9876");
    EXPECT_EQ(service->requestCount(), 0u);
}

// The whole road from the screen that opened the phone-number screen and back to it.
TEST_F(VerifyCodeTest, PhoneChangeAndBindingLandOnTheOpener) {
    struct Case {
        int64_t type;
        std::string toast;
        std::optional<std::string> pw;
    };
    // The changed phone number must be sent without a password, hence no value for type 2; the
    // binding sends the password in the form that pw() gives it.
    const Case cases[] = {{2, "修改成功", std::nullopt}, {3, "绑定成功", pw("secret1")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        service->clearLog();
        clearToasts();
        // Here the hash comes from the service's reply and not from openCode. It is built from the
        // same 1234 that is typed later, otherwise the code screen would stop the flow.
        on(MVAccountRequest::UpdatePhoneVerifyCode, FakeReply::envelope({{"hash_code", hashOf("1234", kPhone)}}));
        // Holding the reply keeps the request open long enough to see the progress display before
        // waitForReply.
        on(MVAccountRequest::UpdatePhone, FakeReply::envelope({{"mid", 200}}).heldUntilReleased());
        auto phone = open<MVInputPhoneNumController>("MVInputPhoneNumController", {{"type", c.type}});
        ASSERT_TRUE(driver->type(phone->phoneNumTextField(), kPhone));
        // The password field is filled in only for the binding, matching the pw value expected in
        // the request.
        if (c.type == 3) {
            ASSERT_TRUE(driver->type(phone->passwordTextField(), "secret1"));
        }
        ASSERT_TRUE(driver->tap(phone->nextButton()));
        waitForReply();
        driver->settle();
        auto code = std::dynamic_pointer_cast<MVVerifyCodeController>(top());
        ASSERT_TRUE(code);
        enter(code, "1234");
        EXPECT_TRUE(hubShown());
        waitForReply();
        // The log was cleared at the top of the loop, so exactly one request is expected for each
        // type.
        const auto bodies = sent(MVAccountRequest::UpdatePhone);
        ASSERT_EQ(bodies.size(), 1u);
        EXPECT_EQ(stringValueForKey(bodies[0], "phone"), kPhone);
        EXPECT_EQ(stringValueForKey(bodies[0], "area"), "86");
        EXPECT_EQ(stringValueForKey(bodies[0], "code"), "1234");
        // The values 2, 1 and 1 are the same per edition as the identity types that
        // EditionFlagsTest expects.
        EXPECT_EQ(integerValueForKey(bodies[0], "cate"), forEdition(2, 1, 1));
        EXPECT_EQ(stringValueForKey(bodies[0], "pw"), c.pw);
        EXPECT_EQ(lastToast(), c.toast);
        driver->settle();
        // Two screens have to go, the code screen and the phone-number screen beneath it, to land
        // on the opener again.
        EXPECT_EQ(top(), opener);
    }
}

// Opened with fewer screens below than the way back needs: it goes back to the root instead.
TEST_F(VerifyCodeTest, ShortStackGoesBackToTheRoot) {
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    on(MVAccountRequest::UpdatePhone, FakeReply::envelope({{"mid", 200}}));
    auto code = openCode(2);
    // Only the root and the code screen are on the stack. The usual way back passes over two
    // screens and would need a third one below them.
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    enter(code, "1234");
    waitForReply();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(top(), home);
    EXPECT_EQ(lastToast(), "修改成功");
}

TEST_F(VerifyCodeTest, RefusedChangeStays) {
    // An envelope with a non-zero code and a message is a refusal: the message becomes the toast,
    // and the screen keeps the typed code.
    on(MVAccountRequest::UpdatePhone, FakeReply::envelope({}, 9, "验证码已过期"));
    auto code = openCode(3);
    enter(code, "1234");
    waitForReply();
    EXPECT_EQ(lastToast(), "验证码已过期");
    EXPECT_EQ(top(), code);
    EXPECT_EQ(code->verifyCodeTextField()->text(), "1234");
}

TEST_F(VerifyCodeTest, ResendWaitsFiftyNineSecondsAfterEveryTap) {
    auto screen = openCode(0);
    auto resend = screen->resendButton();
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_EQ(resend->currentTitle(), "重新发送(59)");
    // The result is not asserted, because the button is disabled at this point; what counts is
    // that no request follows.
    driver->tap(resend);
    runUntilIdle();
    EXPECT_EQ(service->requestCount(), 0u);
    // The countdown starts at 59 on opening. After 58 seconds it reads 1 and the button is still
    // disabled; one more second enables it and removes the number from the title.
    driver->advance(58);
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_EQ(resend->currentTitle(), "重新发送(1)");
    driver->advance(1);
    EXPECT_TRUE(resend->isEnabled());
    EXPECT_EQ(resend->currentTitle(), "重新发送");

    on(MVAccountRequest::SignUpVerifyCode, FakeReply::envelope({{"hash_code", hashOf("5678", kPhone)}}));
    ASSERT_TRUE(driver->tap(resend));
    // Checked before the reply is awaited: the new wait begins with the tap and does not depend on
    // the service's answer.
    EXPECT_FALSE(resend->isEnabled());
    EXPECT_EQ(resend->currentTitle(), "重新发送(59)");
    waitForReply();
    EXPECT_EQ(lastToast(), "验证码发送成功");
    driver->advance(58);
    EXPECT_FALSE(resend->isEnabled());
    driver->advance(1);
    EXPECT_TRUE(resend->isEnabled());

    // The code of the newest message goes on.
    enter(screen, "5678");
    driver->settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<MVRegisterFinishController>(top()));
}

// Each task asks for its own kind of code again; only the newest code passes afterwards, and a failed
// request keeps the old one.
TEST_F(VerifyCodeTest, ResendReplacesTheHash) {
    // The phone change and the binding ask for the same kind of code, so types 2 and 3 share one
    // value.
    const std::pair<int64_t, std::string> kinds[] = {
        {0, "register"}, {1, "reset_passwd"}, {2, "upphone"}, {3, "upphone"}};
    for (const auto& [type, vtype] : kinds) {
        SCOPED_TRACE(type);
        service->clearLog();
        clearToasts();
        on(MVAccountRequest::SignUpVerifyCode, FakeReply::envelope({}, 4, "发送太频繁"));
        auto screen = openCode(type);
        // The resend button is disabled for the first 59 seconds, so the tap needs this wait.
        driver->advance(59);
        ASSERT_TRUE(driver->tap(screen->resendButton()));
        waitForReply();
        EXPECT_EQ(lastToast(), "发送太频繁");
        // The refused request must leave the old hash in place, so that the code already received
        // stays usable.
        EXPECT_EQ(screen->hashCode(), hashOf("1234", kPhone));

        on(MVAccountRequest::SignUpVerifyCode, FakeReply::envelope({{"hash_code", hashOf("5678", kPhone)}}));
        // A refused request costs the full wait as well, because the countdown began again at the
        // tap.
        driver->advance(59);
        ASSERT_TRUE(driver->tap(screen->resendButton()));
        waitForReply();
        EXPECT_EQ(lastToast(), "验证码发送成功");
        const auto bodies = sent(MVAccountRequest::SignUpVerifyCode);
        // The log holds the refused request and the successful one; index 1 is therefore the
        // second attempt.
        ASSERT_EQ(bodies.size(), 2u);
        EXPECT_EQ(stringValueForKey(bodies[1], "vtype"), vtype);
        EXPECT_EQ(stringValueForKey(bodies[1], "phone"), kPhone);
        EXPECT_EQ(screen->hashCode(), hashOf("5678", kPhone));

        clearToasts();
        // The code that opened the screen no longer matches, since the hash now belongs to 5678.
        enter(screen, "1234");
        runUntilIdle();
        EXPECT_EQ(lastToast(), "验证码错误");
        // Takes the code screen off again, so that each type starts from the same stack above the
        // opener.
        navigation->popToViewController(opener, false);
        driver->settle();
    }
}

TEST_F(VerifyCodeTest, ReturnInTheCodeFieldGoesOn) {
    auto screen = openCode(0);
    // The line break stands for the return key, which has to continue just as a tap on the button
    // would.
    ASSERT_TRUE(driver->type(screen->verifyCodeTextField(), "1234\n"));
    driver->settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<MVRegisterFinishController>(top()));
}

TEST_F(VerifyCodeTest, Screenshot) {
    auto screen = openCode(2);
    ASSERT_TRUE(driver->type(screen->verifyCodeTextField(), "1234"));
    // Moves the countdown from 59 to 47, which puts the picture at a fixed moment.
    driver->advance(12);
    EXPECT_FALSE(screenshot("verify_code").empty());
}

} // namespace
