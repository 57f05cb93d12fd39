// The social facade over the three kits' fakes: registration, the return addresses handed down the chain, sign-in
// by number, the texts, the thumbnail (ready, downloaded from a loopback service, or the logo), and every
// platform × content type landing in the right kit's journal.

#include "Social/MVSocialHelper.h"

#include "Share/QBSocialArgumentProcess.h"
#include "Share/QBSocialQQHelper.h"
#include "Share/QBSocialSinaWeiboHelper.h"

#include "Base/QBAdditions/QBStringAdditions.h"
#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Interface/Skin/QBSkin.h"
#include "People/MVTeacherModel.h"
#include "WebImage/MVWebImageManager.h"

#include "support/FakeService.h"
#include "support/PlatformTest.h"

#include "platform/Application.h"
#include "platform/StringTable.h"
#include "platform/kits/QQSocialKit.h"
#include "platform/kits/WeChatSocialKit.h"
#include "platform/kits/WeiboSocialKit.h"
#include "platform/net/HttpClient.h"
#include "ui/Image.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

using platform::QQMessage;
using platform::WeChatMediaMessage;
using platform::WeiboMessage;
using testing_support::FakeReply;
using testing_support::FakeService;
using testing_support::TestPki;

namespace {

// What one finish callback reported. The text is optional so that a result with no text stays
// apart from one with an empty text.
struct FacadeOutcome {
    bool success = false;
    std::optional<std::string> text;

    // Compares both fields, so a test can check a whole outcome, or a whole vector of them, in one
    // expectation; an outcome without text never equals one with "".
    bool operator==(const FacadeOutcome&) const = default;
};

// Share content whose answers are plain fields. A test sets only the fields it cares about before
// sharing; left alone, it has a title, a description and a page, but no image, thumbnail address,
// type or audio.
class FacadeContent : public MVShareContent {
public:
    std::string path = "/p.html?id=1";
    std::string title = "T";
    std::string description = "D";
    std::optional<std::string> thumbUrl;
    ui::ImageRef image;
    std::optional<int64_t> type;
    std::optional<std::string> audio;

    // Joined exactly as given, with nothing escaped here, so a path must bring its own leading
    // slash, and the escaping a test sees at a kit was done after this call.
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const override { return baseUrl + path; }
    std::string shareTitle() const override { return title; }
    std::string shareDescription() const override { return description; }
    std::optional<std::string> shareThumbnailUrl() const override { return thumbUrl; }
    std::optional<int64_t> shareContentType() const override { return type; }
    ui::ImageRef shareImage() const override { return image; }
    std::optional<std::string> shareAudioUrl() const override { return audio; }
};

// The four arguments a share-to block was called with, copied so that they can be checked after
// the call has returned.
struct FacadePrepared {
    std::string url, title, description;
    ui::ImageRef thumb;
};

} // namespace

