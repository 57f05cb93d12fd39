// Share contents: free links, models adapted to the content (and to the chat card), the platform table, share
// page addresses and the one entry sharers hand their content to.

#include "Share/MVShareContentOf.h"
#include "Share/MVShareLink.h"
#include "Share/MVSharePageUrl.h"
#include "Share/MVSharePlatform.h"
#include "Share/MVShareViewHelper.h"

#include "support/PlatformTest.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using ShareContentTest = testing_support::PlatformTest;

// Texts as the course and live models answer them: some optional, with a chat card.
struct CardModel {
    // Unset at first, so the model answers nullopt until a test assigns it.
    // ModelsBecomeContentsAndCardsWhenTheyBuildOne assigns it after wrapping the model, to tell a
    // copied text from one asked for again.
    std::optional<std::string> description;
    // Keeps the base visible in the result, so a test can see that the adapter passed it on
    // unchanged.
    std::string shareUrlWithBaseUrl(const std::string& base) const { return base + "/card.html?id=5"; }
    std::string shareTitle() const { return "Card"; }
    std::optional<std::string> shareDescription() const { return description; }
    std::optional<std::string> shareThumbnailUrl() const { return std::nullopt; }
    // This and chatContent are what AudioModel lacks; a content made from a model that has them is
    // expected to cast to MVChatShareContent.
    int64_t chatMessageType() const { return 13; }
    nlohmann::json chatContent() const { return {{"title", "Card"}}; }
};

// As the tutoring record answers: an audio content, no chat card.
struct AudioModel {
    // Answers an optional where CardModel answers a plain string, so the adapter has to accept
    // both return types from its models.
    std::optional<std::string> shareUrlWithBaseUrl(const std::string&) const { return std::nullopt; }
    std::string shareTitle() const { return "Record"; }
    std::string shareDescription() const { return "Heard"; }
    std::optional<std::string> shareThumbnailUrl() const { return "http://t/a.png"; }
    // The number 1 is expected to read as MVShareContentTypeAudio. CardModel has no such method,
    // and its content is expected to fall back to the link type.
    int64_t shareContentType() const { return 1; }
    std::optional<std::string> shareAudioUrl() const { return "http://m/a.m4a"; }
};

} // namespace

TEST_F(ShareContentTest, LinkSharesItsOwnAddress) {
    auto thumb = ui::Image::withColor(ui::Color::whiteColor(), {4, 4});
    auto link = MVShareLink::initWithUrl("https://x.example/p?a=1", "T", "D", thumb, "http://t/1.png");
    // The bases cover an empty one, one without a closing slash and one with it; a free link must
    // ignore them all, since its address is already complete.
    for (const std::string base : {"", "https://share.example", "https://other.example/"})
        EXPECT_EQ(link->shareUrlWithBaseUrl(base), "https://x.example/p?a=1");
    EXPECT_EQ(link->shareTitle(), "T");
    EXPECT_EQ(link->shareDescription(), "D");
    EXPECT_EQ(link->shareThumbnailUrl(), "http://t/1.png");
    EXPECT_EQ(link->shareImage(), thumb);
    // The link itself names no type; MVShareContentTypeOf is what turns the missing value into the
    // link type.
    EXPECT_EQ(link->shareContentType(), std::nullopt);
    EXPECT_EQ(MVShareContentTypeOf(*link), MVShareContentTypeLink);
}

TEST_F(ShareContentTest, ModelsBecomeContentsAndCardsWhenTheyBuildOne) {
    auto card = std::make_shared<CardModel>();
    auto content = MVShareContentWith(card);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->shareUrlWithBaseUrl("https://s"), "https://s/card.html?id=5");
    EXPECT_EQ(content->shareDescription(), "") << "no description reads as empty";
    // The content already exists at this point, so "later" can only come back if it holds this
    // same model and calls it on each request.
    card->description = "later";
    EXPECT_EQ(content->shareDescription(), "later") << "read when asked";
    EXPECT_EQ(MVShareContentTypeOf(*content), MVShareContentTypeLink);
    // The cast gives a plain pointer into the object that content owns, or null when the content
    // has no chat side, so it must not be used after content is gone.
    const auto* chat = dynamic_cast<const MVChatShareContent*>(content.get());
    ASSERT_TRUE(chat);
    EXPECT_EQ(chat->chatMessageType(), 13);
    EXPECT_EQ(chat->chatContent(), (nlohmann::json{{"title", "Card"}}));

    auto audio = MVShareContentWith(std::make_shared<AudioModel>());
    EXPECT_EQ(audio->shareUrlWithBaseUrl("https://s"), "");
    EXPECT_EQ(MVShareContentTypeOf(*audio), MVShareContentTypeAudio);
    EXPECT_EQ(audio->shareAudioUrl(), "http://m/a.m4a");
    // AudioModel has no shareVideoUrl at all: a method the model lacks reads as nullopt.
    EXPECT_EQ(audio->shareVideoUrl(), std::nullopt);
    EXPECT_EQ(audio->shareThumbnailUrl(), "http://t/a.png");
    EXPECT_FALSE(dynamic_cast<const MVChatShareContent*>(audio.get()));

    // A null model gives a null content, not a wrapper that would fail on its first call. The
    // pointer is typed so that the model's type is still known.
    EXPECT_FALSE(MVShareContentWith(std::shared_ptr<CardModel>()));
}

