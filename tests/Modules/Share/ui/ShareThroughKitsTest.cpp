// The share controller over the real social facade and the WeChat and QQ kits' fakes: what each platform's item
// hands to its application, and how that application's answer comes back as a toast and a finish.

#include "Modules/ShareUI/ShareUITest.h"

#include "Share/MVShareLink.h"
#include "Share/QBSocialHelper.h"
#include "Social/MVSocialHelper.h"

#include "platform/Application.h"
#include "platform/kits/QQSocialKit.h"
#include "platform/kits/WeChatSocialKit.h"

#include <gtest/gtest.h>

namespace {

class ShareThroughKitsTest : public ShareUITest {
protected:
    void SetUp() override {
        ShareUITest::SetUp();
        // The facade answers, as in the application.
        MVShareSocialService::install({});
        wechat = platform::WeChatSocialKitFake::installed();
        qq = platform::QQSocialKitFake::installed();
        MVSocialHelper::shareInit();
        platform::Application::shared().setReturnURLHandler(
            [](const std::string& url, const std::string&) { return QBSocialHelper::handleOpenURL(url); });
    }
    void TearDown() override {
        platform::Application::shared().setReturnURLHandler(nullptr);
        ShareUITest::TearDown();
    }

    // A link with a ready picture (nothing to download) and an address that must be escaped for the services.
    static std::shared_ptr<const MVShareContent> link() {
        return MVShareLink::initWithUrl("https://share.example/p?name=Lily 老师", "Phonics", "Songs",
                                        ui::Image::withColor(ui::Color::whiteColor(), ui::Size{40, 40}), std::nullopt);
    }

    void choose(const char* title) {
        MVShareViewHelper::shareWithoutChat(link(), recorder());
        driver->settle();
        ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::CollectionViewCell>(title))) << title;
        driver->settle();
    }

    std::shared_ptr<platform::WeChatSocialKitFake> wechat;
    std::shared_ptr<platform::QQSocialKitFake> qq;
};

constexpr char kEscaped[] = "https://share.example/p?name=Lily%20%E8%80%81%E5%B8%88";

} // namespace

TEST_F(ShareThroughKitsTest, WeChatItemsSendTheLinkAndReportWeChatsAnswer) {
    const struct {
        const char* title;
        MVSharePlatformType platform;
        int scene;
        std::string messageTitle;
        int answer;
        bool success;
        std::vector<std::string> toasts;
    } cases[] = {
        {"朋友圈", MVSharePlatformTypeWechatTimeline, 1, "Phonics - Songs", 0, true, {"分享成功"}},
        {"微信好友", MVSharePlatformTypeWechatSession, 0, "Phonics", 0, true, {"分享成功"}},
        // Cancelled in WeChat: a failure without a text, so no toast.
        {"微信好友", MVSharePlatformTypeWechatSession, 0, "Phonics", -2, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.title << " " << c.answer);
        finishes.clear();
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        const size_t before = wechat->sentMessages().size();
        choose(c.title);
        ASSERT_EQ(wechat->sentMessages().size(), before + 1);
        const auto& sent = wechat->sentMessages().back().request;
        EXPECT_EQ(sent.scene, c.scene);
        EXPECT_EQ(sent.message.webpageUrl, kEscaped);
        EXPECT_EQ(sent.message.title, c.messageTitle);
        EXPECT_TRUE(finishes.empty()) << "nothing until WeChat answers";
        ASSERT_TRUE(wechat->finishShare(c.answer));
        // WeChat's answer comes back through the application's return road, on a later turn.
        runUntilIdle();
        ASSERT_EQ(finishes.size(), 1u);
        EXPECT_EQ(finishes[0].success, c.success);
        EXPECT_EQ(finishes[0].platform, c.platform);
        EXPECT_FALSE(finishes[0].error);
        EXPECT_EQ(toastTexts(), c.toasts);
        driver->settle();
    }
}

TEST_F(ShareThroughKitsTest, QQItemsSendTheLinkAndToastQQsFailures) {
    choose("QQ");
    ASSERT_TRUE(qq->messageInFlight());
    EXPECT_FALSE(qq->messageInFlight()->toQzone);
    EXPECT_EQ(qq->messageInFlight()->message.url, kEscaped);
    ASSERT_TRUE(qq->finishShare("0"));
    runUntilIdle();
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_TRUE(finishes[0].success);
    EXPECT_EQ(finishes[0].platform, MVSharePlatformTypeQQ);

    finishes.clear();
    choose("QQ空间");
    ASSERT_TRUE(qq->messageInFlight());
    EXPECT_TRUE(qq->messageInFlight()->toQzone);
    ASSERT_TRUE(qq->finishShare("-5", std::string("网络错误")));
    runUntilIdle();
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_FALSE(finishes[0].success);
    EXPECT_EQ(finishes[0].platform, MVSharePlatformTypeQzone);
    EXPECT_EQ(finishes[0].error.value_or(""), "网络错误");
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"网络错误"});

    // QQ gone: the sheet no longer offers its items.
    qq->setInstalled(false);
    MVShareViewHelper::shareWithoutChat(link(), recorder());
    driver->settle();
    EXPECT_FALSE(driver->findViewWithText("QQ空间"));
    EXPECT_TRUE(driver->findViewWithText("新浪微博"));
}
