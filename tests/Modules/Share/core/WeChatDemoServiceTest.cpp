// WeChat against the demo service, as a person at the window meets it: the sign-in button opens WeChat's
// authorisation page, "同意" and the way back sign in (a new WeChat user gets an account, the same user later
// signs in to it), and a link shared to the timeline shows on WeChat's page with the title and thumbnail it got.

#include "Login/MVThirdLoginView.h"
#include "Share/MVShareLink.h"
#include "Share/QBSocialQQHelper.h"
#include "Share/QBSocialSinaWeiboHelper.h"
#include "Share/QBSocialWeChatHelper.h"

#include "Account/MVAccountManager.h"
#include "Home/MVMyProfieController.h"
#include "Interface/Navigation/MVNavigationController.h"
#include "Social/MVSocialHelper.h"

#include "support/PhoneWindow.h"
#include "support/PlatformTest.h"
#include "support/Screenshots.h"

#include "platform/Application.h"
#include "platform/Reachability.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/kits/QQSocialKit.h"
#include "platform/kits/WeChatSocialKit.h"
#include "platform/kits/WeiboSocialKit.h"
#include "ui/LinkLabel.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "ui/Window.h"
#include "ui/render/TestDriver.h"

#include "support/DemoClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

namespace {

// Handed to the demo service at each start, so every test of the fixture runs with the same value.
constexpr char kWeChatDemoSalt[] = "Wc7rT2vLm4Np6Wx0Yb3q";

// Depth-first search that tests the view itself before its subviews and returns the first web view
// met. A null view gives null, so pageShowing can call it while nothing is presented and simply
// poll again.
std::shared_ptr<ui::WebView> findWebView(const std::shared_ptr<ui::View>& view) {
    if (!view)
        return nullptr;
    if (auto web = std::dynamic_pointer_cast<ui::WebView>(view))
        return web;
    for (const auto& child : view->subviews())
        if (auto web = findWebView(child))
            return web;
    return nullptr;
}

} // namespace

class WeChatDemoServiceTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        platform::Reachability::shared().setOverride(platform::ReachabilityState::WiFi);
        auto& settings = platform::Settings::shared();
        // baseUrl() is read on the next line, so the service has to be started by then.
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kWeChatDemoSalt);
        // An override for this test only: TearDown drops it with clearOverrides, as the address is
        // of no use once the service has stopped.
        settings.set("wechat_api_base", service->baseUrl());

        platform::WeChatSocialKit::setShared(std::make_shared<platform::WeChatSocialKitStandIn>());
        QBSocialWeChatHelper::registerAppWithAppId(settings.string("wechat_app_id"),
                                                   settings.string("wechat_app_secret"));
        platform::QQSocialKit::setShared(std::make_shared<platform::QQSocialKitStandIn>());
        QBSocialQQHelper::registerAppWithAppId(settings.string("qq_app_id"));
        // Each return address is offered to WeChat first and reaches QQ only when WeChat declines
        // it. Weibo is not asked here, so the Weibo test installs a handler of its own.
        platform::Application::shared().setReturnURLHandler([](const std::string& url, const std::string&) {
            return QBSocialWeChatHelper::handleOpenURL(url) || QBSocialQQHelper::handleOpenURL(url);
        });
        // The result is not needed: the call makes sure the manager exists before the buttons are
        // shown.
        MVAccountManager::sharedManager();

        window = testing_support::makePhoneWindow();
        root = std::make_shared<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
        buttons = MVThirdLoginView::create({0, 480, 375, 90});
        root->view()->addSubview(buttons);
        driver = std::make_unique<ui::TestDriver>(window);
        driver->settle();
    }

    // Undoes SetUp from the user interface downwards: the driver goes before the window it was
    // built on, and the service stops only after the views that may still show its pages are
    // released. The base class cleans up last.
    void TearDown() override {
        driver.reset();
        buttons.reset();
        root.reset();
        window.reset();
        platform::Application::shared().setReturnURLHandler(nullptr);
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Waits for replies, moving the clock while nothing comes (the pages' animations, the toasts).
    bool waitWithClock(const std::function<bool()>& done) {
        // At most 160 rounds, each moving the clock by 0.25, so a wait that never succeeds ends
        // after the clock has moved 160 × 0.25 = 40.
        for (int i = 0; i < 160; ++i) {
            // Replies get their chance before the clock moves, so a timer does not run ahead of an
            // answer that is about to arrive.
            if (loop().runUntil(done, 0.25))
                return true;
            advance(0.25);
        }
        // The last advance may have been the one that met the condition, so it is checked once
        // more.
        return done();
    }

    // WeChat's page once it shows a text.
    std::shared_ptr<ui::WebView> pageShowing(const std::string& text) {
        // Kept outside the lambda so that the page seen last is still there for the failure
        // message and the return value.
        std::shared_ptr<ui::WebView> web;
        const bool shown = waitWithClock([&] {
            // Looked up again on each poll, because the presented controller and its page can
            // change while waiting. With nothing presented the search gets null and the wait goes
            // on.
            web = findWebView(root->presentedViewController() ? root->presentedViewController()->view() : nullptr);
            // A page that is still loading does not count, even if the text can already be found
            // in it.
            return web && !web->isLoading() && web->shownText().find(text) != std::string::npos;
        });
        // A non-fatal check, since gtest's ASSERT macros need a function returning void. Callers
        // have to test the result for null before using the page.
        EXPECT_TRUE(shown) << (web ? web->shownText() : std::string("no page"));
        driver->settle();
        // On a timeout the caller gets null even if some other page is up, so it cannot go on with
        // the wrong one.
        return shown ? web : nullptr;
    }

    // Taps the page's link whose address begins with the prefix, where it is drawn.
    bool tapLink(const std::shared_ptr<ui::WebView>& web, const std::string& prefix) {
        // The scan below depends on the label's bounds and link positions, so pending layout has
        // to be done first.
        window->layoutIfNeeded();
        auto label = web->contentLabel();
        std::set<std::string> seen;
        // Samples the label row by row on a grid of 3, starting at 1, so the topmost matching link
        // wins. A link narrower or lower than 3 could fall between two samples.
        for (double y = 1; y < label->bounds().height(); y += 3)
            for (double x = 1; x < label->bounds().width(); x += 3) {
                auto link = label->linkAtPoint({x, y});
                if (!link)
                    continue;
                // Collected only for the failure message. As a set it counts a link once, however
                // many grid points hit it.
                seen.insert(*link);
                // Searching backwards from position 0 can match only at the very start, which
                // makes this a "begins with" test.
                if (link->rfind(prefix, 0) == 0) {
                    // The hit was found in the label's own coordinates and has to be converted
                    // before the driver can tap it.
                    const auto point = label->convertPointTo({x, y}, nullptr);
                    return driver->tap(point);
                }
            }
        ADD_FAILURE() << "no link to " << prefix << " among " << seen.size() << " links";
        return false;
    }

    // The whole sign-in as a person does it; the account it ends in.
    int64_t signInWithWeChat(const std::string& shotName) {
        // Returns 0 when one of the two pages does not appear, which callers tell apart from a
        // real account by requiring an id above 0.
        auto account = MVAccountManager::sharedManager();
        EXPECT_TRUE(driver->tap(buttons->bnWeChatLogin())) << driver->lastError();
        auto auth = pageShowing("同意");
        if (!auth)
            return 0;
        EXPECT_NE(auth->shownText().find("微信用户：小鸥"), std::string::npos);
        // An empty name skips the picture, so a repeated sign-in does not need a second file.
        if (!shotName.empty())
            EXPECT_TRUE(driver->savePng(testing_support::screenshotPath(shotName)));
        EXPECT_TRUE(tapLink(auth, "/social/wechat/auth/allow"));
        auto allowed = pageShowing("返回禾鸥");
        if (!allowed)
            return 0;
        EXPECT_TRUE(tapLink(allowed, "wx90c1e67fd2a84c05://oauth/"));
        // Being signed in is not enough: the page must also be gone, or the next step would start
        // with it still covering root.
        EXPECT_TRUE(waitWithClock([&] { return account->isUserSignIn() && !root->presentedViewController(); }));
        return account->mid();
    }

    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<MVThirdLoginView> buttons;
    std::unique_ptr<ui::TestDriver> driver;
};

TEST_F(WeChatDemoServiceTest, ANewWeChatUserGetsAnAccountAndSignsInToItAgain) {
    auto account = MVAccountManager::sharedManager();
    // Without this, the wait for a signed-in user could succeed on an account left from before the
    // tap.
    ASSERT_FALSE(account->isUserSignIn());
    const int64_t first = signInWithWeChat("wechat_auth_page.png");
    ASSERT_GT(first, 0);
    EXPECT_EQ(account->name(), std::optional<std::string>("小鸥"));
    // The "me" tab of the account the service made: its name is the WeChat user's.
    auto me = std::make_shared<MVMyProfieController>();
    // Root is taken out of the window for a while. It must be put back before the next sign-in,
    // because the buttons live in its view and pageShowing watches what it presents.
    window->setRootViewController(std::make_shared<MVNavigationController>(me));
    driver->settle();
    // The header cell and its label may not exist yet on the first polls, hence the null checks
    // before the text is compared.
    ASSERT_TRUE(waitWithClock([&] {
        auto header = me->headerCell();
        return header && header->nameLabel() && header->nameLabel()->text() == "小鸥";
    }));
    driver->settle();
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("wechat_signed_in.png")));
    window->setRootViewController(root);
    driver->settle();

    account->userSignOut();
    // The second sign-in has to begin signed out, otherwise its own wait would be met by the first
    // session.
    ASSERT_TRUE(waitWithClock([&] { return !account->isUserSignIn(); }));
    const int64_t again = signInWithWeChat("");
    EXPECT_EQ(again, first) << "the same WeChat user signs in to the account made for it";
}

