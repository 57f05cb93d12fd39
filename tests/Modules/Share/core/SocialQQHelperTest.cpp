// The QQ helper over the kit's fake: link and picture messages to a friend or to Qzone, the kit's send codes and
// QQ's answers mapped to their texts, and the three ways a sign-in ends.

#include "Share/QBSocialQQHelper.h"

#include "support/PlatformTest.h"

#include "platform/Application.h"
#include "platform/StringTable.h"
#include "platform/kits/QQSocialKit.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using platform::QQMessage;
using platform::QQSocialKit;
using platform::QQSocialKitFake;

namespace {

// Registered with the helper in SetUp and also expected back as the extraKey of a successful
// sign-in, so both places must use this one constant.
constexpr char kQQAppId[] = "1107732615";

// One record serves shares and sign-ins: a share leaves the last three fields empty. The defaulted
// comparison covers every field, so an expected {false} also asserts that no text, id or token was
// reported.
struct Outcome {
    bool success = false;
    std::optional<std::string> text, openId, accessToken, extraKey;

    bool operator==(const Outcome&) const = default;
};

} // namespace

// Each test starts a request on the helper, reads what reached the kit's fake, then plays an
// answer back as a return address or a send code. The blocks from recordShare() and recordSignIn()
// append to outcomes, so its size shows how often the helper reported.
class SocialQQHelperTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        // The language is fixed because the tests compare the helper's texts literally in Chinese.
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        kit = QQSocialKitFake::installed();
        QBSocialQQHelper::registerAppWithAppId(kQQAppId);
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return QBSocialQQHelper::handleOpenURL(url); });
    }
    // The application object is shared between tests, so the handler is taken off before the base
    // class tears the platform down.
    void TearDown() override {
        platform::Application::shared().setReturnURLHandler(nullptr);
        PlatformTest::TearDown();
    }

    QBSocialShareFinishBlock recordShare() {
        return [this](bool success, const std::optional<std::string>& text) {
            outcomes.push_back({success, text, std::nullopt, std::nullopt, std::nullopt});
        };
    }
    QBSocialSignInFinishBlock recordSignIn() {
        return [this](bool success, const std::optional<std::string>& text, const std::optional<std::string>& openId,
                      const std::optional<std::string>& token, const std::optional<std::string>& extra) {
            outcomes.push_back({success, text, openId, token, extra});
        };
    }
    // Goes through the application's handler instead of calling the helper directly; the result
    // tells whether the helper took the address as its answer.
    bool returnWith(const std::string& url) { return platform::Application::shared().openedFromApplication(url, "t"); }

    std::shared_ptr<QQSocialKitFake> kit;
    std::vector<Outcome> outcomes;
};

