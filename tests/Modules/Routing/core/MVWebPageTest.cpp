#include "RoutingTest.h"

#include "Routing/MVActionModel.h"
#include "Routing/MVRouteText.h"
#include "RoutingUI/MVActionWebViewController.h"
#include "RoutingUI/MVLinkMessageWebViewController.h"
#include "RoutingUI/MVRoutingScreens.h"
#include "RoutingUI/MVWebPageJumpHelper.h"

#include "Interface/Navigation/UIViewController+CustomNavigationBar.h"
#include "Interface/Screens/MVScreenRegistry.h"
#include "platform/Application.h"
#include "platform/Hex.h"
#include "ui/BarButtonItem.h"
#include "ui/Control.h"
#include "ui/NavigationItem.h"
#include "ui/ScrollView.h"
#include "ui/WebView.h"

#include "platform/net/HttpClient.h"
#include "support/FakeService.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

std::string actionLink(const json& wire) {
    return std::string(MVActionModel::kLinkPrefix) + platform::percentEncode(wire.dump());
}

TEST(MVWebPageAddressTest, EscapingTouchesOnlyWhatAnAddressMayNotHold) {
    const std::pair<std::string, std::string> cases[] = {
        {"https://a.com/p?q=a b", "https://a.com/p?q=a%20b"},
        {"https://a.com/%E4%B8%AD?x=%2F", "https://a.com/%E4%B8%AD?x=%2F"},
        {"https://a.com/中", "https://a.com/%E4%B8%AD"},
        {"https://a.com/?off=100%", "https://a.com/?off=100%25"},
        {"https://a.com/?p=%zz", "https://a.com/?p=%25zz"},
        {"https://a.com/a;b=c,d!*'()[]@$+#f", "https://a.com/a;b=c,d!*'()[]@$+#f"},
        {"https://a.com/<\"{|}>^`\\", "https://a.com/%3C%22%7B%7C%7D%3E%5E%60%5C"},
    };
    for (const auto& [address, escaped] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(mv_route::escapeIllegalURLCharacters(address), escaped);
        // Escaping again changes nothing.
        EXPECT_EQ(mv_route::escapeIllegalURLCharacters(escaped), escaped);
    }
}

class MVWebPageTest : public RoutingTest {
protected:
    static constexpr const char* kPage = "https://www.moravin.com/vosel/web/invite.html";
    static constexpr const char* kMarked = "https://www.moravin.com/vosel/web/invite.html?inmoravin=1";

    std::shared_ptr<MVActionWebViewController> pushPage(const std::string& address,
                                                        std::optional<std::string> title = std::nullopt) {
        auto page = std::make_shared<MVActionWebViewController>(address, std::move(title));
        navigation->pushViewController(page, true);
        driver->settle();
        return page;
    }

    // "icon_safari" and "icon_share" are not among the skin's images yet, so their buttons have no size to
    // tap: their actions are sent directly.
    static void pressUndrawn(const std::shared_ptr<ui::View>& button) {
        auto control = std::dynamic_pointer_cast<ui::Control>(button);
        ASSERT_TRUE(control);
        control->sendActionsForControlEvents(ui::ControlEventTouchUpInside);
    }

    // The buttons of the screen's own bar.
    static std::shared_ptr<ui::View> left(ui::ViewController& screen) {
        auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->leftBarButtonItem();
        return item ? item->customView() : nullptr;
    }
    static std::shared_ptr<ui::View> right(ui::ViewController& screen) {
        auto item = UIViewControllerCustomNavigationBar::qb_navigationItem(screen)->rightBarButtonItem();
        return item ? item->customView() : nullptr;
    }
};

