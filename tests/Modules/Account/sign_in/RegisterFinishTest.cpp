#include "AccountFormTest.h"

#include "Login/MVRegisterFinishController.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"

#include "Base/QBAdditions/QBDictionaryAdditions.h"

#include "Interface/ActionSheet/QBActionSheetView.h"

#include "platform/Bundle.h"
#include "platform/Calendar.h"
#include "platform/kits/ImagePicker.h"
#include "platform/kits/Permissions.h"
#include "ui/AlertView.h"
#include "ui/Keyboard.h"

#include <fstream>

using nlohmann::json;
using testing_support::FakeReply;

namespace {

class RegisterFinishTest : public AccountFormTest {
protected:
    void SetUp() override {
        AccountFormTest::SetUp();
        useAccount(storedGuest());
        auto permissions = platform::PermissionsStandIn::installed();
        // Library access is granted up front, so the album entry of the sheet can lead to the
        // picker without a permission question in between.
        permissions->setAuthorizationStatus(platform::PermissionKind::PhotoLibrary,
                                            platform::PermissionStatus::Authorized);
        picker = platform::ImagePickerStandIn::installed();
    }

    void TearDown() override {
        // Let go before the base class tears down, the reverse of the order in SetUp.
        picker.reset();
        AccountFormTest::TearDown();
    }

    // Taps the avatar, picks "从手机相册选择" in the sheet, and chooses a red square there (or cancels).
    void chooseAvatar(const std::shared_ptr<MVRegisterFinishController>& screen, bool cancel = false) {
        // The assertions here end this helper only. A test that calls it, directly or through
        // fill, carries on afterwards, so a later failure may have its cause in this one.
        ASSERT_TRUE(driver->tap(screen->avatarImageView()));
        driver->settle();
        auto panels = ui::ButtonPanelView::visiblePanels();
        ASSERT_FALSE(panels.empty()) << "no sheet";
        auto sheet = std::dynamic_pointer_cast<QBActionSheetView>(panels.back());
        ASSERT_TRUE(sheet);
        // The button is found by its title, so the order of the sheet's entries does not matter.
        // The loop stops at the first tap that succeeds; a missing title or a refused tap leaves
        // the flag false and fails the assertion below.
        bool tapped = false;
        for (long i = 0; i < sheet->numberOfButtons() && !tapped; ++i)
            if (sheet->buttonTitleAtIndex(i) == "从手机相册选择")
                tapped = driver->tap(sheet->buttons()[static_cast<size_t>(i)]);
        ASSERT_TRUE(tapped);
        driver->settle();
        if (cancel) {
            EXPECT_TRUE(picker->cancel());
        } else
            EXPECT_TRUE(
                picker->choose(ui::Image::withColor(ui::Color::systemRedColor(), {60, 60})->pngData().value_or("")));
        driver->settle();
    }

    // The store build with a review account signed in.
    void useReviewMode() {
        auto folder = bundleRoot.path();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a Bundle is made from the folder.
        std::ofstream(folder / "Info.json") << json({{"ChannelId", "appstore"}}).dump();
        platform::Shared<platform::Bundle>::set(std::make_shared<platform::Bundle>(folder));
        auto stored = storedGuest();
        stored["mid"] = 236518;
        useAccount(stored);
    }

    std::shared_ptr<MVRegisterFinishController> openFinish() {
        // The three values come back in the request under other names: phoneNum as "phone", region
        // as "area" and verifyCode as "code".
        return open<MVRegisterFinishController>("MVRegisterFinishController",
                                                {{"phoneNum", kPhone}, {"region", "86"}, {"verifyCode", "1234"}});
    }

    void fill(const std::shared_ptr<MVRegisterFinishController>& screen, const std::string& name,
              const std::string& password, bool avatar) {
        // The avatar goes first because choosing it ends any typing; afterwards the field typed
        // last keeps the focus. An empty name or password means that field is left untouched,
        // whereas one made of spaces is really typed.
        if (avatar)
            chooseAvatar(screen);
        if (!name.empty()) {
            ASSERT_TRUE(driver->type(screen->nameTextField(), name));
        }
        if (!password.empty()) {
            ASSERT_TRUE(driver->type(screen->passwordTextField(), password));
        }
    }