// Fixture that joins the facade to the three fakes. Shares and sign-ins leave through the facade
// and are read back from the fakes' journals. Answers come back in through the application's
// return handler and end up in the recorded outcomes.
class SocialHelperTest : public testing_support::PlatformTest {
protected:
    // The base class sets up first. The language is fixed because the tests compare Chinese texts
    // literally, and shareInit runs once the fakes are in hand, so that the identifiers it
    // registers can be read from them.
    void SetUp() override {
        PlatformTest::SetUp();
        platform::StringTable::shared().setPreferredLanguages({"zh-Hans-CN"});
        wechat = platform::WeChatSocialKitFake::installed();
        qq = platform::QQSocialKitFake::installed();
        weibo = platform::WeiboSocialKitFake::installed();
        MVSocialHelper::shareInit();
        // Routes returning addresses to the facade as a running application would; the second
        // argument, naming the sender, is ignored.
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return MVSocialHelper::handleOpenURL(url); });
    }
    // The handler is taken away before the base class tears down, so no address is routed to the
    // facade after this test.
    void TearDown() override {
        platform::Application::shared().setReturnURLHandler(nullptr);
        PlatformTest::TearDown();
    }

    // The block holds a pointer to the fixture, so it must not be called once the test is over.
    // Outcomes are appended in the order they arrive, and a callback that ran twice would show as
    // an extra entry.
    QBSocialShareFinishBlock record() {
        return [this](bool success, const std::optional<std::string>& text) { outcomes.push_back({success, text}); };
    }
    // The block writes through a reference, so the optional must outlive it. An optional still
    // empty afterwards means the block was not called; a second call overwrites the first.
    MVSocialShareToBlock keep(std::optional<FacadePrepared>& into) {
        return [&into](const std::string& url, const std::string& title, const std::string& description,
                       const ui::ImageRef& thumb) {
            into = FacadePrepared{url, title, description, thumb};
        };
    }
    // Goes in through the application object and not straight to the facade, so the handler
    // installed in SetUp is exercised too.
    bool returnWith(const std::string& url) { return platform::Application::shared().openedFromApplication(url, "t"); }
    // The unescaped page address. It equals what a kit receives only while the path holds nothing
    // to escape, as with the default path.
    std::string pageUrl(const FacadeContent& content) { return MVUrlManager::shareBaseUrl() + content.path; }

    std::shared_ptr<platform::WeChatSocialKitFake> wechat;
    std::shared_ptr<platform::QQSocialKitFake> qq;
    std::shared_ptr<platform::WeiboSocialKitFake> weibo;
    // Filled by the blocks that record() makes, and shared by all the shares of one test.
    std::vector<FacadeOutcome> outcomes;
};

TEST_F(SocialHelperTest, RegistrationTakesTheIdentifiersFromTheSettings) {
    EXPECT_EQ(wechat->registeredAppId(), std::optional<std::string>("wx90c1e67fd2a84c05"));
    EXPECT_EQ(QBSocialWeChatHelper::sharedManager()->appId(), "wx90c1e67fd2a84c05");
    EXPECT_EQ(qq->appId(), std::optional<std::string>("1107732615"));
    EXPECT_EQ(weibo->registeredAppKey(), std::optional<std::string>("517306642"));
    const std::string redirect = QBSocialSinaWeiboHelper::sharedManager()->redirectURI();
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(redirect.rfind("https://", 0), 0u);
    // The last 15 characters are exactly the length of the expected ending; the host between the
    // two checked parts is left open.
    EXPECT_EQ(redirect.substr(redirect.size() - 15), "/sina2/callback");
    EXPECT_TRUE(MVSocialHelper::isWXAppInstalled());
    // The fakes are changed after registration, and the facade's answer for WeChat turns from true
    // to false: it is asked anew, not remembered from shareInit. Weibo is left alone and must
    // still count as installed.
    wechat->setInstalled(false);
    qq->setInstalled(false);
    EXPECT_FALSE(MVSocialHelper::isWXAppInstalled());
    EXPECT_FALSE(MVSocialHelper::isQQInstalled());
    EXPECT_TRUE(MVSocialHelper::isSinaWeiboInstalled());
}

