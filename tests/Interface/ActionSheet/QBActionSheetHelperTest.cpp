/*
 * Drives action sheets in a test window and checks which entry runs, what takes a sheet down and
 * how long its helper lives. A test builds entries, passes them to the helper's factory, shows the
 * sheet, then finds it again among the visible button panels and taps a button, the area outside,
 * or leaves the screen. The clock moves only when a test moves it, so a sheet and its helper are
 * expected gone after the dismissal time has been advanced or the driver has settled. The list of
 * live helpers is shared by the whole process, and several tests check that it ends up empty.
 */
#include "Interface/ActionSheet/QBActionSheetHelper.h"

#include "../PopView/PopViewTestSupport.h"
#include "Interface/InterfaceTest.h"
#include "Interface/Navigation/MVNavigationController.h"

#include "host/WindowHost.h"
#include "ui/NavigationController.h"
#include "ui/TabBarController.h"

namespace {

using Item = QBActionSheetItem;

class QBActionSheetHelperTest : public testing_support::InterfaceTest {
protected:
    // Looks at the last visible panel only. The result is null both when no panel is up and when
    // that panel is of another type, so a false result serves as the check that the sheet has
    // gone.
    std::shared_ptr<QBActionSheetView> shownSheet() {
        auto panels = ui::ButtonPanelView::visiblePanels();
        return panels.empty() ? nullptr : std::dynamic_pointer_cast<QBActionSheetView>(panels.back());
    }
    // Taps the button showing the title and lets the sheet go.
    void tapButton(const std::string& title) {
        auto sheet = shownSheet();
        // A fatal assertion returns from this helper alone; the calling test goes on with its next
        // line.
        ASSERT_TRUE(sheet);
        for (long i = 0; i < sheet->numberOfButtons(); ++i)
            if (sheet->buttonTitleAtIndex(i) == title) {
                // Relies on title index and button index being the same, so the title found at i
                // belongs to the button tapped.
                ASSERT_TRUE(driver->tap(sheet->buttons()[static_cast<size_t>(i)]));
                // The helper stays alive until the dismissal ends, so callers may check right
                // after this call that it has gone.
                advance(ui::ButtonPanelView::kDismissDuration);
                return;
            }
        FAIL() << "no button " << title;
    }
};

TEST_F(QBActionSheetHelperTest, EachButtonFiresItsOwnEntryWhateverTheOrderOfTheArray) {
    std::vector<std::string> fired;
    // The title is captured by value because the block outlives this call, while the log is
    // captured by reference so that every entry writes to the same one.
    auto entry = [&fired](const std::string& title, int64_t type) {
        return std::make_shared<Item>(title, type, [&fired, title] { fired.push_back(title); });
    };
    const std::vector<std::shared_ptr<Item>> usual{entry("删除", Item::kTypeDestructive),
                                                   entry("举报", Item::kTypeNormal), entry("复制", Item::kTypeNormal),
                                                   entry("取消", Item::kTypeCancel)};
    // Holds the same entry objects in the order 取消, 复制, 举报, 删除, which puts the cancel entry first
    // and the destructive one last.
    const std::vector<std::shared_ptr<Item>> reversed(usual.rbegin(), usual.rend());
    for (const auto& items : {usual, reversed}) {
        SCOPED_TRACE(items.front()->title());
        // Each title gets a new sheet, since one tap closes it: two orders by four titles make
        // eight sheets.
        for (const char* title : {"删除", "举报", "复制", "取消"}) {
            fired.clear();
            QBActionSheetHelper::actionSheetWithTitle("消息", items)->show();
            auto sheet = shownSheet();
            ASSERT_TRUE(sheet);
            // In the reversed array 删除 has index 3 but must still be button 0. A helper that used
            // the button index directly on the caller's array would run 取消 here.
            EXPECT_EQ(sheet->buttonTitleAtIndex(0), "删除") << "the destructive entry comes first";
            EXPECT_EQ(sheet->buttonTitleAtIndex(3), "取消") << "the cancel entry comes last";
            tapButton(title);
            // Comparing the whole log catches a wrong entry as well as one that runs twice.
            EXPECT_EQ(fired, std::vector<std::string>{title});
        }
    }
    EXPECT_TRUE(QBActionSheetHelper::liveHelpers().empty());
}

// The inner scope drops the test's own reference, so whatever keeps the helper alive afterwards is
// on the helper's side. The weak pointer then observes the moment of release without delaying it.
TEST_F(QBActionSheetHelperTest, TheHelperLivesUntilTheSheetHasGone) {
    int fired = 0;
    std::weak_ptr<QBActionSheetHelper> weak;
    {
        auto helper = QBActionSheetHelper::actionSheetWithTitle(
            "", {Item::itemNormalWithTitle("拍照", [&] { ++fired; }), Item::itemCancelWithTitle("取消")});
        helper->show();
        weak = helper;
    }
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(QBActionSheetHelper::liveHelpers().size(), 1u);
    auto sheet = shownSheet();
    // Button 0 is 拍照, because the cancel entry is placed last.
    ASSERT_TRUE(driver->tap(sheet->buttons()[0]));
    // No time has been advanced yet, so the block has to run at the tap itself and not at the end
    // of the dismissal.
    EXPECT_EQ(fired, 1);
    // The local sheet pointer still holds the view, so this checks the helper's own reference and
    // not the life of the sheet.
    EXPECT_FALSE(weak.lock()->actionSheet()) << "the sheet is dropped at the tap";
    EXPECT_FALSE(weak.expired()) << "and the helper kept until the dismissal ends";
    advance(ui::ButtonPanelView::kDismissDuration);
    EXPECT_TRUE(weak.expired());
}

TEST_F(QBActionSheetHelperTest, ATouchOutsideClosesWithoutFiringAnyEntry) {
    // Runs once with a cancel entry and once without, because closing from outside must not depend
    // on there being a cancel button.
    for (bool withCancel : {true, false}) {
        SCOPED_TRACE(withCancel);
        std::vector<std::string> fired;
        std::vector<std::shared_ptr<Item>> items{Item::itemNormalWithTitle("相册", [&] { fired.push_back("相册"); })};
        if (withCancel)
            items.push_back(Item::itemCancelWithTitle("取消", [&] { fired.push_back("取消"); }));
        QBActionSheetHelper::actionSheetWithTitle("选择图片", items)->show();
        auto sheet = shownSheet();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(sheet->numberOfButtons(), withCancel ? 2 : 1) << "no cancel entry, no cancel button";
        ASSERT_TRUE(driver->tap(ui::Point{180, 100}));
        advance(ui::ButtonPanelView::kDismissDuration);
        // The cancel entry has a block in the first round, and even that one must stay silent: a
        // touch outside does not count as choosing cancel.
        EXPECT_TRUE(fired.empty());
        EXPECT_FALSE(shownSheet());
        EXPECT_TRUE(QBActionSheetHelper::liveHelpers().empty());
    }
}

// A sheet answers for the screen it was shown over. Each way that screen goes takes the sheet with it, firing
// nothing (the sign-out sheet's "确定退出" once did nothing over the previous screen), and leaves nothing behind in
// the screen's view.
TEST_F(QBActionSheetHelperTest, ASheetGoesWithTheScreenItWasShownOver) {
    // Back and SwipeBack pop a pushed screen, BackFromAModal closes a presented one, and
    // AnotherTab leaves the screen in place but out of sight.
    enum class Way { Back, SwipeBack, BackFromAModal, AnotherTab };
    for (Way way : {Way::Back, Way::SwipeBack, Way::BackFromAModal, Way::AnotherTab}) {
        SCOPED_TRACE(static_cast<int>(way));
        auto first = std::make_shared<ui::ViewController>();
        auto navigation = std::make_shared<MVNavigationController>(first);
        auto other = std::make_shared<ui::ViewController>();
        auto tabs = std::make_shared<ui::TabBarController>();
        tabs->setViewControllers({navigation, other});
        window->setRootViewController(tabs);
        driver->settle();
        auto second = std::make_shared<ui::ViewController>();
        if (way == Way::BackFromAModal)
            first->presentViewController(std::make_shared<MVNavigationController>(second), false);
        else if (way != Way::AnotherTab)
            navigation->pushViewController(second, false);
        // The push or presentation has to be over before the sheet is shown, so that the sheet is
        // tied to the new screen.
        driver->settle();
        // For AnotherTab nothing was pushed, so the sheet's screen is the root of the first tab.
        auto shown = way == Way::AnotherTab ? first : second;
        // Counted before the sheet is shown: the count must rise by one while it is up and return
        // to this value afterwards.
        const auto subviews = shown->view()->subviews().size();

        std::vector<std::string> fired;
        QBActionSheetHelper::actionSheetWithTitle(
            "确定退出？", {std::make_shared<Item>("确定退出", Item::kTypeDestructive, [&] { fired.push_back("退出"); }),
                           Item::itemCancelWithTitle("取消", [&] { fired.push_back("取消"); })})
            ->show();
        ASSERT_TRUE(shownSheet());
        EXPECT_EQ(shown->view()->subviews().size(), subviews + 1) << "the screen's marker";
        switch (way) {
        case Way::Back:
        case Way::BackFromAModal:
            // What the Escape key runs.
            ASSERT_TRUE(host::goBack(*window));
            break;
        case Way::SwipeBack:
            ASSERT_TRUE(driver->swipeBack(navigation));
            break;
        case Way::AnotherTab:
            // Index 1 is the plain controller beside the navigation controller, so the screen
            // under the sheet loses sight without being popped.
            tabs->setSelectedIndex(1);
            break;
        }
        driver->settle();
        EXPECT_FALSE(shownSheet()) << "the sheet outlived its screen";
        EXPECT_TRUE(QBActionSheetHelper::liveHelpers().empty());
        EXPECT_TRUE(fired.empty());
        EXPECT_EQ(shown->view()->subviews().size(), subviews) << "the marker went with the sheet";

        // The screen now in sight takes sheets of its own as before.
        QBActionSheetHelper::actionSheetWithTitle(
            "", {Item::itemNormalWithTitle("好", [&] { fired.push_back("好"); }), Item::itemCancelWithTitle("取消")})
            ->show();
        tapButton("好");
        EXPECT_EQ(fired, std::vector<std::string>{"好"});
        // Lets go of this round's controllers, so the next way of leaving starts from an empty
        // window.
        window->setRootViewController(nullptr);
        driver->settle();
    }
}

// An entry that takes the user elsewhere (a pushed screen, a new root) runs once; the sheet is already on its way
// out and is not closed a second time.
TEST_F(QBActionSheetHelperTest, AnEntryThatLeavesTheScreenRunsOnce) {
    auto first = std::make_shared<ui::ViewController>();
    auto navigation = std::make_shared<MVNavigationController>(first);
    window->setRootViewController(navigation);
    driver->settle();
    int fired = 0;
    std::weak_ptr<QBActionSheetHelper> weak;
    {
        auto helper = QBActionSheetHelper::actionSheetWithTitle(
            "", {Item::itemNormalWithTitle("打开",
                                           [&] {
                                               ++fired;
                                               // The push happens inside the block, while the sheet
                                               // is being dismissed. Leaving the screen would
                                               // normally close the sheet as well, so both paths
                                               // meet here.
                                               navigation->pushViewController(std::make_shared<ui::ViewController>(),
                                                                              true);
                                           }),
                 Item::itemCancelWithTitle("取消")});
        helper->show();
        weak = helper;
    }
    tapButton("打开");
    driver->settle();
    EXPECT_EQ(fired, 1);
    // The root and one pushed screen make two; a block that ran twice would have pushed a third.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_FALSE(shownSheet());
    EXPECT_TRUE(weak.expired());
}

// Counts its calls, to test entries built from an object and a member function instead of a block.
struct Target {
    int calls = 0;
    void pick() { ++calls; }
};

TEST_F(QBActionSheetHelperTest, TargetEntriesRunWhileTheTargetLives) {
    auto target = std::make_shared<Target>();
    Item alive("保存", Item::kTypeNormal, target, &Target::pick);
    alive.fire();
    EXPECT_EQ(target->calls, 1);
    std::weak_ptr<Target> watch = target;
    // Drops the test's only strong reference. If the entry held one too, the watch would not have
    // expired below.
    target.reset();
    // Firing after the target has gone must be harmless; there is no object left on which to count
    // a call.
    alive.fire();
    EXPECT_TRUE(watch.expired()) << "the entry does not keep its target";

    Item nothing("空", Item::kTypeNormal, nullptr);
    // An entry without a block can still be fired. The step has no expectation of its own and
    // passes by returning.
    nothing.fire();
}

TEST_F(QBActionSheetHelperTest, TheSheetLooksAsTheApplicationWantsIt) {
    auto red = std::make_shared<Item>("举报", Item::kTypeNormal, nullptr);
    red->setTextColor(ui::Color::fromHex(0xF44F44));
    auto helper = QBActionSheetHelper::actionSheetWithTitle("更多", {red});
    // Entries added after the factory call but before showing count as well: one from the array
    // and two added make three buttons.
    helper->addItem(Item::itemNormalWithTitle("分享", nullptr));
    helper->addItem(Item::itemCancelWithTitle("取消"));
    helper->show();
    auto sheet = shownSheet();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->numberOfButtons(), 3);
    // Only the first entry sets a text colour; the two after it show the default 0x222222.
    EXPECT_EQ(sheet->buttons()[0]->titleColorForState(ui::ControlStateNormal), ui::Color::fromHex(0xF44F44));
    EXPECT_EQ(sheet->buttons()[1]->titleColorForState(ui::ControlStateNormal), ui::Color::fromHex(0x222222));
    EXPECT_EQ(sheet->buttons()[2]->titleColorForState(ui::ControlStateNormal), ui::Color::fromHex(0x222222));
    EXPECT_DOUBLE_EQ(sheet->buttons()[0]->titleLabel()->font().pointSize(), 19);
    EXPECT_DOUBLE_EQ(sheet->titleLabel()->font().pointSize(), 13);
    EXPECT_EQ(sheet->titleLabel()->textColor(), ui::Color::fromHex(0xB2B2B2));
}

TEST_F(QBActionSheetHelperTest, PictureOfASheet) {
    testing_support::addSampleScreen(*window);
    auto report = Item::itemNormalWithTitle("举报", nullptr);
    QBActionSheetHelper::actionSheetWithTitle(
        "对这条消息", {std::make_shared<Item>("删除", Item::kTypeDestructive, nullptr),
                       Item::itemNormalWithTitle("复制", nullptr), report, Item::itemCancelWithTitle("取消")})
        ->show();
    // Checks only that a picture was produced, not what it shows.
    EXPECT_FALSE(screenshot("action_sheet").empty());
}

} // namespace