TEST_F(WeChatDemoServiceTest, ARefusedAuthorisationSignsNothingIn) {
    ASSERT_TRUE(driver->tap(buttons->bnWeChatLogin()));
    auto auth = pageShowing("拒绝");
    ASSERT_TRUE(auth);
    // This page links straight back to the app, so there is no second page to wait for as there is
    // after an approval.
    ASSERT_TRUE(tapLink(auth, "wx90c1e67fd2a84c05://oauth/"));
    ASSERT_TRUE(waitWithClock([&] { return !root->presentedViewController(); }));
    // Replies still under way are handled first. Checked too early, "not signed in" would hold
    // merely because the sign-in had not finished.
    runUntilIdle();
    EXPECT_FALSE(MVAccountManager::sharedManager()->isUserSignIn());
}

TEST_F(WeChatDemoServiceTest, ALinkSharedToTheTimelineShowsItsTitleAndThumbnailOnWeChatsPage) {
    std::vector<std::pair<bool, std::optional<std::string>>> results;
    // Twice as large as what the page reports: 1000×500 goes in and 500×250 is expected below,
    // both sides halved and the 2:1 shape kept.
    auto thumb = ui::Image::withColor(ui::Color::fromHex(0x3C8CE7), ui::Size{1000, 500});
    QBSocialWeChatHelper::sendLinkToTimelineWithUrlString(
        service->baseUrl() + "/vosel/web/share/program.html?id=3", "Phonics Song - 自然拼读", thumb,
        [&](bool success, const std::optional<std::string>& text) { results.emplace_back(success, text); });
    auto page = pageShowing("分享到朋友圈");
    ASSERT_TRUE(page);
    const std::string text = page->shownText();
    EXPECT_NE(text.find("Phonics Song - 自然拼读"), std::string::npos) << text;
    EXPECT_NE(text.find("缩略图：JPEG 500×250"), std::string::npos) << text;
    EXPECT_NE(text.find("取消"), std::string::npos) << text;
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("wechat_share_page.png")));
    // The answer must name the request it belongs to, so the id is taken from the message the kit
    // sent last. Here ret=0 is reported as a success, while the second share below returns -2.
    ASSERT_TRUE(tapLink(page, "wx90c1e67fd2a84c05://share/?request=" +
                                  platform::WeChatSocialKit::shared()->sentMessages().back().requestId + "&ret=0"));
    ASSERT_TRUE(waitWithClock([&] { return !results.empty(); }));
    EXPECT_TRUE(results[0].first);
    EXPECT_EQ(results[0].second, std::nullopt);
    EXPECT_FALSE(root->presentedViewController());

    // A cancel on WeChat's page: a failure without a text, so nothing is toasted.
    QBSocialWeChatHelper::sendLinkToSessionWithUrlString(
        service->baseUrl() + "/vosel/web/share/program.html?id=3", "Phonics Song", "Sing along", nullptr,
        [&](bool success, const std::optional<std::string>& text) { results.emplace_back(success, text); });
    // The results vector is shared by both shares, so this one's outcome arrives as the second
    // element.
    page = pageShowing("发送给朋友");
    ASSERT_TRUE(page);
    // The null thumbnail given above reaches the page as "no thumbnail" and does not stop the
    // share.
    EXPECT_NE(page->shownText().find("缩略图：无"), std::string::npos) << page->shownText();
    ASSERT_TRUE(tapLink(page, "wx90c1e67fd2a84c05://share/?request=" +
                                  platform::WeChatSocialKit::shared()->sentMessages().back().requestId + "&ret=-2"));
    ASSERT_TRUE(waitWithClock([&] { return results.size() == 2; }));
    EXPECT_FALSE(results[1].first);
    EXPECT_EQ(results[1].second, std::nullopt);
}