// Runs each of five platforms with each of four types through the same steps: share, look in the
// journal, let the kit answer success, check the outcome.
TEST_F(SocialHelperTest, EveryPlatformAndContentTypeReachesItsKit) {
    // 9 is no type the facade knows: it goes as a link.
    const int64_t types[] = {MVShareContentTypeLink, MVShareContentTypeAudio, MVShareContentTypeVideo, 9};
    for (int64_t platformType = 1; platformType <= 5; ++platformType) {
        for (int64_t type : types) {
            SCOPED_TRACE(testing::Message() << "platform " << platformType << " type " << type);
            auto content = std::make_shared<FacadeContent>();
            content->type = type;
            content->audio = "https://cdn.example/a.mp3";
            // With an image at hand no download is needed, so the message is expected in the
            // journal as soon as shareContent returns, without running the loop.
            content->image = ui::Image::withColor(ui::Color::whiteColor(), ui::Size{40, 40});
            // The journals grow over the whole test, so each round compares with the sizes noted
            // before it.
            const size_t wechatBefore = wechat->sentMessages().size();
            const size_t qqBefore = qq->sentMessages().size();
            const size_t weiboBefore = weibo->sentMessages().size();
            int thumbReady = 0;
            MVSocialHelper::shareContent(content, platformType, record(), [&] { ++thumbReady; });
            EXPECT_EQ(thumbReady, 1);
            const std::string url = pageUrl(*content);
            switch (platformType) {
            case MVSharePlatformTypeWechatTimeline:
            case MVSharePlatformTypeWechatSession: {
                ASSERT_EQ(wechat->sentMessages().size(), wechatBefore + 1);
                const auto& request = wechat->sentMessages().back().request;
                const auto& m = request.message;
                // The timeline is scene 1 and a chat session scene 0.
                EXPECT_EQ(request.scene, platformType == MVSharePlatformTypeWechatTimeline ? 1 : 0);
                EXPECT_FALSE(m.thumbData.empty());
                if (type == MVShareContentTypeAudio) {
                    EXPECT_EQ(m.kind, WeChatMediaMessage::Kind::Music);
                    // For music the page address and the sound file travel in separate fields: the
                    // page in musicUrl, the file itself in musicDataUrl.
                    EXPECT_EQ(m.musicUrl, url);
                    EXPECT_EQ(m.musicDataUrl, "https://cdn.example/a.mp3");
                    EXPECT_EQ(m.title, "T");
                    EXPECT_EQ(m.description, "D");
                } else if (type == MVShareContentTypeVideo) {
                    EXPECT_EQ(m.kind, WeChatMediaMessage::Kind::Video);
                    EXPECT_EQ(m.videoUrl, url);
                    EXPECT_EQ(m.title, "T");
                } else if (platformType == MVSharePlatformTypeWechatTimeline) {
                    EXPECT_EQ(m.kind, WeChatMediaMessage::Kind::WebPage);
                    EXPECT_EQ(m.webpageUrl, url);
                    // A timeline link carries both texts in its title, "T" and "D" becoming "T -
                    // D", and leaves the description empty. A session link, below, keeps them
                    // apart.
                    EXPECT_EQ(m.title, "T - D");
                    EXPECT_EQ(m.description, "");
                } else {
                    EXPECT_EQ(m.kind, WeChatMediaMessage::Kind::WebPage);
                    EXPECT_EQ(m.title, "T");
                    EXPECT_EQ(m.description, "D");
                }
                EXPECT_EQ(qq->sentMessages().size(), qqBefore);
                // Plays WeChat's successful answer, so the share is complete before the next round
                // starts one. Without it no outcome would be recorded for this round.
                ASSERT_TRUE(wechat->finishShare(0));
                break;
            }
            case MVSharePlatformTypeSinaWeibo: {
                ASSERT_EQ(weibo->sentMessages().size(), weiboBefore + 1);
                const auto& m = weibo->sentMessages().back().message;
                EXPECT_EQ(m.kind, WeiboMessage::Kind::TextImage);
                // The expected text is the same for all four types: on Weibo audio and video also
                // go as words, mention and page address, with a picture.
                EXPECT_EQ(m.text, "T - D @禾鸥 " + url);
                // The size is read from the encoded bytes, which shows that the content's own 40
                // by 40 image was sent and not some other picture.
                EXPECT_EQ(ui::Image::pixelSizeOfData(m.imageData), (std::optional<ui::Size>(ui::Size{40, 40})));
                ASSERT_TRUE(weibo->finishSend(0));
                break;
            }
            // Takes the two platforms left over, QQ and Qzone. They differ only in toQzone, and
            // all four types go as news.
            default: {
                ASSERT_EQ(qq->sentMessages().size(), qqBefore + 1);
                const auto& sent = qq->sentMessages().back();
                EXPECT_EQ(sent.toQzone, platformType == MVSharePlatformTypeQzone);
                EXPECT_EQ(sent.message.kind, QQMessage::Kind::News);
                EXPECT_EQ(sent.message.url, url);
                EXPECT_EQ(sent.message.title, "T");
                EXPECT_EQ(sent.message.description, "D");
                EXPECT_FALSE(sent.message.previewImageData.empty());
                EXPECT_EQ(wechat->sentMessages().size(), wechatBefore);
                ASSERT_TRUE(qq->finishShare("0"));
                break;
            }
            }
            // Lets work queued by the answer run before the outcome is read.
            runUntilIdle();
            // Must stop the test here, since back() on an empty vector is undefined.
            ASSERT_FALSE(outcomes.empty());
            EXPECT_EQ(outcomes.back(), (FacadeOutcome{true, std::nullopt}));
        }
    }
    // Five platforms times four types: exactly one outcome for each share, none reported twice.
    EXPECT_EQ(outcomes.size(), 20u);
}

