// The share sheets in an English interface, and how long a full-page share stays among the live ones: until its
// sheet leaves, whichever way it leaves.

#include "Modules/ShareUI/ShareUITest.h"
#include "support/ChineseText.h"

#include "ShareUI/MVFriendListForShareController.h"
#include "ShareUI/MVShareCell.h"
#include "ShareUI/MVSharePageViewController.h"
#include "ShareUI/MVShareView.h"

#include "Chat/MVChatInfoBase.h"
#include "Chat/MVChatManager.h"
#include "Share/MVCheckInShareContent.h"
#include "Share/MVShareLink.h"

#include "Base/Services/QBAccountNotifications.h"
#include "platform/NotificationCenter.h"
#include "ui/TextField.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using testing_support::containsChinese;

namespace {

// The content's own texts are Chinese: a sheet may show them, and nothing else in Chinese.
std::shared_ptr<const MVShareContent> chineseContent() {
    return MVShareLink::initWithUrl("https://share.example/p?id=1", "小兔子", "我的笔记", nullptr, std::nullopt);
}

class ShareSheetLifeTest : public ShareUITest {
protected:
    // Every text a person could see on the window, with the toasts, that holds a Chinese character.
    std::set<std::string> chineseShown() const {
        std::set<std::string> found;
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (view->isHidden() || view->alpha() <= 0)
                return;
            std::vector<std::string> texts;
            if (auto text = ui::TestDriver::textOf(*view))
                texts.push_back(*text);
            if (auto field = std::dynamic_pointer_cast<ui::TextField>(view))
                texts.push_back(field->placeholder());
            for (const auto& text : texts)
                if (containsChinese(text))
                    found.insert(text);
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        for (const auto& toast : toastTexts())
            if (containsChinese(toast))
                found.insert(toast);
        return found;
    }

    // The item titles shown whole: none cut short by its cell.
    std::set<std::string> cutTitles() const {
        std::set<std::string> cut;
        std::function<void(const std::shared_ptr<ui::View>&)> walk = [&](const std::shared_ptr<ui::View>& view) {
            if (auto cell = std::dynamic_pointer_cast<MVShareCell>(view)) {
                const auto& label = cell->label();
                if (!label->text().empty() && label->sizeThatFits({0, 0}).width > label->bounds().width())
                    cut.insert(label->text());
            }
            for (const auto& sub : view->subviews())
                walk(sub);
        };
        walk(window);
        return cut;
    }

    std::shared_ptr<ui::ViewController> presented() const { return navigation->presentedViewController(); }

    // The sheet on the screen is gone: every presented screen dismissed.
    void dismissAll() {
        while (auto top = presented()) {
            while (top->presentedViewController())
                top = top->presentedViewController();
            top->dismissViewControllerAnimated(false);
            driver->settle();
        }
    }
};

} // namespace