// Both rounds take the same steps, so the only difference for the second is that the account
// already exists.
TEST_F(WeChatDemoServiceTest, AQQUserSignsInOnQQsPageAndAgainToTheSameAccount) {
    auto account = MVAccountManager::sharedManager();
    int64_t mids[2] = {0, 0};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(driver->tap(buttons->bnQQLogin())) << driver->lastError();
        auto auth = pageShowing("QQ用户：小禾");
        ASSERT_TRUE(auth);
        if (round == 0)
            EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("qq_auth_page.png")));
        ASSERT_TRUE(tapLink(auth, "/social/qq/auth/allow"));
        auto allowed = pageShowing("返回禾鸥");
        ASSERT_TRUE(allowed);
        ASSERT_TRUE(tapLink(allowed, "tencent1107732615://oauth/"));
        ASSERT_TRUE(waitWithClock([&] { return account->isUserSignIn() && !root->presentedViewController(); }));
        // Read before the sign-out below, while the account is still signed in.
        mids[round] = account->mid();
        EXPECT_EQ(account->name(), std::optional<std::string>("小禾"));
        account->userSignOut();
        // The next round's wait would pass at once if this round's user were still signed in.
        ASSERT_TRUE(waitWithClock([&] { return !account->isUserSignIn(); }));
    }
    // Rules out that the two ids are equal only because both are 0.
    EXPECT_GT(mids[0], 0);
    EXPECT_EQ(mids[1], mids[0]);
}

TEST_F(WeChatDemoServiceTest, AContentSharedToQQShowsItsTitleAndPreviewOnQQsPage) {
    std::vector<std::pair<bool, std::optional<std::string>>> results;
    auto thumb = ui::Image::withColor(ui::Color::fromHex(0x3C8CE7), ui::Size{1000, 500});
    auto link = MVShareLink::initWithUrl(service->baseUrl() + "/vosel/web/share/program.html?id=3", "Phonics Song",
                                         "Sing along", thumb, std::nullopt);
    // Goes through the general share entry with a platform type, unlike the WeChat test, which
    // calls its helper directly. The 1000×500 image is again expected at 500×250.
    MVSocialHelper::shareContent(
        link, MVSharePlatformTypeQQ,
        [&](bool success, const std::optional<std::string>& text) { results.emplace_back(success, text); });
    auto page = pageShowing("发送给QQ好友");
    ASSERT_TRUE(page);
    const std::string text = page->shownText();
    EXPECT_NE(text.find("Phonics Song"), std::string::npos) << text;
    EXPECT_NE(text.find("预览图：JPEG 500×250"), std::string::npos) << text;
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("qq_share_page.png")));
    // The same round trip as for WeChat, with QQ's own scheme and "result" in place of "ret".
    ASSERT_TRUE(tapLink(page, "tencent1107732615://share/?request=" +
                                  platform::QQSocialKit::shared()->sentMessages().back().requestId + "&result=0"));
    ASSERT_TRUE(waitWithClock([&] { return !results.empty(); }));
    EXPECT_TRUE(results[0].first);
    EXPECT_EQ(results[0].second, std::nullopt);
    EXPECT_FALSE(root->presentedViewController());
}

TEST_F(WeChatDemoServiceTest, AContentSharedToWeiboShowsItsTextOnWeibosPageAndComesBack) {
    // SetUp installs only the WeChat and QQ kits. The Weibo one has to be in place before
    // shareInit runs.
    platform::WeiboSocialKit::setShared(std::make_shared<platform::WeiboSocialKitStandIn>());
    MVSocialHelper::shareInit();
    // Replaces the fixture's handler, which would offer Weibo's return address only to WeChat and
    // QQ. TearDown clears whichever handler is set.
    platform::Application::shared().setReturnURLHandler(
        [](const std::string& url, const std::string&) { return MVSocialHelper::handleOpenURL(url); });
    std::vector<std::pair<bool, std::optional<std::string>>> results;
    const std::string url = service->baseUrl() + "/vosel/web/share/program.html?id=3";
    auto link = MVShareLink::initWithUrl(url, "Phonics Song", "Sing along", nullptr, std::nullopt);
    MVSocialHelper::shareContent(
        link, MVSharePlatformTypeSinaWeibo,
        [&](bool success, const std::optional<std::string>& text) { results.emplace_back(success, text); });
    auto page = pageShowing("分享到微博");
    ASSERT_TRUE(page);
    const std::string text = page->shownText();
    // The post is one line made from the link's parts: "Phonics Song" and "Sing along" joined by a
    // dash, followed by the app's mention.
    EXPECT_NE(text.find("Phonics Song - Sing along @禾鸥"), std::string::npos) << text;
    EXPECT_TRUE(driver->savePng(testing_support::screenshotPath("weibo_share_page.png")));
    ASSERT_TRUE(tapLink(
        page, "wb517306642://response/?request=" + platform::WeiboSocialKit::shared()->sentMessages().back().requestId +
                  "&kind=send&status=-1"));
    ASSERT_TRUE(waitWithClock([&] { return !results.empty(); }));
    // Cancelled on Weibo's page: a failure without a text.
    EXPECT_FALSE(results[0].first);
    EXPECT_EQ(results[0].second, std::nullopt);
    EXPECT_FALSE(root->presentedViewController());
}