// The separator " - " appears only when both texts are present. With neither, the Weibo text
// begins at the mention without a leading space, and the combined title is empty.
TEST_F(SocialHelperTest, TextsFollowWhichOfTitleAndDescriptionArePresent) {
    struct Case {
        const char* title;
        const char* description;
        const char* weibo;
        const char* combined;
    };
    const Case cases[] = {
        {"A", "B", "A - B @禾鸥 U", "A - B"},
        {"A", "", "A @禾鸥 U", "A"},
        {"", "B", "B @禾鸥 U", "B"},
        {"", "", "@禾鸥 U", ""},
        // A placeholder inside a value is never filled.
        {"%@", "%@", "%@ - %@ @禾鸥 U", "%@ - %@"},
    };
    auto image = ui::Image::withColor(ui::Color::whiteColor());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.weibo);
        int calls = 0;
        MVSocialHelper::preproccessContentWithUrl(
            "U", c.title, c.description, image, std::nullopt,
            [&](const std::string& weiboText, const std::string& combinedTitle, const ui::ImageRef& thumb) {
                ++calls;
                EXPECT_EQ(weiboText, c.weibo);
                EXPECT_EQ(combinedTitle, c.combined);
                EXPECT_EQ(thumb, image);
            });
        // The image is ready, so the callback has run by the time the call returns, and exactly
        // once.
        EXPECT_EQ(calls, 1);
    }
}

TEST_F(SocialHelperTest, AWeiboTextKeepsItsAddressWholeAndShortensTheWordsAroundIt) {
    // The address is 172 ASCII characters, which count half a unit each: 86 units. The mention
    // with its three spaces and sign adds 3.5, so 50.5 of the 140 units remain for title,
    // separator and description.
    const std::string url = "https://127.0.0.1:50141/vosel/web/share/daka.html?avatar=https%3A%2F%2F127.0.0.1%3A50141"
                            "%2Ffiles%2Fdemo_student.png&name=%E6%BC%94%E7%A4%BA%E5%AD%A6%E7%94%9F&days=1&time=60";
    std::string longWords;
    // 200 Chinese characters count 200 units, over the limit even without an address, so these
    // words have to be cut wherever they are used.
    for (int i = 0; i < 200; ++i)
        longWords += "练";
    struct Case {
        std::string title;
        std::string description;
        std::string starts; // what the text begins with
    };
    const Case cases[] = {
        // The description gives way first, and says it was cut.
        {"我完成了一次英语口语练习", longWords, "我完成了一次英语口语练习 - 练练"},
        // With no room for any description, the title alone, shortened.
        {longWords, longWords, "练练练"},
        // Words that fit are left whole.
        {"我完成了一次英语口语练习", "坚持练习，第1次", "我完成了一次英语口语练习 - 坚持练习，第1次 @禾鸥 "},
    };
    auto image = ui::Image::withColor(ui::Color::whiteColor());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.starts);
        std::string weibo;
        MVSocialHelper::preproccessContentWithUrl(
            url, c.title, c.description, image, std::nullopt,
            [&](const std::string& text, const std::string&, const ui::ImageRef&) { weibo = text; });
        EXPECT_EQ(weibo.rfind(c.starts, 0), 0u) << weibo;
        const std::string tail = " @禾鸥 " + url;
        // Keeps the subtraction below from wrapping round, and being strict, also requires some
        // words to be left before the mention.
        ASSERT_GT(weibo.size(), tail.size());
        EXPECT_EQ(weibo.substr(weibo.size() - tail.size()), tail) << weibo;
        EXPECT_LE(countWord(weibo), 140) << weibo;
        // What the kit is handed is the same text: nothing more is cut.
        EXPECT_EQ(QBSocialArgumentProcess::sinaTextWithText(weibo), weibo);
        // When the title alone fills the room, the description goes together with its separator,
        // leaving no dangling " - ".
        if (c.title == longWords)
            EXPECT_EQ(weibo.find(" - "), std::string::npos) << weibo;
        if (c.description == longWords && c.title != longWords)
            EXPECT_NE(weibo.find("…"), std::string::npos) << weibo;
    }

    // An address no text can hold goes alone and whole.
    const std::string huge = "https://example.org/" + std::string(400, 'x');
    // 420 ASCII characters count 210 units, over 140 by themselves. Title and description are
    // dropped, while the mention stays in front of the address.
    std::string weibo;
    MVSocialHelper::preproccessContentWithUrl(
        huge, "A", "B", image, std::nullopt,
        [&](const std::string& text, const std::string&, const ui::ImageRef&) { weibo = text; });
    EXPECT_EQ(weibo, "@禾鸥 " + huge);
}

