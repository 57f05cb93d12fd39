/*
 * Drives the account screens with the language set to English and fails on any Chinese text left
 * in view. Each test stores an account where its screens need one, opens a screen through the
 * registry, then taps or types to bring up a toast or picker and reads the visible text again.
 * Most checks look only for Chinese characters, while a few compare the exact toast. Toasts
 * outlive the step that raised them, so a test clears them before provoking the next one.
 */
#include "AccountFormTest.h"

#include "Login/MVChangePasswordController.h"
#include "Login/MVGuideController.h"
#include "Login/MVInputPhoneNumController.h"
#include "Login/MVLoginController.h"
#include "Login/MVRegisterFinishController.h"
#include "Login/MVResetPasswordFinishController.h"
#include "Login/MVSelectRegionController.h"
#include "Login/MVSignInScreens.h"
#include "Login/MVVerifyCodeController.h"

#include "AppConfig/MVAppConfigService.h"
#include "Resource/MVCountryInfoManager.h"

#include "support/ChineseText.h"

#include "ui/TextField.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;
using testing_support::FakeReply;

// The sign-in screens with English chosen: every text on screen, toasts and pickers included, is English.
class EnglishScreensTest : public AccountFormTest {
protected:
    // The base goes first because it builds the window, navigation stack and driver that the
    // helpers below rely on.
    void SetUp() override {
        AccountFormTest::SetUp();
        registerSignInScreens();
        setChinese(false);
    }

    // Every text a person sees now, in every window: labels, titles, field texts and placeholders.
    std::vector<std::string> textsOnScreen() const {
        std::vector<std::string> texts;
        // Going through the windows by level, not just the fixture's own, also covers text that is
        // shown in a separate window.
        for (const auto& shown : ui::Window::windowsByLevel()) {
            if (shown->isHidden())
                continue;
            for (const auto& view : driver->findViews(shown)) {
                if (!driver->isVisibleOnScreen(view))
                    continue;
                if (auto text = ui::TestDriver::textOf(*view); text && !text->empty())
                    texts.push_back(*text);
                // An empty field shows its placeholder instead of a text, so the placeholder is
                // collected only then; once something is typed it is no longer in view.
                if (auto field = std::dynamic_pointer_cast<ui::TextField>(view); field && field->text().empty())
                    texts.push_back(field->placeholder());
            }
        }
        return texts;
    }

    // Fails naming each Chinese text on screen; `where` says which screen.
    void expectEnglish(const std::string& where) {
        // Pending work is finished first, so that the texts read are those of the settled screen.
        runUntilIdle();
        auto texts = textsOnScreen();
        // With no texts the loop below would check nothing and pass, so an empty screen counts as
        // a failure.
        EXPECT_FALSE(texts.empty()) << where;
        for (const auto& text : texts)
            EXPECT_FALSE(testing_support::containsChinese(text)) << where << ": \"" << text << "\"";
    }

    // The result is null when the registry gives no screen of type T. That failure is already
    // recorded by then, but the test goes on, so callers assert the pointer before using it.
    template <class T> std::shared_ptr<T> openEnglish(const std::string& className, const json& arguments = {}) {
        auto screen = open<T>(className, arguments);
        expectEnglish(className);
        return screen;
    }
};

TEST_F(EnglishScreensTest, GuideSignInAndRegionChoice) {
    useAccount(storedGuest());
    openEnglish<MVGuideController>("MVGuideController");
    auto login = openEnglish<MVLoginController>("MVLoginController");
    ASSERT_TRUE(login);
    ASSERT_TRUE(driver->tap(login->loginButton()));
    // Comparing the whole list also proves that exactly one toast is up.
    EXPECT_EQ(toasts(), std::vector<std::string>{"Enter your phone number"});
    expectEnglish("sign-in toast");
    clearToasts();
    ASSERT_TRUE(driver->type(login->phoneNumTextField(), "13800000000"));
    ASSERT_TRUE(driver->type(login->passwordTextField(), "abc"));
    ASSERT_TRUE(driver->tap(login->loginButton()));
    expectEnglish("short password toast");
    clearToasts();

    // The country list is an optional that is filled in later, so the loop runs until it has a
    // value and the picker is not opened before that.
    ASSERT_TRUE(loop().runUntil([] { return MVCountryInfoManager::sharedManager()->countryArray().has_value(); }));
    ASSERT_TRUE(driver->tap(login->countryCodeButton()));
    driver->settle();
    // The picker is presented over the sign-in screen inside its own navigation controller, not
    // pushed on the fixture's stack.
    ASSERT_TRUE(std::dynamic_pointer_cast<ui::NavigationController>(login->presentedViewController()));
    expectEnglish("country codes");
    // The helper returns an empty name if the PNG cannot be saved, which makes this check fail.
    EXPECT_FALSE(screenshot("english_country_codes").empty());
}