// Opened by class name (a teacher's badge page): web addresses only, marked as any service page is.
TEST_F(MVWebPageTest, OpensByClassNameOnlyForWebAddresses) {
    registerRoutingScreens();
    const struct {
        json arguments;
        std::string address;
    } cases[] = {
        {{{"url", "https://www.moravin.com/sign.html?uname=a%26b"}, {"title", "老师徽章"}},
         "https://www.moravin.com/sign.html?uname=a%26b&inmoravin=1"},
        {{{"url", "HTTP://evil.example.com/a"}}, "HTTP://evil.example.com/a"},
        {{{"url", "javascript:alert(1)"}}, ""},
        {{{"url", "file:///etc/passwd"}}, ""},
        {{{"url", "moravin-vaxo://www.moravin.com/"}}, ""},
        {{{"url", ""}}, ""},
        {{{"url", 7}}, ""},
        {json::object(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.dump());
        auto made = MVScreenRegistry::makeScreen("MVActionWebViewController", c.arguments);
        EXPECT_FALSE(std::dynamic_pointer_cast<MVPlaceholderViewController>(made));
        auto page = std::dynamic_pointer_cast<MVActionWebViewController>(made);
        EXPECT_EQ(page ? page->url() : "", c.address);
        if (page)
            EXPECT_EQ(page->customTitle(),
                      c.arguments.contains("title") ? std::optional<std::string>("老师徽章") : std::nullopt);
    }
}

TEST_F(MVWebPageTest, MarkerOnlyOnceAndOnlyForTheServicesHosts) {
    platform::Settings::shared().set("app_link_host", "links.moravin.com");
    const std::pair<std::string, std::string> cases[] = {
        {"https://www.moravin.com/a.html", "https://www.moravin.com/a.html?inmoravin=1"},
        {"https://www.moravin.com/a.html?x=1", "https://www.moravin.com/a.html?x=1&inmoravin=1"},
        {"https://www.moravin.com/a.html?inmoravin=1&x=1", "https://www.moravin.com/a.html?inmoravin=1&x=1"},
        {"http://WWW.Moravin.com:8080/a", "http://WWW.Moravin.com:8080/a?inmoravin=1"},
        {"https://links.moravin.com/p", "https://links.moravin.com/p?inmoravin=1"},
        {"https://evil.example.com/a.html", "https://evil.example.com/a.html"},
        {"https://www.moravin.com@evil.example.com/a.html", "https://www.moravin.com@evil.example.com/a.html"},
        {"https://www.moravin.com.evil.example.com/", "https://www.moravin.com.evil.example.com/"},
        // Read as the HTTP client reads them: these are fetched from evil.example.com.
        {"http://www.moravin.com\\@evil.example.com/", "http://www.moravin.com\\@evil.example.com/"},
        {"https://www.moravin.com%2F@evil.example.com/a", "https://www.moravin.com%2F@evil.example.com/a"},
        {"https://www.moravin.com:@evil.example.com/a", "https://www.moravin.com:@evil.example.com/a"},
        {"https://www.moravin.com:443@evil.example.com/a", "https://www.moravin.com:443@evil.example.com/a"},
        // ... and these from the service.
        {"https://www.moravin.com/@evil.example.com/", "https://www.moravin.com/@evil.example.com/?inmoravin=1"},
        {"https://user@www.moravin.com/a", "https://user@www.moravin.com/a?inmoravin=1"},
        {"moravin-vaxo://www.moravin.com/", "moravin-vaxo://www.moravin.com/"},
    };
    for (const auto& [address, marked] : cases) {
        SCOPED_TRACE(address);
        EXPECT_EQ(MVActionWebViewController::markedURLString(address), marked);
    }
}

TEST_F(MVWebPageTest, TitleComesFromThePageOnceLoaded) {
    ui::WebView::setPage(kMarked, R"(<html><head><title>邀请好友 &amp; 得奖励</title></head>
<body><h1>邀请好友</h1><p>Invite a friend and both of you get 30 free minutes.</p></body></html>)");
    MVWebPageJumpHelper::presentWebPageWithURLString(kPage, "邀请");
    auto page = std::dynamic_pointer_cast<MVActionWebViewController>(shown());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->URLString(), kPage);
    EXPECT_EQ(page->url(), kMarked);
    ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
    driver->settle();
    EXPECT_EQ(page->title(), "邀请好友 & 得奖励");
    EXPECT_FALSE(page->activityIndicatorView()->isAnimating());
    auto request = page->webView()->request();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->cachePolicy, 1);
    EXPECT_EQ(request->timeoutInterval, 60);
    EXPECT_EQ(page->webView()->scrollView()->contentInset().top, 64);

    // Presented first of its stack: dismiss on the left, the browser on the right.
    ASSERT_TRUE(left(*page) && right(*page));
    EXPECT_FALSE(screenshot("routing_action_web_page").empty());
    pressUndrawn(right(*page));
    EXPECT_EQ(platform::Application::shared().openedURLs(), std::vector<std::string>{kPage});
    ASSERT_TRUE(driver->tap(left(*page)));
    EXPECT_TRUE(nothingOpened());
}

