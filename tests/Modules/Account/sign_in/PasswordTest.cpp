/*
 * Tests the two screens that set a password: the last step of a reset, which is given a phone
 * number and code, and the change made by a signed-in user. Each test puts an account in place
 * with useAccount, opens its screen through the registry, types and submits, then compares the
 * request body, the toast and the top screen. Passwords are expected in requests and in the
 * account as pw() hashes. Both screens accept 6 to 20 characters and must refuse other lengths
 * without sending anything.
 */
#include "AccountFormTest.h"

#include "Login/MVChangePasswordController.h"
#include "Login/MVGuideController.h"
#include "Login/MVResetPasswordFinishController.h"

#include "Interface/Navigation/MVNavigationController.h"
#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

using nlohmann::json;
using testing_support::FakeReply;

namespace {

class PasswordTest : public AccountFormTest {
protected:
    // Opens the reset screen with the three arguments it needs to build its request;
    // ResetSignsInAndLeaves finds them again in the body as phone, area and code.
    std::shared_ptr<MVResetPasswordFinishController> openReset() {
        return open<MVResetPasswordFinishController>("MVResetPasswordFinishController",
                                                     {{"phoneNum", kPhone}, {"region", "86"}, {"verifyCode", "1234"}});
    }

    std::shared_ptr<MVChangePasswordController> openChange() {
        return open<MVChangePasswordController>("MVChangePasswordController");
    }

    // The service knows the password "secret1" and refuses a change that does not give it.
    void serviceChecksTheCurrentPassword() {
        // The hash is computed here and copied into the handler, which runs after this function
        // has returned.
        const std::string expected = pw("secret1");
        service->on(path(MVAccountRequest::UpdatePassword), [expected](const testing_support::ReceivedRequest& r) {
            const auto old = r.json ? stringValueForKey(*r.json, "old_pw") : std::nullopt;
            // A body that is not JSON or has no old_pw leaves old empty. An empty optional never
            // equals the expected hash, so such a request is refused like a wrong password.
            if (old != expected)
                return FakeReply::envelope({}, 12, "原密码错误");
            return FakeReply::envelope({{"mid", 200}});
        });
    }
};

// Reads the title from the custom navigation item; a screen without one gives an empty string, not
// an error.
static std::string title(ui::ViewController& screen) {
    return UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->title().value_or("");
}

// A reset sets a new password: 6 to 20 characters, like everywhere else one is set.
TEST_F(PasswordTest, ResetChecksTheNewPasswordsLength) {
    const std::pair<std::string, std::string> cases[] = {
        {"", "密码至少6位"},
        {"12345", "密码至少6位"},
        {"123456", ""},
        {std::string(20, 'p'), ""},
        {std::string(21, 'p'), "密码最多20位"},
    };
    useAccount(storedGuest());
    // The service refuses even the valid passwords. That keeps the screen open in every case, so
    // the check of the top screen after the branches holds for both.
    on(MVAccountRequest::ResetPassword, FakeReply::envelope({}, 8, "验证码已过期"));
    for (const auto& [password, toast] : cases) {
        SCOPED_TRACE(password);
        service->clearLog();
        clearToasts();
        auto screen = openReset();
        EXPECT_EQ(title(*screen), "密码");
        EXPECT_TRUE(screen->passwordTextField()->isFirstResponder());
        if (!password.empty()) {
            ASSERT_TRUE(driver->type(screen->passwordTextField(), password));
        }
        ASSERT_TRUE(driver->tap(screen->resetPasswordButton()));
        if (toast.empty()) {
            waitForReply();
            const auto bodies = sent(MVAccountRequest::ResetPassword);
            ASSERT_EQ(bodies.size(), 1u);
            EXPECT_EQ(stringValueForKey(bodies[0], "pw"), pw(password));
            EXPECT_EQ(lastToast(), "验证码已过期");
        } else {
            runUntilIdle();
            EXPECT_EQ(toasts(), std::vector<std::string>{toast});
            // The log was cleared at the start of the case, so zero means that this case sent
            // nothing at all.
            EXPECT_EQ(service->requestCount(), 0u);
        }
        EXPECT_EQ(top(), screen);
        // Goes back to the opener so that the next case starts with a fresh screen on the same
        // stack.
        navigation->popToViewController(opener, false);
        driver->settle();
    }
}

TEST_F(PasswordTest, ResetSignsInAndLeaves) {
    useAccount(storedGuest());
    on(MVAccountRequest::ResetPassword,
       FakeReply::envelope({{"mid", 300}, {"token", "user-token"}}).heldUntilReleased());
    auto screen = openReset();
    // The newline presses Return, which submits the form as the button does.
    ASSERT_TRUE(driver->type(screen->passwordTextField(), "newpass1\n"));
    EXPECT_TRUE(hubShown());
    waitForReply();
    const auto bodies = sent(MVAccountRequest::ResetPassword);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].value("phone", ""), kPhone);
    EXPECT_EQ(bodies[0].value("area", ""), "86");
    EXPECT_EQ(bodies[0].value("code", ""), "1234");
    EXPECT_EQ(integerValueForKey(bodies[0], "cate"), forEdition(2, 1, 1));
    auto account = MVAccountManager::sharedManager();
    EXPECT_TRUE(account->isUserSignIn());
    // The account must take over the new hash. With the old one, a later comparison against the
    // stored password would fail.
    EXPECT_EQ(account->passwordHash(), std::optional<std::string>(pw("newpass1")));
    EXPECT_EQ(lastToast(), "修改成功");
    // A finished reset goes all the way down to home, whereas a password change returns to the
    // opener.
    EXPECT_EQ(top(), home);
}

