// WeChat's side in the demo service: a code is exchanged once and only with the application's secret, a social
// sign-in needs a token issued for that very open id, the link between a WeChat user and an account survives a
// restart, and the pages take only the registered application and show what they received as text.

#include "DemoSocial.h"
#include "DemoService.h"
#include "DemoSignature.h"

#include "Base/QBHttpRequest/MVHttpRequest.h"

#include "support/DemoApiClient.h"
#include "support/DemoClient.h"
#include "support/FakeServices.h"
#include "support/PlatformTest.h"

#include "platform/Md5.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <regex>
#include <string>

using nlohmann::json;

namespace {

// Plays both the browser and the application against a running demo service. A sign-in test opens
// a consent page, cuts the code or the token out of the returned HTML with a regular expression,
// and ends with a signed request to account/thirdparty. WeChat takes one step more, so its helpers
// chain as allow(), exchange(), signInWith(), while QQ's page gives the open id and token at once.
// The share tests post a message under a request id and then open the page for that id. The state
// directory outlives a restart, so start() can be called again in mid-test.
constexpr char kSocialSalt[] = "Sc1rT2vLm4Np6Wx0Yb3z";
constexpr char kAppId[] = "wx90c1e67fd2a84c05";
constexpr char kSecret[] = "e2186c63af1bd231d0e454e3930d5df3";

class DemoSocialTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        testing_support::FakeAccountService::install();
        // The same salt goes to the service in start(); the override sits in the shared settings
        // until TearDown() clears it.
        platform::Settings::shared().set("sign_salt", kSocialSalt);
        start();
    }
    void TearDown() override {
        service.stop();
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Serves as first start and as restart: it stops what runs, then starts on the same state
    // directory.
    void start() {
        service.stop();
        demo::DemoServiceOptions options;
        service.start(state.path(), MORAVIN_DEMO_FIXTURES_DIR, kSocialSalt, std::move(options));
    }

    // A new connection for each call, so none still points at a service that start() has replaced.
    std::unique_ptr<httplib::SSLClient> client() const { return testing_support::demoConnection(*service); }

    std::pair<int, std::string> get(const std::string& path) const {
        // No answer gives status 0, which fails a check for 200 and also one for 400 or more, so a
        // dead service is not taken for a refusal.
        auto reply = client()->Get(path);
        return reply ? std::pair{reply->status, reply->body} : std::pair{0, std::string()};
    }

    json post(const std::string& suffix, const json& parameters) const {
        return testing_support::demoPostSigned(*client(), kSocialSalt, suffix, MVHttpRequest::signedBody(parameters));
    }

    // What "同意" on the authorisation page gives: the code in the way back.
    std::string allow(const std::string& user = {}) const {
        const std::string query = "request=0123456789abcdef&appid=" + std::string(kAppId) + "&state=42";
        EXPECT_EQ(get("/social/wechat/auth?" + query + "&scope=snsapi_userinfo").first, 200);
        std::string path = "/social/wechat/auth/allow?" + query;
        // The name goes into the query unescaped, so it has to be URL-safe; without one the
        // service picks the user itself.
        if (!user.empty())
            path += "&user=" + user;
        auto [status, page] = get(path);
        std::smatch match;
        static const std::regex kCode("code=([0-9a-f]{32})");
        // EXPECT, since ASSERT cannot be used in a function that returns a value. With no match
        // the caller gets an empty code, which exchange() cannot turn into a token.
        EXPECT_EQ(status, 200);
        EXPECT_TRUE(std::regex_search(page, match, kCode)) << page;
        return match.empty() ? std::string() : match[1].str();
    }

    json exchange(const std::string& code, const std::string& secret = kSecret,
                  const std::string& appId = kAppId) const {
        // A refusal also comes with status 200; the callers tell it by errcode in the body.
        auto [status, body] = get("/sns/oauth2/access_token?appid=" + appId + "&secret=" + secret + "&code=" + code +
                                  "&grant_type=authorization_code");
        EXPECT_EQ(status, 200);
        return json::parse(body, nullptr, false);
    }

    json signInWith(const std::string& openId, const std::string& accessToken) const {
        return post("account/thirdparty",
                    {{"mid", 0}, {"opentype", 2}, {"openid", openId}, {"openkey", ""}, {"access_token", accessToken}});
    }

    testing_support::TempDir state;
    testing_support::DemoServiceRun service;
};

} // namespace

TEST_F(DemoSocialTest, ACodeIsExchangedOnceAndOnlyWithTheApplicationsSecret) {
    const std::string code = allow();
    // The code is real in both refusals, so the secret (40125) and the appid (40013) are each what
    // is turned down.
    EXPECT_EQ(exchange(code, "0000000000000000000000000000000").value("errcode", 0), 40125);
    EXPECT_EQ(exchange(code, kSecret, "wx0000000000000000").value("errcode", 0), 40013);
    // Refusals before the code is looked at leave it good.
    auto granted = exchange(code);
    EXPECT_FALSE(granted.value("openid", "").empty()) << granted.dump();
    EXPECT_EQ(granted.value("access_token", "").size(), 64u);
    EXPECT_EQ(exchange(code).value("errcode", 0), 40029) << "a code serves one exchange";
    EXPECT_EQ(exchange("").value("errcode", 0), 40029);
}

