/*
 * Checks that the completion of an alert or action sheet runs with the chosen index once the
 * dismissal has ended and is then let go, and that hiding a table's extra cells installs an empty
 * footer. The alert and sheet tests tap first and then advance time by the dismissal duration,
 * because the index arrives only at its end.
 */
#include "Funtion/Kit/UIKitAdditions/UIAlertView+M80.h"

#include "support/PlatformTest.h"
#include "ui/Window.h"

namespace {

using namespace ui;

class M80AlertTest : public testing_support::PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        window = View::create<Window>(Rect{0, 0, 320, 480});
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Window> window;
};

TEST_F(M80AlertTest, AlertCompletionRunsOnceAfterDismissalAndIsDropped) {
    std::vector<long> got;
    std::weak_ptr<AlertView> weak;
    {
        auto alert = std::make_shared<AlertView>("T", "M", nullptr, "Cancel", std::vector<std::string>{"OK"});
        weak = alert;
        UIAlertViewM80::showWithCompletion(alert, [&](long index) { got.push_back(index); });
    }
    // The inner scope has given up the test's own reference, so being shown is what keeps the
    // alert alive here. A completion that held on to its alert would make the expired() check at
    // the end fail.
    weak.lock()->tapButtonAtIndex(1);
    EXPECT_TRUE(got.empty()) << "the block waits for the end of the dismissal";
    advance(ButtonPanelView::kDismissDuration);
    EXPECT_EQ(got, std::vector<long>{1});
    EXPECT_TRUE(weak.expired());
}

TEST_F(M80AlertTest, SheetCompletionGetsTheCancelIndexOnABackdropTap) {
    std::vector<long> got;
    auto sheet = std::make_shared<ActionSheet>("", nullptr, "取消", std::nullopt, std::vector<std::string>{"A", "B"});
    UIActionSheetM80::showInView(sheet, window, [&](long index) { got.push_back(index); });
    // The point is near the top of the 480 high window, above the sheet. "A" is 0 and "B" is 1, so
    // the cancel button that follows them is 2.
    window->tap({160, 10});
    advance(ButtonPanelView::kDismissDuration);
    EXPECT_EQ(got, std::vector<long>{2});
    EXPECT_FALSE(sheet->hasAssociatedValue("m80CompletionDelegate"));
}

} // namespace

#include "Funtion/Kit/UIKitAdditions/UITableView+M80.h"

namespace {

TEST(M80TableTest, HideExtraCellInstallsAnEmptyClearFooter) {
    auto table = ui::View::create<ui::TableView>(ui::Rect{0, 0, 320, 480});
    UITableViewM80::m80HideExtraCell(*table);
    ASSERT_TRUE(table->tableFooterView());
    EXPECT_EQ(table->tableFooterView()->bounds().size, (ui::Size{0, 0}));
    EXPECT_EQ(table->tableFooterView()->backgroundColor(), ui::Color::clearColor());
}

} // namespace