// One list collects the thumbnails of all the calls in order, and the service's request count
// tells which of them reached the network.
TEST_F(SocialHelperTest, TheThumbnailIsTheImageThenTheDownloadThenTheLogo) {
    FakeService service(FakeService::Transport::Tls);
    // The loopback service speaks TLS with a test certificate, so the client needs its authority
    // before the first request.
    platform::HttpClient::shared()->setCaFile(TestPki::instance().caFile);
    auto logo = skinImage("icon_share_logo");
    // Without this stop, a missing logo would let a null thumbnail pass the comparisons below.
    ASSERT_TRUE(logo);
    std::vector<ui::ImageRef> thumbs;
    auto keepThumb = [&](const std::string&, const std::string&, const ui::ImageRef& thumb) {
        thumbs.push_back(thumb);
    };

    // A ready image: nothing is fetched.
    auto image = ui::Image::withColor(ui::Color::whiteColor(), ui::Size{30, 30});
    MVSocialHelper::preproccessContentWithUrl("U", "T", "D", image, service.url("/thumb.png"), keepThumb);
    ASSERT_EQ(thumbs.size(), 1u);
    EXPECT_EQ(thumbs[0], image);
    // No address, or an address that is no web address: the logo at once.
    MVSocialHelper::preproccessContentWithUrl("U", "T", "D", nullptr, std::nullopt, keepThumb);
    MVSocialHelper::preproccessContentWithUrl("U", "T", "D", nullptr, "", keepThumb);
    // Checked without running the loop: both logos were delivered within the calls themselves.
    ASSERT_EQ(thumbs.size(), 3u);
    EXPECT_EQ(thumbs[1], logo);
    EXPECT_EQ(thumbs[2], logo);
    MVSocialHelper::preproccessContentWithUrl("U", "T", "D", nullptr, "file:///etc/passwd", keepThumb);
    // Unlike the two calls above, this one is given time on the loop, as its callback need not
    // come before the call returns.
    ASSERT_TRUE(loop().runUntil([&] { return thumbs.size() == 4; }));
    EXPECT_EQ(thumbs[3], logo);
    // Covers every call so far, including the first, which had a working service address beside
    // its ready image.
    EXPECT_EQ(service.requestCount(), 0u);

    // A download that fails (nothing at the path: 404): the logo.
    MVSocialHelper::preproccessContentWithUrl("U", "T", "D", nullptr, service.url("/thumb.png"), keepThumb);
    ASSERT_TRUE(loop().runUntil([&] { return thumbs.size() == 5; }));
    EXPECT_EQ(thumbs[4], logo);
    EXPECT_EQ(service.requestCount(), 1u);

    // The address that failed is tried again, and now gives its picture.
    auto picture = ui::Image::withColor(ui::Color::fromHex(0x3366CC), ui::Size{64, 48});
    // The reply is registered only now, so the same address that gave 404 a moment ago starts to
    // answer.
    service.on("/thumb.png", FakeReply::bytes(*picture->pngData(), "image/png"));
    MVSocialHelper::preproccessContentWithUrl("U", "T", "D", nullptr, service.url("/thumb.png"), keepThumb);
    ASSERT_TRUE(loop().runUntil([&] { return thumbs.size() == 6; }));
    ASSERT_TRUE(thumbs[5]);
    EXPECT_NE(thumbs[5], logo);
    // The width identifies the downloaded picture, and the second request shown below proves the
    // earlier failure was not kept as the answer.
    EXPECT_EQ(thumbs[5]->pixelWidth(), 64);
    EXPECT_EQ(service.requestCount(), 2u);
}