TEST_F(ShareContentTest, PlatformTable) {
    struct Row {
        int64_t type;
        const char* image;
        const char* title;
        MVSharePlatformOffer offer;
    };
    const Row rows[] = {
        {1, "icon_share_wechat_timeline", "朋友圈", MVSharePlatformOffer::WechatInstalled},
        {2, "icon_share_wechat_session", "微信好友", MVSharePlatformOffer::WechatInstalled},
        {3, "icon_share_sina", "新浪微博", MVSharePlatformOffer::Always},
        {4, "icon_share_qq_Qzone", "QQ空间", MVSharePlatformOffer::QQInstalled},
        {5, "icon_share_qq_friend", "QQ", MVSharePlatformOffer::QQInstalled},
        {6, "icon_share_self", "禾鸥好友", MVSharePlatformOffer::InAppSharing},
        {7, "icon_share_copy_link", "复制链接", MVSharePlatformOffer::Always},
    };
    for (const auto& row : rows) {
        // The lookup goes by the type number, not by position in a list, and the next check stops
        // the test on a null item before it is dereferenced.
        const auto* item = MVSharePlatform::itemWithType(row.type);
        ASSERT_TRUE(item) << row.type;
        EXPECT_EQ(item->type, row.type);
        EXPECT_EQ(std::string(item->imageName), row.image);
        // The highlighted name is the plain one with "_hl" added: "icon_share_sina" gives
        // "icon_share_sina_hl".
        EXPECT_EQ(std::string(item->highlightedImageName), std::string(row.image) + "_hl");
        EXPECT_EQ(std::string(item->title), row.title);
        EXPECT_EQ(item->offeredWhen, row.offer);
    }
    // 0 and 8 lie just outside the valid range of 1 to 7; the extremes would expose a type that is
    // narrowed or used as an index before it is checked.
    for (int64_t type : {int64_t{0}, int64_t{8}, int64_t{-1}, std::numeric_limits<int64_t>::max(),
                         std::numeric_limits<int64_t>::min()})
        EXPECT_FALSE(MVSharePlatform::isPlatformType(type)) << type;
}

TEST_F(ShareContentTest, PageAddressEncodesEveryValue) {
    struct Case {
        std::string base, path;
        MVSharePageUrl::Query query;
        std::string expected;
    };
    const Case cases[] = {
        {"https://s.example",
         "/vosel/web/share/x.html",
         {{"id", "7"}},
         "https://s.example/vosel/web/share/x.html?id=7"},
        {"https://s.example/", "vosel/x.html", {}, "https://s.example/vosel/x.html"},
        {"", "/vosel/x.html", {{"id", "1"}, {"uid", "2"}}, "/vosel/x.html?id=1&uid=2"},
        {"https://s", "p", {{"name", "Lily Chen"}}, "https://s/p?name=Lily%20Chen"},
        {"https://s", "p", {{"name", "A&b=c #1"}}, "https://s/p?name=A%26b%3Dc%20%231"},
        {"https://s", "p", {{"name", "中文"}}, "https://s/p?name=%E4%B8%AD%E6%96%87"},
        {"https://s", "p", {{"v", "a+b/c?d~e_f"}}, "https://s/p?v=a%2Bb%2Fc%3Fd~e_f"},
        {"https://s", "p", {{"v", "100%"}}, "https://s/p?v=100%25"},
        {"https://s", "p", {{"v", "%E4%B8%ADx"}}, "https://s/p?v=%E4%B8%ADx"}, // already encoded: kept
        {"https://s", "p", {{"v", "%zz%4"}}, "https://s/p?v=%25zz%254"},
        {"https://s",
         "p",
         {{"v", "a\xFF"
                "b"}},
         "https://s/p?v=a%FFb"},
        {"https://s", "p", {{"a b", ""}}, "https://s/p?a%20b="},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MVSharePageUrl::urlWithBaseUrl(c.base, c.path, c.query), c.expected) << c.expected;
}