TEST_F(SocialQQHelperTest, LinksAndPicturesGoToAFriendOrToQzone) {
    auto thumb = ui::Image::withColor(ui::Color::whiteColor(), ui::Size{800, 400});
    // The 600-letter title is over the limit and must arrive as its first 512 letters; the
    // 1100-letter description of the next call must arrive as 1024.
    QBSocialQQHelper::sendLinkToQQWithUrlString("https://m.example/a", std::string(600, 't'), "D", thumb,
                                                recordShare());
    QBSocialQQHelper::sendLinkToQzoneWithUrlString("https://m.example/b", "T", std::string(1100, 'd'), nullptr,
                                                   recordShare());
    const std::string png = *ui::Image::withColor(ui::Color::whiteColor(), ui::Size{40, 40})->pngData();
    QBSocialQQHelper::sendImageToQQWithImageData(png, recordShare());
    ASSERT_EQ(kit->sentMessages().size(), 3u);
    const auto& link = kit->sentMessages()[0];
    EXPECT_FALSE(link.toQzone);
    EXPECT_EQ(link.message.kind, QQMessage::Kind::News);
    EXPECT_EQ(link.message.url, "https://m.example/a");
    EXPECT_EQ(link.message.title, std::string(512, 't'));
    // These three bytes open a JPEG, so the image object was encoded before it was handed to the
    // kit.
    EXPECT_EQ(link.message.previewImageData.substr(0, 3), "\xFF\xD8\xFF");
    const auto& qzone = kit->sentMessages()[1];
    EXPECT_TRUE(qzone.toQzone);
    EXPECT_EQ(qzone.message.description, std::string(1024, 'd'));
    // A null thumbnail does not stop the share; the message just goes out without preview data.
    EXPECT_TRUE(qzone.message.previewImageData.empty());
    const auto& picture = kit->sentMessages()[2];
    EXPECT_EQ(picture.message.kind, QQMessage::Kind::Image);
    // Picture data passes through byte for byte, still PNG, unlike the preview of a link.
    EXPECT_EQ(picture.message.data, png);
    EXPECT_TRUE(picture.message.title.empty());
    // Three shares were started and none answered, so no block has run, not even those a later
    // share displaced.
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(SocialQQHelperTest, SendCodesAndAnswersMapToTheirTexts) {
    struct Code {
        int code;
        std::optional<std::string> text;
    };
    // Codes 3, 4 and 5 share one text, and 7 and 8 both get the text for an unknown error. A
    // failed send always carries a text here.
    for (const auto& c : std::vector<Code>{{1, "未安装手Q"},
                                           {2, "API接口不支持"},
                                           {3, "发送参数错误"},
                                           {4, "发送参数错误"},
                                           {5, "发送参数错误"},
                                           {6, "App未注册"},
                                           {-1, "发送失败"},
                                           {7, "未知错误"},
                                           {8, "未知错误"}}) {
        SCOPED_TRACE(c.code);
        outcomes.clear();
        // handleSendResult() needs a waiting share to report to, so each round starts a new one.
        // The second clear() drops whatever the send itself may have reported, leaving only the
        // code's outcome to count.
        QBSocialQQHelper::sendLinkToQQWithUrlString("https://m.example/a", "T", "D", nullptr, recordShare());
        outcomes.clear();
        QBSocialQQHelper::handleSendResult(c.code);
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0], (Outcome{false, c.text}));
        // The first call used up the waiting block, so repeating the code must leave the count at
        // one.
        QBSocialQQHelper::handleSendResult(c.code);
        EXPECT_EQ(outcomes.size(), 1u) << "reported once";
    }

    struct Answer {
        std::string result;
        std::optional<std::string> description;
        Outcome expected;
    };
    // "0" succeeds without text. "-4" is a cancel, and its description is deliberately expected to
    // vanish, while the description sent with "-1" reaches the caller unchanged.
    for (const auto& a : std::vector<Answer>{
             {"0", std::nullopt, {true}}, {"-4", "用户取消", {false}}, {"-1", "分享失败了", {false, "分享失败了"}}}) {
        SCOPED_TRACE(a.result);
        outcomes.clear();
        QBSocialQQHelper::sendLinkToQQWithUrlString("https://m.example/a", "T", "D", nullptr, recordShare());
        const std::string back = kit->shareReturnURL(a.result, a.description);
        EXPECT_TRUE(returnWith(back));
        EXPECT_FALSE(returnWith(back)) << "an answer is taken once";
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0], a.expected);
    }
}

TEST_F(SocialQQHelperTest, QQMissingFailsAtOnceWithItsText) {
    kit->setInstalled(false);
    // No loop is run before the check: the failure has to be reported inside the call itself, and
    // the kit must have recorded no message.
    QBSocialQQHelper::sendLinkToQzoneWithUrlString("https://m.example/a", "T", "D", nullptr, recordShare());
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0], (Outcome{false, "未安装手Q"}));
    EXPECT_TRUE(kit->sentMessages().empty());
}

TEST_F(SocialQQHelperTest, ASignInEndsInOneOfThreeWays) {
    struct Case {
        std::string name;
        int ret;
        std::string openId, token;
        bool cancelled;
        Outcome expected;
    };
    // A zero code alone is not enough: with an empty token the sign-in fails. Two cases share the
    // code -1 and differ only in the cancelled flag, which decides between no text and the failure
    // text.
    const std::vector<Case> cases = {
        {"signed in", 0, "oQ1", "tQ1", false, {true, std::nullopt, "oQ1", "tQ1", kQQAppId}},
        {"signed in without a token", 0, "oQ1", "", false, {false, "登录失败"}},
        {"cancelled", -1, "", "", true, {false}},
        {"not signed in", -1, "", "", false, {false, "登录失败"}},
        {"no network", -2, "", "", false, {false, "无网络连接"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        QBSocialQQHelper::signInQQWithViewController(nullptr, recordSignIn());
        // Stops the test here if nothing is in flight, since the next line dereferences the
        // optional.
        ASSERT_TRUE(kit->authInFlight());
        EXPECT_EQ(kit->authInFlight()->permissions, std::vector<std::string>{"get_simple_userinfo"});
        const std::string back = kit->signInReturnURL(c.ret, c.openId, c.token, c.cancelled);
        EXPECT_TRUE(returnWith(back));
        // Replaying the same address finds no sign-in waiting, so it is declined and the count
        // below stays at one.
        EXPECT_FALSE(returnWith(back));
        ASSERT_EQ(outcomes.size(), 1u);
        EXPECT_EQ(outcomes[0], c.expected);
    }
    // A kit that cannot start the sign-in.
    outcomes.clear();
    kit->setInstalled(false);
    QBSocialQQHelper::signInQQWithViewController(nullptr, recordSignIn());
    ASSERT_EQ(outcomes.size(), 1u);
    // A sign-in the kit refuses gets the general sign-in text, not the one about QQ missing that a
    // refused share gets.
    EXPECT_EQ(outcomes[0], (Outcome{false, "登录失败"}));
}