// Here the request itself succeeds and is labelled as a PNG, but the bytes are no picture: failing
// to decode must end in the logo just as a 404 does.
TEST_F(SocialHelperTest, AContentWhoseThumbnailCannotBeLoadedIsSharedWithTheLogo) {
    FakeService service(FakeService::Transport::Tls);
    platform::HttpClient::shared()->setCaFile(TestPki::instance().caFile);
    service.on("/broken.png", FakeReply::bytes("not a picture", "image/png"));
    auto content = std::make_shared<FacadeContent>();
    content->thumbUrl = service.url("/broken.png");
    bool thumbReady = false;
    MVSocialHelper::shareContent(content, MVSharePlatformTypeWechatSession, record(), [&] {
        thumbReady = true;
        // Nothing is handed to WeChat before the thumbnail callback.
        EXPECT_TRUE(wechat->sentMessages().empty());
    });
    // Waits for the message and not for the flag, because the thumbnail callback comes first and
    // the message after it.
    ASSERT_TRUE(loop().runUntil([&] { return !wechat->sentMessages().empty(); }));
    EXPECT_TRUE(thumbReady);
    // The expected bytes are made by the same two steps, JPEG at the shared quality and then
    // WeChat's thumbnail limit, so the comparison can be exact.
    auto logoJpeg = skinImage("icon_share_logo")->jpegData(QBSocialArgumentProcess::kThumbQuality);
    ASSERT_TRUE(logoJpeg);
    EXPECT_EQ(wechat->sentMessages()[0].request.message.thumbData,
              QBSocialArgumentProcess::wxThumbDataWithImageData(*logoJpeg));
}

TEST_F(SocialHelperTest, ThePageAddressIsEscapedOnceAndAudioAndVideoAddressesNotAtAll) {
    auto content = std::make_shared<FacadeContent>();
    content->image = ui::Image::withColor(ui::Color::whiteColor());
    // Mixes raw characters with an escape already in place. The space becomes %20, 汉 becomes
    // %E6%B1%89 and the bar %7C, while the existing %E6%B1%89 stays as it is and does not turn
    // into %25E6 and so on.
    content->path = "/p.html?t=a b&n=汉&q=%E6%B1%89|";
    MVSocialHelper::shareContent(content, MVSharePlatformTypeQQ, record());
    ASSERT_EQ(qq->sentMessages().size(), 1u);
    EXPECT_EQ(qq->sentMessages()[0].message.url,
              MVUrlManager::shareBaseUrl() + "/p.html?t=a%20b&n=%E6%B1%89&q=%E6%B1%89%7C");

    // One optional for each block: a friend share must fill only the first, a copied link only the
    // second.
    std::optional<FacadePrepared> self, copy;
    MVSocialHelper::shareLinkWithPlatformType(MVSharePlatformTypeMoravinFriend, "https://m.example/a b", "T", "D",
                                              content->image, std::nullopt, nullptr, keep(self), keep(copy), record());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->url, "https://m.example/a%20b");
    EXPECT_FALSE(copy);
    MVSocialHelper::shareAudioWithPlatformType(MVSharePlatformTypeCopyLink, "https://m.example/a b", "T", "D",
                                               content->image, std::nullopt, "https://cdn.example/x.mp3", nullptr,
                                               keep(self), keep(copy), record());
    ASSERT_TRUE(copy);
    // The space is still there: an audio address passes untouched, where the link above came out
    // with %20.
    EXPECT_EQ(copy->url, "https://m.example/a b");
    EXPECT_EQ(copy->title, "T");
    EXPECT_EQ(copy->description, "D");
    EXPECT_EQ(copy->thumb, content->image);
    // Emptied so that only the video call can satisfy the check that follows.
    copy.reset();
    MVSocialHelper::shareVideoWithPlatformType(MVSharePlatformTypeCopyLink, "https://m.example/v b", "T", "D",
                                               content->image, std::nullopt, nullptr, keep(self), keep(copy), record());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->url, "https://m.example/v b");
    // Handing a share to a block reports nothing through the finish callback, and the QQ share
    // above has not been answered yet.
    EXPECT_TRUE(outcomes.empty());
}