// With the service gone, signing in says so as a sentence with what to do, not as the transport's code.
TEST_F(EnglishScreensTest, SignInWithTheServiceGoneSaysWhatToDo) {
    // The interface's language as the application decides it, from its string table.
    MVAppConfigService::install();
    useAccount(storedGuest());
    auto login = openEnglish<MVLoginController>("MVLoginController");
    ASSERT_TRUE(login);
    // Stopped only after the screen is open, so that the sign-in request is what meets the missing
    // service.
    service->stop();
    ASSERT_TRUE(driver->type(login->phoneNumTextField(), "13800000000"));
    ASSERT_TRUE(driver->type(login->passwordTextField(), "secret1"));
    ASSERT_TRUE(driver->tap(login->loginButton()));
    // Waits for the overlay to go without advancing the clock, so the error toast is still up for
    // the comparison below.
    waitForReply();
    EXPECT_EQ(toasts(), std::vector<std::string>{"Cannot reach the server. Check your network and try again."});
    expectEnglish("service gone");
    EXPECT_FALSE(screenshot("english_sign_in_service_gone").empty());
}

TEST_F(EnglishScreensTest, PhoneNumberCodeAndRegistration) {
    useAccount(storedGuest());
    // Each turn pushes another screen of the same class on the stack and taps next with no number
    // typed. Clearing at the end of a turn keeps one type's toast out of the next type's check.
    for (int64_t type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        auto phone = openEnglish<MVInputPhoneNumController>("MVInputPhoneNumController", {{"type", type}});
        ASSERT_TRUE(phone);
        ASSERT_TRUE(driver->tap(phone->nextButton()));
        expectEnglish("phone number toast");
        clearToasts();
    }

    // The reply has to be in place before the tap below sends the request.
    on(MVAccountRequest::SignUpVerifyCode, FakeReply::envelope({}, 0, "busy"));
    auto phone = openEnglish<MVInputPhoneNumController>("MVInputPhoneNumController", {{"type", 0}});
    ASSERT_TRUE(driver->type(phone->phoneNumTextField(), "13900000000"));
    ASSERT_TRUE(driver->tap(phone->nextButton()));
    waitForReply();
    expectEnglish("code refused");
    clearToasts();

    // Opened directly with the hash a service would have sent for 123456 and this phone, so no
    // code request is needed first. The 000000 typed below gives a different hash.
    auto code = openEnglish<MVVerifyCodeController>(
        "MVVerifyCodeController",
        {{"type", 0}, {"phoneNum", "13900000000"}, {"region", "86"}, {"hashCode", hashOf("123456", "13900000000")}});
    ASSERT_TRUE(code);
    ASSERT_TRUE(driver->type(code->verifyCodeTextField(), "000000"));
    ASSERT_TRUE(driver->tap(code->nextButton()));
    expectEnglish("wrong code");
    EXPECT_FALSE(screenshot("english_code").empty());
    clearToasts();

    auto finish = openEnglish<MVRegisterFinishController>(
        "MVRegisterFinishController", {{"phoneNum", "13900000000"}, {"region", "86"}, {"verifyCode", "123456"}});
    ASSERT_TRUE(finish);
    ASSERT_TRUE(driver->tap(finish->registerButton()));
    expectEnglish("registration toast");
    EXPECT_FALSE(screenshot("english_registration").empty());
}

TEST_F(EnglishScreensTest, PasswordScreens) {
    auto reset = openEnglish<MVResetPasswordFinishController>(
        "MVResetPasswordFinishController", {{"phoneNum", "13900000000"}, {"region", "86"}, {"verifyCode", "123456"}});
    ASSERT_TRUE(reset);
    ASSERT_TRUE(driver->tap(reset->resetPasswordButton()));
    expectEnglish("reset toast");
    clearToasts();

    // Replaces the shared account before the next screen is opened, so that screen finds a
    // signed-in user with a password hash.
    useAccount(storedUser());
    auto change = openEnglish<MVChangePasswordController>("MVChangePasswordController");
    ASSERT_TRUE(change);
    ASSERT_TRUE(driver->tap(change->okButton()));
    expectEnglish("change toast");
}

} // namespace