TEST_F(ShareContentTest, EntryKeepsEachRequestUntilAControllerIsInstalled) {
    std::vector<int64_t> finished;
    auto content = MVShareContentWith(std::make_shared<CardModel>());
    // The callback refers to the local list and is stored with the request, so the list has to
    // outlive the stored copies that may still be called.
    MVShareViewHelper::share(content, [&](bool success, MVSharePlatformType platform, const auto&) {
        if (success)
            finished.push_back(platform);
    });
    MVShareViewHelper::shareWithoutChat(content, nullptr);
    MVShareViewHelper::shareLinkWithUrl("https://x/1", "T", "D", nullptr, std::nullopt, nullptr);
    MVShareViewHelper::share(nullptr, nullptr); // nothing to share: refused

    // Taken as a copy, so the entries stay usable whatever happens to the recorded list
    // afterwards.
    auto kept = MVShareViewHelper::recordedRequests();
    // Four calls were made but the one with null content leaves no entry. The check must stop the
    // test on failure, because the lines below index up to 2.
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].content, content);
    EXPECT_TRUE(kept[0].offersChat);
    EXPECT_FALSE(kept[1].offersChat);
    EXPECT_FALSE(kept[2].offersChat);
    EXPECT_EQ(kept[2].content->shareUrlWithBaseUrl("https://base"), "https://x/1");
    ASSERT_TRUE(kept[0].finish);
    // Calling finish by hand plays the controller's part and shows that the caller's callback was
    // kept intact. The friend platform arrives as 6, the number it has in PlatformTable.
    kept[0].finish(true, MVSharePlatformTypeMoravinFriend, std::nullopt);
    EXPECT_EQ(finished, (std::vector<int64_t>{6}));
    EXPECT_FALSE(kept[0].page) << "the popup";

    // Without this the two page requests would follow the three above, and the indexes 0 and 1
    // below would name the wrong ones.
    MVShareViewHelper::clearRecordedRequests();
    MVShareViewHelper::showShareViewControllerWithLive(content, "https://cdn/p.jpg", "https://w/rules", nullptr);
    MVShareViewHelper::showShareViewControllerWithCreatedLive(content, nullptr);
    kept = MVShareViewHelper::recordedRequests();
    ASSERT_EQ(kept.size(), 2u);
    // Only requests made through the showShareViewController calls carry a page; both are checked
    // here because the lines below dereference them.
    ASSERT_TRUE(kept[0].page && kept[1].page);
    EXPECT_TRUE(kept[0].offersChat);
    EXPECT_EQ(kept[0].page->kind, MVSharePageHeader::Kind::Live);
    EXPECT_EQ(kept[0].page->navigationTitle, "邀请好友");
    EXPECT_EQ(kept[0].page->imageUrl, "https://cdn/p.jpg");
    EXPECT_EQ(kept[0].page->rulesUrl, "https://w/rules");
    EXPECT_EQ(kept[1].page->kind, MVSharePageHeader::Kind::Default);
    EXPECT_EQ(kept[1].page->tip, "创建成功");

    std::vector<std::string> shown;
    // The presenter removes itself during its first request, so of the two shares below the first
    // is shown and the second is recorded.
    MVShareViewHelper::installPresenter([&](const MVShareRequest& request) {
        shown.push_back(request.content->shareTitle());
        // A presenter that replaces itself while it runs is not cut short.
        MVShareViewHelper::installPresenter(nullptr);
    });
    // Drops the two page requests, so that the empty list checked below proves a presented request
    // is not recorded as well.
    MVShareViewHelper::clearRecordedRequests();
    MVShareViewHelper::share(content, nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"Card"}));
    EXPECT_TRUE(MVShareViewHelper::recordedRequests().empty());
    MVShareViewHelper::share(content, nullptr);
    EXPECT_EQ(MVShareViewHelper::recordedRequests().size(), 1u) << "kept again once the presenter went";
}