    void answerRegistration() {
        // Answers with a mid other than the guest's, so a test can tell the new account from the
        // one it started with.
        on(MVAccountRequest::SignUpWithPhone,
           FakeReply::envelope({{"mid", 300}, {"token", "new-token"}, {"member_info", {{"name", "Amy"}}}}));
    }

    // A fixture member, not a local of useReviewMode, so the folder behind the shared bundle
    // outlives that call and lasts through the test.
    testing_support::TempDir bundleRoot;
    std::shared_ptr<platform::ImagePickerStandIn> picker;
};

TEST_F(RegisterFinishTest, StartsAsAMaleBornIn1990) {
    auto screen = openFinish();
    EXPECT_EQ(UIViewControllerCustomNavigationBar::qb_navigationItem(*screen)->title().value_or(""), "注册");
    EXPECT_TRUE(screen->maleButton()->isSelected());
    EXPECT_FALSE(screen->femaleButton()->isSelected());
    EXPECT_EQ(screen->birthday(), platform::Calendar::dateFromComponents(1990, 1, 1));
    EXPECT_EQ(screen->nameTextField()->returnKeyType(), ui::ReturnKeyType::Next);
    EXPECT_EQ(screen->passwordTextField()->returnKeyType(), ui::ReturnKeyType::Next);
    // Pressing a gender button shows the picture of the state it is in.
    ASSERT_TRUE(driver->tap(screen->femaleButton()));
    // After the tap one button is selected and the other is not, so the loop covers the
    // highlighted picture of both states.
    for (const auto& button : {screen->maleButton(), screen->femaleButton()})
        EXPECT_EQ(button->backgroundImageForState(ui::ControlStateHighlighted), button->currentBackgroundImage());
    EXPECT_FALSE(screen->selectedImage());
}

TEST_F(RegisterFinishTest, AvatarComesFromThePickerAndCancelKeepsIt) {
    auto screen = openFinish();
    ASSERT_TRUE(driver->type(screen->nameTextField(), "Amy"));
    chooseAvatar(screen, true);
    // A cancelled visit counts as a pick too, which shows that the picker really opened although
    // no image came of it.
    EXPECT_EQ(picker->pickCount(), 1);
    EXPECT_FALSE(screen->selectedImage());
    // Choosing ends the typing first.
    EXPECT_FALSE(screen->nameTextField()->isFirstResponder());
    chooseAvatar(screen);
    ASSERT_TRUE(screen->selectedImage());
    EXPECT_EQ(screen->selectedImage()->size(), (ui::Size{60, 60}));
    EXPECT_EQ(screen->avatarImageView()->image(), screen->selectedImage());
}

// Each check in its order; a form that passes them all is sent (here refused, so that every case starts over).
TEST_F(RegisterFinishTest, FormChecks) {
    struct Case {
        std::string name;
        std::string password;
        bool avatar;
        std::string toast; // empty: sent
        std::string sentName = "";
    };
    // The name limit of 16 counts a Chinese character as two: eight of them make 16 and pass, a
    // ninth makes 18 and is refused. Latin letters count one each, so 16 pass and 17 do not.
    const std::string chinese8 = "一二三四五六七八";
    const Case cases[] = {
        {"", "secret1", true, "请填写昵称"},
        {"   ", "secret1", true, "请填写昵称"},
        {" \t\u3000 ", "secret1", true, "请填写昵称"},
        {chinese8, "secret1", true, "", chinese8},
        {chinese8 + "九", "secret1", true, "昵称最多16个字符"},
        {std::string(16, 'a'), "secret1", true, "", std::string(16, 'a')},
        {std::string(17, 'a'), "secret1", true, "昵称最多16个字符"},
        {"  Amy \u3000", "secret1", true, "", "Amy"},
        {"Amy", "12345", true, "密码至少6位"},
        {"Amy", "123456", true, "", "Amy"},
        {"Amy", std::string(20, 'p'), true, "", "Amy"},
        {"Amy", std::string(21, 'p'), true, "密码最多20位"},
        {"Amy", "secret1", false, "请添加头像"},
        {std::string(17, 'a'), "12345", false, "昵称最多16个字符"},
    };
    on(MVAccountRequest::SignUpWithPhone, FakeReply::envelope({}, 3, "注册失败"));
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.name + "] [" + c.password + "] " + (c.avatar ? "avatar" : "no avatar"));
        // Requests and toasts are compared as exact counts and lists below, so leftovers of the
        // previous case would make this one fail.
        service->clearLog();
        clearToasts();
        auto screen = openFinish();
        fill(screen, c.name, c.password, c.avatar);
        ASSERT_TRUE(driver->tap(screen->registerButton()));
        if (c.toast.empty()) {
            waitForReply();
            const auto bodies = sent(MVAccountRequest::SignUpWithPhone);
            ASSERT_EQ(bodies.size(), 1u);
            EXPECT_EQ(stringValueForKey(bodies[0], "name"), c.sentName);
            // The body is compared with the result of pw, not with the text that was typed.
            EXPECT_EQ(stringValueForKey(bodies[0], "pw"), pw(c.password));
            EXPECT_EQ(lastToast(), "注册失败");
        } else {
            // With nothing sent there is no reply to wait for. Running until idle gives a request
            // that slipped past the checks time to reach the log before it is counted.
            runUntilIdle();
            EXPECT_FALSE(hubShown());
            EXPECT_EQ(toasts(), std::vector<std::string>{c.toast});
            EXPECT_EQ(service->requestCount(), 0u);
        }
        EXPECT_EQ(top(), screen);
        // A refused form stays on top, whether the refusal came from the checks or the server.
        // Popping it keeps forms from piling up on the stack.
        navigation->popToViewController(opener, false);
        driver->settle();
    }
}

