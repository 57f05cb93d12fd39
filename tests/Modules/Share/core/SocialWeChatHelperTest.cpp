// The WeChat helper over the kit's fake: every message kind to both scenes, the share responses, payment returns
// left to the payment helper, and sign-in with its state check and the code exchanged at a scripted HTTPS
// service.

#include "Share/QBSocialArgumentProcess.h"
#include "Share/QBSocialWeChatHelper.h"

#include "support/FakeService.h"
#include "support/LogCapture.h"
#include "support/PlatformTest.h"

#include "platform/Application.h"
#include "platform/Settings.h"
#include "platform/StringTable.h"
#include "platform/kits/WeChatSocialKit.h"
#include "platform/net/HttpClient.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using nlohmann::json;
using platform::WeChatMediaMessage;
using platform::WeChatSocialKit;
using platform::WeChatSocialKitFake;
using testing_support::FakeReply;
using testing_support::FakeService;

namespace {

// Doubles as the scheme of the return addresses the tests build by hand, so changing it means
// changing the upper-case spelling used further down too.
constexpr char kAppId[] = "wx90c1e67fd2a84c05";
constexpr char kSecret[] = "e2186c63af1bd231d0e454e3930d5df3";
// The path the scripted service answers on and under which the tests count exchange requests.
constexpr char kTokenPath[] = "/sns/oauth2/access_token";

// Has no comparison operator, so tests check its fields one by one. An absent text and an empty
// one are different results.
struct ShareResult {
    bool success = false;
    std::optional<std::string> text;
};

struct SignInResult {
    bool success = false;
    std::optional<std::string> text, openId, accessToken, extraKey;
};

ui::ImageRef picture(double width, double height) {
    return ui::Image::withColor(ui::Color::fromHex(0x3C8CE7), ui::Size{width, height});
}

} // namespace

// Shares and sign-ins go out through the helper and are read back from the kit's fake; answers
// return through the application's handler or straight into the helper. Only tests that exchange a
// code start the HTTPS service, and those have to run the loop before the result shows up in
// signIns.
class SocialWeChatHelperTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // Fixes the language, as the expected texts are written out in Chinese.
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        kit = WeChatSocialKitFake::installed();
        QBSocialWeChatHelper::registerAppWithAppId(kAppId, kSecret);
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return QBSocialWeChatHelper::handleOpenURL(url); });
    }

    // The HTTP client and the settings are shared by all tests. The trusted certificate file and
    // the service address set by startTokenService() are therefore undone here, or a later test
    // would still point at a service that is gone.
    void TearDown() override {
        platform::Application::shared().setReturnURLHandler(nullptr);
        service.reset();
        platform::HttpClient::shared()->setCaFile({});
        platform::Settings::shared().clearOverrides();
        PlatformTest::TearDown();
    }

    // Three steps belong together: start a TLS service, make the client trust the test authority
    // that signed its certificate, and point the helper's base address at it. A test that wants
    // one of them different changes it after this call.
    void startTokenService() {
        service = std::make_unique<FakeService>(FakeService::Transport::Tls);
        platform::HttpClient::shared()->setCaFile(testing_support::TestPki::instance().caFile);
        platform::Settings::shared().set("wechat_api_base", service->baseUrl());
    }

    QBSocialShareFinishBlock recordShare() {
        return [this](bool success, const std::optional<std::string>& text) { shares.push_back({success, text}); };
    }

    // Appends to the same signIns whichever sign-in it was made for, so a late report from an
    // older sign-in shows up there as an extra entry.
    QBSocialSignInFinishBlock recordSignIn() {
        return [this](bool success, const std::optional<std::string>& text, const std::optional<std::string>& openId,
                      const std::optional<std::string>& token, const std::optional<std::string>& extra) {
            signIns.push_back({success, text, openId, token, extra});
        };
    }

    // WeChat returns with this address, as the phone hands it to the application.
    bool returnWith(const std::string& url) { return platform::Application::shared().openedFromApplication(url, "t"); }

    // Signs in up to WeChat's authorisation page; the state the helper drew.
    std::string startSignIn() {
        QBSocialWeChatHelper::signInWeChatWithViewController(nullptr, recordSignIn());
        EXPECT_TRUE(kit->authInFlight().has_value());
        // EXPECT lets the test go on after a failure, so an empty state is returned when nothing
        // is in flight instead of reading an empty optional.
        return kit->authInFlight() ? kit->authInFlight()->request.state : std::string();
    }

    // Needs at least one sent message, as back() on an empty list is undefined; callers assert the
    // count first.
    const WeChatMediaMessage& lastMessage() const { return kit->sentMessages().back().request.message; }
    int lastScene() const { return kit->sentMessages().back().request.scene; }

    std::shared_ptr<WeChatSocialKitFake> kit;
    // Null until startTokenService() runs.
    std::unique_ptr<FakeService> service;
    std::vector<ShareResult> shares;
    std::vector<SignInResult> signIns;
};