TEST_F(MVWebPageTest, FailedLoadKeepsTheTitleAndStopsTheSpinner) {
    ui::WebView::setFailure(kMarked, {"NSURLErrorDomain", -1009, "offline"});
    auto page = pushPage(kPage, "帮助");
    ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
    EXPECT_EQ(page->title(), "帮助");
    EXPECT_FALSE(page->activityIndicatorView()->isAnimating());
}

TEST_F(MVWebPageTest, ActionLinksFromAServicePageBecomeActions) {
    auto page = pushPage(kPage);
    auto link = actionLink({{"type", 10}, {"data", {{"url", "https://www.moravin.com/next.html"}}}});
    EXPECT_FALSE(page->webView()->simulateNavigation(link));
    auto next = std::dynamic_pointer_cast<MVActionWebViewController>(shown());
    ASSERT_TRUE(next);
    EXPECT_NE(next, page);
    EXPECT_EQ(next->URLString(), "https://www.moravin.com/next.html");
    // The first page did not load the link.
    EXPECT_EQ(page->webView()->request()->url, kMarked);

    // A set block replaces the default handling; types the carriers refuse are left to the page.
    std::vector<int64_t> caught;
    next->setActionBlock([&](const std::shared_ptr<MVActionModel>& action) { caught.push_back(action->type()); });
    EXPECT_FALSE(next->webView()->simulateNavigation(actionLink({{"type", 5}, {"data", {{"podcast_id", 3}}}})));
    EXPECT_EQ(caught, std::vector<int64_t>{5});
    EXPECT_EQ(shown(), next);
    EXPECT_TRUE(next->webView()->simulateNavigation(actionLink({{"type", 14}, {"data", {{"album_id", 1}}}})));
    EXPECT_EQ(caught, std::vector<int64_t>{5});
}

TEST_F(MVWebPageTest, ActionLinksFromAForeignPageAreRefused) {
    // A page a chat peer sent.
    ui::WebView::setPage("https://evil.example.com/x.html", "<title>x</title>");
    auto page = pushPage("https://evil.example.com/x.html");
    EXPECT_EQ(page->url(), "https://evil.example.com/x.html");
    ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
    auto link = actionLink({{"type", 9}, {"data", {{"dialog_id", 300}}}});
    EXPECT_FALSE(page->webView()->simulateNavigation(link));
    EXPECT_FALSE(page->webView()->simulateNavigation(
        actionLink({{"type", 10}, {"data", {{"url", "https://www.moravin.com/next.html"}}}})));
    EXPECT_EQ(shown(), page);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(service->requestCount(), 0u);
    // Ordinary links still load.
    EXPECT_TRUE(page->webView()->simulateNavigation("https://evil.example.com/y.html"));
}