TEST_F(RegisterFinishTest, SendsTheFormWithGenderAndBirthday) {
    struct Case {
        std::vector<std::string> taps;
        int64_t gender;
    };
    // 1 is male and 2 is female. No tap at all sends 1, the initial choice, and tapping female
    // twice still sends 2, so a second tap on the selected button must not clear it.
    const Case cases[] = {{{}, 1}, {{"female"}, 2}, {{"female", "male"}, 1}, {{"male", "female", "female"}, 2}};
    on(MVAccountRequest::SignUpWithPhone, FakeReply::envelope({}, 3, "注册失败"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gender);
        service->clearLog();
        auto screen = openFinish();
        for (const auto& tap : c.taps)
            ASSERT_TRUE(driver->tap(tap == "male" ? screen->maleButton() : screen->femaleButton()));
        EXPECT_EQ(screen->maleButton()->isSelected(), c.gender == 1);
        EXPECT_EQ(screen->femaleButton()->isSelected(), c.gender == 2);
        fill(screen, "Amy", "secret1", true);
        ASSERT_TRUE(driver->tap(screen->registerButton()));
        waitForReply();
        const auto bodies = sent(MVAccountRequest::SignUpWithPhone);
        ASSERT_EQ(bodies.size(), 1u);
        const json& body = bodies[0];
        EXPECT_EQ(integerValueForKey(body, "gender"), c.gender);
        // The form's date is left alone here, so the starting value of 1 January 1990 is what
        // arrives, as a whole number.
        EXPECT_EQ(int64ValueForKey(body, "birthday"),
                  static_cast<int64_t>(platform::Calendar::dateFromComponents(1990, 1, 1)));
        EXPECT_EQ(stringValueForKey(body, "phone"), kPhone);
        EXPECT_EQ(stringValueForKey(body, "area"), "86");
        EXPECT_EQ(stringValueForKey(body, "code"), "1234");
        // Registration is sent while the guest is still the current account, so the guest's mid
        // goes with it.
        EXPECT_EQ(integerValueForKey(body, "mid"), 100);
        // The arguments stand for the teacher, student and kids editions in that order, so teacher
        // sends 2 and the other two send 1.
        EXPECT_EQ(integerValueForKey(body, "cate"), forEdition(2, 1, 1));
        EXPECT_FALSE(body.contains("sign"));
        navigation->popToViewController(opener, false);
        driver->settle();
    }
}