TEST_F(DemoSocialTest, ASocialSignInNeedsATokenIssuedForThatOpenIdAndKeepsItsAccount) {
    auto first = exchange(allow());
    const std::string openId = first.value("openid", "");
    auto other = exchange(allow("Bob"));
    // Were the two open ids equal, Bob's token would not be another's and its refusal below would
    // prove nothing.
    ASSERT_NE(openId, other.value("openid", ""));

    // Another's token, a token of no one, no token: refused.
    for (const auto& token : {other.value("access_token", ""), std::string(64, 'a'), std::string()}) {
        auto refused = signInWith(openId, token);
        // The default is 1 here and 0 where success is expected, so an answer without ret fails
        // either way.
        EXPECT_NE(refused.value("ret", 1), 1) << refused.dump();
    }
    auto signedIn = signInWith(openId, first.value("access_token", ""));
    ASSERT_EQ(signedIn.value("ret", 0), 1) << signedIn.dump();
    const int64_t mid = signedIn["data"].value("mid", int64_t{0});
    EXPECT_GT(mid, 0);
    EXPECT_FALSE(signedIn["data"].value("token", "").empty());
    EXPECT_EQ(signedIn["data"]["member_info"].value("name", ""), "小鸥");
    // The account has no password: the secret that stands in for one comes with each sign-in.
    const std::string secret = signedIn["data"].value("pw", "");
    EXPECT_EQ(secret.size(), 16u) << signedIn.dump();

    // The link survives a restart: the same WeChat user signs in to the same account, another gets one of its own.
    start();
    // A fresh code and token: the match with mid then rests on the open id, not on a token kept
    // from before.
    auto again = exchange(allow());
    auto signedInAgain = signInWith(again.value("openid", ""), again.value("access_token", ""));
    EXPECT_EQ(signedInAgain["data"].value("mid", int64_t{0}), mid);
    // The same secret as before the restart, so it is not made anew at each sign-in.
    EXPECT_EQ(signedInAgain["data"].value("pw", ""), secret);
    auto bob = exchange(allow("Bob"));
    const int64_t bobMid =
        signInWith(bob.value("openid", ""), bob.value("access_token", ""))["data"].value("mid", int64_t{0});
    // A failed sign-in gives 0, which would differ from mid as well, so the next check needs this
    // one.
    EXPECT_GT(bobMid, 0);
    EXPECT_NE(bobMid, mid);
}