// What a page may do is judged by the document on screen: where its load really ended, not the address asked.
TEST_F(MVWebPageTest, ActionLinksAreJudgedByTheDocumentOnScreen) {
    using testing_support::FakeReply;
    using testing_support::FakeService;
    FakeService ours(FakeService::Transport::Tls);
    FakeService foreign(FakeService::Transport::Tls);
    platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
    platform::Settings::shared().set("web_host", "127.0.0.1:" + std::to_string(ours.port()));
    const std::string away = "https://localhost:" + std::to_string(foreign.port()) + "/x.html";
    ours.on("/go.html", FakeReply::text("", "text/html").withStatus(302).withHeader("Location", away));
    ours.on("/home.html", FakeReply::text("<title>home</title><a href=\"go.html\">go</a>", "text/html"));
    foreign.on("/x.html", FakeReply::text("<title>x</title>", "text/html"));
    const auto link = actionLink({{"type", 9}, {"data", {{"dialog_id", 300}}}});

    // A service address that redirects to another host: the page shown is the other host's.
    auto page = pushPage(ours.url("/go.html"));
    EXPECT_EQ(page->url(), ours.url("/go.html") + "?inmoravin=1");
    ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
    EXPECT_EQ(page->webView()->documentURL(), away);
    EXPECT_EQ(page->title(), "x");
    EXPECT_FALSE(page->webView()->simulateNavigation(link));
    EXPECT_EQ(shown(), page);

    // A service page stays the service's while a load it started is under way, and after that load fails.
    auto home = pushPage(ours.url("/home.html"));
    ASSERT_TRUE(loop().runUntil([&] { return !home->webView()->isLoading(); }));
    ui::WebView::setFailure(away, {"NSURLErrorDomain", -1001, "timed out"});
    ASSERT_TRUE(home->webView()->simulateNavigation(away));
    ASSERT_TRUE(loop().runUntil([&] { return !home->webView()->isLoading(); }));
    EXPECT_EQ(home->webView()->documentURL(), ours.url("/home.html") + "?inmoravin=1");
    std::vector<int64_t> caught;
    home->setActionBlock([&](const std::shared_ptr<MVActionModel>& action) { caught.push_back(action->type()); });
    EXPECT_FALSE(home->webView()->simulateNavigation(link));
    EXPECT_EQ(caught, std::vector<int64_t>{9});
}

// A foreign page whose navigation to a service address fails is still the foreign page.
TEST_F(MVWebPageTest, AFailedLoadDoesNotLendTheServicesAddressToAForeignPage) {
    ui::WebView::setPage("https://evil.example.com/x.html", "<title>x</title>");
    ui::WebView::setFailure(kMarked, {"NSURLErrorDomain", -1009, "offline"});
    auto page = pushPage("https://evil.example.com/x.html");
    ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
    ASSERT_TRUE(page->webView()->simulateNavigation(kMarked));
    ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
    EXPECT_EQ(page->webView()->documentURL(), "https://evil.example.com/x.html");
    EXPECT_FALSE(page->webView()->simulateNavigation(actionLink({{"type", 9}, {"data", {{"dialog_id", 300}}}})));
    EXPECT_EQ(shown(), page);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
}

TEST_F(MVWebPageTest, BackWalksThePageHistoryBeforePopping) {
    ui::WebView::setPage(kMarked, "<title>one</title><a href=\"two.html\">two</a>");
    ui::WebView::setPage("https://www.moravin.com/vosel/web/two.html", "<title>two</title>");
    auto page = pushPage(kPage);
    ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
    ASSERT_TRUE(page->webView()->simulateNavigation("https://www.moravin.com/vosel/web/two.html"));
    ASSERT_TRUE(loop().runUntil([&] { return !page->webView()->isLoading(); }));
    ASSERT_TRUE(page->webView()->canGoBack());

    auto back = left(*page);
    ASSERT_TRUE(back);
    ASSERT_TRUE(driver->tap(back));
    EXPECT_EQ(shown(), page);
    EXPECT_EQ(page->webView()->request()->url, kMarked);
    ASSERT_TRUE(driver->tap(back));
    EXPECT_TRUE(nothingOpened());
}

TEST_F(MVWebPageTest, LinkMessagePageSharesInsteadOfOpeningTheBrowser) {
    auto page = std::make_shared<MVLinkMessageWebViewController>(
        MVLinkMessage{"https://news.example.com/a b.html", std::string("新闻")});
    navigation->pushViewController(page, false);
    driver->settle();
    EXPECT_TRUE(page->showShareButton());
    EXPECT_EQ(page->url(), "https://news.example.com/a%20b.html");
    auto share = right(*page);
    ASSERT_TRUE(share);
    pressUndrawn(share);
    ASSERT_EQ(services->shares.size(), 1u);
    EXPECT_EQ(stringValueForKey(services->shares[0], "url"), "https://news.example.com/a b.html");
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}

TEST_F(MVWebPageTest, BrowserOpensOnlyWebAddresses) {
    auto page = pushPage("moravin-vaxo-kids://jump/?dialog_id=3", "x");
    page->onSafari();
    auto script = pushPage("javascript:alert(1)", "y");
    script->onSafari();
    EXPECT_TRUE(platform::Application::shared().openedURLs().empty());
}