// In the store-review mode no gender is chosen for the person and no avatar is asked for.
TEST_F(RegisterFinishTest, ReviewModeNeedsNoAvatarAndSendsNoGender) {
    // Has to come before openFinish, since the first thing checked is the state in which the form
    // opens.
    useReviewMode();
    answerRegistration();
    auto screen = openFinish();
    EXPECT_FALSE(screen->maleButton()->isSelected());
    EXPECT_FALSE(screen->femaleButton()->isSelected());
    fill(screen, "Amy", "secret1", false);
    ASSERT_TRUE(driver->tap(screen->registerButton()));
    waitForReply();
    const auto bodies = sent(MVAccountRequest::SignUpWithPhone);
    ASSERT_EQ(bodies.size(), 1u);
    // Neither the 1 nor the 2 of the gender buttons, as none of them was selected.
    EXPECT_EQ(integerValueForKey(bodies[0], "gender"), 0);
    EXPECT_EQ(service->requestsTo(path(MVAccountRequest::UploadAvatar)).size(), 0u);
    EXPECT_EQ(lastToast(), "注册成功");
}

TEST_F(RegisterFinishTest, RegistrationThenAvatarThenLeave) {
    // The reply is held back so that the hub can be checked between the tap and the answer; an
    // immediate reply could have removed it by then.
    on(MVAccountRequest::SignUpWithPhone,
       FakeReply::envelope({{"mid", 300}, {"token", "new-token"}, {"member_info", {{"name", "Amy"}}}})
           .heldUntilReleased());
    on(MVAccountRequest::UploadAvatar, FakeReply::envelope({{"member_info", {{"avatar", "http://a/t.jpg"}}}}));
    auto screen = openFinish();
    fill(screen, "Amy", "secret1", true);
    ASSERT_TRUE(driver->tap(screen->registerButton()));
    EXPECT_TRUE(hubShown());
    waitForReply();
    auto uploads = service->requestsTo(path(MVAccountRequest::UploadAvatar));
    ASSERT_EQ(uploads.size(), 1u);
    const auto* image = uploads[0].part("image");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->fileName, "avatar.jpg");
    // FF D8 opens every JPEG file. The picker was given PNG data, so this shows that the picture
    // is encoded anew for the upload and not passed on as it came.
    EXPECT_EQ(image->content.substr(0, 2), std::string("\xFF\xD8"));
    auto account = MVAccountManager::sharedManager();
    EXPECT_TRUE(account->isUserSignIn());
    EXPECT_EQ(account->mid(), 300);
    // This address appears only in the reply to the upload, so finding it on the account proves
    // that the second answer was stored as well.
    EXPECT_EQ(account->avatarThumbUrl(), std::optional<std::string>("http://a/t.jpg"));
    EXPECT_EQ(toasts(), std::vector<std::string>{"注册成功"});
    // Not opened from the guide: back to the root of the stack.
    EXPECT_EQ(top(), home);
}

// The account is made even when its picture is not: that is said, after the success.
TEST_F(RegisterFinishTest, FailedAvatarUploadKeepsTheRegistrationAndSaysSo) {
    answerRegistration();
    on(MVAccountRequest::UploadAvatar, FakeReply::envelope({}, 5, "图片太大"));
    auto screen = openFinish();
    fill(screen, "Amy", "secret1", true);
    ASSERT_TRUE(driver->tap(screen->registerButton()));
    waitForReply();
    EXPECT_EQ(lastToast(), "注册成功");
    EXPECT_TRUE(MVAccountManager::sharedManager()->isUserSignIn());
    EXPECT_EQ(top(), home);
    // The failure message is not the latest toast straight after the replies. Time has to move on
    // before it follows the success message.
    driver->advance(2);
    EXPECT_EQ(lastToast(), "头像上传失败：图片太大");
    EXPECT_FALSE(MVAccountManager::sharedManager()->avatarThumbUrl());
}

TEST_F(RegisterFinishTest, RefusedRegistrationStaysWithTheForm) {
    on(MVAccountRequest::SignUpWithPhone, FakeReply::envelope({}, 6, "验证码错误"));
    auto screen = openFinish();
    fill(screen, "Amy", "secret1", true);
    ASSERT_TRUE(driver->tap(screen->registerButton()));
    waitForReply();
    EXPECT_EQ(lastToast(), "验证码错误");
    EXPECT_EQ(top(), screen);
    EXPECT_EQ(screen->nameTextField()->text(), "Amy");
    // The upload belongs to the new account, so a refused registration must not start one even
    // though an avatar was chosen.
    EXPECT_EQ(service->requestsTo(path(MVAccountRequest::UploadAvatar)).size(), 0u);
    EXPECT_FALSE(MVAccountManager::sharedManager()->isUserSignIn());
}