TEST_F(DemoSocialTest, PagesTakeOnlyTheRegisteredApplicationAndShowWhatTheyGotAsText) {
    const std::string request = "0123456789abcdef";
    auto posted = client()->Post("/social/wechat/message",
                                 json{{"request", request},
                                      {"appid", kAppId},
                                      {"scene", 0},
                                      {"kind", "webpage"},
                                      {"title", "<a href=\"javascript:x()\">t</a>"},
                                      {"description", "d"},
                                      {"thumb", "ffd8ff"},
                                      {"url", "https://m.example/x"}}
                                     .dump(),
                                 "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    auto [status, page] = get("/social/wechat/share?request=" + request + "&appid=" + kAppId);
    EXPECT_EQ(status, 200);
    // Escaped, the quote and the bracket become entities, so this raw run cannot appear. Its
    // absence would also hold on a page with no title, which is why the next check looks for the
    // escaped tag.
    EXPECT_EQ(page.find("javascript:x()\">"), std::string::npos) << "the title is text, not markup";
    EXPECT_NE(page.find("&lt;a href="), std::string::npos) << page;
    // The link sits in HTML, so its ampersand is escaped as well. In WeChat's own codes ret -2
    // means that the user cancelled.
    EXPECT_NE(page.find(std::string("wx90c1e67fd2a84c05://share/?request=") + request + "&amp;ret=-2"),
              std::string::npos);

    // Each has something wrong: another appid, a request id of the wrong form, a well-formed one
    // with no message, a state that decodes to a quote and brackets, an unknown scope, and an
    // appid that, used as the scheme of the link back, would make it a script.
    const std::vector<std::string> refused = {
        "/social/wechat/share?request=" + request + "&appid=wx0000000000000000",
        "/social/wechat/share?request=ABC&appid=" + std::string(kAppId),
        "/social/wechat/share?request=fedcba9876543210&appid=" + std::string(kAppId),
        "/social/wechat/auth?request=" + request + "&appid=" + kAppId + "&scope=snsapi_userinfo&state=%22%3E%3Cx",
        "/social/wechat/auth?request=" + request + "&appid=" + kAppId + "&scope=other&state=1",
        "/social/wechat/auth?request=" + request + "&appid=javascript&scope=snsapi_userinfo&state=1",
    };
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_GE(get(path).first, 400);
    }
    // A message of another application, or with a thumbnail that is not hexadecimal, is not kept.
    for (const auto& message : {json{{"request", request}, {"appid", "wx0000000000000000"}, {"thumb", ""}},
                                json{{"request", request}, {"appid", kAppId}, {"thumb", "zz"}}}) {
        auto reply = client()->Post("/social/wechat/message", message.dump(), "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
    }
}

TEST_F(DemoSocialTest, AQQSignInNeedsTheTokenQQHandedBackForThatOpenIdAndTheApplicationsId) {
    ASSERT_EQ(get("/social/qq/auth?request=0123456789abcdef&appid=1107732615").first, 200);
    auto [status, page] = get("/social/qq/auth/allow?request=0123456789abcdef&appid=1107732615");
    ASSERT_EQ(status, 200);
    std::smatch match;
    // The link back is matched as HTML, hence the escaped ampersand. QQ's token has 32 digits
    // where WeChat's has 64.
    static const std::regex kBack("openid=([0-9a-f]{32})&amp;access_token=([0-9a-f]{32})");
    ASSERT_TRUE(std::regex_search(page, match, kBack)) << page;
    const std::string openId = match[1].str(), token = match[2].str();
    // openkey carries the application's id for QQ; signInWith() leaves it empty for WeChat.
    auto signIn = [&](const std::string& id, const std::string& key, const std::string& openKey) {
        return post("account/thirdparty",
                    {{"mid", 0}, {"opentype", 1}, {"openid", id}, {"openkey", openKey}, {"access_token", key}});
    };
    // The open id and token are real, so the application's id alone is wrong; the next line puts
    // that right and changes the open id.
    EXPECT_NE(signIn(openId, token, "1234567890").value("ret", 1), 1) << "made for another application";
    EXPECT_NE(signIn(std::string(32, '0'), token, "1107732615").value("ret", 1), 1) << "another open id";
    // A WeChat token is no QQ token.
    auto weChat = exchange(allow());
    // The pair is valid for opentype 2, so sending it as 1 is what gets it refused.
    EXPECT_NE(signIn(weChat.value("openid", ""), weChat.value("access_token", ""), "1107732615").value("ret", 1), 1);
    auto signedIn = signIn(openId, token, "1107732615");
    ASSERT_EQ(signedIn.value("ret", 0), 1) << signedIn.dump();
    EXPECT_EQ(signedIn["data"]["member_info"].value("name", ""), "小禾");
    EXPECT_GE(get("/social/qq/auth?request=0123456789abcdef&appid=1234567890").first, 400);
}

TEST_F(DemoSocialTest, QQsAndWeibosPagesShowWhatTheyGotAsTextAndReturnOnlyToTheApplication) {
    const std::string request = "0123456789abcdef";
    auto posted = client()->Post("/social/qq/message",
                                 json{{"request", request}, {"appid", "1107732615"}, {"preview", "ffd8ff"}}.dump(),
                                 "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 200);
    auto [qqStatus, qqPage] = get("/social/qq/share?request=" + request + "&appid=1107732615&title=T&url=u");
    EXPECT_EQ(qqStatus, 200);
    // ffd8ff is six digits, so three bytes: too few for a picture, and the page gives the size
    // instead.
    EXPECT_NE(qqPage.find("预览图：无法识别，3 字节"), std::string::npos) << qqPage;
    // Another application's preview, or one that is not hexadecimal, is not kept.
    for (const auto& message : {json{{"request", request}, {"appid", "1234567890"}, {"preview", ""}},
                                json{{"request", request}, {"appid", "1107732615"}, {"preview", "zz"}}}) {
        auto reply = client()->Post("/social/qq/message", message.dump(), "application/json");
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, 400);
    }

    auto [status, page] = get("/social/weibo/share?request=" + request +
                              "&appkey=517306642&text=%3Ca%20href%3D%22javascript%3Ax()%22%3Et%3C%2Fa%3E");
    EXPECT_EQ(status, 200);
    EXPECT_EQ(page.find("javascript:x()\">"), std::string::npos) << "the text is text, not markup";
    // The appkey follows wb in the scheme, so the link leads back to the application that asked.
    EXPECT_NE(page.find("wb517306642://response/?request=" + request + "&amp;kind=send&amp;status=0"),
              std::string::npos)
        << page;
    auto [authStatus, auth] = get("/social/weibo/auth?request=" + request + "&appkey=517306642");
    EXPECT_EQ(authStatus, 200);
    // Weibo's page carries the token at once, with no allow step; the same address with /allow is
    // among the refusals below.
    EXPECT_TRUE(std::regex_search(auth, std::regex("kind=auth&amp;status=0&amp;access_token=[0-9a-f]{32}"))) << auth;
    const std::vector<std::string> refused = {"/social/weibo/share?request=" + request + "&appkey=1",
                                              "/social/weibo/share?request=ABC&appkey=517306642",
                                              "/social/weibo/auth/allow?request=" + request + "&appkey=517306642"};
    for (const auto& path : refused) {
        SCOPED_TRACE(path);
        EXPECT_GE(get(path).first, 400);
    }
}
