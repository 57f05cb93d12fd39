/*
 * Drives the third-party sign-in buttons from the tap to the final screen, with fake social kits
 * standing in for the two apps and fake services for the network. A tap starts an authorisation in
 * the kit; the kit's answer either ends the attempt with at most a toast or yields an identity,
 * which is then sent to the SignInWithPlatform endpoint. WeChat needs one step more than QQ,
 * because its code is first exchanged for an identity at a token interface. The fixture places its
 * own view on the guide's window, so the tests can run with or without the host's extra tap
 * actions.
 */
#include "SignInTest.h"

#include "Share/QBSocialQQHelper.h"
#include "Share/QBSocialWeChatHelper.h"

#include "support/FakeService.h"

#include "platform/Application.h"
#include "platform/kits/QQSocialKit.h"
#include "platform/kits/WeChatSocialKit.h"
#include "platform/net/HttpClient.h"

#include <gtest/gtest.h>

namespace {

using platform::SocialKit;
using platform::WeChatSocialKitFake;
using testing_support::FakeReply;

// The buttons on the guide's window, with the host's extra actions counted.
class ThirdLoginTest : public SignInTest {
protected:
    // The base set-up has to run first, because the guide and the driver it prepares are used on
    // the next lines.
    void SetUp() override {
        SignInTest::SetUp();
        view = MVThirdLoginView::create({0, 480, 375, 90});
        guide->view()->addSubview(view);
        driver->settle();
        weChat = WeChatSocialKitFake::installed();
        QBSocialWeChatHelper::registerAppWithAppId("wx24d156c2a5f18f97", "test-secret");
        qq = platform::QQSocialKitFake::installed();
        QBSocialQQHelper::registerAppWithAppId("qq-app");
        // The helpers are asked in turn: the QQ helper sees a return address only when the WeChat
        // helper has answered false for it.
        platform::Application::shared().setReturnURLHandler([](const std::string& url, const std::string&) {
            return QBSocialWeChatHelper::handleOpenURL(url) || QBSocialQQHelper::handleOpenURL(url);
        });
    }
    // The URL handler and the CA file belong to shared objects that outlive the fixture, so both
    // are put back to empty here before the base class tears down the rest.
    void TearDown() override {
        view.reset();
        platform::Application::shared().setReturnURLHandler(nullptr);
        tokenService.reset();
        platform::HttpClient::shared()->setCaFile({});
        SignInTest::TearDown();
    }

    // WeChat grants the sign-in and its token interface (over HTTPS) answers the code with this identity.
    void weChatGrants(const std::string& openId, const std::string& accessToken) {
        // The order matters: the base address exists only once the service has been built, and the
        // token reply must be in place before finishAuth, which hands over the code that sets off
        // the exchange.
        tokenService = std::make_unique<testing_support::FakeService>(testing_support::FakeService::Transport::Tls);
        platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
        platform::Settings::shared().set("wechat_api_base", tokenService->baseUrl());
        tokenService->on("/sns/oauth2/access_token",
                         FakeReply::json({{"openid", openId}, {"access_token", accessToken}}));
        // A failed assertion in this helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(weChat->finishAuth(0, std::string("code-1")));
    }

    void countTaps() {
        view->setWeChatClicked([this] { ++weChatTaps; });
        view->setQqClicked([this] { ++qqTaps; });
    }

    // Counts requests at the main service only. The WeChat code exchange goes to tokenService and
    // does not show up in this number.
    size_t platformRequests() const { return service->requestsTo(path(MVAccountRequest::SignInWithPlatform)).size(); }

    std::shared_ptr<MVThirdLoginView> view;
    std::shared_ptr<WeChatSocialKitFake> weChat;
    std::shared_ptr<platform::QQSocialKitFake> qq;
    // Kept in the fixture rather than in weChatGrants, because the exchange is still running when
    // that helper returns and needs a live server.
    std::unique_ptr<testing_support::FakeService> tokenService;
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
    // What WeChat answers the authorisation with: error code and text.
    struct Case {
        std::string name;
        int errCode;
        std::optional<std::string> errStr;
        std::vector<std::string> toasts;
    };
    // The toast follows the text, not the code: no text and an empty text both stay silent, while
    // -4 with a text shows exactly that text.
    const std::vector<Case> cases = {
        {"cancel", -2, std::nullopt, {}},
        {"failure", -4, std::string("微信授权失败"), {"微信授权失败"}},
        {"failure with empty text", -1, std::string(), {}},
    };
    int taps = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(driver->tap(view->bnWeChatLogin()));
        ++taps;
        EXPECT_EQ(weChatTaps, taps) << "the host's action runs at the tap, before the kit answers";
        EXPECT_TRUE(weChat->authInFlight().has_value());
        // An authorisation still waiting in the kit does not count as a pending sign-in, so the
        // count is 0 although authInFlight has a value.
        EXPECT_EQ(SocialKit::shared().pendingSignInCount(), 0u);
        ASSERT_TRUE(weChat->finishAuth(c.errCode, std::nullopt, c.errStr));
        driver->settle(1);
        EXPECT_EQ(toastTexts(), c.toasts);
        EXPECT_FALSE(hubShown());
        EXPECT_EQ(platformRequests(), 0u);
        EXPECT_EQ(window->rootViewController(), navigation);
        // Gives the toast time to disappear. Without it the text of the second case could still be
        // listed when the third case expects an empty list.
        driver->advance(3);
    }
    EXPECT_EQ(qqTaps, 0);
}