TEST_F(MVWebPageTest, StaticPagesByTypeEditionAndLanguage) {
    const bool teacher = kTestEdition == TestEdition::Teacher;
    struct Case {
        int64_t type;
        std::string chinese;
        std::string other;
        std::optional<std::string> title;
    } cases[] = {
        {1, teacher ? "help/standard_cn.html" : "vosel/web/moravin/help/student_guide.html",
         teacher ? "help/standard_en.html" : "vosel/web/moravin/help/student_guide_en.html",
         std::string(teacher ? "常见问题" : "使用帮助")},
        {2, "vosel/web/moravin/help/moravin.html", "vosel/web/moravin/help/moravin_en.html", "申请成为老师"},
        {3, "vosel/web/moravin/help/sign_rtc.html", "vosel/web/moravin/help/sign_rtc_en.html", "什么是打卡"},
        {4, "vosel/web/moravin/help/guideline.html", "vosel/web/moravin/help/guideline_en.html", "老师申请指南"},
        {5, "vosel/web/moravin/help/disclaimer.html", "vosel/web/moravin/help/disclaimer.html", "免责声明"},
        {6, "vosel/web/moravin/help/dakagroup.html", "vosel/web/moravin/help/dakagroup_en.html", "什么是打卡群"},
        {7, "help/salaryrules.html", "help/salaryrules_en.html", "收入规则"},
        {8, "vosel/web/moravin/help/order.html", "vosel/web/moravin/help/order_en.html", "预约说明"},
        {9, "vosel/web/moravin/help/course.html", "vosel/web/moravin/help/course_en.html", "课程说明"},
        {10, "vosel/web/moravin/help/coursetem.html", "vosel/web/moravin/help/coursetem_en.html", "如何写课程简介？"},
        {11, "vosel/web/market/ad.html", "vosel/web/market/ad.html", std::nullopt},
        {12, "vosel/web/moravin/help/incomerule.html", "vosel/web/moravin/help/incomerule_en.html", std::nullopt},
        {13, "vosel/web/moravin/help/courserule.html", "vosel/web/moravin/help/courserule_en.html", std::nullopt},
        {14, "vosel/web/moravin/help/percentage.html", "vosel/web/moravin/help/percentage_en.html", std::nullopt},
        {15, "vosel/web/moravin/help/bdcoop1.html", "vosel/web/moravin/help/bdcoop_en1.html", std::nullopt},
        {16, "vosel/web/moravin/help/goal.html", "vosel/web/moravin/help/goal_en.html", std::nullopt},
    };
    for (bool chinese : {true, false}) {
        setChinese(chinese);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(c.type) + (chinese ? " zh" : " en"));
            auto page = MVWebPageJumpHelper::getWithType(c.type);
            ASSERT_TRUE(page);
            EXPECT_EQ(page->suffix, chinese ? c.chinese : c.other);
            if (chinese)
                EXPECT_EQ(page->title, c.title);
            else
                EXPECT_EQ(page->title.has_value(), c.title.has_value());
        }
    }
    EXPECT_FALSE(MVWebPageJumpHelper::getWithType(0));
    EXPECT_FALSE(MVWebPageJumpHelper::getWithType(17));
}

TEST_F(MVWebPageTest, StaticPageIsPushedMarkedWithItsTitle) {
    MVWebPageJumpHelper::pushStaticWebPageWithType(5);
    auto page = std::dynamic_pointer_cast<MVActionWebViewController>(shown());
    ASSERT_TRUE(page);
    EXPECT_TRUE(shownWasPushed());
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
    EXPECT_EQ(page->url(), "https://www.moravin.com/vosel/web/moravin/help/disclaimer.html?inmoravin=1");
    EXPECT_EQ(page->title(), "免责声明");

    // Program pages open their web programs unmarked.
    navigation->popToRootViewControllerAnimated(false);
    driver->settle();
    MVWebPageJumpHelper::pushWebPageWithURLString("https://www.moravin.com/prog.html", std::nullopt, false);
    page = std::dynamic_pointer_cast<MVActionWebViewController>(shown());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->url(), "https://www.moravin.com/prog.html");
}

} // namespace
