// The Weibo helper over the kit's fake: posts through the Weibo application and Weibo's answers mapped to
// outcomes, the direct post with its single authorise-and-repeat, sign-in, and the token kept in an owner-only
// file across restarts (moved there once from the plain defaults an older version used).

#include "Share/QBSocialSinaWeiboHelper.h"

#include "support/PlatformTest.h"

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/SharedInstances.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/kits/WeiboSocialKit.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using platform::WeiboMessage;
using platform::WeiboSocialKit;
using platform::WeiboSocialKitFake;

namespace {

// Weibo's return addresses use this key behind the prefix wb as their scheme, as the hand-written
// ones below do.
constexpr char kAppKey[] = "517306642";
// Sent along with every share and sign-in; registering without it makes the helper refuse both.
constexpr char kRedirect[] = "https://www.moravin.com/sina2/callback";

// Used for both kinds of result, so one list can also check the order in which shares and sign-ins
// reported.
struct WeiboOutcome {
    bool success = false;
    std::optional<std::string> text, openId, accessToken, extraKey;

    bool operator==(const WeiboOutcome&) const = default;
};

// Fills the three sign-in fields with nothing. Failed sign-ins are expected in the same shape, so
// the tests build those with it as well.
WeiboOutcome weiboShare(bool success, std::optional<std::string> text) {
    return {success, std::move(text), std::nullopt, std::nullopt, std::nullopt};
}

} // namespace

// The tests work on three routes: a message through the Weibo application, a direct post that may
// need an authorisation first, and a sign-in. Answers come from the kit's fake, mostly through the
// loop, so runUntilIdle() stands between an answer and its check. The token outlives the helper in
// a file, which restart() makes visible.
class SocialWeiboHelperTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        kit = WeiboSocialKitFake::installed();
        QBSocialSinaWeiboHelper::registerAppWithAppId(kAppKey, kRedirect);
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return QBSocialSinaWeiboHelper::handleOpenURL(url); });
    }
    void TearDown() override {
        platform::Application::shared().setReturnURLHandler(nullptr);
        PlatformTest::TearDown();
    }

    QBSocialShareFinishBlock recordShare() {
        return [this](bool success, const std::optional<std::string>& text) {
            outcomes.push_back(weiboShare(success, text));
        };
    }
    QBSocialSignInFinishBlock recordSignIn() {
        return [this](bool success, const std::optional<std::string>& text, const std::optional<std::string>& openId,
                      const std::optional<std::string>& token, const std::optional<std::string>& extra) {
            outcomes.push_back({success, text, openId, token, extra});
        };
    }
    bool returnWith(const std::string& url) { return platform::Application::shared().openedFromApplication(url, "t"); }
    // The process ends and starts again: the helper and the defaults are read afresh from their files.
    void restart() {
        // Writes pending defaults to disk first, as the reload below would otherwise lose them.
        platform::UserDefaults::standard().synchronize();
        platform::Shared<QBSocialSinaWeiboHelper>::reset();
        platform::UserDefaults::standard().reload();
        // The old fake goes with its recorded messages. Registration comes last, so the new helper
        // finds the new kit and the reloaded defaults.
        kit = std::make_shared<WeiboSocialKitFake>();
        WeiboSocialKit::setShared(kit);
        QBSocialSinaWeiboHelper::registerAppWithAppId(kAppKey, kRedirect);
    }

    std::shared_ptr<WeiboSocialKitFake> kit;
    std::vector<WeiboOutcome> outcomes;
};

