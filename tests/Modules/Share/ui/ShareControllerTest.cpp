// The share controller: the items each entry offers by the installed applications, a social share's overlay,
// toasts and late result, copy link, and the controller's life until its result.

#include "Modules/ShareUI/ShareUITest.h"

#include "ShareUI/MVShareView.h"

#include "Base/QBHttpRequest/MVUrlManager.h"
#include "Interface/Hub/QBHub.h"
#include "Interface/Hub/QBProgressHUD.h"
#include "Share/MVShareLink.h"

#include "ui/Pasteboard.h"

#include <gtest/gtest.h>

namespace {

// A content whose page sits under the share base address, with a query that needs escaping.
class PageContent : public MVShareContent {
public:
    // The query keeps its raw space and Chinese characters. The copy test rebuilds this path and
    // query by hand on MVUrlManager::shareBaseUrl(), so a change here must be made there too.
    std::string shareUrlWithBaseUrl(const std::string& baseUrl) const override {
        return baseUrl + "/vosel/web/share/x.html?name=Lily 老师";
    }
    std::string shareTitle() const override { return "T"; }
    std::string shareDescription() const override { return "D"; }
    std::optional<std::string> shareThumbnailUrl() const override { return std::nullopt; }
};

// Keeps the order and any repeats, so comparing the result with a list checks the place of each
// item as well as its presence.
std::vector<std::string> titlesOf(const MVShareController::Items& items) {
    std::vector<std::string> titles;
    for (const auto* item : items)
        titles.push_back(item->localizedTitle());
    return titles;
}

// False both while no overlay exists and once it has left its superview.
bool hudShown() {
    auto hud = QBHub::sharedManager()->hud();
    // A hidden overlay leaves its window.
    return hud && hud->superview();
}

} // namespace

// Each row opens a popup, reads the items from the controller in the live list rather than from
// the cells, and closes the popup again before the next row.
TEST_F(ShareUITest, EachEntryOffersTheItemsOfTheInstalledApplications) {
    // The chat comes first and copy link last; WeChat adds two items before Weibo and QQ two after
    // it. With all three on that makes 1 + 2 + 1 + 2 + 1 = 7 titles.
    const struct {
        bool wechat, qq, chat;
        std::vector<std::string> titles;
    } cases[] = {
        {false, false, true, {"禾鸥好友", "新浪微博", "复制链接"}},
        {false, false, false, {"新浪微博", "复制链接"}},
        {true, false, true, {"禾鸥好友", "朋友圈", "微信好友", "新浪微博", "复制链接"}},
        {false, true, false, {"新浪微博", "QQ空间", "QQ", "复制链接"}},
        {true, true, true, {"禾鸥好友", "朋友圈", "微信好友", "新浪微博", "QQ空间", "QQ", "复制链接"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "wechat " << c.wechat << " qq " << c.qq << " chat " << c.chat);
        social->wechat = c.wechat;
        social->qq = c.qq;
        auto content = MVShareLink::initWithUrl("https://x.example/", "t", "d", nullptr, std::nullopt);
        if (c.chat)
            MVShareViewHelper::share(content, nullptr);
        else
            MVShareViewHelper::shareWithoutChat(content, nullptr);
        auto live = MVShareController::liveList();
        // A count of one also shows that the previous row's controller is gone, and makes live[0]
        // valid to read.
        ASSERT_EQ(live.size(), 1u);
        EXPECT_EQ(titlesOf(live[0]->items()), c.titles);
        auto sheet = driver->findView<MVShareView>();
        ASSERT_TRUE(sheet);
        sheet->onCancel();
        // The cancelled sheet needs this to leave; a controller still live would spoil the next
        // row's count of one.
        driver->settle();
        EXPECT_TRUE(MVShareController::liveList().empty());
    }
    // The free link offers no chat.
    social->wechat = false;
    // The last row left both applications on, which would add four titles to the two expected
    // below.
    social->qq = false;
    MVShareViewHelper::shareLinkWithUrl("https://x.example/", "t", "d", nullptr, std::nullopt, nullptr);
    ASSERT_EQ(MVShareController::liveList().size(), 1u);
    EXPECT_EQ(titlesOf(MVShareController::liveList()[0]->items()), (std::vector<std::string>{"新浪微博", "复制链接"}));
}

// Follows one share through its stages: the choice, the popup's end, the thumbnail, then the
// result. The test itself calls the recorded thumbReady and result, so it decides when each stage
// happens.
TEST_F(ShareUITest, ASocialShareShowsTheOverlayUntilTheThumbnailAndReportsLongAfterThePopup) {
    social->wechat = true;
    MVShareViewHelper::share(std::make_shared<PageContent>(), recorder());
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::CollectionViewCell>("微信好友")));
    ASSERT_EQ(social->shares.size(), 1u);
    EXPECT_EQ(social->shares[0].platform, MVSharePlatformTypeWechatSession);
    // Checked before settling: the overlay is up as soon as the tap returns.
    EXPECT_TRUE(hudShown());
    driver->settle();
    EXPECT_EQ(driver->findView<MVShareView>(), nullptr) << "the popup hid at the choice";
    EXPECT_TRUE(MVShareController::liveList().empty());
    EXPECT_TRUE(hudShown()) << "until the thumbnail is ready";
    social->shares[0].thumbReady();
    driver->settle();
    EXPECT_FALSE(hudShown());
    // A ready thumbnail ends the overlay alone; the recorder still waits for the result.
    EXPECT_TRUE(finishes.empty());

    // The user comes back from WeChat: the controller, held by the result alone, still reports.
    auto result = std::move(social->shares[0].result);
    // The callback was moved out first, so dropping the record leaves the local result as its
    // holder. Clearing before the move would destroy the callback under test.
    social->shares.clear();
    result(true, std::nullopt);
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_TRUE(finishes[0].success);
    EXPECT_EQ(finishes[0].platform, MVSharePlatformTypeWechatSession);
    EXPECT_FALSE(finishes[0].error);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"分享成功"});
}