// The avatar address is never put in the cache, so the logo is expected at once, before any loop
// run. The teacher's name is filled into the description, and mid becomes the id in the page
// address.
TEST_F(SocialHelperTest, TeachersAreSharedWithTheirTextsAndACachedAvatarOrTheLogo) {
    auto teacher = std::make_shared<MVTeacherModel>();
    teacher->mid = 100208;
    teacher->name = "Lily";
    teacher->avatarThumbUrl = "https://img.example/lily.jpg";
    std::optional<FacadePrepared> copy;
    MVSocialHelper::shareTeacherWithPlatformType(MVSharePlatformTypeCopyLink, teacher, nullptr, keep(copy), record());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->url, MVUrlManager::shareUrlWithSuffix("vosel/web/share/teacher_share.html?id=100208&uid=0"));
    EXPECT_EQ(copy->title, "推荐老师");
    EXPECT_EQ(copy->description, "我觉得禾鸥上的Lily老师太棒了，你也来试试吧！");
    EXPECT_EQ(copy->thumb, skinImage("icon_share_logo"));

    std::optional<FacadePrepared> self;
    // The same teacher in the first person: a different title and description, delivered through
    // the other block.
    MVSocialHelper::shareTeacherBySelfWithPlatformType(MVSharePlatformTypeMoravinFriend, teacher, keep(self), nullptr,
                                                       record());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->title, "我在禾鸥教英语");
    EXPECT_EQ(self->description, "我是Lily老师， 我在禾鸥等你，一起成为能用英语交流的人");

    // Both blocks may be null here, since Qzone is served by the kit and needs neither.
    MVSocialHelper::shareTeacherWithPlatformType(MVSharePlatformTypeQzone, teacher, nullptr, nullptr, record());
    ASSERT_EQ(qq->sentMessages().size(), 1u);
    EXPECT_TRUE(qq->sentMessages()[0].toQzone);
    EXPECT_EQ(qq->sentMessages()[0].message.title, "推荐老师");
    EXPECT_TRUE(outcomes.empty());
}

// Every refused share still finishes once with the failure text, and reaches no kit.
TEST_F(SocialHelperTest, APlatformOutsideTheOperationsRangeFailsOnce) {
    auto content = std::make_shared<FacadeContent>();
    content->image = ui::Image::withColor(ui::Color::whiteColor());
    int thumbReady = 0;
    for (int64_t platformType : {int64_t{0}, int64_t{6}, int64_t{7}, int64_t{-1}, std::numeric_limits<int64_t>::max()})
        MVSocialHelper::shareContent(content, platformType, record(), [&] { ++thumbReady; });
    MVSocialHelper::shareLinkWithPlatformType(
        8, "https://m.example/", "T", "D", content->image, std::nullopt, [&] { ++thumbReady; }, nullptr, nullptr,
        record());
    MVSocialHelper::shareContent(nullptr, MVSharePlatformTypeQQ, record());
    // Five calls in the loop and the link call pass a thumbnail callback, which runs even though
    // the share fails. The null content passes none, so there are six callbacks but seven
    // outcomes.
    EXPECT_EQ(thumbReady, 6);
    EXPECT_EQ(outcomes, std::vector<FacadeOutcome>(7, FacadeOutcome{false, "分享失败"}));
    EXPECT_TRUE(wechat->sentMessages().empty());
    EXPECT_TRUE(qq->sentMessages().empty());
    EXPECT_TRUE(weibo->sentMessages().empty());
}