TEST_F(SocialWeiboHelperTest, PostsCarryTheirTextPictureOrCardWithinWeibosLimits) {
    const std::string png = *ui::Image::withColor(ui::Color::whiteColor(), ui::Size{40, 40})->pngData();
    // Each of these characters takes three bytes in UTF-8 and counts as one unit, a letter as
    // half. The 100 characters leave 40 of the 140 units, which is room for 80 letters, hence the
    // cut after 300 + 80 bytes.
    std::string longText;
    for (int i = 0; i < 100; ++i)
        longText += "汉";
    longText += std::string(100, 'a');
    QBSocialSinaWeiboHelper::sendTextToSinaWeiboWithText(longText, png, recordShare());
    // The thumbnail is given here as ready-made bytes, not as an image, and must arrive untouched.
    QBSocialSinaWeiboHelper::sendAudioToSinaWeiboWithText("listen", "thumb", "Song", "Sing", "https://m.example/p",
                                                          "https://cdn.example/a.mp3", recordShare());
    auto thumb = ui::Image::withColor(ui::Color::whiteColor(), ui::Size{1000, 500});
    QBSocialSinaWeiboHelper::sendTextToSinaWeiboWithText("look", "Page", "About", thumb, "https://m.example/w",
                                                         recordShare());
    ASSERT_EQ(kit->sentMessages().size(), 3u);
    const auto& text = kit->sentMessages()[0];
    EXPECT_EQ(text.message.kind, WeiboMessage::Kind::TextImage);
    // 100 Chinese characters and 100 letters count 150 units: cut to 140.
    EXPECT_EQ(text.message.text, longText.substr(0, 100 * 3 + 80));
    EXPECT_EQ(text.message.imageData, png);
    EXPECT_EQ(text.authRequest.redirectURI, kRedirect);
    EXPECT_EQ(text.authRequest.scope, "");
    // Nobody has signed in yet, so the message goes out without a token.
    EXPECT_FALSE(text.hadToken);
    const auto& music = kit->sentMessages()[1].message;
    EXPECT_EQ(music.kind, WeiboMessage::Kind::Music);
    // The stream address serves as the object's id for music; a web page uses its page address for
    // the same purpose.
    EXPECT_EQ(music.objectId, "https://cdn.example/a.mp3");
    EXPECT_EQ(music.musicUrl, "https://m.example/p");
    EXPECT_EQ(music.musicLowBandUrl, "https://m.example/p");
    EXPECT_EQ(music.musicStreamUrl, "https://cdn.example/a.mp3");
    EXPECT_EQ(music.musicLowBandStreamUrl, "https://cdn.example/a.mp3");
    EXPECT_EQ(music.thumbnailData, "thumb");
    const auto& web = kit->sentMessages()[2].message;
    EXPECT_EQ(web.kind, WeiboMessage::Kind::WebPage);
    EXPECT_EQ(web.objectId, "https://m.example/w");
    EXPECT_EQ(web.webpageUrl, "https://m.example/w");
    EXPECT_FALSE(web.thumbnailData.empty());
    EXPECT_LE(web.thumbnailData.size(), WeiboSocialKit::kMaxThumbBytes);
    auto side = ui::Image::pixelSizeOfData(web.thumbnailData);
    ASSERT_TRUE(side);
    // The 1000 by 500 picture is halved to 500 by 250: scaled down to the limit with its
    // proportions kept.
    EXPECT_EQ(side->width, 500);
    EXPECT_EQ(side->height, 250);
}