TEST_F(ShareSheetLifeTest, InEnglishEverySheetAndThePickerShowOnlyEnglishButTheContentsOwnTexts) {
    setChinese(false);
    social->wechat = true;
    social->qq = true;
    auto entry = MVChatInfoBase::initWithChatId(11, MVChatTypeSingle);
    entry->name = "Lily";
    MVChatManager::sharedManager()->chatInfoList = {entry};

    // The popup, every item on its two pages.
    MVShareViewHelper::share(chineseContent(), recorder());
    driver->settle();
    EXPECT_TRUE(driver->findViewWithText<MVShareCell>("Moravin"));
    EXPECT_EQ(chineseShown(), std::set<std::string>{}) << "popup";
    EXPECT_EQ(cutTitles(), std::set<std::string>{}) << "popup";
    save("share_popup_english.png");
    // The second page; copying says so in English.
    auto sheet = driver->findView<MVShareView>();
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(driver->swipe(sheet->collectionView(), {-300, 0}));
    driver->settle();
    EXPECT_EQ(chineseShown(), std::set<std::string>{}) << "popup, second page";
    ASSERT_TRUE(driver->tap(sheet->collectionView()->cellForItemAtIndexPath(ui::IndexPath::forItem(0, 1))));
    EXPECT_EQ(toastTexts(), std::vector<std::string>{"Copied"});
    driver->settle();

    // The friend picker, its list and its empty search.
    MVShareViewHelper::share(chineseContent(), recorder());
    driver->settle();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<MVShareCell>("Moravin")));
    driver->settle();
    EXPECT_TRUE(driver->findViewWithText("Share with Moravin Friends"));
    EXPECT_EQ(chineseShown(), std::set<std::string>{}) << "picker";
    save("share_picker_english.png");
    dismissAll();
    MVChatManager::sharedManager()->chatInfoList.clear();
    auto empty = std::make_shared<MVFriendListForShareController>(nullptr);
    home->presentViewController(std::make_shared<MVNavigationController>(empty), false);
    driver->settle();
    EXPECT_TRUE(driver->findViewWithText("No friends yet"));
    EXPECT_EQ(chineseShown(), std::set<std::string>{}) << "empty picker";
    dismissAll();

    // Each full-page sheet.
    auto checkIn = MVCheckInShareModel::create();
    checkIn->dayCount = 1;
    checkIn->totalSecCount = 60;
    const std::vector<std::pair<const char*, std::function<void()>>> pages = {
        {"podcast", [&] { MVShareViewHelper::showShareViewControllerWithPodcast(chineseContent(), recorder()); }},
        {"course", [&] { MVShareViewHelper::showShareViewControllerWithCourse(chineseContent(), recorder()); }},
        {"teacher", [&] { MVShareViewHelper::showShareViewControllerWithTeacher(chineseContent(), recorder()); }},
        {"note", [&] { MVShareViewHelper::showShareViewControllerWithNote(chineseContent(), recorder()); }},
        {"created live",
         [&] { MVShareViewHelper::showShareViewControllerWithCreatedLive(chineseContent(), recorder()); }},
        {"check-in",
         [&] {
             MVShareViewHelper::showShareViewControllerWithClockInShare(
                 std::make_shared<MVCheckInShareContent>(checkIn), recorder());
         }},
        {"live invitation",
         [&] {
             MVShareViewHelper::showShareViewControllerWithLive(chineseContent(), "", "https://web.example/rules",
                                                                recorder());
         }},
    };
    for (const auto& [name, show] : pages) {
        SCOPED_TRACE(name);
        show();
        driver->settle();
        ASSERT_TRUE(presented());
        EXPECT_TRUE(driver->findViewWithText<MVShareCell>("Weibo"));
        EXPECT_EQ(chineseShown(), std::set<std::string>{});
        EXPECT_EQ(cutTitles(), std::set<std::string>{});
        if (std::string(name) == "check-in") {
            // One day and one minute: counted in the singular.
            EXPECT_TRUE(driver->findViewWithText("Checked in 1 day in all"));
            EXPECT_TRUE(driver->findViewWithText("Spoke English for 1 minute in all"));
            save("share_page_checkin_english.png");
        }
        dismissAll();
    }
}

TEST_F(ShareSheetLifeTest, AFullPageShareLeavesTheLiveListWhicheverWayItsSheetLeaves) {
    auto showNote = [&] {
        MVShareViewHelper::showShareViewControllerWithNote(chineseContent(), recorder());
        driver->settle();
        ASSERT_EQ(MVShareController::liveList().size(), 1u);
        ASSERT_TRUE(presented());
    };

    // Back: the sheet dismissed from the top, not by its own button.
    showNote();
    presented()->dismissViewControllerAnimated(true);
    driver->settle();
    EXPECT_FALSE(presented());
    EXPECT_TRUE(MVShareController::liveList().empty()) << "back";

    // A screen presented over the sheet leaves it where it is; the whole stack dismissed from below ends it,
    // and a new share starts alone.
    showNote();
    ASSERT_TRUE(driver->tap(driver->findViewWithText<MVShareCell>("禾鸥好友")));
    driver->settle();
    ASSERT_TRUE(presented()->presentedViewController()) << "the picker over the sheet";
    EXPECT_EQ(MVShareController::liveList().size(), 1u) << "covered, not gone";
    navigation->dismissViewControllerAnimated(false);
    driver->settle();
    MVShareViewHelper::share(chineseContent(), recorder());
    driver->settle();
    ASSERT_EQ(MVShareController::liveList().size(), 1u) << "a new share";
    EXPECT_FALSE(MVShareController::liveList().front()->page());
    ASSERT_TRUE(driver->tap(driver->findViewWithText("取消")));
    driver->settle();
    EXPECT_TRUE(MVShareController::liveList().empty());

    // Another account: the sheet goes with the one that signed out.
    showNote();
    platform::NotificationCenter::defaultCenter().post(kNotificationAccountAccountDidChanged, nullptr);
    driver->settle();
    EXPECT_TRUE(MVShareController::liveList().empty()) << "account change";
    EXPECT_FALSE(presented());

    // Its own button, as before.
    showNote();
    auto pageNavigation = std::dynamic_pointer_cast<MVNavigationController>(presented());
    ASSERT_TRUE(pageNavigation);
    auto sheet = std::dynamic_pointer_cast<MVSharePageViewController>(pageNavigation->topViewController());
    ASSERT_TRUE(sheet);
    sheet->dismissSelf();
    driver->settle();
    EXPECT_TRUE(MVShareController::liveList().empty()) << "its button";
}
