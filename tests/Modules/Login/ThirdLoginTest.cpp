/*
 * Taps the WeChat and QQ buttons and plays the social kit's part by hand, then checks which
 * requests, toasts and root screen follow. A tap leaves a sign-in pending in the shared kit until
 * the test ends it with finishSignIn. A cancel or failure stops there, while an identity goes on
 * to the account service, whose reply must be registered beforehand. The last test uses the
 * sign-in screen's own buttons instead of the fixture's view.
 */
#include "SignInTest.h"

#include <gtest/gtest.h>

namespace {

using platform::SocialKit;
using testing_support::FakeReply;

// The buttons on the guide's window, with the host's extra actions counted.
class ThirdLoginTest : public SignInTest {
protected:
    // The base class comes first, as it makes the guide whose view carries the buttons.
    void SetUp() override {
        SignInTest::SetUp();
        view = MVThirdLoginView::create({0, 480, 375, 90});
        guide->view()->addSubview(view);
        driver->settle();
    }
    void TearDown() override {
        view.reset();
        SignInTest::TearDown();
    }

    // Called by the tests that want the host's actions; the others leave them unset, which must
    // not keep a tap from signing in.
    void countTaps() {
        view->setWeChatClicked([this] { ++weChatTaps; });
        view->setQqClicked([this] { ++qqTaps; });
    }

    size_t platformRequests() const { return service->requestsTo(path(MVAccountRequest::SignInWithPlatform)).size(); }

    std::shared_ptr<MVThirdLoginView> view;
    int weChatTaps = 0;
    int qqTaps = 0;
};

TEST_F(ThirdLoginTest, CaptionAndButtons) {
    EXPECT_EQ(view->thirdLoginTipLabel()->text(), "第三方登录");
    EXPECT_EQ(view->myView()->frame(), view->bounds());
    EXPECT_TRUE(driver->isVisibleOnScreen(view->bnWeChatLogin()));
    EXPECT_TRUE(driver->isVisibleOnScreen(view->bnQQLogin()));
}

TEST_F(ThirdLoginTest, KitCancelAndFailureSendNothing) {
    countTaps();
    struct Case {
        std::string name;
        SocialKit::SignInResult result;
        std::vector<std::string> toasts;
    };
    // A failure shows the kit's own text, and an empty text shows no toast at all.
    const std::vector<Case> cases = {
        {"cancel", SocialKit::SignInResult::cancelled(), {}},
        {"failure", SocialKit::SignInResult::failed("微信授权失败"), {"微信授权失败"}},
        {"failure with empty text", SocialKit::SignInResult::failed(""), {}},
    };
    // Runs on over the cases, so the expected count is 1, 2 and 3 and a doubled action shows at
    // once.
    int taps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(driver->tap(view->bnWeChatLogin()));
        ++taps;
        EXPECT_EQ(weChatTaps, taps) << "the host's action runs at the tap, before the kit answers";
        EXPECT_EQ(SocialKit::shared().pendingPlatform(), std::optional<int64_t>(SocialKit::kWeChat));
        // True means that a sign-in was waiting to be ended, so this also proves that the tap
        // began one.
        ASSERT_TRUE(SocialKit::shared().finishSignIn(c.result));
        driver->settle(1);
        EXPECT_EQ(toastTexts(), c.toasts);
        EXPECT_FALSE(hubShown());
        EXPECT_EQ(platformRequests(), 0u);
        EXPECT_EQ(window->rootViewController(), navigation);
        // Lets the toast of this case run out, or the next case, which expects none, would still
        // read it.
        driver->advance(3);
    }
    EXPECT_EQ(qqTaps, 0);
}

TEST_F(ThirdLoginTest, KitIdentitySignsInToTheService) {
    // The reply is held back so that the loading hub can be seen while the request is under way.
    service->on(path(MVAccountRequest::SignInWithPlatform),
                FakeReply::envelope({{"mid", 700}, {"token", "user-token"}, {"member_info", {{"name", "Qi"}}}})
                    .heldUntilReleased());
    // No extra actions set: it signs in all the same.
    ASSERT_TRUE(driver->tap(view->bnQQLogin()));
    EXPECT_EQ(SocialKit::shared().pendingPlatform(), std::optional<int64_t>(SocialKit::kQQ));
    ASSERT_TRUE(SocialKit::shared().finishSignIn(SocialKit::SignInResult::signedIn("open-1", "access-1", "qq-app")));
    runUntilIdle();
    EXPECT_TRUE(hubShown());
    // Releases on each turn, as the request may reach the service later than the first release.
    ASSERT_TRUE(loop().runUntil([&] {
        service->releaseHeld();
        return !toastTexts().empty();
    }));
    runUntilIdle();

    EXPECT_EQ(window->rootViewController(), tabs);
    // Nothing was on screen when the root changed, so the success toast came after the swap to the
    // tabs.
    EXPECT_TRUE(toastsAtSwap.empty());
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"登录成功"});
    auto requests = service->requestsTo(path(MVAccountRequest::SignInWithPlatform));
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests.front().json);
    const auto& body = *requests.front().json;
    // Comparing the dumped text checks the type too: the number 1 dumps as 1, the string would
    // keep its quotes, and an absent key gives null.
    EXPECT_EQ(body.value("opentype", nlohmann::json()).dump(), "1");
    EXPECT_EQ(body.value("openid", ""), "open-1");
    EXPECT_EQ(body.value("openkey", ""), "qq-app");
    EXPECT_EQ(body.value("access_token", ""), "access-1");
    EXPECT_TRUE(platform::Analytics::shared().events().empty()) << "nothing reported without the host's actions";
}

TEST_F(ThirdLoginTest, ServiceRefusalShowsItsMessage) {
    service->on(path(MVAccountRequest::SignInWithPlatform), FakeReply::envelope({}, 5, "该微信未绑定账号"));
    countTaps();
    ASSERT_TRUE(driver->tap(view->bnWeChatLogin()));
    // This identity leaves out the third value, which the QQ test sends on as "openkey".
    ASSERT_TRUE(SocialKit::shared().finishSignIn(SocialKit::SignInResult::signedIn("open-2", "access-2")));
    ASSERT_TRUE(loop().runUntil([&] { return !toastTexts().empty(); }));
    runUntilIdle();
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"该微信未绑定账号"});
    EXPECT_FALSE(hubShown());
    // The refusal must leave the guide's navigation as the root, with the hub gone.
    EXPECT_EQ(window->rootViewController(), navigation);
    EXPECT_EQ(weChatTaps, 1);
    auto requests = service->requestsTo(path(MVAccountRequest::SignInWithPlatform));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().json->value("opentype", nlohmann::json()).dump(), "2");
}

TEST_F(ThirdLoginTest, SignInScreenReportsTheTapsInTheStudentEdition) {
    auto login = openSignIn();
    ASSERT_TRUE(login);
    // Other editions hide the buttons, so the rest of the test applies to the student edition
    // alone.
    if (!MVAppConfigManager::isGeneralStudentApp()) {
        EXPECT_TRUE(login->thirdLoginView()->isHidden());
        return;
    }
    ASSERT_TRUE(driver->tap(login->thirdLoginView()->bnWeChatLogin()));
    ASSERT_TRUE(driver->tap(login->thirdLoginView()->bnQQLogin()));
    EXPECT_EQ(analyticsTags("loginPage"), (std::vector<std::string>{"页面进入", "点击微信登录", "点击QQ登录"}));
    // Neither sign-in was ended, so both stay pending; the second tap does not take the place of
    // the first.
    EXPECT_EQ(SocialKit::shared().pendingSignInCount(), 2u);
}

} // namespace