TEST_F(SocialWeiboHelperTest, WeibosAnswersMapToOutcomes) {
    struct Case {
        const char* name;
        int status;
        WeiboOutcome share;
        WeiboOutcome signIn;
    };
    // A cancel reports no text for either kind. Refused and failed are not told apart, but the
    // text says whether it was a share or a sign-in.
    const Case cases[] = {
        {"success", 0, weiboShare(true, std::nullopt), {true, std::nullopt, "u42", "tok", std::nullopt}},
        {"cancelled", -1, weiboShare(false, std::nullopt), weiboShare(false, std::nullopt)},
        {"refused", -3, weiboShare(false, "分享失败"), weiboShare(false, "登录失败")},
        {"failed", -2, weiboShare(false, "分享失败"), weiboShare(false, "登录失败")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        QBSocialSinaWeiboHelper::sendTextToSinaWeiboWithText("hi", "", recordShare());
        ASSERT_TRUE(kit->finishSend(c.status));
        runUntilIdle();
        QBSocialSinaWeiboHelper::signInSinaWeiboWithViewController(nullptr, recordSignIn());
        ASSERT_EQ(kit->sentAuths().back().request.redirectURI, kRedirect);
        ASSERT_TRUE(kit->finishAuth(c.status, "tok", "u42"));
        runUntilIdle();
        // Comparing the whole list checks the order as well, and that neither request reported
        // twice.
        EXPECT_EQ(outcomes, (std::vector<WeiboOutcome>{c.share, c.signIn}));
    }
}

TEST_F(SocialWeiboHelperTest, AnAnswerIsTakenOnceAndOnlyForTheRequestInFlight) {
    QBSocialSinaWeiboHelper::sendTextToSinaWeiboWithText("hi", "", recordShare());
    // Answer and id are taken while the share is in flight. The answer is used only at the end, to
    // show that none of the bad addresses ended the share.
    const std::string answer = kit->sendReturnURL(0);
    const std::string id = kit->messageInFlight()->requestId;
    // Another request's id, a key of the wrong application, a repeated key, a non-number status.
    EXPECT_FALSE(returnWith("wb517306642://response/?request=0000000000000000&kind=send&status=0"));
    EXPECT_FALSE(returnWith("wb999://response/?request=" + id + "&kind=send&status=0"));
    EXPECT_FALSE(returnWith("wb517306642://response/?request=" + id + "&kind=send&status=0&status=-1"));
    // This number is 2^63, one more than a signed 64-bit integer can hold, so it must be refused
    // and not wrap around.
    EXPECT_FALSE(returnWith("wb517306642://response/?request=" + id + "&kind=send&status=9223372036854775808"));
    // The id is right, but it belongs to a message and not to an authorisation.
    EXPECT_FALSE(returnWith("wb517306642://response/?request=" + id + "&kind=auth&status=0"));
    EXPECT_TRUE(outcomes.empty());
    EXPECT_TRUE(returnWith(answer));
    EXPECT_FALSE(returnWith(answer));
    EXPECT_EQ(outcomes, (std::vector<WeiboOutcome>{weiboShare(true, std::nullopt)}));
}

TEST_F(SocialWeiboHelperTest, ARefusedDirectPostAuthorisesOnceAndIsRepeatedWithTheNewToken) {
    std::vector<std::optional<std::string>> tokensSeen;
    // Stands in for Weibo's service: no value means the post is refused, and only the token
    // "fresh" is accepted. The tokens are noted in order to show what each attempt carried.
    kit->setPostAnswer([&](const std::optional<std::string>& token) -> std::optional<nlohmann::json> {
        tokensSeen.push_back(token);
        if (token == std::optional<std::string>("fresh"))
            return nlohmann::json{{"id", 9223372036854775807LL}};
        return std::nullopt;
    });
    const std::string png = *ui::Image::withColor(ui::Color::whiteColor(), ui::Size{20, 20})->pngData();
    QBSocialSinaWeiboHelper::sendTextToSinaWeiboNeedAuthWithText("post", png, recordShare());
    runUntilIdle();
    ASSERT_EQ(kit->sentAuths().size(), 1u);
    // The refusal is not passed on yet; the caller hears nothing until the repeat has been
    // decided.
    EXPECT_TRUE(outcomes.empty());
    ASSERT_TRUE(kit->finishAuth(0, "fresh", "u1"));
    runUntilIdle();
    // Exactly two attempts: one without a token, then one with the token just granted.
    EXPECT_EQ(tokensSeen, (std::vector<std::optional<std::string>>{std::nullopt, "fresh"}));
    EXPECT_EQ(outcomes, (std::vector<WeiboOutcome>{weiboShare(true, std::nullopt)}));
    ASSERT_EQ(kit->sentPosts().size(), 2u);
    EXPECT_FALSE(kit->sentPosts()[0].hadToken);
    EXPECT_TRUE(kit->sentPosts()[1].hadToken);
    // The picture has to be kept during the authorisation, as the repeat sends it in full again.
    EXPECT_EQ(kit->sentPosts()[1].imageBytes, png.size());

    // Refused again in the same process: no second authorisation.
    kit->setPostAnswer([](const std::optional<std::string>&) { return std::nullopt; });
    outcomes.clear();
    QBSocialSinaWeiboHelper::sendTextToSinaWeiboNeedAuthWithText("again", "", recordShare());
    runUntilIdle();
    // The count is still one from the first part. Having authorised once in this process, the
    // helper turns a further refusal into a failure; otherwise a post that keeps being refused
    // would send the user to Weibo over and over.
    EXPECT_EQ(kit->sentAuths().size(), 1u);
    EXPECT_EQ(outcomes, (std::vector<WeiboOutcome>{weiboShare(false, "分享失败")}));
}

TEST_F(SocialWeiboHelperTest, ADirectPostsReplyCountsOnlyWithAPositiveId) {
    struct Case {
        const char* name;
        nlohmann::json reply;
        bool success;
    };
    // Only a positive integer counts, up to the largest signed 64-bit value. The text "123" is not
    // converted, and a reply that is no dictionary is a failure too.
    const Case cases[] = {
        {"id", {{"id", 1}}, true},
        {"largest", {{"id", std::numeric_limits<int64_t>::max()}}, true},
        {"zero", {{"id", 0}}, false},
        {"negative", {{"id", -5}}, false},
        {"text id", {{"id", "123"}}, false},
        {"no id", {{"error", "expired_token"}}, false},
        {"not a dictionary", nlohmann::json::array({1}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        kit->setPostAnswer([&](const std::optional<std::string>&) { return c.reply; });
        QBSocialSinaWeiboHelper::sendTextToSinaWeiboNeedAuthWithText("post", "", recordShare());
        runUntilIdle();
        // No authorisation is finished here, so a reply with a bad id has to end the post by
        // itself; only a post with no reply at all leads to one.
        EXPECT_EQ(outcomes, (std::vector<WeiboOutcome>{c.success ? weiboShare(true, std::nullopt)
                                                                 : weiboShare(false, "分享失败")}));
    }
}

TEST_F(SocialWeiboHelperTest, ACancelledAuthorisationForADirectPostEndsItWithoutText) {
    // With no answer scripted the post is refused, which brings up the authorisation that is
    // cancelled below.
    QBSocialSinaWeiboHelper::sendTextToSinaWeiboNeedAuthWithText("post", "", recordShare());
    runUntilIdle();
    ASSERT_TRUE(kit->finishAuth(-1));
    runUntilIdle();
    EXPECT_EQ(outcomes, (std::vector<WeiboOutcome>{weiboShare(false, std::nullopt)}));
    // Only the first attempt was made: a cancel must not trigger the repeat, and the caller gets
    // no error text for its own decision.
    EXPECT_EQ(kit->sentPosts().size(), 1u);
}

TEST_F(SocialWeiboHelperTest, AnAuthorisationForAReplacedShareNeitherRepeatsItNorEndsTheNewOne) {
    // The refusal comes first on purpose. After a grant the helper would not ask again in this
    // process, and the second round would have no authorisation to answer.
    for (int status : {-3, 0}) {
        SCOPED_TRACE(status);
        outcomes.clear();
        const size_t posts = kit->sentPosts().size();
        QBSocialSinaWeiboHelper::sendTextToSinaWeiboNeedAuthWithText("first", "", recordShare());
        runUntilIdle();
        ASSERT_TRUE(kit->authInFlight());
        // Made before the second share takes over, as the answer to the authorisation the first
        // one asked for.
        const std::string answer = kit->authReturnURL(status, "fresh", "u1");
        QBSocialSinaWeiboHelper::sendTextToSinaWeiboWithText("second", "", recordShare());
        // The answer is still taken, since the authorisation itself is in flight; only the share
        // behind it has been replaced.
        EXPECT_TRUE(returnWith(answer));
        runUntilIdle();
        EXPECT_TRUE(outcomes.empty());
        // One more than at the start of the round, namely the first attempt. A repeat would make
        // it two; the second share is a message and not counted here.
        EXPECT_EQ(kit->sentPosts().size(), posts + 1);
        ASSERT_TRUE(kit->finishSend(0));
        runUntilIdle();
        EXPECT_EQ(outcomes, (std::vector<WeiboOutcome>{weiboShare(true, std::nullopt)}));
    }
    // The grant's token is kept all the same.
    EXPECT_EQ(QBSocialSinaWeiboHelper::sharedManager()->accessToken(), std::optional<std::string>("fresh"));
}

TEST_F(SocialWeiboHelperTest, NoKeyOrRedirectAndTheKitRefusesAtOnce) {
    // Registers again over SetUp's registration, this time with the redirect left empty.
    QBSocialSinaWeiboHelper::registerAppWithAppId(kAppKey, "");
    QBSocialSinaWeiboHelper::sendTextToSinaWeiboWithText("hi", "", recordShare());
    QBSocialSinaWeiboHelper::signInSinaWeiboWithViewController(nullptr, recordSignIn());
    // No loop is run: both refusals are reported within their calls, and the kit has recorded
    // neither a message nor an authorisation.
    EXPECT_EQ(outcomes, (std::vector<WeiboOutcome>{weiboShare(false, "分享失败"), weiboShare(false, "登录失败")}));
    EXPECT_TRUE(kit->sentMessages().empty());
    EXPECT_TRUE(kit->sentAuths().empty());
}

TEST_F(SocialWeiboHelperTest, TheTokenLivesInAnOwnerOnlyFileAndSurvivesARestart) {
    EXPECT_EQ(QBSocialSinaWeiboHelper::sharedManager()->accessToken(), std::nullopt);
    QBSocialSinaWeiboHelper::signInSinaWeiboWithViewController(nullptr, recordSignIn());
    ASSERT_TRUE(kit->finishAuth(0, "secret-token", "u7"));
    runUntilIdle();
    const auto path = QBSocialSinaWeiboHelper::tokenFilePath();
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask leaves just the permission bits: reading and writing for the owner, nothing for
    // group or others. The folder must likewise be closed to everyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(path.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Brings the defaults file up to date, so a token kept only in memory so far could not slip
    // past the search.
    platform::UserDefaults::standard().synchronize();
    auto defaults = platform::readFile(platform::UserDefaults::standard().path()).value_or("");
    EXPECT_EQ(defaults.find("secret-token"), std::string::npos);

    restart();
    auto helper = QBSocialSinaWeiboHelper::sharedManager();
    // The old helper object is gone, so this value can only have come from the token file.
    EXPECT_EQ(helper->accessToken(), std::optional<std::string>("secret-token"));
    // A new process has not authorised yet.
    EXPECT_FALSE(helper->isAlreadyAuth());
}

TEST_F(SocialWeiboHelperTest, AnOldPlainTokenIsMovedOnceAndRemovedFromTheDefaults) {
    // Drops the helper made in SetUp, so that the old value is met by the one restart() creates,
    // as on a first launch.
    platform::Shared<QBSocialSinaWeiboHelper>::reset();
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(QBSocialSinaWeiboHelper::kLegacyDefaultsKey, {{"accessToken", "old-token"}});
    ASSERT_TRUE(defaults.synchronize());

    restart();
    EXPECT_EQ(QBSocialSinaWeiboHelper::sharedManager()->accessToken(), std::optional<std::string>("old-token"));
    EXPECT_EQ(defaults.objectForKey(QBSocialSinaWeiboHelper::kLegacyDefaultsKey), std::nullopt);
    // The test does not synchronise after the restart, so the helper itself has to have written
    // the removal to disk; dropping the value in memory would not be enough.
    auto plain = platform::readFile(defaults.path()).value_or("");
    EXPECT_EQ(plain.find("old-token"), std::string::npos);
    auto stored = platform::readFile(QBSocialSinaWeiboHelper::tokenFilePath());
    ASSERT_TRUE(stored);
    // Shows that the token was really stored in the new place and not just remembered by the
    // running helper.
    EXPECT_NE(stored->find("old-token"), std::string::npos);

    // A later stray plain value never overrides the token the store holds; it is removed all the same.
    defaults.setObject(QBSocialSinaWeiboHelper::kLegacyDefaultsKey, {{"accessToken", "stale"}});
    // restart() first writes the stray value to the defaults file, so the new helper finds it
    // there beside its own token.
    restart();
    EXPECT_EQ(QBSocialSinaWeiboHelper::sharedManager()->accessToken(), std::optional<std::string>("old-token"));
    EXPECT_EQ(defaults.objectForKey(QBSocialSinaWeiboHelper::kLegacyDefaultsKey), std::nullopt);
}

TEST_F(SocialWeiboHelperTest, AnUnreadableOrForeignStoredValueGivesNoToken) {
    platform::Shared<QBSocialSinaWeiboHelper>::reset();
    const auto path = QBSocialSinaWeiboHelper::tokenFilePath();
    // In turn: no JSON, a token that is a number, a list in place of a dictionary, and bytes that
    // are not UTF-8. The last has a proper token text next to 100000 nested lists, so the depth
    // alone must rule it out.
    for (const std::string& bytes : std::vector<std::string>{
             std::string("not json"), std::string("{\"accessToken\": 5}"), std::string("[\"accessToken\"]"),
             std::string("\xff\xfe"),
             // Nested past the limit anywhere: not read at all.
             "{\"accessToken\": \"t\", \"x\": " + std::string(100000, '[') + std::string(100000, ']') + "}"}) {
        SCOPED_TRACE(bytes.substr(0, 40));
        // The file is replaced before the restart because the new helper is the one that has to
        // read it. A bad file must end as having no token, without a crash.
        ASSERT_TRUE(platform::writeFileAtomically(path, bytes, 0600));
        restart();
        EXPECT_EQ(QBSocialSinaWeiboHelper::sharedManager()->accessToken(), std::nullopt);
    }
}