TEST_F(ShareUITest, AFailureToastsItsTextAndACancelShowsNothing) {
    social->qq = true;
    // Three kinds of failure: a text to toast, no error at all for a cancel, and an empty text,
    // which toasts nothing either.
    const struct {
        const char* title;
        MVSharePlatformType platform;
        std::optional<std::string> error;
        std::vector<std::string> toasts;
    } cases[] = {
        {"QQ", MVSharePlatformTypeQQ, std::string("未安装手Q"), {"未安装手Q"}},
        {"QQ空间", MVSharePlatformTypeQzone, std::nullopt, {}},
        {"新浪微博", MVSharePlatformTypeSinaWeibo, std::string(""), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Finishes, shares and toasts would add up across the rows, while the checks below expect
        // this row's alone: one finish, one share and its own toast.
        finishes.clear();
        social->shares.clear();
        for (const auto& toast : QBToast::visibleToasts())
            toast->removeFromSuperview();
        MVShareViewHelper::shareWithoutChat(std::make_shared<PageContent>(), recorder());
        driver->settle();
        ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::CollectionViewCell>(c.title)));
        ASSERT_EQ(social->shares.size(), 1u);
        EXPECT_EQ(social->shares[0].platform, c.platform);
        social->shares[0].thumbReady();
        social->shares[0].result(false, c.error);
        EXPECT_EQ(toastTexts(), c.toasts);
        ASSERT_EQ(finishes.size(), 1u);
        EXPECT_FALSE(finishes[0].success);
        EXPECT_EQ(finishes[0].platform, c.platform);
        // Compares the optionals themselves, so an empty text must arrive as an empty text and not
        // as a missing error.
        EXPECT_EQ(finishes[0].error, c.error);
        driver->settle();
    }
}

// Copying is complete when the tap returns: the pasteboard, the finish and the toast are read
// without another settle, and no platform share is recorded.
TEST_F(ShareUITest, CopyLinkPutsTheUnescapedAddressOnThePasteboard) {
    MVShareViewHelper::shareWithoutChat(std::make_shared<PageContent>(), recorder());
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<ui::CollectionViewCell>("复制链接")));
    // An empty pasteboard becomes an empty string here, which fails the comparison instead of
    // reading a missing value.
    EXPECT_EQ(ui::Pasteboard::general().string().value_or(""),
              MVUrlManager::shareBaseUrl() + "/vosel/web/share/x.html?name=Lily 老师");
    EXPECT_TRUE(social->shares.empty());
    ASSERT_EQ(finishes.size(), 1u);
    EXPECT_TRUE(finishes[0].success);
    EXPECT_EQ(finishes[0].platform, MVSharePlatformTypeCopyLink);
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"复制成功"});
}

// Builds the controller by hand, without a helper or a sheet, to give it a null content and to
// choose the index directly.
TEST_F(ShareUITest, WithoutAContentASocialItemDoesNothing) {
    auto controller = std::make_shared<MVShareController>(
        MVShareController::Items{MVShareController::dicSinaWeibo(), MVShareController::dicCopyLink()}, nullptr,
        recorder());
    // Index 0 is Weibo. It must give up before raising the overlay and without reporting a finish.
    controller->runItemAtIndex(0);
    EXPECT_TRUE(social->shares.empty());
    EXPECT_FALSE(hudShown());
    EXPECT_TRUE(finishes.empty());
    // Indexes past the items name nothing.
    controller->runItemAtIndex(2);
    // With two items the valid indexes are 0 and 1, so 2 is the first past the end and -1 the
    // first before the start.
    controller->runItemAtIndex(-1);
    EXPECT_TRUE(finishes.empty());
}