// A flow that starts at the guide is closed as a whole, not popped back to the guide.
TEST_F(PasswordTest, ResetFromTheGuideClosesTheFlow) {
    useAccount(storedGuest());
    on(MVAccountRequest::ResetPassword, FakeReply::envelope({{"mid", 300}, {"token", "user-token"}}));
    // The guide is the first screen of a separate stack presented over home. The reset screen is
    // pushed onto that stack directly, so that the guide lies beneath it.
    auto flow = std::make_shared<MVNavigationController>(std::make_shared<MVGuideController>());
    home->presentViewController(flow, false);
    driver->settle();
    auto screen = std::dynamic_pointer_cast<MVResetPasswordFinishController>(MVScreenRegistry::makeScreen(
        "MVResetPasswordFinishController", {{"phoneNum", kPhone}, {"region", "86"}, {"verifyCode", "1234"}}));
    ASSERT_TRUE(screen);
    flow->pushViewController(screen, false);
    driver->settle();
    ASSERT_TRUE(driver->type(screen->passwordTextField(), "newpass1\n"));
    waitForReply();
    EXPECT_EQ(lastToast(), "修改成功");
    driver->settle();
    // No presented controller left means that the whole stack was dismissed, with the guide in it.
    EXPECT_FALSE(navigation->presentedViewController());
}