// A field the keyboard would cover moves up to 10 points above it and back down when it hides; moving the
// focus back and forth does not carry the content further up each time.
TEST_F(RegisterFinishTest, FocusedFieldStaysAboveTheKeyboard) {
    auto screen = openFinish();
    auto gap = screen->moveViewTopGapCt();
    const double rest = MVRegisterFinishController::kMoveViewRestingTopGap;
    const double screenHeight = window->bounds().size.height;

    // The usual keyboard covers nothing.
    ASSERT_TRUE(screen->passwordTextField()->becomeFirstResponder());
    driver->settle();
    EXPECT_EQ(gap->constant(), rest);
    driver->hideKeyboard();

    const double keyboard = 400;
    ui::Keyboard::shared().setHeight(keyboard);
    // The gap expected for a field. With a keyboard of 400 the field needs 410 points free below
    // it: if its bottom edge is 300 above the bottom of moveView, the gap is rest + 300 - 410, or
    // rest - 110; with 450 points below it the field is clear and the gap stays at rest.
    auto expectedFor = [&](const std::shared_ptr<ui::TextField>& field) {
        const double height = screen->moveView()->bounds().size.height;
        const double bottom = field->frame().origin.y + field->frame().size.height;
        return height - bottom < keyboard + 10 ? rest + (height - bottom) - (keyboard + 10) : rest;
    };
    auto bottomOnScreen = [&](const std::shared_ptr<ui::TextField>& field) {
        // Converts to window coordinates, so the position on screen is measured separately from
        // the gap formula above.
        return field->convertRectTo(field->bounds(), nullptr).maxY();
    };
    // Both values are taken while the form is at rest and then kept, so each later focus change is
    // held against the same numbers.
    const double forPassword = expectedFor(screen->passwordTextField());
    const double forName = expectedFor(screen->nameTextField());
    // Makes sure this keyboard really covers the password field; otherwise the checks below would
    // pass without anything moving.
    ASSERT_LT(forPassword, rest);

    ASSERT_TRUE(screen->passwordTextField()->becomeFirstResponder());
    driver->settle();
    EXPECT_DOUBLE_EQ(gap->constant(), forPassword);
    EXPECT_NEAR(bottomOnScreen(screen->passwordTextField()), screenHeight - keyboard - 10, 0.01);

    ASSERT_TRUE(screen->nameTextField()->becomeFirstResponder());
    driver->settle();
    // A name field that would be covered gets its own gap. One that is already clear leaves the
    // content where the password field put it, without dropping back to rest.
    EXPECT_DOUBLE_EQ(gap->constant(), forName < rest ? forName : forPassword);
    ASSERT_TRUE(screen->passwordTextField()->becomeFirstResponder());
    driver->settle();
    EXPECT_DOUBLE_EQ(gap->constant(), forPassword);
    EXPECT_NEAR(bottomOnScreen(screen->passwordTextField()), screenHeight - keyboard - 10, 0.01);

    driver->hideKeyboard();
    EXPECT_EQ(gap->constant(), rest);
}

TEST_F(RegisterFinishTest, ReturnGoesFromNameToPasswordOnly) {
    auto screen = openFinish();
    // The newline plays the return key. On the name it moves the focus to the password; on the
    // password it only ends the typing, and the form is not sent.
    ASSERT_TRUE(driver->type(screen->nameTextField(), "Amy\n"));
    EXPECT_TRUE(screen->passwordTextField()->isFirstResponder());
    ASSERT_TRUE(driver->type(screen->passwordTextField(), "secret1\n"));
    EXPECT_FALSE(screen->passwordTextField()->isFirstResponder());
    runUntilIdle();
    EXPECT_EQ(service->requestCount(), 0u);
}

TEST_F(RegisterFinishTest, Screenshot) {
    auto screen = openFinish();
    fill(screen, "Amy", "secret1", true);
    // Filling ends in the password field with the keyboard up, so it is hidden to show the whole
    // form in the picture.
    driver->hideKeyboard();
    EXPECT_FALSE(screenshot("register_finish").empty());
}

} // namespace