TEST_F(SocialWeChatHelperTest, EachMessageKindGoesToItsSceneWithItsPayload) {
    using Kind = WeChatMediaMessage::Kind;
    // Far larger than a thumbnail may be, so the size check below only passes if the helper
    // shrinks or recompresses it.
    const auto thumb = picture(1000, 500);
    const std::string page = "https://www.moravin.com/vosel/web/share/boke/boke.html?id=7";
    const std::string audio = "https://cdn.moravin.com/a.m4a";
    const std::string png = *picture(60, 40)->pngData();
    // The call is stored as a function so that entry points with different parameters can run
    // through one loop. The lambdas hold references to the locals above, which outlive the loop.
    struct Case {
        std::string name;
        std::function<void()> send;
        Kind kind;
        int scene;
        std::string description;
    };
    auto done = recordShare();
    // Scene 0 is a chat and 1 the timeline. An empty expected description marks calls that take
    // none, whereas the general link call with scene 1 still has to pass its description on.
    const std::vector<Case> cases = {
        {"link to a chat", [&] { QBSocialWeChatHelper::sendLinkToSessionWithUrlString(page, "T", "D", thumb, done); },
         Kind::WebPage, 0, "D"},
        {"link to the timeline, no description",
         [&] { QBSocialWeChatHelper::sendLinkToTimelineWithUrlString(page, "T", thumb, done); }, Kind::WebPage, 1, ""},
        {"link with scene 1 keeps its description",
         [&] { QBSocialWeChatHelper::sendLinkWithUrlString(page, "T", "D", thumb, 1, done); }, Kind::WebPage, 1, "D"},
        {"music to a chat",
         [&] { QBSocialWeChatHelper::sendAudioToSessionWithUrlString(page, "T", "D", thumb, audio, done); },
         Kind::Music, 0, "D"},
        {"music to the timeline",
         [&] { QBSocialWeChatHelper::sendAudioToTimelineWithUrlString(page, "T", "D", thumb, audio, done); },
         Kind::Music, 1, "D"},
        {"video to a chat", [&] { QBSocialWeChatHelper::sendVideoToSessionWithUrlString(page, "T", "D", thumb, done); },
         Kind::Video, 0, "D"},
        {"video to the timeline",
         [&] { QBSocialWeChatHelper::sendVideoToTimelineWithUrlString(page, "T", "D", thumb, done); }, Kind::Video, 1,
         "D"},
        {"image to a chat", [&] { QBSocialWeChatHelper::sendImageToSessionWithImageData(png, done); }, Kind::Image, 0,
         ""},
        {"image to the timeline", [&] { QBSocialWeChatHelper::sendImageToTimelineWithImageData(png, done); },
         Kind::Image, 1, ""},
        {"emoticon to a chat", [&] { QBSocialWeChatHelper::sendEmoticonToSessionWithImageData(png, done); },
         Kind::Emoticon, 0, ""},
        {"emoticon to the timeline", [&] { QBSocialWeChatHelper::sendEmoticonWithImageData(png, 1, done); },
         Kind::Emoticon, 1, ""},
        {"application message to a chat",
         [&] { QBSocialWeChatHelper::sendAppExtendLinkWithUrlString(page, "T", "D", thumb, 0, done); }, Kind::AppExtend,
         0, "D"},
        {"application message to the timeline",
         [&] { QBSocialWeChatHelper::sendAppExtendLinkWithUrlString(page, "T", "D", thumb, 1, done); }, Kind::AppExtend,
         1, "D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake's list keeps growing over the cases, so each one is measured against the count
        // before it and must add exactly one message.
        const size_t before = kit->sentMessages().size();
        c.send();
        ASSERT_EQ(kit->sentMessages().size(), before + 1);
        const auto& m = lastMessage();
        // False marks the request as a media message and not a plain text one.
        EXPECT_FALSE(kit->sentMessages().back().request.bText);
        EXPECT_EQ(m.kind, c.kind);
        EXPECT_EQ(lastScene(), c.scene);
        EXPECT_EQ(m.description, c.description);
        // Every thumbnail is JPEG within WeChat's limit, the picture kinds' made from their own data.
        ASSERT_GE(m.thumbData.size(), 3u);
        EXPECT_EQ(m.thumbData.substr(0, 3), "\xFF\xD8\xFF");
        // The limit comes from the helper's own constant, so the test follows it if it changes.
        EXPECT_LE(m.thumbData.size(), QBSocialArgumentProcess::kWxThumbDataLength);
        switch (c.kind) {
        case Kind::WebPage:
            EXPECT_EQ(m.title, "T");
            EXPECT_EQ(m.webpageUrl, page);
            break;
        case Kind::Music:
            // The page goes into both page fields and the audio address into both data fields.
            // Swapping them would open the sound file where the page belongs.
            EXPECT_EQ(m.musicUrl, page);
            EXPECT_EQ(m.musicLowBandUrl, page);
            EXPECT_EQ(m.musicDataUrl, audio);
            EXPECT_EQ(m.musicLowBandDataUrl, audio);
            break;
        case Kind::Video:
            EXPECT_EQ(m.videoUrl, page);
            EXPECT_EQ(m.videoLowBandUrl, page);
            break;
        case Kind::Image:
        case Kind::Emoticon:
            EXPECT_EQ(m.title, "");
            // The full picture must stay the original PNG even though its thumbnail was converted
            // to JPEG.
            EXPECT_EQ(m.imageData, png);
            break;
        case Kind::AppExtend:
            // An application message carries fixed extension info and a fixed store address
            // whatever page the caller passes, which is why page is not expected in any field
            // here.
            EXPECT_EQ(m.extInfo, "jump/?teacher_id=100208");
            EXPECT_EQ(m.url, "https://itunes.apple.com/app/id1200000000") << "the store page, not the given address";
            // Uses the count constructor because a string built from a literal would end at its
            // first null byte; the length of 1024 is part of the check.
            EXPECT_EQ(m.fileData, std::string(1024, '\0'));
            break;
        }
    }
    // Thirteen shares were started, each displacing the one before, and not one block may have
    // run, whether displaced or still waiting.
    EXPECT_TRUE(shares.empty()) << "nothing reports before WeChat answers";
}

TEST_F(SocialWeChatHelperTest, TitlesAndDescriptionsAreCutToWeChatsLimits) {
    // Plain ASCII, so bytes and characters coincide: 600 become 512 and 1100 become 1024.
    const std::string title(600, 'a');
    const std::string description(1100, 'b');
    QBSocialWeChatHelper::sendLinkToSessionWithUrlString("https://m.example/x", title, description, nullptr,
                                                         recordShare());
    ASSERT_EQ(kit->sentMessages().size(), 1u);
    EXPECT_EQ(lastMessage().title, std::string(512, 'a'));
    EXPECT_EQ(lastMessage().description, std::string(1024, 'b'));
    EXPECT_TRUE(lastMessage().thumbData.empty()) << "no thumbnail given, none sent";
}

TEST_F(SocialWeChatHelperTest, ShareResponsesMapToSuccessOrTheirText) {
    struct Case {
        std::string name;
        int errCode;
        std::optional<std::string> errStr;
        ShareResult expected;
    };
    // Code -2 drops the text even though one came along, -3 passes it on, and -1 without a text
    // stays without one: the helper fills in no default for a share response.
    const std::vector<Case> cases = {
        {"sent", 0, std::nullopt, {true, std::nullopt}},
        {"cancelled in WeChat: no text", -2, std::string("用户取消"), {false, std::nullopt}},
        {"another error: WeChat's text", -3, std::string("发送失败"), {false, std::string("发送失败")}},
        {"an error without text", -1, std::nullopt, {false, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shares.clear();
        QBSocialWeChatHelper::sendLinkToSessionWithUrlString("https://m.example/x", "T", "D", nullptr, recordShare());
        // The address is made while the share is in flight, since it has to name that request; it
        // is kept so that it can be played twice.
        const std::string back = kit->shareReturnURL(c.errCode, c.errStr);
        ASSERT_TRUE(returnWith(back));
        ASSERT_EQ(shares.size(), 1u);
        EXPECT_EQ(shares[0].success, c.expected.success);
        EXPECT_EQ(shares[0].text, c.expected.text);
        // The same address again is no answer: the share ended.
        EXPECT_FALSE(returnWith(back));
        EXPECT_EQ(shares.size(), 1u);
    }
}

TEST_F(SocialWeChatHelperTest, ARefusedShareFailsAtOnceAndALateAnswerReportsNothing) {
    // Without WeChat the kit refuses the message, and the helper must report that before the call
    // returns, as no loop is run here.
    kit->setInstalled(false);
    QBSocialWeChatHelper::sendLinkToSessionWithUrlString("https://m.example/x", "T", "D", nullptr, recordShare());
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_FALSE(shares[0].success);
    EXPECT_EQ(shares[0].text, std::optional<std::string>("分享失败"));
    // Installed again, so the next refusal can only come from the message's address.
    kit->setInstalled(true);

    // A text-only or malformed message is refused by the kit the same way.
    QBSocialWeChatHelper::sendLinkToSessionWithUrlString("javascript:alert(1)", "T", "D", nullptr, recordShare());
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(shares[1].text, std::optional<std::string>("分享失败"));

    // A newer share takes the older one's place: the older one's answer is not taken and reports nowhere.
    shares.clear();
    QBSocialWeChatHelper::sendLinkToSessionWithUrlString("https://m.example/1", "T", "D", nullptr, recordShare());
    // Made before the second share starts, so it names the first request. When it arrives the
    // second is in flight and the names no longer match.
    const std::string first = kit->shareReturnURL(0);
    QBSocialWeChatHelper::sendLinkToSessionWithUrlString("https://m.example/2", "T", "D", nullptr, recordShare());
    EXPECT_FALSE(returnWith(first));
    EXPECT_TRUE(shares.empty());
    // This answers the share now in flight, the second one. Exactly one success afterwards shows
    // that declining the older answer did not disturb it.
    ASSERT_TRUE(kit->finishShare(0));
    runUntilIdle();
    ASSERT_EQ(shares.size(), 1u);
    EXPECT_TRUE(shares[0].success);
}

TEST_F(SocialWeChatHelperTest, AddressesThatAreNotAnAnswerAreDeclined) {
    // This share stays in flight for the whole test, so a decline below is due to the address and
    // not to a lack of anything to answer.
    QBSocialWeChatHelper::sendLinkToSessionWithUrlString("https://m.example/x", "T", "D", nullptr, recordShare());
    const std::string id = kit->messageInFlight()->requestId;
    // After the payment address each entry spoils one thing: the scheme, the request id, a missing
    // code, a code in letters, a repeated code, a code of twenty digits that no 64-bit integer
    // holds, a text that is not valid UTF-8, an excessive length, and an unknown host.
    const std::vector<std::string> declined = {
        // A payment's return is the payment helper's, even one shaped like a share's answer.
        std::string(kAppId) + "://pay/?returnKey=wx1&ret=0",
        "wx0000000000000000://share/?request=" + id + "&ret=0",
        std::string(kAppId) + "://share/?request=0000000000000000&ret=0",
        std::string(kAppId) + "://share/?request=" + id,
        std::string(kAppId) + "://share/?request=" + id + "&ret=zero",
        std::string(kAppId) + "://share/?request=" + id + "&ret=0&ret=-2",
        std::string(kAppId) + "://share/?request=" + id + "&ret=99999999999999999999",
        std::string(kAppId) + "://share/?request=" + id + "&ret=0&errStr=%FF%FE",
        std::string(kAppId) + "://share/?request=" + id + "&ret=0&pad=" + std::string(5000, 'x'),
        std::string(kAppId) + "://elsewhere/?request=" + id + "&ret=0",
    };
    for (const auto& url : declined) {
        // Shortened because one entry is over 5000 characters long.
        SCOPED_TRACE(url.substr(0, 120));
        EXPECT_FALSE(QBSocialWeChatHelper::handleOpenURL(url));
    }
    EXPECT_TRUE(shares.empty());
    // A declined address must also leave the share waiting, or the real answer would come too
    // late.
    EXPECT_TRUE(kit->messageInFlight().has_value());
    // WeChat opening the application from an application message: its extension info is only logged.
    {
        // The capture lives only in this block, so it sees just the lines this one address causes.
        // They must show the info percent-decoded.
        testing_support::LogCapture logs;
        EXPECT_TRUE(QBSocialWeChatHelper::handleOpenURL(std::string(kAppId) +
                                                        "://showmessage/?extInfo=jump%2F%3Fteacher_id%3D100208"));
        EXPECT_NE(logs.text().find("jump/?teacher_id=100208"), std::string::npos) << logs.text();
    }
    EXPECT_TRUE(shares.empty());
    // Upper-case scheme is the same application.
    EXPECT_TRUE(QBSocialWeChatHelper::handleOpenURL("WX90C1E67FD2A84C05://share/?request=" + id + "&ret=0"));
    // The share survived every address above and is answered only now, which also shows that those
    // were declined for their content.
    EXPECT_EQ(shares.size(), 1u);
}

TEST_F(SocialWeChatHelperTest, TheStateIsFreshRandomDecimalText) {
    std::vector<std::string> states;
    for (int i = 0; i < 3; ++i)
        states.push_back(startSignIn());
    for (const auto& state : states) {
        ASSERT_FALSE(state.empty());
        // The largest 32-bit number, 4294967295, has ten digits. These two assertions come before
        // std::stoull, which throws on empty text and on numbers too large for it.
        ASSERT_LE(state.size(), 10u);
        EXPECT_EQ(state.find_first_not_of("0123456789"), std::string::npos) << state;
        EXPECT_LE(std::stoull(state), 4294967295ull);
    }
    // The sign-ins are never answered, so each start must draw a new state instead of keeping the
    // pending one. Two equal draws in a row are possible in principle but vanishingly rare over a
    // 32-bit range.
    EXPECT_NE(states[0], states[1]);
    EXPECT_NE(states[1], states[2]);
    EXPECT_EQ(kit->sentAuths().back().request.scope, "snsapi_userinfo");
}

TEST_F(SocialWeChatHelperTest, AReturnWithoutTheSentStateIsDeclinedAndExchangesNothing) {
    startTokenService();
    // The service would grant everything. An exchange started by mistake would therefore turn up
    // as a success and a counted request, not as a quiet failure.
    service->on(kTokenPath, FakeReply::json({{"openid", "o1"}, {"access_token", "t1"}}));
    const std::string state = startSignIn();
    const std::string id = kit->authInFlight()->requestId;
    // Request id, code and result are all right, so only the state can be the reason for
    // declining.
    const std::string base = std::string(kAppId) + "://oauth/?request=" + id + "&ret=0&code=c1";
    // The state is absent, then has an extra leading digit, then is empty, then is right but given
    // twice. A doubled key is refused even when both values agree.
    for (const std::string& url :
         {base, base + "&state=1" + state, base + "&state=", base + "&state=" + state + "&state=" + state}) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(returnWith(url));
    }
    // Lets any exchange that was wrongly begun reach the service before the count is checked.
    runUntilIdle();
    EXPECT_TRUE(signIns.empty());
    EXPECT_EQ(service->requestCount(), 0u);

    // The right state is taken once; its replay finds nothing in flight and starts no second exchange.
    const std::string right = base + "&state=" + state;
    EXPECT_TRUE(returnWith(right));
    EXPECT_FALSE(returnWith(right));
    // The exchange runs over a real connection, so the result arrives through the loop. Idling
    // once more afterwards would expose a second report.
    ASSERT_TRUE(loop().runUntil([&] { return !signIns.empty(); }));
    runUntilIdle();
    ASSERT_EQ(signIns.size(), 1u);
    EXPECT_TRUE(signIns[0].success) << signIns[0].text.value_or("");
    EXPECT_EQ(service->requestsTo(kTokenPath).size(), 1u);
}

TEST_F(SocialWeChatHelperTest, AuthorisationResponsesWithoutACodeToExchangeFail) {
    struct Case {
        std::string name;
        platform::WeChatSocialResponse response;
        SignInResult expected;
    };
    platform::WeChatSocialResponse base;
    base.kind = platform::WeChatSocialResponse::Kind::Auth;
    // "right" is only a marker: the true state is drawn later by startSignIn(), and the loop below
    // puts it in. "wrong" can never match, as a state holds digits only.
    auto with = [&](int code, std::optional<std::string> text, std::optional<std::string> authCode, bool rightState) {
        auto r = base;
        r.errCode = code;
        r.errStr = std::move(text);
        r.code = std::move(authCode);
        r.state = rightState ? std::optional<std::string>("right") : std::optional<std::string>("wrong");
        return r;
    };
    // The first two fail on their code and keep or drop WeChat's text as shares do. A foreign
    // state fails even with code 0 and passes on whatever text came with it; only a grant lacking
    // its code gets the helper's own text.
    const std::vector<Case> cases = {
        {"cancelled: no text", with(-2, "用户取消", "c", true), {false, std::nullopt}},
        {"denied: WeChat's text", with(-4, "用户拒绝授权", std::nullopt, true), {false, "用户拒绝授权"}},
        {"another state: WeChat's text", with(0, "state", "c", false), {false, "state"}},
        {"another state without text", with(0, std::nullopt, "c", false), {false, std::nullopt}},
        {"granted without a code", with(0, std::nullopt, std::nullopt, true), {false, "登录失败"}},
    };
    // No reply is scripted: the service is there only so that the final count can prove no
    // exchange was attempted.
    startTokenService();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIns.clear();
        startSignIn();
        auto response = c.response;
        if (response.state == std::optional<std::string>("right"))
            response.state = QBSocialWeChatHelper::sharedManager()->random();
        // Hands the response straight to the helper, because the kit's return address would not
        // get a wrong state this far.
        QBSocialWeChatHelper::sharedManager()->onResp(response);
        ASSERT_EQ(signIns.size(), 1u);
        EXPECT_FALSE(signIns[0].success);
        EXPECT_EQ(signIns[0].text, c.expected.text);
        EXPECT_EQ(signIns[0].openId, std::nullopt);
        // Answered once: the same response again reports nothing.
        QBSocialWeChatHelper::sharedManager()->onResp(response);
        EXPECT_EQ(signIns.size(), 1u);
    }
    EXPECT_EQ(service->requestCount(), 0u);
}

TEST_F(SocialWeChatHelperTest, TheTokenReplyGivesTheOpenIdAndTokenOrFails) {
    startTokenService();
    // Well-formed JSON with 5000 objects nested in one another, closed by as many braces. It tests
    // that the depth is survived and ends as an ordinary failure.
    std::string deep;
    for (int i = 0; i < 5000; ++i)
        deep += "{\"a\":";
    deep += "1";
    for (int i = 0; i < 5000; ++i)
        deep += "}";
    struct Case {
        std::string name;
        FakeReply reply;
        SignInResult expected;
    };
    // Only the first reply succeeds. A numeric open id is not turned into text, an empty one
    // counts as missing, and the reply with status 500 has a perfect body, so there the status
    // alone must decide.
    const std::vector<Case> cases = {
        {"ok",
         FakeReply::json({{"openid", "oX1"}, {"access_token", "tok"}, {"expires_in", 7200}}),
         {true, std::nullopt, "oX1", "tok", std::nullopt}},
        {"an error reply with status 200",
         FakeReply::json({{"errcode", 40029}, {"errmsg", "invalid code"}}),
         {false, "登录失败"}},
        {"no open id", FakeReply::json({{"access_token", "tok"}}), {false, "登录失败"}},
        {"an empty open id", FakeReply::json({{"openid", ""}, {"access_token", "tok"}}), {false, "登录失败"}},
        {"an open id that is a number", FakeReply::json({{"openid", 7}, {"access_token", "tok"}}), {false, "登录失败"}},
        {"no token", FakeReply::json({{"openid", "oX1"}}), {false, "登录失败"}},
        {"not JSON", FakeReply::text("<html>oops</html>"), {false, "登录失败"}},
        {"an array", FakeReply::json(json::array({1, 2})), {false, "登录失败"}},
        {"deep JSON", FakeReply::text(deep), {false, "登录失败"}},
        {"status 500",
         FakeReply::json({{"openid", "oX1"}, {"access_token", "tok"}}).withStatus(500),
         {false, "登录失败"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        signIns.clear();
        // Forgets earlier rounds, so the single request asserted below belongs to this case. The
        // new reply has to be in place before the code is handed over.
        service->clearLog();
        service->on(kTokenPath, c.reply);
        startSignIn();
        ASSERT_TRUE(kit->finishAuth(0, std::string("code-1")));
        ASSERT_TRUE(loop().runUntil([&] { return !signIns.empty(); }));
        runUntilIdle();
        ASSERT_EQ(signIns.size(), 1u);
        const auto& got = signIns[0];
        EXPECT_EQ(got.success, c.expected.success);
        EXPECT_EQ(got.text, c.expected.text);
        EXPECT_EQ(got.openId, c.expected.openId);
        EXPECT_EQ(got.accessToken, c.expected.accessToken);
        // Empty even on success; unlike the QQ helper, this one does not pass the application id
        // back.
        EXPECT_EQ(got.extraKey, std::nullopt);
        auto requests = service->requestsTo(kTokenPath);
        // One code gives one request, also when the reply is bad: the helper does not retry.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].method, "GET");
        EXPECT_EQ(requests[0].queryValue("appid"), std::optional<std::string>(kAppId));
        EXPECT_EQ(requests[0].queryValue("secret"), std::optional<std::string>(kSecret));
        EXPECT_EQ(requests[0].queryValue("code"), std::optional<std::string>("code-1"));
        EXPECT_EQ(requests[0].queryValue("grant_type"), std::optional<std::string>("authorization_code"));
    }
}

TEST_F(SocialWeChatHelperTest, TheExchangeGoesOverHttpsOnlyAndLogsNoSecret) {
    // A plain address would carry the secret in the clear: no request at all.
    platform::Settings::shared().set("wechat_api_base", "http://127.0.0.1:9");
    startSignIn();
    ASSERT_TRUE(kit->finishAuth(0, std::string("code-1")));
    // Even though no request is sent, the test waits on the loop and does not expect the failure
    // inside finishAuth().
    ASSERT_TRUE(loop().runUntil([&] { return !signIns.empty(); }));
    EXPECT_EQ(signIns[0].text, std::optional<std::string>("登录失败"));

    // A service whose certificate is not trusted fails the same way, and the failure's log lines mask the values.
    startTokenService();
    // Has to follow startTokenService(), which had just made the client trust this service;
    // without that file the TLS handshake fails.
    platform::HttpClient::shared()->setCaFile({});
    signIns.clear();
    testing_support::LogCapture logs;
    startSignIn();
    // A distinctive code, so that searching the log for it cannot hit something else.
    ASSERT_TRUE(kit->finishAuth(0, std::string("code-secret-77")));
    ASSERT_TRUE(loop().runUntil([&] { return !signIns.empty(); }));
    runUntilIdle();
    EXPECT_FALSE(signIns[0].success);
    // The handshake breaks off before any HTTP request is sent, so neither secret nor code left
    // the client.
    EXPECT_EQ(service->requestCount(), 0u);
    EXPECT_EQ(logs.text().find(kSecret), std::string::npos) << logs.text();
    EXPECT_EQ(logs.text().find("code-secret-77"), std::string::npos) << logs.text();
}

TEST_F(SocialWeChatHelperTest, ANewerSignInMakesTheOlderExchangeReportNothing) {
    startTokenService();
    // The reply is held back so that the first exchange is still open when the second sign-in
    // starts.
    service->on(kTokenPath, FakeReply::json({{"openid", "o1"}, {"access_token", "t1"}}).heldUntilReleased());
    startSignIn();
    ASSERT_TRUE(kit->finishAuth(0, std::string("c1")));
    // Waits until the service really has the first request; otherwise it could be given the second
    // reply.
    ASSERT_TRUE(loop().runUntil([&] { return service->requestCount() == 1; }));
    std::vector<SignInResult> older;
    // Takes out what was reported before the second sign-in, which has to be nothing. Both blocks
    // write to signIns, so a later report of the first would appear there, as a second entry or
    // with the id o1.
    older.swap(signIns);

    startSignIn();
    service->on(kTokenPath, FakeReply::json({{"openid", "o2"}, {"access_token", "t2"}}));
    // Lets the outdated reply go while the new sign-in is pending, the moment at which it could be
    // mistaken for the new result.
    service->releaseHeld();
    ASSERT_TRUE(kit->finishAuth(0, std::string("c2")));
    ASSERT_TRUE(loop().runUntil([&] { return !signIns.empty(); }));
    runUntilIdle();
    EXPECT_TRUE(older.empty());
    ASSERT_EQ(signIns.size(), 1u);
    // The only result must carry the second reply's id.
    EXPECT_EQ(signIns[0].openId, std::optional<std::string>("o2"));
}