TEST_F(PasswordTest, ChangeAsksForTheCurrentPassword) {
    useAccount(storedUser());
    serviceChecksTheCurrentPassword();
    auto screen = openChange();
    EXPECT_EQ(title(*screen), "修改密码");
    ASSERT_TRUE(screen->asksCurrentPassword());
    EXPECT_TRUE(driver->isVisibleOnScreen(screen->currentPasswordTextField()));
    EXPECT_TRUE(screen->currentPasswordTextField()->isFirstResponder());

    struct Case {
        std::string current;
        std::string password;
        std::string toast;
    };
    // In the first case the new password is valid, so the toast can only come from the missing
    // current one. The other two give a current password and fail on the length of the new one.
    const Case local[] = {
        {"", "newpass1", "请输入当前密码"},
        {"secret1", "12345", "密码至少6位"},
        {"secret1", std::string(21, 'p'), "密码最多20位"},
    };
    for (const auto& c : local) {
        SCOPED_TRACE(c.toast);
        clearToasts();
        screen->currentPasswordTextField()->setText("");
        screen->passwordTextField()->setText("");
        if (!c.current.empty()) {
            ASSERT_TRUE(driver->type(screen->currentPasswordTextField(), c.current));
        }
        ASSERT_TRUE(driver->type(screen->passwordTextField(), c.password));
        ASSERT_TRUE(driver->tap(screen->okButton()));
        runUntilIdle();
        EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
    }
    // The log is not cleared inside the loop, so this covers all three cases together.
    EXPECT_EQ(service->requestCount(), 0u);

    // Someone who does not know the password cannot change it.
    clearToasts();
    screen->currentPasswordTextField()->setText("");
    screen->passwordTextField()->setText("");
    // Long enough to pass the local checks, so it is the service that has to refuse it.
    ASSERT_TRUE(driver->type(screen->currentPasswordTextField(), "guess12"));
    ASSERT_TRUE(driver->type(screen->passwordTextField(), "newpass1"));
    ASSERT_TRUE(driver->tap(screen->okButton()));
    waitForReply();
    EXPECT_EQ(lastToast(), "原密码错误");
    EXPECT_EQ(top(), screen);
    // A refusal keeps the typed new password and leaves the stored hash alone. The owner's attempt
    // below relies on this and retypes just the current password.
    EXPECT_EQ(screen->passwordTextField()->text(), "newpass1");
    EXPECT_EQ(MVAccountManager::sharedManager()->passwordHash(), std::optional<std::string>(kStoredHash));

    // The owner can.
    clearToasts();
    screen->currentPasswordTextField()->setText("");
    ASSERT_TRUE(driver->type(screen->currentPasswordTextField(), "secret1"));
    ASSERT_TRUE(driver->tap(screen->okButton()));
    waitForReply();
    const auto bodies = sent(MVAccountRequest::UpdatePassword);
    // The refused attempt is still in the log at index 0, so the accepted one is at index 1.
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(stringValueForKey(bodies[1], "pw"), pw("newpass1"));
    EXPECT_EQ(stringValueForKey(bodies[1], "old_pw"), pw("secret1"));
    EXPECT_EQ(lastToast(), "修改成功");
    EXPECT_EQ(top(), opener);
}

// An account signed in through a social account has no password to give.
TEST_F(PasswordTest, AccountWithoutPasswordSetsOneDirectly) {
    auto stored = storedUser();
    // Without a stored hash, and with the sign-in type changed to match, the screen must hide the
    // first field and start in the new password field.
    stored.erase("passwordHash");
    stored["signInType"] = 2;
    useAccount(stored);
    on(MVAccountRequest::UpdatePassword, FakeReply::envelope({{"mid", 200}}));
    auto screen = openChange();
    EXPECT_FALSE(screen->asksCurrentPassword());
    EXPECT_FALSE(driver->isVisibleOnScreen(screen->currentPasswordTextField()));
    EXPECT_TRUE(screen->passwordTextField()->isFirstResponder());
    ASSERT_TRUE(driver->type(screen->passwordTextField(), "newpass1\n"));
    waitForReply();
    const auto bodies = sent(MVAccountRequest::UpdatePassword);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(stringValueForKey(bodies[0], "pw"), pw("newpass1"));
    // The key has to be absent, not merely empty, because the account has no current password to
    // send.
    EXPECT_FALSE(bodies[0].contains("old_pw"));
    EXPECT_EQ(lastToast(), "修改成功");
    EXPECT_EQ(top(), opener);
}

TEST_F(PasswordTest, ReturnMovesFromCurrentToNew) {
    useAccount(storedUser());
    auto screen = openChange();
    // Here Return moves to the next field and must not submit, since the new password is still
    // missing.
    ASSERT_TRUE(driver->type(screen->currentPasswordTextField(), "secret1\n"));
    EXPECT_TRUE(screen->passwordTextField()->isFirstResponder());
    EXPECT_EQ(service->requestCount(), 0u);
}

// Takes a picture of both forms with their fields filled in; the check is that each file was
// written.
TEST_F(PasswordTest, Screenshots) {
    useAccount(storedUser());
    auto reset = openReset();
    ASSERT_TRUE(driver->type(reset->passwordTextField(), "newpass1"));
    EXPECT_FALSE(screenshot("reset_password").empty());
    auto change = openChange();
    ASSERT_TRUE(driver->type(change->currentPasswordTextField(), "secret1"));
    ASSERT_TRUE(driver->type(change->passwordTextField(), "newpass1"));
    EXPECT_FALSE(screenshot("change_password").empty());
}

} // namespace