TEST_F(ThirdLoginTest, KitIdentitySignsInToTheService) {
    // The reply is held back so that the progress display can be checked while the request is
    // still open.
    service->on(path(MVAccountRequest::SignInWithPlatform),
                FakeReply::envelope({{"mid", 700}, {"token", "user-token"}, {"member_info", {{"name", "Qi"}}}})
                    .heldUntilReleased());
    // No extra actions set: it signs in all the same.
    ASSERT_TRUE(driver->tap(view->bnQQLogin()));
    EXPECT_EQ(qq->sentAuths().size(), 1u);
    ASSERT_TRUE(qq->finishSignIn(0, "open-1", "access-1"));
    runUntilIdle();
    EXPECT_TRUE(hubShown());
    // Releasing inside the condition repeats it at each check, so a request that reaches the
    // service after the first pass is let go as well.
    ASSERT_TRUE(loop().runUntil([&] {
        service->releaseHeld();
        return !toastTexts().empty();
    }));
    runUntilIdle();

    EXPECT_EQ(window->rootViewController(), tabs);
    EXPECT_TRUE(toastsAtSwap.empty());
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"登录成功"});
    auto requests = service->requestsTo(path(MVAccountRequest::SignInWithPlatform));
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests.front().json);
    const auto& body = *requests.front().json;
    // Comparing the dumped JSON also pins the type: the number 1 dumps as 1, whereas a string
    // would dump with its quotes. QQ is sent as 1 and WeChat, in the next test, as 2.
    EXPECT_EQ(body.value("opentype", nlohmann::json()).dump(), "1");
    EXPECT_EQ(body.value("openid", ""), "open-1");
    // For QQ the extra key is the app id given to registerAppWithAppId in SetUp.
    EXPECT_EQ(body.value("openkey", ""), "qq-app");
    EXPECT_EQ(body.value("access_token", ""), "access-1");
    EXPECT_TRUE(platform::Analytics::shared().events().empty()) << "nothing reported without the host's actions";
}

TEST_F(ThirdLoginTest, ServiceRefusalShowsItsMessage) {
    service->on(path(MVAccountRequest::SignInWithPlatform), FakeReply::envelope({}, 5, "该微信未绑定账号"));
    countTaps();
    ASSERT_TRUE(driver->tap(view->bnWeChatLogin()));
    // Two servers take part from here on: the token interface turns the code into open-2 and
    // access-2, then the main service refuses that identity with code 5 and its own message.
    weChatGrants("open-2", "access-2");
    ASSERT_TRUE(loop().runUntil([&] { return !toastTexts().empty(); }));
    runUntilIdle();
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"该微信未绑定账号"});
    EXPECT_FALSE(hubShown());
    EXPECT_EQ(window->rootViewController(), navigation);
    EXPECT_EQ(weChatTaps, 1);
    auto requests = service->requestsTo(path(MVAccountRequest::SignInWithPlatform));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests.front().json->value("opentype", nlohmann::json()).dump(), "2");
    EXPECT_EQ(requests.front().json->value("openid", ""), "open-2");
    EXPECT_EQ(requests.front().json->value("access_token", ""), "access-2");
    EXPECT_EQ(requests.front().json->value("openkey", ""), "") << "WeChat gives no extra key";
}

TEST_F(ThirdLoginTest, SignInScreenReportsTheTapsInTheStudentEdition) {
    // From here the buttons are those of the sign-in screen's own view, not those of the fixture's
    // view on the guide.
    auto login = openSignIn();
    ASSERT_TRUE(login);
    // In the other editions the buttons are hidden, so there is nothing to tap and the test ends
    // after checking just that.
    if (!MVAppConfigManager::isGeneralStudentApp()) {
        EXPECT_TRUE(login->thirdLoginView()->isHidden());
        return;
    }
    ASSERT_TRUE(driver->tap(login->thirdLoginView()->bnWeChatLogin()));
    ASSERT_TRUE(driver->tap(login->thirdLoginView()->bnQQLogin()));
    // The list is compared whole, so the order counts too: entering the page is reported first,
    // then the taps in the order they were made.
    EXPECT_EQ(analyticsTags("loginPage"), (std::vector<std::string>{"页面进入", "点击微信登录", "点击QQ登录"}));
    EXPECT_EQ(weChat->sentAuths().size(), 1u);
    EXPECT_EQ(qq->sentAuths().size(), 1u);
}

} // namespace