TEST_F(SocialHelperTest, SignInGoesToTheServiceOfItsNumberAndAnUnknownNumberFails) {
    std::vector<FacadeOutcome> signIns;
    auto finish = [&](bool success, const std::optional<std::string>& text, const std::optional<std::string>&,
                      const std::optional<std::string>&, const std::optional<std::string>&) {
        signIns.push_back({success, text});
    };
    MVSocialHelper::signInWithType(QBSocialSignInTypeQQ, nullptr, finish);
    EXPECT_EQ(qq->sentAuths().size(), 1u);
    MVSocialHelper::signInWithType(QBSocialSignInTypeWeChat, nullptr, finish);
    EXPECT_EQ(wechat->sentAuths().size(), 1u);
    MVSocialHelper::signInWithType(QBSocialSignInTypeSinaWeibo, nullptr, finish);
    EXPECT_EQ(weibo->sentAuths().size(), 1u);
    // The three known services have only been asked so far; nothing is reported until they answer.
    EXPECT_TRUE(signIns.empty());
    for (int64_t type : {int64_t{0}, int64_t{4}, int64_t{-1}, std::numeric_limits<int64_t>::min()})
        MVSocialHelper::signInWithType(type, nullptr, finish);
    // Unknown numbers are refused inside the call, with no loop run and no kit involved.
    EXPECT_EQ(signIns, std::vector<FacadeOutcome>(4, FacadeOutcome{false, "登录失败"}));

    // Each answer comes back down the chain to its own service, once.
    const std::string qqAnswer = qq->signInReturnURL(-1, {}, {}, true);
    const std::string weiboAnswer = weibo->authReturnURL(-1);
    // Weibo answers first although QQ was asked first, so an answer has to find its service by its
    // address, not by the order of asking.
    EXPECT_TRUE(returnWith(weiboAnswer));
    EXPECT_TRUE(returnWith(qqAnswer));
    // A sign-in is used up by its first answer; the same address again is declined and adds no
    // outcome.
    EXPECT_FALSE(returnWith(qqAnswer));
    EXPECT_FALSE(returnWith(weiboAnswer));
    // Four refusals and two answers; the WeChat sign-in is left open and adds nothing. Both
    // answers carry -1 and end in failure without a text.
    ASSERT_EQ(signIns.size(), 6u);
    EXPECT_EQ(signIns[4], (FacadeOutcome{false, std::nullopt}));
    EXPECT_EQ(signIns[5], (FacadeOutcome{false, std::nullopt}));
}

// Several of these carry the registered identifiers in their schemes, so a matching scheme is not
// enough: with no share or sign-in begun, each must be declined.
TEST_F(SocialHelperTest, AnAddressNoServiceAwaitsIsDeclined) {
    for (const std::string& url : std::vector<std::string>{
             "wx90c1e67fd2a84c05://share/?request=0&ret=0", "wx90c1e67fd2a84c05://pay/?returnKey=&ret=0",
             "tencent1107732615://share/?request=0&result=0", "wb517306642://response/?request=0&kind=send&status=0",
             "moravin://open", "", "wb517306642://response/?" + std::string(5000, 'a')}) {
        // Shortened so that the address with 5000 letters does not flood a failure message.
        SCOPED_TRACE(url.substr(0, 60));
        EXPECT_FALSE(MVSocialHelper::handleOpenURL(url));
    }
}
